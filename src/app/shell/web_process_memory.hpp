#pragma once
#include <sys/types.h>

#include <cstdint>
#include <optional>

namespace fen {

// The private memory (anonymous, as the kernel counts it) of the web processes that draw this
// program's pages: every process below `program` named as WebKit names them (the sandbox puts
// them a few generations down). Nothing when there is none, or /proc cannot be read.
std::optional<uint64_t> web_process_memory(pid_t program);

}  // namespace fen
