import { api } from './api';
import { liveQuery, type LiveValue } from './liveQuery';
import type { AppInfo } from './types';

const NO_DEPS: readonly unknown[] = [];
const EVENTS = ['state-changed'] as const;

/** The application information, fetched again after every "state-changed". */
export function appInfo(): LiveValue<AppInfo> {
  return liveQuery(api.info, EVENTS, NO_DEPS);
}
