#include <benchmark/benchmark.h>

#include <string>

#include "classify/kind.hpp"
#include "classify/secret.hpp"
#include "laps.hpp"

namespace {

// A copied chunk of a technical document: prose with a few accented words, a link, numbers and
// code, and no secret, so every detector has to scan all of it.
std::string mixed_text(size_t size) {
    static const char* const kParts[] = {
        "The release notes for version 2.4 cover the new clipboard history, the café-style "
        "colour themes and a faster search. See https://example.com/notes/2.4 for details; "
        "prices start at $12.50 per seat, or 1,200 for a team of 100.\n\n",
        "function groupByDay(clips) {\n"
        "    const days = new Map();\n"
        "    for (const clip of clips) {\n"
        "        const key = new Date(clip.createdAt).toDateString();\n"
        "        if (!days.has(key)) days.set(key, []);\n"
        "        days.get(key).push(clip);\n"
        "    }\n"
        "    return days;\n"
        "}\n\n",
        "Naïve users rarely notice the difference, but the résumé parser now keeps the original "
        "line breaks. Ask-me-anything sessions are on Thursdays at 14:00 in room B-12.\n",
        "SELECT id, kind, preview FROM clips WHERE pinned = 1 ORDER BY used_at DESC LIMIT 50;\n",
        "def summarise(rows):\n"
        "    total = sum(r.size for r in rows)\n"
        "    return f\"{len(rows)} rows, {total} bytes\"\n\n",
        "Contact the team at team@example.org or open ~/Documents/fennimar/notes.md. The token "
        "format changed: skip-lists and task-queues were renamed, #3a7bd5 is the accent colour.\n",
    };
    std::string out;
    while (out.size() < size) {
        for (const char* part : kParts) out += part;
    }
    // Cut inside the ASCII code block so the text stays well-formed UTF-8.
    out.resize(size);
    while ((static_cast<unsigned char>(out.back()) & 0xC0) == 0x80 ||
           static_cast<unsigned char>(out.back()) >= 0xC0) {
        out.back() = ' ';
    }
    return out;
}

void BM_DetectKind(benchmark::State& state) {
    std::string text = mixed_text(20000);
    fen::bench::time_each(state, [&] { benchmark::DoNotOptimize(fen::detect_kind(text)); });
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

void BM_DetectSecret(benchmark::State& state) {
    std::string text = mixed_text(20000);
    fen::bench::time_each(state, [&] { benchmark::DoNotOptimize(fen::detect_secret(text)); });
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

// What the capture pipeline does with every new text.
void BM_ClassifyCapture(benchmark::State& state) {
    std::string text = mixed_text(20000);
    fen::bench::time_each(state, [&] {
        benchmark::DoNotOptimize(fen::detect_secret(text));
        benchmark::DoNotOptimize(fen::detect_kind(text));
    });
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

// A short single line goes through the patterns rather than the code score.
void BM_DetectKindShortLine(benchmark::State& state) {
    std::string text = "https://example.com/search?q=clipboard+manager&lang=en";
    fen::bench::time_each(state, [&] { benchmark::DoNotOptimize(fen::detect_kind(text)); });
}

// Near misses that fail only at their last character: the worst a single line can cost.
void BM_DetectKindNearMissPath(benchmark::State& state) {
    std::string text;
    for (int i = 0; i < 1020; ++i) text += "/a";
    text += " x";
    fen::bench::time_each(state, [&] { benchmark::DoNotOptimize(fen::detect_kind(text)); });
}

void BM_DetectSecretNearMissKey(benchmark::State& state) {
    std::string text = "-----BEGIN ";
    while (text.size() < 20000) text += "AB ";
    text.resize(20000);
    fen::bench::time_each(state, [&] { benchmark::DoNotOptimize(fen::detect_secret(text)); });
}

}  // namespace

BENCHMARK(BM_DetectKind)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DetectSecret)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ClassifyCapture)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DetectKindShortLine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DetectKindNearMissPath)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DetectSecretNearMissKey)->Unit(benchmark::kMicrosecond);
