#include "ocr/tesseract_recogniser.hpp"

#include <dlfcn.h>
#include <tesseract/capi.h>

namespace fen {

namespace {

constexpr const char* kLibrary = "libtesseract.so.5";
constexpr const char* kOpenMp = "libgomp.so.1";
// Screenshots carry no resolution; without one Tesseract guesses and says so on standard
// error. Most screens are near this.
constexpr int kScreenPpi = 96;

}  // namespace

// The functions of Tesseract's C interface, looked up once.
struct TesseractRecogniser::Library {
    void* handle = nullptr;
    decltype(&TessBaseAPICreate) create = nullptr;
    decltype(&TessBaseAPIDelete) destroy = nullptr;
    decltype(&TessBaseAPIInit2) init = nullptr;
    decltype(&TessBaseAPISetVariable) set_variable = nullptr;
    decltype(&TessBaseAPISetPageSegMode) set_page_seg_mode = nullptr;
    decltype(&TessBaseAPISetImage) set_image = nullptr;
    decltype(&TessBaseAPISetSourceResolution) set_resolution = nullptr;
    decltype(&TessBaseAPIGetUTF8Text) text = nullptr;
    decltype(&TessDeleteText) delete_text = nullptr;
    decltype(&TessBaseAPIClear) clear = nullptr;
    // Optional: frees the word lists Tesseract keeps for later instances.
    decltype(&TessBaseAPIClearPersistentCache) clear_cache = nullptr;

    static Result<std::unique_ptr<Library>> load() {
        auto lib = std::make_unique<Library>();
        lib->handle = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
        if (!lib->handle) return fail(std::string("The text recognition library isn't installed: ") + dlerror());
        bool complete = true;
        auto find = [&](auto& fn, const char* name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib->handle, name));
            complete = complete && fn;
        };
        find(lib->create, "TessBaseAPICreate");
        find(lib->destroy, "TessBaseAPIDelete");
        find(lib->init, "TessBaseAPIInit2");
        find(lib->set_variable, "TessBaseAPISetVariable");
        find(lib->set_page_seg_mode, "TessBaseAPISetPageSegMode");
        find(lib->set_image, "TessBaseAPISetImage");
        find(lib->set_resolution, "TessBaseAPISetSourceResolution");
        find(lib->text, "TessBaseAPIGetUTF8Text");
        find(lib->delete_text, "TessDeleteText");
        find(lib->clear, "TessBaseAPIClear");
        lib->clear_cache = reinterpret_cast<decltype(clear_cache)>(dlsym(lib->handle, "TessBaseAPIClearPersistentCache"));
        if (!complete) {
            dlclose(lib->handle);
            return fail("The text recognition library is not a version this program can use");
        }
        // Tesseract spreads some of its work over OpenMP threads; the setting is per thread, and
        // this is the thread that recognises.
        if (void* omp = dlopen(kOpenMp, RTLD_NOW | RTLD_NOLOAD)) {
            if (auto set_threads = reinterpret_cast<void (*)(int)>(dlsym(omp, "omp_set_num_threads"))) set_threads(1);
            dlclose(omp);
        }
        return lib;
    }

    ~Library() {
        // The library stays loaded: OpenMP's threads may still run its code at exit.
    }
};

TesseractRecogniser::TesseractRecogniser(std::filesystem::path language_dir) : language_dir_(std::move(language_dir)) {}

TesseractRecogniser::~TesseractRecogniser() { rest(); }

void TesseractRecogniser::rest() {
    if (api_ && library_) {
        library_->destroy(static_cast<TessBaseAPI*>(api_));
        // The word lists of the languages (about 12 MB for English) outlive every instance in a
        // cache of the library's own; only those no instance uses are freed, so after the
        // instance. The call takes no instance of its own: the cache is the library's.
        if (library_->clear_cache) library_->clear_cache(nullptr);
    }
    api_ = nullptr;
    languages_.clear();
}

std::vector<uint8_t> grey_on_white(const Picture& picture) {
    const size_t pixels = size_t{picture.width} * picture.height;
    std::vector<uint8_t> grey(pixels);
    for (size_t i = 0; i < pixels; ++i) {
        const uint8_t* p = &picture.rgba[i * 4];
        // Rec. 601 weights in fixed point, then over white by the alpha.
        uint32_t luma = (p[0] * 299u + p[1] * 587u + p[2] * 114u) / 1000u;
        grey[i] = static_cast<uint8_t>((luma * p[3] + 255u * (255u - p[3])) / 255u);
    }
    return grey;
}

Result<std::string> TesseractRecogniser::recognise(const Picture& picture, const std::vector<std::string>& languages) {
    if (languages.empty()) return fail("No language pack for text recognition is installed");
    if (!library_) {
        auto lib = Library::load();
        if (!lib) return tl::unexpected(lib.error());
        library_ = std::move(*lib);
    }
    std::string wanted;
    for (const auto& name : languages) wanted += (wanted.empty() ? "" : "+") + name;
    if (!api_ || wanted != languages_) {
        rest();
        TessBaseAPI* api = library_->create();
        if (!api) return fail("The text recognition library could not start");
        std::string dir = language_dir_.string();
        // Tesseract's notes go to standard error unless sent elsewhere.
        library_->set_variable(api, "debug_file", "/dev/null");
        if (library_->init(api, dir.c_str(), wanted.c_str(), tesseract::OEM_DEFAULT) != 0) {
            library_->destroy(api);
            return fail("The language packs for text recognition could not be loaded");
        }
        library_->set_page_seg_mode(api, tesseract::PSM_AUTO);
        api_ = api;
        languages_ = wanted;
    }
    if (picture.width == 0 || picture.height == 0 ||
        picture.rgba.size() != size_t{picture.width} * picture.height * 4 ||
        uint64_t{picture.width} * picture.height > kMaxRecognisedPixels || picture.width > INT32_MAX / 4) {
        return std::string();
    }
    auto* api = static_cast<TessBaseAPI*>(api_);
    std::vector<uint8_t> grey = grey_on_white(picture);
    library_->set_image(api, grey.data(), static_cast<int>(picture.width), static_cast<int>(picture.height), 1,
                        static_cast<int>(picture.width));
    library_->set_resolution(api, kScreenPpi);
    char* raw = library_->text(api);
    std::string text = raw ? raw : "";
    if (raw) library_->delete_text(raw);
    library_->clear(api);
    return text;
}

}  // namespace fen
