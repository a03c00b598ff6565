#include "app/picture_text_queue.hpp"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "base/free_memory.hpp"
#include "ocr/language_packs.hpp"
#include "ocr/tidy_text.hpp"
#include "store/picture_files.hpp"
#include "store/picture_text.hpp"
#include "store/png.hpp"
#include "store/vault_state.hpp"

namespace fen {

namespace {

// What is read under the store lock before recognising.
struct Work {
    int64_t id = 0;
    std::optional<std::vector<uint8_t>> png;  // none when the file could not be read
    std::vector<std::string> languages;
};

// Only a processor that would otherwise idle: SCHED_IDLE where the system allows it, and the
// lowest niceness in any case (both apply to this thread alone on Linux).
void lower_priority() {
    sched_param param{};
    (void)pthread_setschedparam(pthread_self(), SCHED_IDLE, &param);
    (void)setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 19);
}

// Whether a text can be written now: recognition is still wanted, and the vault, when on,
// holds its key (a text is never stored in the clear while the vault is on).
bool may_store(Store& store) {
    if (!load_settings(store.db).findTextInPictures) return false;
    return vault_state(store) != VaultState::Locked;
}

}  // namespace

RecognitionStep recognise_next_picture(App& app, Recogniser& recogniser, const std::filesystem::path& language_dir) {
    Work work;
    {
        auto store = app.store.lock();
        if (!may_store(*store)) return RecognitionStep::Idle;
        auto next = next_unread_picture(store->db);
        if (!next || !*next) return RecognitionStep::Idle;
        work.id = (*next)->id;
        if (auto bytes = read_picture_file(*store, (*next)->image, PictureSize::Full)) work.png = std::move(*bytes);
        work.languages = load_settings(store->db).textLanguages;
    }

    auto languages = usable_languages(work.languages, installed_language_packs(language_dir));
    if (languages.empty()) return RecognitionStep::Unavailable;
    std::string text;
    if (work.png) {
        auto picture = decode_png(*work.png);
        work.png.reset();
        if (picture && uint64_t{picture->width} * picture->height <= kMaxRecognisedPixels) {
            auto raw = recogniser.recognise(*picture, languages);
            if (!raw) return RecognitionStep::Unavailable;
            text = tidy_recognised_text(*raw);
        }
    }

    {
        auto store = app.store.lock();
        if (!may_store(*store)) return RecognitionStep::Read;
        // A database that refuses the write would have the same picture read again and again.
        if (auto r = write_picture_text(*store, work.id, text); !r) return RecognitionStep::Unavailable;
    }
    if (!text.empty()) app.events.emit(kClipsChanged);
    return RecognitionStep::Read;
}

PictureTextQueue::PictureTextQueue(App& app, Recogniser& recogniser, std::filesystem::path language_dir,
                                   RecognitionOptions options)
    : app_(app), recogniser_(recogniser), language_dir_(std::move(language_dir)), options_(options) {
    thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
}

PictureTextQueue::~PictureTextQueue() {
    thread_.request_stop();
    if (thread_.joinable()) thread_.join();
}

void PictureTextQueue::run(std::stop_token stop) {
    if (options_.priority == RecognitionPriority::Idle) lower_priority();
    app_.picture_work.wait_for(stop, options_.start_delay);
    while (!stop.stop_requested()) {
        RecognitionStep step = recognise_next_picture(app_, recogniser_, language_dir_);
        if (step == RecognitionStep::Read) continue;
        // Nothing to do for a while: the language models need not stay in memory, nor the
        // pages the allocator kept when they were freed.
        recogniser_.rest();
        give_back_free_memory();
        app_.picture_work.wait_for(stop, options_.idle_wait);
    }
}

}  // namespace fen
