// The vault record reader and the sealed-content opener on any bytes, with a fixed key: the
// database file is the user's and may hold anything.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "vault/record.hpp"
#include "vault/seal.hpp"
#include "vault/sealed.hpp"

namespace {

const fen::Key& fixed_key() {
    static const fen::Key key = [] {
        fen::Key k{};
        for (size_t i = 0; i < k.size(); ++i) k[i] = static_cast<uint8_t>(i * 7 + 1);
        return k;
    }();
    return key;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::span<const uint8_t> bytes(data, size);

    if (auto record = fen::read_vault_record(text)) {
        // A record that reads must write back to one that reads the same.
        auto again = fen::read_vault_record(fen::write_vault_record(*record));
        if (!again || !(*again == *record)) __builtin_trap();
    }
    (void)fen::unseal(fixed_key(), bytes);
    (void)fen::open_sealed(fixed_key(), bytes);
    (void)fen::read_sealed_json(text);

    // The same bytes sealed properly as the record inside: opening must give them back.
    auto blob = fen::seal(fixed_key(), bytes);
    auto opened = fen::unseal(fixed_key(), blob);
    if (!opened || !std::equal(opened->begin(), opened->end(), bytes.begin(), bytes.end())) __builtin_trap();
    (void)fen::open_sealed(fixed_key(), blob);
    return 0;
}
