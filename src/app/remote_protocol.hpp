#pragma once

// How the command line reaches the running program: one method on the session bus, under
// the program's own well-known name (the one its single-instance check already holds).
//
//   Run(s command, s args_json) -> (s result_json)
//
// A failed command answers with the D-Bus error kRemoteFailed, whose message is exactly the
// text the windows would show.
namespace fen {

constexpr const char* kRemoteBusName = "com.fennimar.app";
constexpr const char* kRemoteObjectPath = "/com/fennimar/app/Commands";
constexpr const char* kRemoteInterface = "com.fennimar.app.Commands";
constexpr const char* kRemoteMethod = "Run";
constexpr const char* kRemoteFailed = "com.fennimar.app.Commands.Failed";

constexpr const char* kRemoteIntrospection =
    "<node>"
    "  <interface name='com.fennimar.app.Commands'>"
    "    <method name='Run'>"
    "      <arg type='s' name='command' direction='in'/>"
    "      <arg type='s' name='args_json' direction='in'/>"
    "      <arg type='s' name='result_json' direction='out'/>"
    "    </method>"
    "  </interface>"
    "</node>";

// The command line's own sentences, which both sides need: the client refuses such input before
// sending it, the program refuses it from any caller.
constexpr const char* kAddNotUtf8 = "That text isn't valid UTF-8";
constexpr const char* kAddBlank = "There's no text to add";
constexpr const char* kAddTooLong = "That text is too long to keep (over 2 MB)";
// The longest text a copy is recorded with, in UTF-8 bytes.
constexpr unsigned long kAddTextLimit = 2097152;

}  // namespace fen
