#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace fen {

// A passphrase kept in memory for a while: in libsodium's guarded allocation (locked against
// swapping, left out of core dumps, guard pages either side), readable only inside `read`, and
// wiped when it is replaced, cleared or destroyed.
class SecretText {
public:
    SecretText() = default;
    ~SecretText();
    SecretText(const SecretText&) = delete;
    SecretText& operator=(const SecretText&) = delete;

    bool empty() const { return bytes_ == nullptr; }
    // Keeps a copy of the text; false when the guarded memory cannot be had.
    bool hold(std::string_view text);
    void clear();
    // Calls `use` with the text; false when there is none.
    template <class F>
    bool read(F&& use) const {
        if (!bytes_) return false;
        open();
        use(std::string_view(reinterpret_cast<const char*>(bytes_), size_));
        close();
        return true;
    }

private:
    void open() const;
    void close() const;

    uint8_t* bytes_ = nullptr;
    size_t size_ = 0;
};

}  // namespace fen
