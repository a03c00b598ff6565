// The component gallery: a development page, never part of the application's build.
import { render } from 'preact';
import '../styles/index.css';
import { Gallery } from './Gallery';

render(<Gallery />, document.getElementById('root')!);
