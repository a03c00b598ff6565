import { render } from 'preact';
import { App } from './App';
import { isQuick } from './lib/window';
import './styles/index.css';

document.body.classList.toggle('is-quick', isQuick);
render(<App quick={isQuick} />, document.getElementById('root')!);
