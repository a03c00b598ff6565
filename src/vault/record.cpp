/*
 * Turns a vault's descriptor into JSON and back, and wraps or unwraps the data key it carries. A
 * key derived from the passphrase, salt and costs seals the data key. Unwrapping derives that key
 * again from the stored salt and costs, so these must stay with the wrapped bytes unchanged.
 * Reading checks the record's shape only; whether its salt and costs can be used shows in
 * unwrap_data_key.
 */
#include "vault/record.hpp"

#include <sodium.h>

#include <array>
#include <cstring>
#include <limits>
#include <set>

#include <nlohmann/json.hpp>

#include "base/base64.hpp"
#include "vault/kdf.hpp"
#include "vault/seal.hpp"

namespace fen {

namespace {

std::optional<std::string> string_member(const nlohmann::json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

std::optional<uint32_t> u32_member(const nlohmann::json& object, const char* key) {
    auto it = object.find(key);
    // Only non-negative integers parse as unsigned; 2.0, -1 and 1e3 are other types.
    if (it == object.end() || !it->is_number_unsigned()) return std::nullopt;
    uint64_t value = it->get<uint64_t>();
    // Compared while still 64 bits wide: 4294967296 is refused here, where the cast alone would
    // turn it into 0.
    if (value > std::numeric_limits<uint32_t>::max()) return std::nullopt;
    return static_cast<uint32_t>(value);
}

}  // namespace

const char* vault_error_message(VaultError error) {
    switch (error) {
        case VaultError::WrongPassphrase: return "That passphrase isn't right";
        case VaultError::PassphraseTooShort: return "The passphrase needs at least 8 characters";
        case VaultError::Undecryptable: return kUndecryptable;
    }
    return kUndecryptable;
}

std::string write_vault_record(const VaultRecord& record) {
    nlohmann::ordered_json json = {
        {"salt", record.salt}, {"wrapped", record.wrapped}, {"m_cost", record.m_cost}, {"t_cost", record.t_cost}};
    // The replace handler writes ill-formed UTF-8 as U+FFFD, where the default one would throw.
    return json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::optional<VaultRecord> read_vault_record(std::string_view text) {
    // The parser keeps the last of repeated keys without a word, so repeats are caught as
    // the top-level keys go by.
    std::set<std::string> seen;
    bool repeated = false;
    auto watch_keys = [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
        // Keys of the outer object arrive at depth 1, so a "salt" inside a nested value is no
        // repeat. A second copy of any outer key counts, even one the record has no use for.
        if (event == nlohmann::json::parse_event_t::key && depth == 1 && !seen.insert(parsed.get<std::string>()).second) {
            repeated = true;
        }
        // False would make the parser drop the key's value, so a repeat is only noted here and
        // acted on after the parse.
        return true;
    };
    nlohmann::json json = nlohmann::json::parse(text, watch_keys, /*allow_exceptions=*/false);
    // With exceptions off, a syntax error gives a discarded value, which is not an object either.
    if (repeated || !json.is_object()) return std::nullopt;
    auto salt = string_member(json, "salt");
    auto wrapped = string_member(json, "wrapped");
    auto m_cost = u32_member(json, "m_cost");
    auto t_cost = u32_member(json, "t_cost");
    if (!salt || !wrapped || !m_cost || !t_cost) return std::nullopt;
    return VaultRecord{std::move(*salt), std::move(*wrapped), *m_cost, *t_cost};
}

Result<VaultRecord> make_vault_record(std::string_view passphrase, std::span<const uint8_t, kKeyBytes> data_key,
                                      uint32_t m_cost, uint32_t t_cost) {
    if (sodium_init() < 0) return fail("The cryptography library could not start");
    std::array<uint8_t, kSaltBytes> salt;
    randombytes_buf(salt.data(), salt.size());
    auto kek = derive_kek(passphrase, salt, m_cost, t_cost);
    if (!kek) return fail(kek.error().text);
    std::vector<uint8_t> wrapped = seal(*kek, data_key);
    // The derived key is spent once the data key is sealed, so it is wiped before the record is
    // built.
    sodium_memzero(kek->data(), kek->size());
    return VaultRecord{base64_encode(salt), base64_encode(wrapped), m_cost, t_cost};
}

VaultResult<Key> unwrap_data_key(const VaultRecord& record, std::string_view passphrase) {
    auto salt = base64_decode(record.salt);
    if (!salt) return tl::unexpected(VaultError::Undecryptable);
    auto wrapped = base64_decode(record.wrapped);
    if (!wrapped) return tl::unexpected(VaultError::Undecryptable);
    // A record whose salt or costs we cannot run Argon2id with cannot be opened by any
    // passphrase: it is damaged, not a wrong guess.
    auto kek = derive_kek(passphrase, *salt, record.m_cost, record.t_cost);
    if (!kek) return tl::unexpected(VaultError::Undecryptable);
    auto plain = unseal(*kek, *wrapped);
    // Wiped before the result is looked at, so the failing return below is covered too.
    sodium_memzero(kek->data(), kek->size());
    if (!plain) return tl::unexpected(VaultError::WrongPassphrase);
    // Stays an error unless exactly 32 bytes came out. The passphrase has already proved right
    // here, so another length means a damaged record.
    VaultResult<Key> key = tl::unexpected(VaultError::Undecryptable);
    if (plain->size() == kKeyBytes) {
        key = Key{};
        std::memcpy(key->data(), plain->data(), kKeyBytes);
    }
    sodium_memzero(plain->data(), plain->size());
    return key;
}

}  // namespace fen
