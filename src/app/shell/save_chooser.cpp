/*
 * Runs a native file dialog on the GTK thread on behalf of another thread, which sleeps until the
 * user answers. The three public functions pass their action, button label and suggestions to one
 * helper, which posts the dialog's creation and then waits on a future. The response handler
 * fulfils the matching promise, with an empty path for anything but acceptance, and releases the
 * dialog.
 */
#include "app/shell/save_chooser.hpp"

#include <future>
#include <memory>

#include "app/shell/gtk_thread.hpp"

namespace fen {
namespace {

using Answer = std::promise<std::optional<std::filesystem::path>>;

void on_response(GtkNativeDialog* dialog, int response, gpointer data) {
    auto* answer = static_cast<std::shared_ptr<Answer>*>(data);
    std::optional<std::filesystem::path> path;
    // Cancelling or closing the dialog leaves the path empty, yet the promise is still set below:
    // without that the caller would wait for ever.
    if (response == GTK_RESPONSE_ACCEPT) {
        if (char* file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
            path = std::filesystem::path(file);
            g_free(file);
        }
    }
    (*answer)->set_value(std::move(path));
    // Drops the reference from gtk_file_chooser_native_new, which kept the dialog alive after the
    // posted function returned.
    g_object_unref(dialog);
}

// Shows the chooser on the GTK thread and waits here for its answer.
std::optional<std::filesystem::path> ask(GtkWindow* parent, const std::string& title, GtkFileChooserAction action,
                                         const char* accept, const std::optional<std::string>& name,
                                         const std::optional<std::filesystem::path>& folder) {
    auto answer = std::make_shared<Answer>();
    auto chosen = answer->get_future();
    post_to_gtk([parent, title, action, accept, name, folder, answer]() {
        GtkFileChooserNative* chooser = gtk_file_chooser_native_new(title.c_str(), parent, action, accept, "_Cancel");
        GtkFileChooser* files = GTK_FILE_CHOOSER(chooser);
        if (action == GTK_FILE_CHOOSER_ACTION_SAVE) gtk_file_chooser_set_do_overwrite_confirmation(files, TRUE);
        // Only saving passes a name.
        if (name) gtk_file_chooser_set_current_name(files, name->c_str());
        if (folder) gtk_file_chooser_set_current_folder(files, folder->c_str());
        // The handler's data is its own heap copy of the shared pointer, so the promise outlives
        // the posted function; GLib calls the deleter when the connection goes away with the
        // dialog.
        g_signal_connect_data(chooser, "response", G_CALLBACK(on_response), new std::shared_ptr<Answer>(answer),
                              [](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<Answer>*>(data); },
                              GConnectFlags(0));
        gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
        gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
    });
    return chosen.get();
}

}  // namespace

std::optional<std::filesystem::path> ask_save_path(GtkWindow* parent, const std::string& title, const std::string& name,
                                                   const std::optional<std::filesystem::path>& folder) {
    return ask(parent, title, GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", name, folder);
}

std::optional<std::filesystem::path> ask_open_path(GtkWindow* parent, const std::string& title,
                                                   const std::optional<std::filesystem::path>& folder) {
    return ask(parent, title, GTK_FILE_CHOOSER_ACTION_OPEN, "_Open", std::nullopt, folder);
}

std::optional<std::filesystem::path> ask_folder_path(GtkWindow* parent, const std::string& title,
                                                     const std::optional<std::filesystem::path>& folder) {
    return ask(parent, title, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Select", std::nullopt, folder);
}

}  // namespace fen
