// Finding pictures by their words:
// - Recognise: one 1920×1080 screenshot of a text editor (rendered by ImageMagick with DejaVu
//   Sans Mono: a title bar, a gutter of line numbers and 48 lines of code) read by Tesseract on
//   the calling thread alone, as the recognition thread reads it (counter words: the words it
//   found);
// - CaptureEditorScreenshot: capturing that picture as a new clip, with the recognition thread
//   idle (0) and with it reading pictures at idle priority meanwhile (1): capture must not get
//   slower;
// - Search: 100,000 prose-like clips and 1,000 recognised pictures among them, through the
//   index (vault off) and in memory (vault on, unlocked), for words found in pictures and for
//   words that only the texts hold; the same searches on the same history without the
//   pictures' texts for comparison (suffix NoPictures).
// Skipped with a message when ImageMagick's convert is missing.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "app/app.hpp"
#include "app/picture_text_queue.hpp"
#include "app/sim_shell.hpp"
#include "base/text.hpp"
#include "laps.hpp"
#include "ocr/language_packs.hpp"
#include "ocr/tesseract_recogniser.hpp"
#include "platform/sim/sim_platform.hpp"
#include "prose.hpp"
#include "capture/picture_capture.hpp"
#include "store/picture_text.hpp"
#include "store/png.hpp"
#include "store/query.hpp"
#include "store/vault_state.hpp"
#include "vault/record.hpp"
#include "vault/sealed.hpp"

namespace {

constexpr int kClips = 100'000;
constexpr int kPictures = 1'000;
constexpr int64_t kNow = 1'765'000'000'000;

std::filesystem::path temp_dir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "fennimar-bench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) std::abort();
    return tmpl;
}

// The editor screenshot, or an empty picture without ImageMagick.
const fen::Picture& editor_screenshot() {
    static fen::Picture picture = [] {
        auto dir = temp_dir();
        std::string png = (dir / "editor.png").string();
        std::string cmd = "convert -size 1920x1080 xc:'#1e1f22' -fill '#2b2d30' -draw 'rectangle 0,0 1920,38' "
                          "-fill '#26282b' -draw 'rectangle 0,38 70,1080' -font DejaVu-Sans-Mono -pointsize 14 ";
        const char* code[] = {
            "static int recognise_next_picture(struct app *app, struct recogniser *recogniser) {",
            "    struct work work = { 0 };",
            "    if (!may_store(app->store)) return IDLE;  /* recognition is off or the vault is locked */",
            "    work.id = next_unread_picture(app->store->db);",
            "    for (size_t i = 0; i < languages.count; ++i) total += strlen(languages.names[i]);",
            "    text = tidy_recognised_text(raw, &length);",
            "    emit(app->events, \"clips-changed\");",
            "    return READ;",
            "}",
            "",
        };
        for (int line = 0; line < 48; ++line) {
            int y = 64 + line * 21;
            cmd += "-fill '#6f737a' -annotate +18+" + std::to_string(y) + " '" + std::to_string(line + 1) + "' ";
            std::string text = code[line % 10];
            std::string quoted;
            for (char c : text) quoted += (c == '\'') ? std::string("'\\''") : std::string(1, c);
            cmd += "-fill '#bcbec4' -annotate +86+" + std::to_string(y) + " '" + quoted + "' ";
        }
        cmd += "-fill '#dfe1e5' -annotate +16+26 'picture_text_queue.c - fennimar' " + png + " 2>/dev/null";
        fen::Picture out;
        if (std::system(cmd.c_str()) == 0) {
            std::FILE* f = std::fopen(png.c_str(), "rb");
            std::vector<uint8_t> bytes;
            if (f) {
                uint8_t buf[65536];
                size_t n;
                while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
                std::fclose(f);
            }
            if (auto decoded = fen::decode_png(bytes)) out = std::move(*decoded);
        }
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
        return out;
    }();
    return picture;
}

bool have_screenshot(benchmark::State& state) {
    if (editor_screenshot().width == 0) {
        state.SkipWithError("ImageMagick's convert is not installed");
        return false;
    }
    return true;
}

void BM_Recognise(benchmark::State& state) {
    if (!have_screenshot(state)) return;
    fen::TesseractRecogniser recogniser(fen::language_pack_dir());
    size_t words = 0;
    fen::bench::time_each(state, [&] {
        auto text = recogniser.recognise(editor_screenshot(), {"eng"});
        if (!text) {
            state.SkipWithError(text.error().text.c_str());
            return;
        }
        words = fen::split_white_space(*text).size();
    });
    state.counters["words"] = static_cast<double>(words);
}
BENCHMARK(BM_Recognise)->Unit(benchmark::kMillisecond)->Iterations(5);

struct AppFixture {
    std::filesystem::path dir = temp_dir();
    fen::Clock clock;
    fen::RecordingEvents events;
    fen::SimShell shell;
    fen::SimPlatform sim;
    std::unique_ptr<fen::App> app;

    AppFixture() {
        auto store = fen::open_store(dir / "data");
        if (!store) std::abort();
        fen::Settings settings = fen::load_settings((*store)->db);
        app = std::make_unique<fen::App>(std::move(*store), settings, clock, events, shell, sim.platform());
    }
    ~AppFixture() {
        app.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

// Capture of the screenshot as a new clip each time (one pixel changed), with the recognition
// thread reading the pictures captured so far at idle priority when the argument is 1.
void BM_CaptureEditorScreenshot(benchmark::State& state) {
    if (!have_screenshot(state)) return;
    AppFixture f;
    fen::TesseractRecogniser recogniser(fen::language_pack_dir());
    std::unique_ptr<fen::PictureTextQueue> queue;
    if (state.range(0) == 1) {
        queue = std::make_unique<fen::PictureTextQueue>(*f.app, recogniser, fen::language_pack_dir(),
                                                        fen::RecognitionOptions{std::chrono::milliseconds(0),
                                                                              std::chrono::milliseconds(50)});
    }
    fen::Picture picture = editor_screenshot();
    uint32_t n = 0;
    fen::bench::Laps laps;
    for (auto _ : state) {
        ++n;
        std::memcpy(picture.rgba.data(), &n, sizeof n);
        auto lap = laps.start();
        if (fen::capture_picture(*f.app, picture, std::nullopt) != fen::Outcome::Stored) {
            state.SkipWithError("the picture was not stored");
            return;
        }
        lap.stop();
        f.app->picture_work.notify();
        // Room between captures, as between two screenshots, for the recognition to run.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    laps.report(state);
}
BENCHMARK(BM_CaptureEditorScreenshot)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(20);

// --- Search -------------------------------------------------------------------------------

struct History {
    std::filesystem::path dir = temp_dir();
    std::unique_ptr<fen::Store> store;
    ~History() {
        store.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

// Words recognised in a screenshot: prose-like lines with, in every tenth picture, a few
// words of their own.
std::string picture_words(uint32_t& seed, int i) {
    std::string text = fen::bench::clip_text(seed) + "\n" + fen::bench::clip_text(seed);
    if (i % 10 == 0) text += "\nInvoice overdue reminder " + std::to_string(i);
    return text;
}

std::unique_ptr<History> make_history(const fen::Key* key, bool picture_texts) {
    auto h = std::make_unique<History>();
    auto store = fen::open_store(h->dir / "data");
    if (!store) std::abort();
    h->store = std::move(*store);
    fen::Store& s = *h->store;
    if (key) {
        if (!fen::save_vault_record(s.db, fen::VaultRecord{"c2FsdHNhbHRzYWx0c2FsdA==", "AAAA", 19456, 2})) std::abort();
        s.key.fill(*key);
    }
    auto tx = fen::Transaction::begin(s.db);
    auto insert = s.db.prepare(
        "INSERT INTO clips(kind, text, preview, cipher, image, bytes, lines, hash, created_at, used_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, 1, ?7, ?8, ?8)");
    if (!tx || !insert) std::abort();
    uint32_t seed = 12345;
    uint32_t picture_seed = 777;
    const int every = kClips / kPictures;
    for (int i = 0; i < kClips + kPictures; ++i) {
        bool picture = i % (every + 1) == every;
        std::string text = picture ? "" : fen::bench::clip_text(seed);
        std::string preview = picture ? "Picture 1920\u00d71080" : text.substr(0, text.find('\n'));
        insert->bind(1, picture ? "image" : "text");
        if (key) {
            insert->bind_null(2).bind(3, "").bind_blob(4, fen::seal_content(*key, text, preview));
        } else {
            if (picture) {
                insert->bind_null(2);
            } else {
                insert->bind(2, text);
            }
            insert->bind(3, preview).bind_null(4);
        }
        if (picture) {
            insert->bind(5, "p" + std::to_string(i));
        } else {
            insert->bind_null(5);
        }
        insert->bind(6, static_cast<int64_t>(text.size()))
            .bind(7, "h" + std::to_string(i))
            .bind(8, kNow - (kClips + kPictures - i) * int64_t{60'000});
        if (!insert->run() || !insert->reset()) std::abort();
        if (picture && picture_texts) {
            if (!fen::write_picture_text(s, s.db.last_insert_rowid(), picture_words(picture_seed, i))) std::abort();
        }
    }
    if (!tx->commit()) std::abort();
    if (key) {
        if (!s.opened.start(s)) std::abort();
        while (true) {
            auto ready = s.opened.ready(s);
            if (!ready) std::abort();
            if (*ready) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    return h;
}

const fen::Key& key() {
    static fen::Key k = [] {
        fen::Key out{};
        for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<uint8_t>(i * 7 + 1);
        return out;
    }();
    return k;
}

fen::Store& history(bool sealed, bool picture_texts) {
    static std::unique_ptr<History> cache[2][2];
    auto& h = cache[sealed][picture_texts];
    if (!h) h = make_history(sealed ? &key() : nullptr, picture_texts);
    return *h->store;
}

void run_search(benchmark::State& state, bool sealed, bool picture_texts, const std::string& text) {
    fen::Store& store = history(sealed, picture_texts);
    fen::Query query;
    query.text = text;
    size_t rows = 0, in_pictures = 0;
    fen::bench::time_each(state, [&] {
        auto result = fen::query_clips(store, query, kNow);
        if (!result) {
            state.SkipWithError(result.error().text.c_str());
            return;
        }
        rows = result->size();
        in_pictures = 0;
        for (const auto& r : *result) in_pictures += r.inPicture;
    });
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["in_pictures"] = static_cast<double>(in_pictures);
}

// Words of the pictures alone ("invoice overd"); the two-word prefix of middling words and the
// text that matches nothing of the search benchmark, which only texts hold.
std::string text_words() {
    return fen::bench::vocabulary_word(30).substr(0, 5) + " " + fen::bench::vocabulary_word(90).substr(0, 5);
}
void BM_IndexSearchPictureWords(benchmark::State& s) { run_search(s, false, true, "invoice overd"); }
void BM_IndexSearchTextWords(benchmark::State& s) { run_search(s, false, true, text_words()); }
void BM_IndexSearchTextWordsNoPictures(benchmark::State& s) { run_search(s, false, false, text_words()); }
void BM_MemorySearchPictureWords(benchmark::State& s) { run_search(s, true, true, "invoice overd"); }
void BM_MemorySearchNoMatch(benchmark::State& s) { run_search(s, true, true, "nothing matches this"); }
void BM_MemorySearchNoMatchNoPictures(benchmark::State& s) { run_search(s, true, false, "nothing matches this"); }
BENCHMARK(BM_IndexSearchPictureWords)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_IndexSearchTextWords)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_IndexSearchTextWordsNoPictures)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_MemorySearchPictureWords)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_MemorySearchNoMatch)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_MemorySearchNoMatchNoPictures)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
