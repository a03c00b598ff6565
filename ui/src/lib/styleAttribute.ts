// Inline styles written as the `style` attribute, never through `element.style`.
//
// Preact applies a `style` prop through the element's style object (`element.style.width = …`,
// or `cssText` for a string). In WebKitGTK 2.50, once a script has touched an element's style
// object, the element is never freed after it leaves the page, and with it the whole removed
// subtree it sat in: a quick-window row then keeps about 7 KB (its icon's SVG, its text, its
// boxes) for the life of the web process, and neither a rest, a reload nor memory pressure gives
// it back. The same declarations set as the attribute cost nothing extra. Rows and anything else
// made and thrown away by the hundred take their inline styles from here.

/** Declarations by property name, camelCase or kebab-case, custom properties as `--name`;
 * a missing value leaves its declaration out. */
export type StyleDeclarations = Record<string, string | undefined>;

// A value that could end its declaration or the attribute early; the style object would have
// refused it as a whole too.
const UNSAFE_VALUE = /[;{}"'\\<>\n\r]/;

const kebab = (name: string) => (name.startsWith('--') ? name : name.replace(/[A-Z]/g, (c) => `-${c.toLowerCase()}`));

/** The declarations as the text of a `style` attribute: `{animationDelay: '36ms'}` gives
 * `animation-delay: 36ms;`. */
export function styleText(style: StyleDeclarations): string {
  const parts: string[] = [];
  for (const [name, value] of Object.entries(style)) {
    if (value === undefined || value === '' || UNSAFE_VALUE.test(value)) continue;
    parts.push(`${kebab(name)}: ${value};`);
  }
  return parts.join(' ');
}

/** A ref that gives the element these inline styles as its `style` attribute (and takes the
 * attribute away when there are none). */
export function styleAttribute(style: StyleDeclarations): (element: Element | null) => void {
  const text = styleText(style);
  return (element) => {
    if (!element) return;
    if (!text) {
      element.removeAttribute('style');
    } else if (element.getAttribute('style') !== text) {
      element.setAttribute('style', text);
    }
  };
}
