// FIXME: a stand-in until the snippets view is built.
export function SnippetsView() {
  return (
    <section class="view-stand-in" aria-label="Snippets">
      <h1>Snippets</h1>
    </section>
  );
}
