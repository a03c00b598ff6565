#pragma once
#include <functional>
#include <string_view>

namespace fen {

// Runs `spawn` with fd 2 switched to a filter that the programs started meanwhile (WebKit's web
// and network processes) inherit: it passes their standard error on unchanged except for GDK's
// warning that the desktop's settings portal could not be read, which every start of a web
// process in WebKit's sandbox prints where no portal runs (it reads the settings itself then,
// as without a sandbox). The program's own standard error is the same before and after.
void with_filtered_child_stderr(const std::function<void()>& spawn);

// Whether a line of standard error is that warning ("(WebKitWebProcess:2): Gdk-WARNING **:
// 19:07:30.480: Failed to read portal settings: …").
bool is_portal_settings_warning(std::string_view line);

}  // namespace fen
