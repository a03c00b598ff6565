import { useEffect, useState } from 'preact/hooks';

/** The current time in milliseconds; the calling view redraws every `interval` ms. */
export function clock(interval = 30000): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    setNow(Date.now());
    const timer = setInterval(() => setNow(Date.now()), interval);
    return () => clearInterval(timer);
  }, [interval]);
  return now;
}
