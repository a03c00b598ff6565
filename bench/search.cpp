// What listing and search cost on a history of 100,000 clips of prose-like text, as a person
// typing sends them, one query per key press:
// - through the full-text index (vault off): a one-letter prefix, the two commonest words and
//   a two-word prefix of middling words (budgets 20, 20 and 5 ms); the plain listing's first
//   page (5 ms);
// - in memory (vault on and unlocked) over the opened texts kept while unlocked: a text that
//   matches nothing and one that matches most clips (100 ms each); and, for comparison, the
//   same no-match search opening every row, as it runs while the texts are still being built;
// - ResidentMemory: the process's resident memory with the plain history open and searched
//   (counter rss_mib), and the size of the opened texts of the sealed one (opened_texts_mib).
// Every search and listing runs on two histories (the argument): /0 the prose clips alone, /1
// the same with twelve clips of 2 MB among them (the largest text a copy keeps), three of them
// among the newest 200, so that a search costs the same whatever the clips' sizes (budget
// 20 ms for every form, the vault's too). Each 2 MB clip is prose that holds the searched words
// only near its end (and once accents: "Café Köln" for the vault's folding).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <memory>
#include <string>
#include <vector>

#include "laps.hpp"
#include "prose.hpp"
#include "store/clip_row.hpp"
#include "store/query.hpp"
#include "store/store.hpp"
#include "store/vault_state.hpp"
#include "vault/sealed.hpp"

namespace {

using fen::bench::clip_text;
using fen::bench::vocabulary_word;

constexpr int kClips = 100'000;
constexpr int64_t kNow = 1'765'000'000'000;

struct History {
    std::filesystem::path dir;
    std::unique_ptr<fen::Store> store;

    History() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "fennimar-bench-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) std::abort();
        dir = tmpl;
    }
    ~History() {
        store.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

// A text of about 2 MB: prose, with the words searched for only near its end.
std::string big_text(uint32_t& seed) {
    std::string text;
    while (text.size() < 2'000'000 - 4096) text += clip_text(seed) + "\n";
    return text + "near the end " + vocabulary_word(0) + " " + vocabulary_word(1) + " Café Köln\n" + clip_text(seed);
}

// Fills a fresh store in one transaction, the texts plain or sealed under `key`, with twelve
// 2 MB clips among them when `big`.
std::unique_ptr<History> make_history(const fen::Key* key, bool big) {
    auto h = std::make_unique<History>();
    auto store = fen::open_store(h->dir / "data");
    if (!store) std::abort();
    h->store = std::move(*store);
    fen::Db& db = h->store->db;
    if (key) {
        if (!fen::save_vault_record(db, fen::VaultRecord{"c2FsdHNhbHRzYWx0c2FsdA==", "AAAA", 19456, 2})) std::abort();
        h->store->key.fill(*key);
    }
    auto tx = fen::Transaction::begin(db);
    auto insert = db.prepare(
        "INSERT INTO clips(kind, text, preview, cipher, bytes, lines, hash, created_at, used_at, pinned) "
        "VALUES ('text', ?1, ?2, ?3, ?4, 1, ?5, ?6, ?6, ?7)");
    if (!tx || !insert) std::abort();
    uint32_t seed = 12345;
    uint32_t big_seed = 777;
    for (int i = 0; i < kClips; ++i) {
        // Nine spread over the history, and three among the newest 200.
        bool is_big = big && (i % 10'000 == 5'000 || i == kClips - 3 || i == kClips - 60 || i == kClips - 150);
        std::string text = is_big ? big_text(big_seed) : clip_text(seed);
        std::string preview = text.substr(0, std::min(text.find('\n'), size_t{200}));
        if (key) {
            insert->bind_null(1).bind(2, "").bind_blob(3, fen::seal_content(*key, text, preview));
        } else {
            insert->bind(1, text).bind(2, preview).bind_null(3);
        }
        insert->bind(4, static_cast<int64_t>(text.size()))
            .bind(5, "h" + std::to_string(i))
            .bind(6, kNow - (kClips - i) * int64_t{60'000})
            .bind(7, int64_t{i % 997 == 0});
        if (!insert->run() || !insert->reset()) std::abort();
    }
    if (!tx->commit()) std::abort();
    return h;
}

fen::Store& plain_store(bool big = false) {
    static auto h = make_history(nullptr, false);
    static std::unique_ptr<History> with_big;
    if (!big) return *h->store;
    if (!with_big) with_big = make_history(nullptr, true);
    return *with_big->store;
}

// A sealed history, unlocked, with its opened texts built.
fen::Store& sealed_store(bool big = false) {
    static fen::Key key = [] {
        fen::Key k{};
        for (size_t i = 0; i < k.size(); ++i) k[i] = static_cast<uint8_t>(i * 7 + 1);
        return k;
    }();
    static std::unique_ptr<History> histories[2];
    auto& h = histories[big];
    if (!h) {
        h = make_history(&key, big);
        fen::Store& store = *h->store;
        if (!store.opened.start(store)) std::abort();
        while (true) {
            auto ready = store.opened.ready(store);
            if (!ready) std::abort();
            if (*ready) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    return *h->store;
}

double resident_mib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    }
    return 0;
}

void run_query(benchmark::State& state, fen::Store& store, const fen::Query& query) {
    size_t rows = 0;
    fen::bench::time_each(state, [&] {
        auto result = fen::query_clips(store, query, kNow);
        if (!result) {
            state.SkipWithError(result.error().text.c_str());
            return;
        }
        rows = result->size();
        benchmark::DoNotOptimize(result);
    });
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["clips"] = kClips;
}

// How many clips the index finds for the text, to show how much work a search had.
void count_index_matches(benchmark::State& state, fen::Store& store, const std::string& text) {
    if (auto expression = fen::match_expression(text)) {
        auto count = store.db.prepare("SELECT COUNT(*) FROM clips_fts WHERE clips_fts MATCH ?1");
        if (!count) return;
        count->bind(1, *expression);
        if (auto row = count->step(); row && *row) state.counters["matches"] = static_cast<double>(count->int64(0));
    }
}

// Two-word prefix searches: one of words of middling frequency, partly typed, and one of the
// two commonest words, which match most of the history (every match gets its excerpt made
// and is sorted before the page is cut).
void BM_IndexSearchTwoWordPrefix(benchmark::State& state) {
    fen::Query query;
    query.text = vocabulary_word(30).substr(0, 5) + " " + vocabulary_word(90).substr(0, 5);
    run_query(state, plain_store(state.range(0)), query);
    count_index_matches(state, plain_store(state.range(0)), query.text);
}

void BM_IndexSearchTwoCommonWordPrefixes(benchmark::State& state) {
    fen::Query query;
    query.text = vocabulary_word(0) + " " + vocabulary_word(1);
    run_query(state, plain_store(state.range(0)), query);
    count_index_matches(state, plain_store(state.range(0)), query.text);
}

// The first key press of a search: one letter, a prefix of a large part of the vocabulary.
void BM_IndexSearchOneLetterPrefix(benchmark::State& state) {
    fen::Query query;
    query.text = "k";
    run_query(state, plain_store(state.range(0)), query);
    count_index_matches(state, plain_store(state.range(0)), query.text);
}

void BM_PlainListingFirstPage(benchmark::State& state) {
    run_query(state, plain_store(state.range(0)), fen::Query{});
}

// The words the 2 MB clips hold near their end, with a filter as the main window's chips send it.
void BM_IndexSearchWordsNearTheEndOfBigClips(benchmark::State& state) {
    fen::Query query;
    query.text = "near the end";
    query.sinceDays = 3650;
    run_query(state, plain_store(state.range(0)), query);
    count_index_matches(state, plain_store(state.range(0)), query.text);
}

// A word that no clip holds: every candidate read and rejected.
void BM_IndexSearchNoMatch(benchmark::State& state) {
    fen::Query query;
    query.text = "foxtrotquebec";
    run_query(state, plain_store(state.range(0)), query);
}

// Accents folded as the index folds them: "cafe koln" finds "Café Köln".
void BM_MemorySearchSealedAccents(benchmark::State& state) {
    fen::Query query;
    query.text = "cafe koln";
    run_query(state, sealed_store(state.range(0)), query);
}

void BM_MemorySearchSealedNoMatch(benchmark::State& state) {
    fen::Query query;
    query.text = "nothing matches this";
    run_query(state, sealed_store(state.range(0)), query);
}

void BM_MemorySearchSealedManyMatches(benchmark::State& state) {
    fen::Query query;
    query.text = vocabulary_word(0);
    run_query(state, sealed_store(state.range(0)), query);
}

// Without the opened texts (while they are being built): every row is opened.
void BM_MemorySearchSealedNoMatchOpeningRows(benchmark::State& state) {
    fen::Store& store = sealed_store();
    store.opened.drop(store);
    fen::Query query;
    query.text = "nothing matches this";
    run_query(state, store, query);
    if (!store.opened.start(store)) std::abort();
}

void BM_ResidentMemory(benchmark::State& state) {
    fen::Query query;
    query.text = "k";
    run_query(state, plain_store(), query);
    state.counters["rss_mib"] = resident_mib();
    fen::Store& sealed = sealed_store();
    state.counters["opened_texts_mib"] = static_cast<double>(sealed.opened.memory_bytes()) / (1024.0 * 1024.0);
    state.counters["rss_with_vault_mib"] = resident_mib();
}

}  // namespace

// First, before the sealed history exists, so that it counts the plain one only.
BENCHMARK(BM_ResidentMemory)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_IndexSearchOneLetterPrefix)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(BM_IndexSearchTwoWordPrefix)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_IndexSearchTwoCommonWordPrefixes)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(BM_IndexSearchWordsNearTheEndOfBigClips)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(BM_IndexSearchNoMatch)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(BM_PlainListingFirstPage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(500);
BENCHMARK(BM_MemorySearchSealedNoMatch)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_MemorySearchSealedManyMatches)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_MemorySearchSealedAccents)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_MemorySearchSealedNoMatchOpeningRows)->Unit(benchmark::kMillisecond)->Iterations(5);
