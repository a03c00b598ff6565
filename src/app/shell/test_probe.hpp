#pragma once

namespace fen {

class GtkShell;

// Test-only, and only in the test build (build/src/app/shell/test/fennimar; the installed
// program links no_test_probe.cpp, which does nothing): with FENNIMAR_TEST_PROBE set to a path, the program listens on a Unix socket
// there (mode 0600) so that the end-to-end tests and the benchmark script can read the pages.
// One JSON request a line, one JSON reply a line:
//   {"eval": "<function body>", "window": "main"|"quick"}  -> {"ok": <value as JSON>} or {"error": "<text>"}
// The body runs as an async function in the page: it may await, and `return`s its value.
//   {"trace": true}  -> {"ok": {"startedMs": ..., "windowsBuiltMs": ..., "keyPressMs": ..., ...}}
// Without the variable nothing listens. Returns false when the socket cannot be set up.
bool start_test_probe(GtkShell& shell);

}  // namespace fen
