#pragma once
#include <gio/gio.h>

#include "app/app.hpp"

namespace fen {

// The display server going away (the X server or the compositor ending, the session ending)
// ends the program at once, as "Quit Fennimar" does: the store closed, code 0, no dialog. GDK
// would otherwise end the process on its own, with the store left open.
void end_when_display_goes(App& app);

// The session bus going away leaves the program running and recording: GIO's default is to end
// the process with it. Standard error says once what is lost with it.
void keep_running_without_bus(GApplication* application);

}  // namespace fen
