#include "base/file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace fen {

namespace {

Error system_error(const std::filesystem::path& path) {
    return Error{std::string(std::strerror(errno)) + ": " + path.string()};
}

// Closes the descriptor on every path out.
struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

Result<std::vector<uint8_t>> read_file(const std::filesystem::path& path) {
    Fd f{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (f.fd < 0) return tl::unexpected(system_error(path));
    std::vector<uint8_t> bytes;
    uint8_t buf[65536];
    while (true) {
        ssize_t n = ::read(f.fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return tl::unexpected(system_error(path));
        }
        if (n == 0) break;
        bytes.insert(bytes.end(), buf, buf + n);
    }
    return bytes;
}

namespace {

enum class Flush { ToDisk, Later };

Status write_file_renamed(const std::filesystem::path& path, std::span<const uint8_t> bytes, Flush flush) {
    std::string tmp = path.string() + ".tmp-XXXXXX";
    Fd f{::mkostemp(tmp.data(), O_CLOEXEC)};
    if (f.fd < 0) return tl::unexpected(system_error(path));
    auto abandon = [&]() {
        Error e = system_error(path);
        ::unlink(tmp.c_str());
        return tl::unexpected(e);
    };
    // Readable by the user only, like everything else in the data directory.
    if (::fchmod(f.fd, 0600) != 0) return abandon();
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(f.fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return abandon();
        }
        done += static_cast<size_t>(n);
    }
    if (flush == Flush::ToDisk && ::fsync(f.fd) != 0) return abandon();
    if (::rename(tmp.c_str(), path.c_str()) != 0) return abandon();
    return {};
}

}  // namespace

Status write_file_atomically(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
    return write_file_renamed(path, bytes, Flush::ToDisk);
}

Status write_file_unsynced(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
    return write_file_renamed(path, bytes, Flush::Later);
}

void sync_files(const std::vector<std::filesystem::path>& paths) {
    for (const auto& path : paths) {
        Fd f{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
        if (f.fd >= 0) (void)::fsync(f.fd);
    }
}

Status write_file_atomically(const std::filesystem::path& path, std::string_view text) {
    return write_file_atomically(path, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

}  // namespace fen
