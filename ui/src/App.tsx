import { ToastStack } from './components/ToastStack/ToastStack';
import { MainWindow } from './views/MainWindow/MainWindow';
import { QuickWindow } from './views/QuickWindow/QuickWindow';

/** The window this page is, with its toast stack beside it. */
export function App({ quick }: { quick: boolean }) {
  return (
    <>
      {quick ? <QuickWindow /> : <MainWindow />}
      <ToastStack />
    </>
  );
}
