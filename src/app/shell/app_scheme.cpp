/*
 * Answers requests for the app's own URI scheme out of the GResource data in the program.
 * register_app_scheme installs serve as the handler; serve checks the URI with is_app_uri, maps
 * its path with bundled_resource_path and looks the result up. A refusal by either check ends in
 * the same error as a missing resource. A hit is streamed from memory with its full set of
 * headers, and nothing is kept between requests.
 */
#include "app/shell/app_scheme.hpp"

#include <libsoup/soup.h>

#include <cstring>

namespace fen {
namespace {

// Without a trailing slash, because the request path is appended together with its own leading
// one.
constexpr std::string_view kResourcePrefix = "/com/fennimar/app/ui";

const char* content_type(std::string_view path) {
    struct Type {
        std::string_view ext;
        const char* type;
    };
    static const Type types[] = {
        {".html", "text/html; charset=utf-8"},  {".js", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},    {".json", "application/json"},
        {".svg", "image/svg+xml"},              {".png", "image/png"},
        {".woff2", "font/woff2"},               {".woff", "font/woff"},
        {".ico", "image/x-icon"},               {".txt", "text/plain; charset=utf-8"},
    };
    for (const auto& t : types) {
        // The size test comes first: for a path of 3 characters and ".html", 3 - 5 would wrap
        // around and substr would throw. The order of the rows is free, since "a.woff2" does not
        // end in ".woff". Case counts.
        if (path.size() >= t.ext.size() && path.substr(path.size() - t.ext.size()) == t.ext) return t.type;
    }
    // serve also sends nosniff, which tells the engine not to guess from the content, so a new
    // kind of bundled file needs its own row above.
    return "application/octet-stream";
}

void finish_not_found(WebKitURISchemeRequest* request) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

void serve(WebKitURISchemeRequest* request, gpointer) {
    // Only the app's own host; the path names a bundled file.
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    // The path comes without the query, so index.html?window=quick finds index.html.
    auto path = is_app_uri(uri) ? bundled_resource_path(webkit_uri_scheme_request_get_path(request)) : std::nullopt;
    GBytes* bytes = path ? g_resources_lookup_data(path->c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr) : nullptr;
    if (!bytes) {
        finish_not_found(request);
        return;
    }
    const gsize size = g_bytes_get_size(bytes);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
    webkit_uri_scheme_response_set_content_type(response, content_type(*path));
    webkit_uri_scheme_response_set_status(response, 200, "OK");
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    // Headers of our own replace the response's content type, so it is one of them too.
    soup_message_headers_append(headers, "Content-Type", content_type(*path));
    soup_message_headers_append(headers, "Content-Security-Policy", kContentSecurityPolicy);
    soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", kAppOrigin);
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    // The lookup returned a reference of its own. The stream and the response hold theirs for as
    // long as WebKit still reads.
    g_bytes_unref(bytes);
}

}  // namespace

std::optional<std::string> bundled_resource_path(std::string_view path) {
    if (path.empty() || path[0] != '/') return std::nullopt;
    size_t start = 1;
    // "<=" lets a trailing slash be seen: in "/a/" the second round starts at 3, the path's size,
    // and finds an empty segment, which is refused. "/" fails likewise in the first round.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view segment = path.substr(start, end - start);
        if (segment.empty() || segment == "." || segment == "..") return std::nullopt;
        for (const char c : segment) {
            // Escapes, backslashes and control characters never name a bundled file.
            if (c == '%' || c == '\\' || static_cast<unsigned char>(c) < 0x20) return std::nullopt;
        }
        start = end + 1;
    }
    return std::string(kResourcePrefix) + std::string(path);
}

bool is_app_uri(const char* uri) {
    if (!uri) return false;
    GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_ENCODED, nullptr);
    if (!parsed) return false;
    const char* scheme = g_uri_get_scheme(parsed);
    const char* host = g_uri_get_host(parsed);
    const bool ours = scheme && std::strcmp(scheme, kAppScheme) == 0 && host && std::strcmp(host, "app") == 0 &&
                      g_uri_get_port(parsed) == -1 && !g_uri_get_userinfo(parsed);
    g_uri_unref(parsed);
    return ours;
}

void register_app_scheme(WebKitWebContext* context) {
    webkit_web_context_register_uri_scheme(context, kAppScheme, serve, nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, kAppScheme);
    // Works together with the Access-Control-Allow-Origin header that serve sends: the scheme
    // takes part in CORS, and the header names the one origin allowed.
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAppScheme);
}

}  // namespace fen
