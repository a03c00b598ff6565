#pragma once
// The recognition of the words in picture clips, in the background: one picture at a time,
// the newest unread first, on a thread of its own at idle priority, so that it only ever uses
// a processor nothing else wants. The store lock is held only to find and read a picture and
// to write its text, never while recognising, so commands and captures never wait for it.
#include <chrono>
#include <filesystem>
#include <stop_token>
#include <thread>

#include "app/app.hpp"
#include "ocr/recogniser.hpp"

namespace fen {

enum class RecognitionStep {
    Read,         // a picture was read (its text stored, or dropped because things changed)
    Idle,         // nothing to read: recognition is off, the vault locked, or every picture read
    Unavailable,  // a picture waits, but the recogniser cannot work now (or its text not be stored)
};

// Reads the newest unread picture, if any. A picture that cannot be decoded, is too large or
// holds no text gets an empty text, so it is not read again. The text is written only if,
// when it is ready, recognition is still on and it can be stored sealed when the vault is on.
// Emits "clips-changed" when words were stored.
RecognitionStep recognise_next_picture(App& app, Recogniser& recogniser, const std::filesystem::path& language_dir);

// Idle priority leaves the thread nearly nothing while the processors are busy, which suits
// the program; the headless bridge, which tests and scripts drive on busy machines, reads at
// the normal priority.
enum class RecognitionPriority { Idle, Normal };

struct RecognitionOptions {
    // Before the pictures already stored are read, so that a start is not slowed by them; a
    // newly stored picture is read at once.
    std::chrono::milliseconds start_delay{5000};
    // Between looks while there is nothing to read and no notification comes.
    std::chrono::milliseconds idle_wait{60000};
    RecognitionPriority priority = RecognitionPriority::Idle;
};

// The thread. It runs for the life of the program; a test's queue stops it on destruction.
class PictureTextQueue {
public:
    PictureTextQueue(App& app, Recogniser& recogniser, std::filesystem::path language_dir, RecognitionOptions options = {});
    ~PictureTextQueue();
    PictureTextQueue(const PictureTextQueue&) = delete;
    PictureTextQueue& operator=(const PictureTextQueue&) = delete;

private:
    void run(std::stop_token stop);

    App& app_;
    Recogniser& recogniser_;
    std::filesystem::path language_dir_;
    RecognitionOptions options_;
    std::jthread thread_;
};

}  // namespace fen
