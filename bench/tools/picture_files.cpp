// Writes the pictures that the copy-to-stored benchmark puts on the clipboard, as another
// program would offer them (bench/screenshot.hpp's foreign_png): COUNT variants each of a flat
// full-HD screenshot and of a photo-like full-HD picture, as DIR/flat-N.png and DIR/photo-N.png.
// The variants differ in their first pixel only, so that each copy is a new clip.
//   picture-files DIR COUNT
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "../screenshot.hpp"

namespace {

void write_variants(const std::filesystem::path& dir, const char* name, fen::Picture picture, int count) {
    for (int i = 0; i < count; ++i) {
        picture.rgba[0] = static_cast<uint8_t>(i);
        picture.rgba[1] = static_cast<uint8_t>(i >> 8);
        const auto png = fen::bench::foreign_png(picture);
        std::ofstream out(dir / (std::string(name) + "-" + std::to_string(i) + ".png"), std::ios::binary);
        out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
        if (!out) {
            std::fprintf(stderr, "picture-files: cannot write into %s\n", dir.c_str());
            std::exit(1);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: picture-files DIR COUNT\n");
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    const int count = std::atoi(argv[2]);
    write_variants(dir, "flat", fen::bench::screenshot(1920, 1080, fen::bench::Wallpaper::Flat), count);
    write_variants(dir, "photo", fen::bench::photo(1920, 1080), count);
    return 0;
}
