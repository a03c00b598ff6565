/*
 * Turns bytes into lowercase hex and back for the tests, and makes predictable keys.
 */
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vault/key_slot.hpp"

namespace fen::test {

inline std::vector<uint8_t> from_hex(std::string_view hex) {
    // Works for digits and lowercase letters: 'c' gives 99 - 97 + 10 = 12.
    auto digit = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
    std::vector<uint8_t> out;
    // A last unpaired digit is dropped, so "abc" gives the single byte 0xab.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<uint8_t>(digit(hex[i]) * 16 + digit(hex[i + 1])));
    return out;
}

inline std::string to_hex(const uint8_t* bytes, size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

template <class Bytes>
std::string to_hex(const Bytes& bytes) {
    return to_hex(bytes.data(), bytes.size());
}

inline std::vector<uint8_t> bytes_of(std::string_view s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// A fixed, recognisable data key.
inline Key sample_key(uint8_t first = 1) {
    Key key;
    // The cast wraps after 255. sample_key(7) starts 7, 8, 9 and so differs from the default key
    // in each byte.
    for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<uint8_t>(first + i);
    return key;
}

}  // namespace fen::test
