// FIXME: a stand-in until the settings view is built.
export function SettingsView() {
  return (
    <section class="view-stand-in" aria-label="Settings">
      <h1>Settings</h1>
    </section>
  );
}
