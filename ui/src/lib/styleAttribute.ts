// Inline styles written as the `style` attribute, never through `element.style`.
//
// Preact applies a `style` prop through the element's style object (`element.style.width = …`,
// or `cssText` for a string). In WebKitGTK 2.50 an element whose style object a script has
// touched, and on which a style rule declares a custom property (the kind chip's `--k`), is
// never freed after it leaves the page, and with it the whole removed subtree it sat in: a
// quick-window row then keeps about 7 KB (its icon's SVG, its text, its boxes). A rest gives
// none of it back and a reload three quarters; only WebKit's memory-pressure handler frees it
// all, and its default settings leave that for when the machine runs short. Either condition
// alone costs nothing extra, and so do the same declarations set as the attribute. Rows and
// anything else made and thrown away by the hundred take their inline styles from here.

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
