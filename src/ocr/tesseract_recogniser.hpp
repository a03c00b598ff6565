#pragma once
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ocr/recogniser.hpp"

namespace fen {

// Recognition with the Tesseract library, loaded the first time a picture is read rather than
// linked: its fifty-odd libraries would otherwise be loaded at every start of the program,
// and a missing library only means that no picture is read. Tesseract runs on the calling
// thread alone.
class TesseractRecogniser final : public Recogniser {
public:
    explicit TesseractRecogniser(std::filesystem::path language_dir);
    ~TesseractRecogniser() override;

    Result<std::string> recognise(const Picture& picture, const std::vector<std::string>& languages) override;
    void rest() override;

    struct Library;

private:
    std::filesystem::path language_dir_;
    std::unique_ptr<Library> library_;
    void* api_ = nullptr;           // TessBaseAPI, initialised for languages_
    std::string languages_;         // as Tesseract takes them: "eng+deu"
};

// The picture as 8-bit grey on a white ground, which is what Tesseract reads best and
// fastest: transparent parts of a screenshot are white, not black.
std::vector<uint8_t> grey_on_white(const Picture& picture);

}  // namespace fen
