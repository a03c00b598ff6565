import { describe, expect, it } from 'vitest';
import { keyName } from './keys';

describe('keyName', () => {
  it.each([
    [{ key: 'Tab', code: 'Tab' }, 'Tab'],
    [{ key: 'Unidentified', code: 'Tab' }, 'Tab'],
    [{ key: 'Unidentified', code: 'KeyQ' }, 'Unidentified'],
    [{ key: 'a' }, 'a'],
  ])('%o is %s', (event, name) => {
    expect(keyName(event)).toBe(name);
  });
});
