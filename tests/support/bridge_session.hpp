#pragma once
// A running fennimar-bridge spoken to one request at a time, for the tests that drive the real
// program.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include <sys/wait.h>

#include <nlohmann/json.hpp>

#include "support/bridge_process.hpp"

namespace fen {

// One run of fennimar-bridge on a data folder, spoken to one request at a time.
class Bridge {
public:
    using json = nlohmann::json;

    explicit Bridge(const std::filesystem::path& data_dir) {
        BridgeProcess process = start_bridge(data_dir);
        pid_ = process.pid;
        input_ = fdopen(process.input, "w");
        output_ = fdopen(process.output, "r");
    }
    ~Bridge() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (input_) fclose(input_);
        fclose(output_);
        free(line_);
    }

    // Sends one request and gives its reply.
    json call(const std::string& cmd, const json& args = json::object()) {
        send(json{{"id", ++id_}, {"cmd", cmd}, {"args", args}}.dump());
        while (getline(&line_, &capacity_, output_) > 0) {
            auto reply = json::parse(line_, nullptr, false);
            if (reply.is_object() && reply.value("id", json()) == id_) return reply;
        }
        throw std::runtime_error("the bridge ended before replying to " + cmd);
    }
    // Sends one line as it is, and gives the next line of output that is not an event.
    json call_raw(const std::string& line) {
        send(line);
        while (getline(&line_, &capacity_, output_) > 0) {
            auto reply = json::parse(line_, nullptr, false);
            if (reply.is_object() && !reply.contains("event")) return reply;
        }
        throw std::runtime_error("the bridge ended before replying");
    }
    json ok(const std::string& cmd, const json& args = json::object()) {
        json reply = call(cmd, args);
        if (!reply.contains("ok")) throw std::runtime_error(cmd + " failed: " + reply.dump());
        return reply["ok"];
    }

    void end_input() {
        fclose(input_);
        input_ = nullptr;
    }
    void signal(int number) { kill(pid_, number); }

    // The exit code, or -1 after a signal's default action.
    int wait() {
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    void send(const std::string& line) {
        fputs((line + "\n").c_str(), input_);
        fflush(input_);
    }

    pid_t pid_ = -1;
    FILE* input_ = nullptr;
    FILE* output_ = nullptr;
    char* line_ = nullptr;
    size_t capacity_ = 0;
    int id_ = 0;
};

}  // namespace fen
