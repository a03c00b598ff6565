import { DialogLayer } from './components/Modal/Modal';
import { ToastStack } from './components/ToastStack/ToastStack';
import { TooltipLayer } from './components/Tooltip/Tooltip';
import { MainWindow } from './views/MainWindow/MainWindow';
import { QuickWindow } from './views/QuickWindow/QuickWindow';

/** The window this page is, with its toast stack and its tooltips beside it. */
export function App({ quick }: { quick: boolean }) {
  return (
    <>
      {quick ? <QuickWindow /> : <MainWindow />}
      <DialogLayer />
      <ToastStack />
      <TooltipLayer />
    </>
  );
}
