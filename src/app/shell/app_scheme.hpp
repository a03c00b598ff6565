#pragma once
#include <optional>
#include <string>
#include <string_view>

#include <webkit2/webkit2.h>

namespace fen {

// The pages' own URI scheme: fennimar://app/<file> serves the built front end compiled into
// the program (a GResource under /com/fennimar/app/ui/). Nothing else is reachable through it.
constexpr const char* kAppScheme = "fennimar";
constexpr const char* kAppOrigin = "fennimar://app";
constexpr const char* kMainPage = "fennimar://app/index.html";
constexpr const char* kQuickPage = "fennimar://app/index.html?window=quick";

// Every response carries this policy (the pages repeat it in a meta tag). The commands and
// events do not travel over the network, so nothing is allowed to connect beyond the app itself.
constexpr const char* kContentSecurityPolicy =
    "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; font-src 'self' data:; "
    "script-src 'self'; connect-src 'self'";

// Registers the scheme on the context: secure, CORS-enabled for its own requests.
void register_app_scheme(WebKitWebContext* context);

// The resource path that serves a request path ("/index.html" gives
// "/com/fennimar/app/ui/index.html"), or nothing when the path is not a plain bundled file name
// ("..", "." or empty segments, backslashes, escapes).
std::optional<std::string> bundled_resource_path(std::string_view request_path);

// Whether a URI is one of the app's own pages or files (its scheme and host).
bool is_app_uri(const char* uri);

}  // namespace fen
