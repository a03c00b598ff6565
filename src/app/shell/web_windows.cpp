#include "app/shell/web_windows.hpp"

#include <cstdlib>
#include <cstring>
#include <future>
#include <string_view>

#include "app/shell/app_scheme.hpp"

namespace fen {
namespace {

bool env_on(const char* name) {
    const char* value = std::getenv(name);
    return value && *value && std::strcmp(value, "0") != 0;
}

// WebKit's web-process sandbox needs bubblewrap with user namespaces and xdg-dbus-proxy;
// containers often refuse the namespaces. Try the same kind of sandbox once.
bool try_sandbox() {
    if (env_on("FENNIMAR_NO_SANDBOX")) return false;
    gchar* bwrap = g_find_program_in_path("bwrap");
    gchar* proxy = g_find_program_in_path("xdg-dbus-proxy");
    bool ok = bwrap && proxy;
    if (ok) {
        const gchar* argv[] = {bwrap, "--unshare-all", "--die-with-parent", "--ro-bind", "/", "/", "/bin/true", nullptr};
        gint status = 1;
        ok = g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr,
                          static_cast<GSpawnFlags>(G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL), nullptr,
                          nullptr, nullptr, nullptr, &status, nullptr) &&
             g_spawn_check_wait_status(status, nullptr);
    }
    g_free(bwrap);
    g_free(proxy);
    return ok;
}

std::future<bool>& sandbox_check() {
    static std::future<bool> check;
    return check;
}

bool sandbox_works() {
    auto& check = sandbox_check();
    return check.valid() ? check.get() : try_sandbox();
}

// Only the app's own pages; links leave through the open_link command.
gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
    switch (type) {
        case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
            auto* action = webkit_navigation_policy_decision_get_navigation_action(
                WEBKIT_NAVIGATION_POLICY_DECISION(decision));
            const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
            if (is_app_uri(uri)) {
                webkit_policy_decision_use(decision);
            } else {
                webkit_policy_decision_ignore(decision);
            }
            return TRUE;
        }
        case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
            webkit_policy_decision_ignore(decision);
            return TRUE;
        case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
            auto* response = webkit_response_policy_decision_get_response(WEBKIT_RESPONSE_POLICY_DECISION(decision));
            if (is_app_uri(webkit_uri_response_get_uri(response))) {
                webkit_policy_decision_use(decision);
            } else {
                webkit_policy_decision_ignore(decision);
            }
            return TRUE;
        }
    }
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

// window.open and target="_blank" get no window.
GtkWidget* refuse_new_view(WebKitWebView*, WebKitNavigationAction*, gpointer) {
    return nullptr;
}

bool is_editing_action(WebKitContextMenuAction action) {
    switch (action) {
        case WEBKIT_CONTEXT_MENU_ACTION_CUT:
        case WEBKIT_CONTEXT_MENU_ACTION_COPY:
        case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
        case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT:
        case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
        case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
        case WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS:
        case WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND:
        case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING:
        case WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING:
        case WEBKIT_CONTEXT_MENU_ACTION_UNICODE:
        case WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS:
            return true;
        default:
            return false;
    }
}

// The context menu keeps only editing actions: no Back, Reload, Inspect or link entries.
gboolean filter_context_menu(WebKitWebView*, WebKitContextMenu* menu, WebKitHitTestResult*, gpointer) {
    GList* items = g_list_copy(webkit_context_menu_get_items(menu));
    bool kept = false;
    for (GList* l = items; l; l = l->next) {
        auto* item = static_cast<WebKitContextMenuItem*>(l->data);
        if (webkit_context_menu_item_is_separator(item)) continue;
        if (is_editing_action(webkit_context_menu_item_get_stock_action(item))) {
            kept = true;
        } else {
            webkit_context_menu_remove(menu, item);
        }
    }
    g_list_free(items);
    // Separators left at the ends or next to each other.
    items = g_list_copy(webkit_context_menu_get_items(menu));
    bool last_separator = true;
    for (GList* l = items; l; l = l->next) {
        auto* item = static_cast<WebKitContextMenuItem*>(l->data);
        const bool separator = webkit_context_menu_item_is_separator(item);
        if (separator && (last_separator || !l->next)) {
            webkit_context_menu_remove(menu, item);
            continue;
        }
        last_separator = separator;
    }
    g_list_free(items);
    return kept ? FALSE : TRUE;  // TRUE: no menu at all
}

// Camera, microphone, notifications, location: none are used, all refused.
gboolean refuse_permission(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
    webkit_permission_request_deny(request);
    return TRUE;
}

gboolean hide_instead_of_close(GtkWidget* window, GdkEvent*, gpointer) {
    gtk_widget_hide(window);
    return TRUE;
}

// Every window's icon, set once for all of them.
void set_default_icon() {
    GList* icons = nullptr;
    for (const int size : {16, 32, 48, 64, 128, 256}) {
        GdkPixbuf* pixbuf = gdk_pixbuf_new_from_resource_at_scale("/com/fennimar/app/icons/com.fennimar.app.svg", size,
                                                                  size, TRUE, nullptr);
        if (pixbuf) icons = g_list_append(icons, pixbuf);
    }
    if (icons) gtk_window_set_default_icon_list(icons);
    g_list_free_full(icons, g_object_unref);
}

void harden(WebKitWebView* view) {
    g_signal_connect(view, "decide-policy", G_CALLBACK(decide_policy), nullptr);
    g_signal_connect(view, "create", G_CALLBACK(refuse_new_view), nullptr);
    g_signal_connect(view, "context-menu", G_CALLBACK(filter_context_menu), nullptr);
    g_signal_connect(view, "permission-request", G_CALLBACK(refuse_permission), nullptr);
    // Dropped files would navigate to file:// (refused anyway); take no drops at all.
    gtk_drag_dest_unset(GTK_WIDGET(view));
}

void put_view(GtkWindow* window, WebKitWebView* view) {
    harden(view);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    gtk_widget_show(GTK_WIDGET(view));
    // The page has the keyboard from the first key on: otherwise the window's first Tab only
    // moves GTK's focus onto the view, a stop that shows nothing.
    gtk_widget_grab_focus(GTK_WIDGET(view));
}

WebWindow build_window(WebKitWebView* view, const char* title) {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), title);
    put_view(GTK_WINDOW(window), view);
    return {GTK_WINDOW(window), view};
}

}  // namespace

void check_sandbox_early() {
    if (!sandbox_check().valid()) sandbox_check() = std::async(std::launch::async, try_sandbox);
}

WebSetup create_web_setup(Sandbox sandbox) {
    WebSetup setup;
    // No disk storage: the pages keep nothing of their own.
    setup.context = webkit_web_context_new_ephemeral();
    webkit_web_context_set_cache_model(setup.context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    webkit_web_context_set_spell_checking_enabled(setup.context, FALSE);
    if (sandbox == Sandbox::IfSupported && sandbox_works()) webkit_web_context_set_sandbox_enabled(setup.context, TRUE);
    register_app_scheme(setup.context);

    setup.content = webkit_user_content_manager_new();

    const bool devtools = env_on("FENNIMAR_DEVTOOLS");
    setup.settings = webkit_settings_new_with_settings(
        "enable-developer-extras", devtools,                                     //
        "enable-write-console-messages-to-stdout", devtools,                     //
        "hardware-acceleration-policy", WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER,  //
        "javascript-can-open-windows-automatically", FALSE,                      //
        "enable-webgl", FALSE,                                                   //
        "enable-webaudio", FALSE,                                                //
        "enable-media", FALSE,                                                   //
        "enable-media-stream", FALSE,                                            //
        "enable-page-cache", FALSE,                                              //
        "enable-back-forward-navigation-gestures", FALSE,                        //
        "allow-file-access-from-file-urls", FALSE,                               //
        "allow-universal-access-from-file-urls", FALSE,                          //
        "enable-dns-prefetching", FALSE,                                         //
        nullptr);
    return setup;
}

WebKitWebView* new_main_view(const WebSetup& setup) {
    return WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", setup.context, "user-content-manager",
                                        setup.content, "settings", setup.settings, nullptr));
}

WebKitWebView* new_quick_view(const WebSetup& setup, WebKitWebView* main, WebProcesses processes) {
    // A related view shares the main view's web process and context.
    return processes == WebProcesses::Shared
               ? WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", main, "user-content-manager",
                                              setup.content, "settings", setup.settings, nullptr))
               : new_main_view(setup);
}

void replace_view(WebWindow& w, WebKitWebView* view) {
    // The window holds the only reference: the old view goes, and its page with it.
    gtk_container_remove(GTK_CONTAINER(w.window), GTK_WIDGET(w.view));
    put_view(w.window, view);
    w.view = view;
}

void load_main_page(const WebWindow& main, const char* place) {
    // The place is the page's own address with what follows "#" (where the page keeps its view);
    // anything else loads the page as at start.
    const std::string_view page = kMainPage;
    const bool kept = place && std::string_view(place).starts_with(page) && place[page.size()] == '#';
    webkit_web_view_load_uri(main.view, kept ? place : kMainPage);
}

WebWindow build_main_window(const WebSetup& setup) {
    WebWindow w = build_window(new_main_view(setup), "Fennimar");
    load_main_page(w);
    // The icon's picture is drawn while the web process starts.
    set_default_icon();
    gtk_window_set_default_size(w.window, 1180, 760);
    // Small enough for half of a 1280 px screen beside another window, and for a 1600 × 1000
    // screen at scale 2 (800 × 500 logical pixels, less its panel and the title bar); the page
    // puts the preview below the list when it is this narrow.
    GdkGeometry minimum{};
    minimum.min_width = 600;
    minimum.min_height = 420;
    gtk_window_set_geometry_hints(w.window, nullptr, &minimum, GDK_HINT_MIN_SIZE);
    gtk_window_set_position(w.window, GTK_WIN_POS_CENTER);
    g_signal_connect(w.window, "delete-event", G_CALLBACK(hide_instead_of_close), nullptr);
    return w;
}

WebWindow build_quick_window(const WebSetup& setup, const WebWindow& main, WebProcesses processes) {
    WebWindow w = build_window(new_quick_view(setup, main.view, processes), "Fennimar quick paste");
    // A window that cannot be resized takes its size from its request.
    gtk_widget_set_size_request(GTK_WIDGET(w.window), 720, 480);
    gtk_window_set_default_size(w.window, 720, 480);
    gtk_window_set_resizable(w.window, FALSE);
    gtk_window_set_decorated(w.window, FALSE);
    gtk_window_set_keep_above(w.window, TRUE);
    gtk_window_set_skip_taskbar_hint(w.window, TRUE);
    gtk_window_set_skip_pager_hint(w.window, TRUE);
    gtk_window_set_position(w.window, GTK_WIN_POS_CENTER);
    // Escape or a chosen clip hides it; closing it through the window manager does the same.
    g_signal_connect(w.window, "delete-event", G_CALLBACK(hide_instead_of_close), nullptr);
    return w;
}

void load_quick_page(const WebWindow& quick) {
    webkit_web_view_load_uri(quick.view, kQuickPage);
}

}  // namespace fen
