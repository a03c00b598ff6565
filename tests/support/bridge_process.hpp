#pragma once
// fennimar-bridge started on a data folder, for the tests that drive the real program.
#include <filesystem>
#include <stdexcept>
#include <string>

#include <sys/types.h>
#include <unistd.h>

namespace fen {

struct BridgeProcess {
    pid_t pid = -1;
    int input = -1;   // the bridge's standard input
    int output = -1;  // its standard output
};

// Starts the bridge of this build with FENNIMAR_DATA_DIR set to `data_dir`; throws when it is
// not built or cannot start.
inline BridgeProcess start_bridge(const std::filesystem::path& data_dir) {
    std::string binary = std::string(FENNIMAR_BINARY_DIR) + "/fennimar-bridge";
    if (access(binary.c_str(), X_OK) != 0) throw std::runtime_error(binary + " is not built");
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe");
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork");
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        close(in[0]), close(in[1]), close(out[0]), close(out[1]);
        setenv("FENNIMAR_DATA_DIR", data_dir.c_str(), 1);
        execl(binary.c_str(), binary.c_str(), nullptr);
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    return BridgeProcess{pid, in[1], out[0]};
}

}  // namespace fen
