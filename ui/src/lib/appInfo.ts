import { api } from './api';
import { liveQuery, type LiveValue } from './liveQuery';
import { prefetch, takeArrived, takePrefetched } from './prefetch';
import type { AppInfo } from './types';

const NO_DEPS: readonly unknown[] = [];
const EVENTS = ['state-changed'] as const;

const KEY = 'app_info';

/** The application information, fetched again after every "state-changed". */
export function appInfo(): LiveValue<AppInfo> {
  return liveQuery(() => takePrefetched<AppInfo>(KEY) ?? api.info(), EVENTS, NO_DEPS, () => takeArrived<AppInfo>(KEY));
}

/** Asks for it before the first view that shows it is made. */
export function prefetchAppInfo(): void {
  prefetch(KEY, api.info, EVENTS);
}
