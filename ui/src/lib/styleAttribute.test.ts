import { describe, expect, it } from 'vitest';
import { styleText } from './styleAttribute';

describe('styleText', () => {
  it.each([
    ['camelCase names in kebab-case', { animationDelay: '36ms' }, 'animation-delay: 36ms;'],
    ['several declarations in order', { width: '26px', height: '26px' }, 'width: 26px; height: 26px;'],
    ['custom properties as they are', { '--k': '#f80' }, '--k: #f80;'],
    ['colour functions whole', { background: 'rgb(1, 2, 3)' }, 'background: rgb(1, 2, 3);'],
    ['missing and empty values left out', { color: undefined, width: '', height: '4px' }, 'height: 4px;'],
    ['a value that would end its declaration left out', { color: 'red; position: fixed' }, ''],
    ['a value with quotes or braces left out', { background: 'url("x")', color: '}' }, ''],
  ])('%s', (_, style, text) => {
    expect(styleText(style)).toBe(text);
  });
});
