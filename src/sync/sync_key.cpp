#include "sync/sync_key.hpp"

#include <fcntl.h>
#include <cerrno>
#include <cstring>
#include <sodium.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "base/base64.hpp"
#include "base/file.hpp"
#include "store/messages.hpp"
#include "store/vault_state.hpp"
#include "vault/kdf.hpp"
#include "vault/seal.hpp"

namespace fen {

namespace {

constexpr int kFolderKeyFormat = 1;
// The vault's costs: about a tenth of a second, once per turn-on on each computer.
constexpr uint32_t kSyncMemoryKiB = 19456;
constexpr uint32_t kSyncPasses = 2;
constexpr std::string_view kCheckText = "fennimar sync folder";
constexpr const char* kLocalKeyFile = "sync.key";
// The first byte of the local file: how the key after it is kept.
constexpr uint8_t kPlainKey = 'p';
constexpr uint8_t kVaultSealedKey = 'v';

struct FolderKey {
    std::vector<uint8_t> salt;
    uint32_t m_cost = 0, t_cost = 0;
    std::vector<uint8_t> check;
};

Result<FolderKey> read_folder_key(const std::filesystem::path& file) {
    auto bytes = read_file(file);
    if (!bytes) return tl::unexpected(bytes.error());
    auto json = nlohmann::json::parse(bytes->begin(), bytes->end(), nullptr, false);
    const auto damaged = [] { return fail("The sync folder's " + std::string(kFolderKeyFile) + " is damaged"); };
    if (!json.is_object()) return damaged();
    // The file is not sealed: anything that can write into the folder can put anything in it.
    try {
        if (json.value("format", 0) > kFolderKeyFormat) return fail(kNewerSyncFolder);
        FolderKey key;
        auto salt = base64_decode(json.value("salt", ""));
        auto check = base64_decode(json.value("check", ""));
        key.m_cost = json.value("m_cost", 0u);
        key.t_cost = json.value("t_cost", 0u);
        if (!salt || !check || !kdf_params_usable(salt->size(), key.m_cost, key.t_cost)) return damaged();
        key.salt = std::move(*salt);
        key.check = std::move(*check);
        return key;
    } catch (const nlohmann::json::exception&) {
        return damaged();
    }
}

bool opens_check(const FolderKey& folder_key, const Key& key) {
    auto opened = unseal(key, folder_key.check);
    return opened && std::string_view(reinterpret_cast<const char*>(opened->data()), opened->size()) == kCheckText;
}

// Writes the file only if there is none yet: a link to a finished temporary file fails when
// another computer's file arrived meanwhile.
Result<bool> create_folder_key(const std::filesystem::path& file, const FolderKey& key) {
    nlohmann::ordered_json json{{"format", kFolderKeyFormat},
                                {"salt", base64_encode(key.salt)},
                                {"m_cost", key.m_cost},
                                {"t_cost", key.t_cost},
                                {"check", base64_encode(key.check)}};
    std::filesystem::path tmp = file;
    tmp += ".new";
    if (auto r = write_file_atomically(tmp, json.dump()); !r) return tl::unexpected(r.error());
    int rc = ::link(tmp.c_str(), file.c_str());
    int error = errno;
    ::unlink(tmp.c_str());
    if (rc == 0) return true;
    if (error == EEXIST) return false;
    return fail(std::string(std::strerror(error)) + ": " + file.string());
}

std::filesystem::path local_key_path(const Store& store) { return store.data_dir / kLocalKeyFile; }

}  // namespace

Result<Key> join_sync_folder(const std::filesystem::path& folder, std::string_view passphrase) {
    const auto file = folder / kFolderKeyFile;
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::error_code ec;
        if (std::filesystem::exists(file, ec)) {
            auto folder_key = read_folder_key(file);
            if (!folder_key) return tl::unexpected(folder_key.error());
            auto key = derive_kek(passphrase, folder_key->salt, folder_key->m_cost, folder_key->t_cost);
            if (!key) return tl::unexpected(key.error());
            if (!opens_check(*folder_key, *key)) return fail(kWrongSyncPassphrase);
            return *key;
        }
        FolderKey made;
        made.salt.resize(kSaltBytes);
        randombytes_buf(made.salt.data(), made.salt.size());
        made.m_cost = kSyncMemoryKiB;
        made.t_cost = kSyncPasses;
        auto key = derive_kek(passphrase, made.salt, made.m_cost, made.t_cost);
        if (!key) return tl::unexpected(key.error());
        made.check = seal(*key, kCheckText);
        auto created = create_folder_key(file, made);
        if (!created) return tl::unexpected(created.error());
        if (*created) return *key;
        // Another computer made the file first: join it instead.
    }
    return fail("The sync folder's " + std::string(kFolderKeyFile) + " keeps changing");
}

bool sync_key_opens_folder(const std::filesystem::path& folder, const Key& key) {
    auto folder_key = read_folder_key(folder / kFolderKeyFile);
    return folder_key && opens_check(*folder_key, key);
}

Status save_local_sync_key(Store& store, const Key& key) {
    std::vector<uint8_t> bytes;
    if (store.key.full()) {
        bytes.push_back(kVaultSealedKey);
        auto sealed = seal(store.key.key(), std::span<const uint8_t>(key));
        bytes.insert(bytes.end(), sealed.begin(), sealed.end());
    } else {
        bytes.push_back(kPlainKey);
        bytes.insert(bytes.end(), key.begin(), key.end());
    }
    // Written under a temporary name made readable by the user alone, then renamed.
    auto r = write_file_atomically(local_key_path(store), bytes);
    sodium_memzero(bytes.data(), bytes.size());
    return r;
}

Result<Key> load_local_sync_key(Store& store) {
    auto bytes = read_file(local_key_path(store));
    if (!bytes) return fail("This computer's sync key is missing; turn sync on again");
    Key key{};
    if (!bytes->empty() && (*bytes)[0] == kPlainKey && bytes->size() == 1 + kKeyBytes) {
        std::copy(bytes->begin() + 1, bytes->end(), key.begin());
        sodium_memzero(bytes->data(), bytes->size());
        // Kept in the clear before the vault was turned on: seal it now that the vault can.
        if (store.key.full()) (void)save_local_sync_key(store, key);
        return key;
    }
    if (!bytes->empty() && (*bytes)[0] == kVaultSealedKey) {
        if (!store.key.full()) {
            if (vault_state(store) == VaultState::Locked) return fail(kUnlockFirst);
            return fail("This computer's sync key was kept under encryption that is now off; turn sync on again");
        }
        auto opened = unseal(store.key.key(), std::span<const uint8_t>(*bytes).subspan(1));
        if (!opened || opened->size() != kKeyBytes) {
            return fail("This computer's sync key was kept under encryption that is now off; turn sync on again");
        }
        std::copy(opened->begin(), opened->end(), key.begin());
        sodium_memzero(opened->data(), opened->size());
        return key;
    }
    return fail("This computer's sync key is damaged; turn sync on again");
}

void remove_local_sync_key(Store& store) {
    std::error_code ec;
    std::filesystem::remove(local_key_path(store), ec);
}

}  // namespace fen
