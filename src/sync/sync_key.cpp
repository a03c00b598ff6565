/*
 * Makes, finds and keeps the key that seals everything synced. On the folder side,
 * read_folder_keys gathers the key files in a fixed order, choose_folder_key tries a passphrase on
 * them, and join_sync_folder uses both, or makes the first key file when there is none. On this
 * computer's side, the current and the previous key are kept in the data folder by one shared pair
 * of save and load helpers, whose first byte says whether the key is sealed under the vault.
 * Temporary copies of keys are wiped along the way.
 */
#include "sync/sync_key.hpp"

#include <fcntl.h>
#include <cerrno>
#include <cstring>
#include <sodium.h>
#include <unistd.h>

#include <algorithm>
#include <tuple>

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
// Sealed under the derived key into each key file's "check"; a key that brings this text back is
// the right one.
constexpr std::string_view kCheckText = "fennimar sync folder";
constexpr const char* kLocalKeyFile = "sync.key";
constexpr const char* kPreviousKeyFile = "sync.previous.key";
// The first byte of the local file: how the key after it is kept.
constexpr uint8_t kPlainKey = 'p';
constexpr uint8_t kVaultSealedKey = 'v';
// Key files looked at, in the order they win: enough for any number of computers turned on at the
// same moment, and a bound on the derivations that a folder full of strangers' files can ask for.
constexpr size_t kMaxKeyFiles = 8;

Result<FolderKeyFile> read_folder_key(const std::filesystem::path& file) {
    auto bytes = read_file(file);
    if (!bytes) return tl::unexpected(bytes.error());
    // With exceptions turned off, text that is not JSON gives a discarded value, which is no
    // object and so ends as damaged.
    auto json = nlohmann::json::parse(bytes->begin(), bytes->end(), nullptr, false);
    const auto damaged = [] { return fail("The sync folder's " + std::string(kFolderKeyFile) + " is damaged"); };
    if (!json.is_object()) return damaged();
    // The file is not sealed: anything that can write into the folder can put anything in it.
    try {
        // A missing field takes the default given here, but one of the wrong type throws, which
        // the catch below turns into damaged. The format is looked at before the rest, so that a
        // newer layout is reported as newer and not as damaged.
        if (json.value("format", 0) > kFolderKeyFormat) return fail(kNewerSyncFolder);
        FolderKeyFile key;
        key.name = file.filename().string();
        auto salt = base64_decode(json.value("salt", ""));
        auto check = base64_decode(json.value("check", ""));
        key.m_cost = json.value("m_cost", 0u);
        key.t_cost = json.value("t_cost", 0u);
        key.created = json.value("created", int64_t{0});
        // The costs come from the file, so they are checked here, before choose_folder_key runs a
        // derivation with them.
        if (!salt || !check || !kdf_params_usable(salt->size(), key.m_cost, key.t_cost)) return damaged();
        key.salt = std::move(*salt);
        key.check = std::move(*check);
        return key;
    } catch (const nlohmann::json::exception&) {
        return damaged();
    }
}

// Writes the file only if there is none yet: a link to a finished temporary file fails when
// another computer's file arrived meanwhile.
Result<bool> create_folder_key(const std::filesystem::path& file, const FolderKeyFile& key) {
    nlohmann::ordered_json json{{"format", kFolderKeyFormat},
                                {"salt", base64_encode(key.salt)},
                                {"m_cost", key.m_cost},
                                {"t_cost", key.t_cost},
                                {"check", base64_encode(key.check)},
                                {"created", key.created}};
    std::filesystem::path tmp = file;
    tmp += ".new";
    if (auto r = write_file_atomically(tmp, json.dump()); !r) return tl::unexpected(r.error());
    int rc = ::link(tmp.c_str(), file.c_str());
    // Kept before unlink, which may overwrite errno.
    int error = errno;
    ::unlink(tmp.c_str());
    if (rc == 0) return true;
    // Losing the race is no error: false sends join_sync_folder back to read the file that won.
    if (error == EEXIST) return false;
    return fail(std::string(std::strerror(error)) + ": " + file.string());
}

Status save_key_file(Store& store, const char* name, const Key& key) {
    std::vector<uint8_t> bytes;
    // The vault key decides the form at the moment of saving; the first byte records it, so
    // load_key_file does not depend on the vault being in the same state later.
    if (store.key.full()) {
        bytes.push_back(kVaultSealedKey);
        auto sealed = seal(store.key.key(), std::span<const uint8_t>(key));
        bytes.insert(bytes.end(), sealed.begin(), sealed.end());
    } else {
        bytes.push_back(kPlainKey);
        bytes.insert(bytes.end(), key.begin(), key.end());
    }
    // Written under a temporary name made readable by the user alone, then renamed.
    auto r = write_file_atomically(store.data_dir / name, bytes);
    // The buffer may hold the key in the clear, so it is wiped whether or not the write succeeded.
    sodium_memzero(bytes.data(), bytes.size());
    return r;
}

Result<Key> load_key_file(Store& store, const char* name) {
    auto bytes = read_file(store.data_dir / name);
    if (!bytes) return fail("This computer's sync key is missing; turn sync on again");
    Key key{};
    // A plain key must have exactly its marker and kKeyBytes after it; a shorter or longer file
    // falls through to the damaged error.
    if (!bytes->empty() && (*bytes)[0] == kPlainKey && bytes->size() == 1 + kKeyBytes) {
        std::copy(bytes->begin() + 1, bytes->end(), key.begin());
        sodium_memzero(bytes->data(), bytes->size());
        // Kept in the clear before the vault was turned on: seal it now that the vault can.
        if (store.key.full()) (void)save_key_file(store, name, key);
        return key;
    }
    if (!bytes->empty() && (*bytes)[0] == kVaultSealedKey) {
        if (!store.key.full()) {
            // A locked vault is a passing state that unlocking ends, while without a vault key to
            // come the sealed copy can no longer be opened, hence the two messages.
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

void remove_key_file(Store& store, const char* name) {
    std::error_code ec;
    std::filesystem::remove(store.data_dir / name, ec);
}

}  // namespace

std::string FolderKeyFile::salt_text() const { return base64_encode(salt); }

bool is_folder_key_copy(std::string_view name) {
    // "fennimar-sync", then whatever the sync program adds, then ".json"; not a file on its way
    // (a sync program's temporary files start with a dot or "~", ours end in ".new").
    constexpr std::string_view kStem = "fennimar-sync";
    return name != kFolderKeyFile && name.starts_with(kStem) && name.ends_with(".json");
}

Result<std::vector<FolderKeyFile>> read_folder_keys(const std::filesystem::path& folder) {
    std::vector<FolderKeyFile> files;
    std::error_code ec;
    if (std::filesystem::exists(folder / kFolderKeyFile, ec)) {
        auto own = read_folder_key(folder / kFolderKeyFile);
        if (!own) return tl::unexpected(own.error());
        files.push_back(std::move(*own));
    }
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (!is_folder_key_copy(name) || !entry.is_regular_file(ec)) continue;
        if (auto copy = read_folder_key(entry.path())) files.push_back(std::move(*copy));
    }
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
        // Files made at 100 with salt B, at 100 with salt A and at 90 with salt C come out as C,
        // A, B. The name decides just between files with the same time and salt, so that the order
        // does not hang on how the folder is listed.
        return std::tie(a.created, a.salt, a.name) < std::tie(b.created, b.salt, b.name);
    });
    // A copy with the salt of another file holds the same key (the first of them stays).
    std::vector<FolderKeyFile> unique;
    for (auto& file : files) {
        if (std::none_of(unique.begin(), unique.end(), [&](const auto& u) { return u.salt == file.salt; })) {
            unique.push_back(std::move(file));
        }
    }
    files = std::move(unique);
    // Cut after sorting and after dropping repeated salts, so copies of one key don't use up
    // places and the files left out are the last in the order.
    if (files.size() > kMaxKeyFiles) files.resize(kMaxKeyFiles);
    return files;
}

bool key_opens(const FolderKeyFile& file, const Key& key) {
    auto opened = unseal(key, file.check);
    return opened && std::string_view(reinterpret_cast<const char*>(opened->data()), opened->size()) == kCheckText;
}

Result<FolderKeyChoice> choose_folder_key(const std::vector<FolderKeyFile>& files, std::string_view passphrase,
                                          const Key* known, const std::vector<std::string>& skip) {
    FolderKeyChoice choice;
    bool chosen = false;
    for (const auto& file : files) {
        std::optional<Key> opened;
        // The known key is tried before `skip` is looked at, so a file it opens counts as opened
        // even when its salt is listed there.
        if (known && key_opens(file, *known)) {
            opened = *known;
        } else if (std::find(skip.begin(), skip.end(), file.salt_text()) == skip.end()) {
            auto key = derive_kek(passphrase, file.salt, file.m_cost, file.t_cost);
            // A derivation that fails says nothing about the passphrase, so it ends the whole
            // choice; going on would list the file as foreign, to be skipped from then on.
            if (!key) return tl::unexpected(key.error());
            if (key_opens(file, *key)) opened = *key;
            sodium_memzero(key->data(), key->size());
        }
        if (!opened) {
            // Skipped salts are listed again along with newly refused ones, so the list is
            // complete for these files. With files A, B and C of which the passphrase opens A and
            // C, `key` is A's, `others` holds C's and `foreign` holds B's salt.
            choice.foreign.push_back(file.salt_text());
            continue;
        }
        if (!chosen) {
            choice.key = *opened;
            chosen = true;
        } else {
            choice.others.push_back(*opened);
        }
        sodium_memzero(opened->data(), opened->size());
    }
    if (!chosen) return fail(kWrongSyncPassphrase);
    return choice;
}

Result<Key> join_sync_folder(const std::filesystem::path& folder, std::string_view passphrase, int64_t now) {
    const auto file = folder / kFolderKeyFile;
    // The second round is for a key file that appeared between the listing and the link: it is
    // then read and joined like any other.
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto files = read_folder_keys(folder);
        if (!files) return tl::unexpected(files.error());
        if (!files->empty()) {
            auto choice = choose_folder_key(*files, passphrase);
            if (!choice) return tl::unexpected(choice.error());
            // Joining needs the winning key alone, so the others are wiped rather than left in
            // memory.
            for (auto& other : choice->others) sodium_memzero(other.data(), other.size());
            return choice->key;
        }
        FolderKeyFile made;
        made.salt.resize(kSaltBytes);
        randombytes_buf(made.salt.data(), made.salt.size());
        made.m_cost = kSyncMemoryKiB;
        made.t_cost = kSyncPasses;
        made.created = now;
        auto key = derive_kek(passphrase, made.salt, made.m_cost, made.t_cost);
        if (!key) return tl::unexpected(key.error());
        // The check is sealed before the file is created, so another computer never sees a key
        // file without one.
        made.check = seal(*key, kCheckText);
        auto created = create_folder_key(file, made);
        if (!created) return tl::unexpected(created.error());
        // The key made here counts only if its file was the one linked into place; otherwise its
        // salt is in no file of the folder and no other computer could derive it.
        if (*created) return *key;
        // Another computer made the file first: join it instead.
    }
    // Reached when both rounds found no key file to read and yet were beaten to creating one.
    return fail("The sync folder's " + std::string(kFolderKeyFile) + " keeps changing");
}

bool sync_key_opens_folder(const std::filesystem::path& folder, const Key& key) {
    auto file = read_folder_key(folder / kFolderKeyFile);
    // A key file that is missing, damaged or newer gives false, just as a wrong key does.
    return file && key_opens(*file, key);
}

Status save_local_sync_key(Store& store, const Key& key) { return save_key_file(store, kLocalKeyFile, key); }
Result<Key> load_local_sync_key(Store& store) { return load_key_file(store, kLocalKeyFile); }
void remove_local_sync_key(Store& store) {
    // The previous key goes too, as it still opens records sealed before the move to the current
    // one.
    remove_key_file(store, kLocalKeyFile);
    remove_key_file(store, kPreviousKeyFile);
}

Status save_previous_sync_key(Store& store, const Key& key) { return save_key_file(store, kPreviousKeyFile, key); }

std::optional<Key> load_previous_sync_key(Store& store) {
    std::error_code ec;
    if (!std::filesystem::exists(store.data_dir / kPreviousKeyFile, ec)) return std::nullopt;
    auto key = load_key_file(store, kPreviousKeyFile);
    // A key that can't be loaded now, for instance while the vault is locked, also gives nothing;
    // its file stays, so a later call can still find it.
    if (!key) return std::nullopt;
    return *key;
}

void remove_previous_sync_key(Store& store) { remove_key_file(store, kPreviousKeyFile); }

}  // namespace fen
