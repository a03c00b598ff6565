import { api } from './api';
import { prefetchedLiveQuery, type LiveValue } from './liveQuery';
import { prefetch } from './prefetch';
import type { AppInfo } from './types';

const NO_DEPS: readonly unknown[] = [];
const EVENTS = ['state-changed'] as const;

const KEY = 'app_info';

/** The application information, fetched again after every "state-changed". */
export function appInfo(): LiveValue<AppInfo> {
  return prefetchedLiveQuery(KEY, api.info, EVENTS, NO_DEPS);
}

/** Asks for it before the first view that shows it is made. */
export function prefetchAppInfo(): void {
  prefetch(KEY, api.info, EVENTS);
}
