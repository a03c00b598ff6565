// The installed program's test probe: nothing. The probe of the test build (test_probe.cpp)
// deletes the path it is given and runs scripts in the pages for whoever reaches its socket,
// which no program a user runs may do.
#include "app/shell/test_probe.hpp"

namespace fen {

bool start_test_probe(GtkShell&) { return true; }

}  // namespace fen
