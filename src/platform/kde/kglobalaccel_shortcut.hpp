#pragma once
#include <functional>
#include <memory>
#include <string>

#include "base/error.hpp"

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GVariant GVariant;

namespace fen {

// The global shortcut through KDE's shortcut service (org.kde.kglobalaccel, which KWin runs):
// the program registers one action of its own, sets its keys, and is told on the session bus
// when they are pressed. The keys are set from the program's setting every time, so the setting
// wins over what the service remembers. Lives on the thread whose main context was the default
// when it opened: `pressed` runs there.
class KGlobalAccelShortcut {
public:
    // Fails when no shortcut service runs on the session bus.
    static Result<std::unique_ptr<KGlobalAccelShortcut>> open(std::function<void()> pressed);
    // Leaves the action inactive, so that its keys go free while the program is not running.
    ~KGlobalAccelShortcut();
    KGlobalAccelShortcut(const KGlobalAccelShortcut&) = delete;
    KGlobalAccelShortcut& operator=(const KGlobalAccelShortcut&) = delete;

    // Binds the action to `qt_key` (see qt_key.hpp); fails when the service gave the keys to
    // another program's action or refused them.
    Status set_keys(int qt_key);

private:
    KGlobalAccelShortcut(GDBusConnection* bus, std::function<void()> pressed);
    static void on_signal(GDBusConnection*, const char* sender, const char* path, const char* interface,
                          const char* signal, GVariant* parameters, void* data);

    GDBusConnection* bus_;
    std::function<void()> pressed_;
    unsigned int subscription_ = 0;
};

}  // namespace fen
