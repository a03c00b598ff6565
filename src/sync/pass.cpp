#include "sync/pass.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <map>
#include <set>
#include <thread>

#include "base/file.hpp"
#include "base/text.hpp"
#include "store/clip_delete.hpp"
#include "store/log_copy.hpp"
#include "store/messages.hpp"
#include "store/sync_journal.hpp"
#include "store/vault_state.hpp"
#include "sync/key_settling.hpp"
#include "sync/log_file.hpp"
#include "sync/pictures.hpp"
#include "sync/side_file.hpp"
#include "sync/sync_key.hpp"
#include "sync/sync_tables.hpp"

namespace fen {

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

// Journal entries read per hold of the store lock, items a snapshot reads, and journal entries
// forgotten: each batch, in one transaction, holds it for about a millisecond.
constexpr int kJournalBatch = 20;
constexpr int kSnapshotPage = 40;
constexpr size_t kForgetBatch = 250;
// Received items are applied in one transaction for this long, then it is committed and the lock
// let go: a batch holds the lock about as long as a capture of a text, whatever its items
// (everything they need that does not come from the database was read before).
constexpr auto kApplyBudget = std::chrono::milliseconds(1);
// While the pass runs, the log is copied back into the database file this often (without the
// store lock), so that it stays short.
constexpr auto kCopyLogEvery = std::chrono::milliseconds(50);
// The store's mutex is not fair: a pass that took it again at once after each batch could keep
// a waiting capture out for the whole pass. A short pause after each batch lets it in.
void let_others_in() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

// The subfolders of a computer's that hold its files of their own (sync/side_file.hpp).
constexpr std::array<std::string_view, 2> kSideFolders{"pictures", "formats"};

// This computer writes a snapshot of everything after this many files of changes.
constexpr int64_t kSnapshotEvery = 64;
constexpr const char* kOtherKeyReason =
    "sealed under the key of a computer that turned sync on at the same time; it seals it again under this "
    "folder's key";

std::string host_name() {
    char name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || !name[0]) return "Computer";
    return name;
}

struct Received {
    std::string device;
    LogName name;
    LogContent content;
};

// The files of the other computers that are not applied yet, opened, and what was passed over.
struct Incoming {
    std::vector<Received> files;
    std::vector<SyncSkip> skipped;
};

// `others`: keys of computers moving to `key`, whose files under them are told apart from
// damaged ones.
Incoming read_incoming(const fs::path& folder, const SyncConfig& config, const Key& key, const std::vector<Key>& others,
                       const AppliedFiles& applied) {
    Incoming in;
    std::error_code ec;
    std::vector<fs::path> devices;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        std::string name = entry.path().filename().string();
        if (entry.is_directory(ec)) {
            if (is_device_id(name) && name != config.device) devices.push_back(entry.path());
        } else if (name.find(".sync-conflict-") != std::string::npos && !is_folder_key_copy(name)) {
            // A copy of the folder's key file is one of the keys the folder may settle on.
            in.skipped.push_back({name, unknown_file_reason(name)});
        }
    }
    std::sort(devices.begin(), devices.end());
    for (const auto& dir : devices) {
        const std::string device = dir.filename().string();
        std::vector<std::pair<LogName, fs::path>> candidates;
        for (const auto& entry : fs::directory_iterator(dir, ec)) {
            std::string name = entry.path().filename().string();
            if (std::find(kSideFolders.begin(), kSideFolders.end(), name) != kSideFolders.end() &&
                entry.is_directory(ec)) {
                continue;
            }
            auto log = read_log_name(name);
            if (!log || !entry.is_regular_file(ec)) {
                std::string reason = unknown_file_reason(name);
                if (!reason.empty()) in.skipped.push_back({device + "/" + name, reason});
                continue;
            }
            if (applied.contains(device, log->seq)) continue;
            candidates.emplace_back(*log, entry.path());
        }
        std::sort(candidates.begin(), candidates.end(),
                  [](const auto& a, const auto& b) { return a.first.seq < b.first.seq; });
        std::vector<Received> opened;
        for (const auto& [log, path] : candidates) {
            const std::string shown = device + "/" + path.filename().string();
            auto bytes = read_file(path);
            if (!bytes) {
                in.skipped.push_back({shown, bytes.error().text});
                continue;
            }
            auto result = open_log(key, *bytes);
            if (!result.content) {
                const bool other_key =
                    result.problem == LogProblem::Damaged &&
                    std::any_of(others.begin(), others.end(), [&](const Key& k) { return open_log(k, *bytes).content; });
                in.skipped.push_back({shown, other_key ? kOtherKeyReason : log_problem_text(result.problem)});
                continue;
            }
            // A file must be the one its name says, of the folder it is in.
            if (result.content->device != device || result.content->seq != log.seq ||
                result.content->snapshot != log.snapshot) {
                in.skipped.push_back({shown, log_problem_text(LogProblem::Damaged)});
                continue;
            }
            opened.push_back(Received{device, log, std::move(*result.content)});
        }
        // A snapshot holds everything of the files before it.
        int64_t last_snapshot = 0;
        for (const auto& r : opened) {
            if (r.name.snapshot) last_snapshot = std::max(last_snapshot, r.name.seq);
        }
        for (auto& r : opened) {
            if (r.name.seq >= last_snapshot) in.files.push_back(std::move(r));
        }
    }
    return in;
}

// Folders before the clips filed in them, snippets, then clips.
std::vector<const json*> in_apply_order(const json& items) {
    std::vector<const json*> order;
    for (int type : {1, 2, 0}) {
        for (const auto& item : items) {
            if (item.is_object() && item.contains("s") && item["s"].is_object() && item["s"].contains("t") &&
                item["s"]["t"] == type) {
                order.push_back(&item);
            }
        }
    }
    return order;
}

// Writes the next file of this computer and counts it. A file is never written over: after a
// crash between writing one and counting it, the number goes on past it.
Status write_own_file(SyncConfig& config, const Key& key, LogContent content) {
    fs::path dir = config.folder / config.device;
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return fail(ec.message() + ": " + dir.string());
    auto taken = [&](int64_t seq) {
        return fs::exists(dir / log_file_name({seq, false}), ec) || fs::exists(dir / log_file_name({seq, true}), ec);
    };
    while (taken(config.next_seq)) ++config.next_seq;
    content.seq = config.next_seq;
    auto bytes = seal_log(key, content);
    if (auto r = write_file_atomically(dir / log_file_name({content.seq, content.snapshot}), bytes); !r) return r;
    ++config.next_seq;
    return {};
}

LogContent own_content(const SyncConfig& config, int64_t now, bool snapshot, std::map<std::string, int64_t> read,
                       json items) {
    LogContent c;
    c.device = config.device;
    c.name = host_name();
    c.snapshot = snapshot;
    c.written = now;
    c.read = std::move(read);
    c.items = std::move(items);
    return c;
}

// A computer not heard from for this long no longer holds back the dropping of old files: when
// it comes back, the snapshot gives it everything they held.
constexpr int64_t kForgottenAfterMs = 30LL * 24 * 3600 * 1000;

// This computer's files before its last snapshot that every computer it knows has read, and once
// all of them are read, the pictures that only they named. Gives whether the stale pictures went.
// After a move to another key, every file before the snapshot goes at once: nobody can read it.
enum class DropRead { WhenAllHaveRead, AllBeforeSnapshot };
bool drop_read_files(const SyncConfig& config, const std::vector<KnownDevice>& devices, int64_t now, DropRead which) {
    if (config.snapshot_seq == 0) return false;
    int64_t read_by_all = config.snapshot_seq - 1;
    for (const auto& d : devices) {
        if (which == DropRead::WhenAllHaveRead && d.heard >= now - kForgottenAfterMs) {
            read_by_all = std::min(read_by_all, d.read_of_ours);
        }
    }
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(config.folder / config.device, ec)) {
        auto log = read_log_name(entry.path().filename().string());
        if (log && log->seq <= read_by_all) fs::remove(entry.path(), ec);
    }
    if (read_by_all < config.snapshot_seq - 1 || config.stale_pictures.empty()) return false;
    // Each is a file of its own as "pictures/{name}.fen" or "formats/{name}.fen"; a bare name is a
    // picture's, as the version before formats travelled kept them.
    for (const auto& name : config.stale_pictures) {
        fs::path relative = name.find('/') == std::string::npos ? fs::path("pictures") / name : fs::path(name);
        auto part = relative.begin();
        if (std::distance(relative.begin(), relative.end()) != 2 ||
            std::find(kSideFolders.begin(), kSideFolders.end(), part->string()) == kSideFolders.end() ||
            !name.ends_with(".fen")) {
            continue;
        }
        fs::remove(config.folder / config.device / relative, ec);
    }
    return true;
}

Exchange exchange(Store& store, const Key& key, Hlc& hlc, int64_t now, const SyncConfig& config) {
    Exchange ex{store, key, hlc, now};
    ex.folder = config.folder;
    ex.device = config.device;
    return ex;
}

Status write_side_files(const Key& key, const std::vector<std::pair<fs::path, std::vector<uint8_t>>>& files) {
    for (const auto& [path, bytes] : files) {
        if (bytes.empty()) continue;
        if (auto r = write_side_file(path, key, bytes); !r) return r;
    }
    return {};
}

// While the pass runs, SQLite's own copying of the log is off on the store's connection and the
// pass copies it between its holds instead; on at the end again, however the pass ends.
class LogCopyingDuringPass {
public:
    explicit LogCopyingDuringPass(Locked<Store>& locked) : locked_(locked) {
        fs::path db_path;
        {
            auto store = locked_.lock();
            db_path = database_file(store->data_dir);
        }
        auto copier = LogCopier::open(db_path);
        // Without a connection of its own, SQLite copies the log as it always does.
        if (!copier) return;
        auto store = locked_.lock();
        if (!set_log_copying(store->db, LogCopying::Off)) return;
        copier_ = std::move(*copier);
        last_ = std::chrono::steady_clock::now();
    }
    ~LogCopyingDuringPass() {
        if (!copier_) return;
        (void)copier_->copy();
        auto store = locked_.lock();
        (void)set_log_copying(store->db, LogCopying::On);
    }
    LogCopyingDuringPass(const LogCopyingDuringPass&) = delete;
    // Between two holds of the store lock.
    void now_and_then() {
        if (!copier_ || std::chrono::steady_clock::now() - last_ < kCopyLogEvery) return;
        (void)copier_->copy();
        last_ = std::chrono::steady_clock::now();
    }

private:
    Locked<Store>& locked_;
    std::optional<LogCopier> copier_;
    std::chrono::steady_clock::time_point last_{};
};

struct Session {
    SyncConfig config;
    Key key{};
};

// The configuration and key, or nothing while sync is off or waits for the vault.
Result<std::optional<Session>> begin(Store& store, SyncReport& report) {
    auto config = load_sync_config(store.db);
    if (!config) return std::optional<Session>();
    if (vault_state(store) == VaultState::Locked) {
        report.waiting = kSyncWaitsForUnlock;
        return std::optional<Session>();
    }
    auto key = load_local_sync_key(store);
    if (!key) return tl::unexpected(key.error());
    return std::optional<Session>(Session{*config, *key});
}

Result<Applied> run_pass(Locked<Store>& locked, Clock& clock, SyncRuntime& runtime, SyncReport& report) {
    std::optional<Session> session;
    {
        auto store = locked.lock();
        auto begun = begin(*store, report);
        if (!begun) return tl::unexpected(begun.error());
        session = std::move(*begun);
    }
    if (!session) return Applied{};
    report.waiting.clear();
    SyncConfig& config = session->config;
    std::error_code ec;
    if (!fs::is_directory(config.folder, ec)) {
        return fail("The sync folder " + config.folder.string() + " can't be found");
    }
    // Which key the folder uses, and this computer's move to it when another one's won.
    auto settled = settle_folder_key(locked, runtime, config, session->key, report);
    if (!settled) return tl::unexpected(settled.error());
    if (!settled->go_on) return Applied{};
    if (settled->moved) {
        // The others get everything this computer knows in a snapshot under the new key.
        config.since_snapshot = kSnapshotEvery;
        auto store = locked.lock();
        if (auto r = save_sync_config(store->db, config); !r) return tl::unexpected(r.error());
    }
    const Key& key = session->key;
    Hlc hlc(config.device, config.hlc_wall, config.hlc_count);
    const int64_t now = clock.now_ms();
    LogCopyingDuringPass log_copying(locked);

    // Out: the journal's changes, read in batches, into one new file.
    json out = json::array();
    std::vector<JournalEntry> sent;
    for (int64_t after = 0;; let_others_in(), log_copying.now_and_then()) {
        std::vector<std::pair<fs::path, std::vector<uint8_t>>> side_files;
        {
            auto store = locked.lock();
            if (vault_state(*store) == VaultState::Locked) return Applied{};
            auto entries = read_journal(store->db, after, kJournalBatch);
            if (!entries) return tl::unexpected(entries.error());
            if (entries->empty()) break;
            auto tx = Transaction::begin(store->db);
            if (!tx) return tl::unexpected(tx.error());
            Exchange ex = exchange(*store, key, hlc, now, config);
            auto items = outgoing_items(ex, *entries);
            if (!items) return tl::unexpected(items.error());
            if (auto r = tx->commit(); !r) return tl::unexpected(r.error());
            for (auto& item : *items) out.push_back(std::move(item));
            after = entries->back().seq;
            sent.insert(sent.end(), entries->begin(), entries->end());
            side_files = std::move(ex.side_files);
        }
        // Before the file that names them, and without the store lock.
        if (auto r = write_side_files(key, side_files); !r) return tl::unexpected(r.error());
    }
    std::map<std::string, int64_t> horizon;
    {
        auto store = locked.lock();
        auto h = applied_horizon(store->db);
        if (!h) return tl::unexpected(h.error());
        horizon = std::move(*h);
    }
    // A file without changes too, when there is news of what this computer has applied: the
    // others drop their old files once every computer has read them.
    if (!out.empty() || config.owes_receipt) {
        if (auto r = write_own_file(config, key, own_content(config, now, false, horizon, std::move(out))); !r) {
            return tl::unexpected(r.error());
        }
        ++config.since_snapshot;
        config.owes_receipt = false;
        // Counted before the journal's entries are forgotten.
        auto store = locked.lock();
        if (auto r = save_sync_config(store->db, config); !r) return tl::unexpected(r.error());
    }
    // The journal's entries are forgotten once they are in the file, a batch at a time.
    for (size_t start = 0; start < sent.size(); start += kForgetBatch, let_others_in(), log_copying.now_and_then()) {
        auto store = locked.lock();
        auto tx = Transaction::begin(store->db);
        if (!tx) return tl::unexpected(tx.error());
        std::vector<JournalEntry> batch(
            sent.begin() + static_cast<ptrdiff_t>(start),
            sent.begin() + static_cast<ptrdiff_t>(std::min(sent.size(), start + kForgetBatch)));
        if (auto r = forget_journal(store->db, batch); !r) return tl::unexpected(r.error());
        if (auto r = tx->commit(); !r) return tl::unexpected(r.error());
    }
    {
        auto store = locked.lock();
        config.hlc_wall = hlc.wall();
        config.hlc_count = hlc.count();
        if (auto r = save_sync_config(store->db, config); !r) return tl::unexpected(r.error());
    }

    // In: the other computers' new files.
    AppliedFiles applied_files;
    {
        auto store = locked.lock();
        auto loaded = load_applied(store->db);
        if (!loaded) return tl::unexpected(loaded.error());
        applied_files = std::move(*loaded);
    }
    // Read and opened without the store lock.
    Incoming incoming = read_incoming(config.folder, config, key, settled->others, applied_files);
    report.skipped = std::move(incoming.skipped);
    // Another computer's file opened under this key: the folder's key is settled, and the
    // passphrase need not be held any longer.
    if (!incoming.files.empty()) runtime.forget_passphrase();
    Applied applied;
    for (const auto& file : incoming.files) {
        std::vector<IncomingItem> items = prepare_items(in_apply_order(file.content.items));
        bool waiting_for_files = false;
        std::vector<fs::path> written;
        for (size_t next = 0;; let_others_in(), log_copying.now_and_then()) {
            // Pictures added by the hold before are flushed to disk, and a picture or formats that
            // the next item needs are read, before the lock is taken.
            sync_files(written);
            written.clear();
            if (next < items.size()) read_named_files(key, config.folder, items[next]);
            auto store = locked.lock();
            if (vault_state(*store) == VaultState::Locked) return applied;
            auto tx = Transaction::begin(store->db);
            if (!tx) return tl::unexpected(tx.error());
            Exchange ex = exchange(*store, key, hlc, now, config);
            auto done = apply_items(ex, std::span(items).subspan(next), std::chrono::steady_clock::now() + kApplyBudget,
                                    applied);
            if (!done) return tl::unexpected(done.error());
            next += *done;
            waiting_for_files |= ex.waiting_for_files;
            written = std::move(ex.written);
            if (next < items.size()) {
                if (auto r = tx->commit(); !r) return tl::unexpected(r.error());
                if (auto r = delete_clip_rows(*store, ex.deleted); !r) return tl::unexpected(r.error());
                continue;
            }
            // The file's last batch: it is applied once and for all, unless a picture or formats it
            // names have not arrived yet; then it is applied again (the rest changes nothing) at the
            // next pass.
            if (waiting_for_files) {
                report.skipped.push_back({file.device + "/" + log_file_name(file.name), "waits for files it names"});
            } else {
                auto marked = mark_applied(store->db, file.device, file.name.seq,
                                           file.name.snapshot ? Covers::AllBefore : Covers::OneFile);
                if (!marked) return tl::unexpected(marked.error());
            }
            auto read = file.content.read.find(config.device);
            KnownDevice device{file.device, file.content.name, file.content.written,
                               read == file.content.read.end() ? 0 : read->second};
            if (auto r = save_device(store->db, key, device); !r) return tl::unexpected(r.error());
            if (!file.content.items.empty()) config.owes_receipt = true;
            config.hlc_wall = hlc.wall();
            config.hlc_count = hlc.count();
            if (auto r = save_sync_config(store->db, config); !r) return tl::unexpected(r.error());
            if (auto r = tx->commit(); !r) return tl::unexpected(r.error());
            if (auto r = delete_clip_rows(*store, ex.deleted); !r) return tl::unexpected(r.error());
            break;
        }
        sync_files(written);
    }

    // Now and then a snapshot, after which the files every computer has read can go.
    if (config.since_snapshot >= kSnapshotEvery) {
        json items = json::array();
        std::string after;
        // The files of their own there before the snapshot, less those it names, are stale after it.
        const fs::path own = config.folder / config.device;
        std::set<std::string> stale;
        for (std::string_view side : kSideFolders) {
            for (const auto& entry : fs::directory_iterator(own / side, ec)) {
                stale.insert(std::string(side) + "/" + entry.path().filename().string());
            }
        }
        while (true) {
            std::vector<std::pair<fs::path, std::vector<uint8_t>>> side_files;
            {
                auto store = locked.lock();
                Exchange ex = exchange(*store, key, hlc, now, config);
                if (auto r = snapshot_items(ex, after, kSnapshotPage, items); !r) return tl::unexpected(r.error());
                auto h = applied_horizon(store->db);
                if (!h) return tl::unexpected(h.error());
                horizon = std::move(*h);
                side_files = std::move(ex.side_files);
            }
            for (const auto& [path, bytes] : side_files) stale.erase(path.lexically_relative(own).generic_string());
            if (auto r = write_side_files(key, side_files); !r) return tl::unexpected(r.error());
            if (after.empty()) break;
            let_others_in();
            log_copying.now_and_then();
        }
        if (auto r = write_own_file(config, key, own_content(config, now, true, horizon, std::move(items))); !r) {
            return tl::unexpected(r.error());
        }
        config.stale_pictures.assign(stale.begin(), stale.end());
        config.snapshot_seq = config.next_seq - 1;
        config.since_snapshot = 0;
        config.owes_receipt = false;
        auto store = locked.lock();
        if (auto r = save_sync_config(store->db, config); !r) return tl::unexpected(r.error());
    }
    std::vector<KnownDevice> devices;
    {
        auto store = locked.lock();
        auto d = load_devices(store->db, key);
        if (!d) return tl::unexpected(d.error());
        devices = std::move(*d);
    }
    if (drop_read_files(config, devices, now, settled->moved ? DropRead::AllBeforeSnapshot : DropRead::WhenAllHaveRead)) {
        config.stale_pictures.clear();
        auto store = locked.lock();
        if (auto r = save_sync_config(store->db, config); !r) return tl::unexpected(r.error());
    }
    return applied;
}

}  // namespace

Result<Applied> sync_pass(Locked<Store>& store, Clock& clock, SyncRuntime& runtime) {
    std::lock_guard pass(runtime.pass);
    SyncReport report = runtime.report();
    auto result = run_pass(store, clock, runtime, report);
    report.last_error = result ? "" : result.error().text;
    if (result && report.waiting.empty() && report.rejoin.empty()) report.last_pass = clock.now_ms();
    runtime.set_report(std::move(report));
    return result;
}

Status sync_enable(Locked<Store>& locked, Clock& clock, SyncRuntime& runtime, const fs::path& folder,
                   std::string_view passphrase) {
    std::lock_guard pass(runtime.pass);
    if (char_count(passphrase) < 8) return fail(kSyncPassphraseTooShort);
    std::error_code ec;
    if (folder.empty() || !folder.is_absolute() || !fs::is_directory(folder, ec)) return fail(kSyncFolderMissing);
    {
        auto store = locked.lock();
        if (load_sync_config(store->db)) return fail(kSyncAlreadyOn);
        if (vault_state(*store) == VaultState::Locked) return fail(kUnlockFirst);
    }
    // The derivation runs without the store lock: captures go on meanwhile.
    auto key = join_sync_folder(folder, passphrase, clock.now_ms());
    if (!key) return tl::unexpected(key.error());
    SyncConfig config;
    config.folder = fs::weakly_canonical(folder, ec);
    if (ec) config.folder = folder;
    config.device = new_device_id();
    fs::create_directories(config.folder / config.device, ec);
    if (ec) return fail(ec.message() + ": " + (config.folder / config.device).string());
    auto store = locked.lock();
    if (vault_state(*store) == VaultState::Locked) return fail(kUnlockFirst);
    auto tx = Transaction::begin(store->db);
    if (!tx) return tl::unexpected(tx.error());
    if (auto r = create_sync_tables(store->db); !r) return r;
    if (auto r = save_sync_config(store->db, config); !r) return r;
    if (auto r = start_sync_journal(*store); !r) return r;
    if (auto r = note_everything(*store); !r) return r;
    if (auto r = tx->commit(); !r) {
        store->sync_journal = false;
        return r;
    }
    if (auto r = save_local_sync_key(*store, *key); !r) {
        (void)stop_sync_journal(*store);
        (void)drop_sync_tables(store->db);
        return r;
    }
    runtime.set_report({});
    // Held until the folder's key is settled (sync/key_settling.hpp).
    runtime.hold_passphrase(passphrase);
    return {};
}

Status sync_disable(Locked<Store>& locked, SyncRuntime& runtime) {
    std::lock_guard pass(runtime.pass);
    auto store = locked.lock();
    if (auto r = stop_sync_journal(*store); !r) return r;
    if (auto r = drop_sync_tables(store->db); !r) return r;
    remove_local_sync_key(*store);
    runtime.forget_passphrase();
    runtime.set_report({});
    return {};
}

Result<nlohmann::ordered_json> sync_status(Locked<Store>& locked, SyncRuntime& runtime) {
    using ojson = nlohmann::ordered_json;
    SyncReport report = runtime.report();
    auto store = locked.lock();
    auto config = load_sync_config(store->db);
    ojson status;
    status["on"] = config.has_value();
    status["folder"] = config ? ojson(config->folder.string()) : ojson();
    ojson devices = ojson::array();
    if (config && vault_state(*store) != VaultState::Locked) {
        if (auto key = load_local_sync_key(*store)) {
            if (auto known = load_devices(store->db, *key)) {
                for (const auto& d : *known) devices.push_back({{"name", d.name}, {"lastHeard", d.heard}});
            }
        }
    }
    status["device"] = config ? ojson{{"name", host_name()}} : ojson();
    status["devices"] = std::move(devices);
    status["lastError"] = report.last_error.empty() ? ojson() : ojson(report.last_error);
    status["waiting"] = report.waiting.empty() ? ojson() : ojson(report.waiting);
    status["rejoin"] = report.rejoin.empty() || !config ? ojson() : ojson(report.rejoin);
    status["lastSync"] = report.last_pass ? ojson(report.last_pass) : ojson();
    ojson skipped = ojson::array();
    for (const auto& s : report.skipped) skipped.push_back({{"file", s.file}, {"reason", s.reason}});
    status["skipped"] = std::move(skipped);
    return status;
}

bool sync_has_changes(Store& store) {
    if (!store.sync_journal) return false;
    auto entries = read_journal(store.db, 0, 1);
    return entries && !entries->empty();
}

}  // namespace fen
