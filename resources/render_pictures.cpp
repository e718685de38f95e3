// Writes every picture we draw into a folder: PNG files to look at and the icon file that the
// Windows build embeds. With --hicolor, the program's icon drawn at each size given, laid out as
// an icon theme's folder (<outdir>/16x16/apps/ondravelt.png, ...).
// Usage: ondravelt_render_pictures <outdir> | --hicolor <outdir> <size>...
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "resources/app_icon.h"
#include "resources/dial_face.h"
#include "resources/ico_writer.h"
#include "resources/menu_images.h"
#include "resources/png_writer.h"

namespace {

// Command-line tool that renders the pictures and saves them in one of two modes. With --hicolor,
// main checks the sizes and writeThemeIcons draws the icon anew for each; otherwise main writes
// the dial face, the menu images and the icon, the last as both PNG and ICO. PNG files go through
// writePng, the ICO bytes through writeFile. The exit status is 0 on success, 1 when a file could
// not be written and 2 for bad arguments.
bool writeFile(const std::vector<unsigned char>& bytes, const std::string& path) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file) return false;
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    file.close();
    return !file.fail();
}

// Stops at the first failure and leaves the sizes already written in place. An empty list writes
// nothing and returns 0.
int writeThemeIcons(const std::string& themeDir, const std::vector<int>& sizes) {
    for (int size : sizes) {
        const std::string dir = themeDir + "/" + std::to_string(size) + "x" + std::to_string(size) + "/apps";
        std::error_code error;
        // The error_code overload reports failure without throwing, and a folder that already
        // exists is no error, so the tool can run again over its own output.
        std::filesystem::create_directories(dir, error);
        if (error || !resources::writePng(resources::appIcon(size), dir + "/ondravelt.png")) {
            std::fprintf(stderr, "cannot write %s/ondravelt.png\n", dir.c_str());
            return 1;
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::string(argv[1]) == "--hicolor") {
        std::vector<int> sizes;
        // The sizes are all checked before anything is drawn, so a bad one leaves no partial theme
        // behind. atoi yields 0 for text without a leading number, which the range check rejects.
        for (int i = 3; i < argc; ++i) {
            const int size = std::atoi(argv[i]);
            if (size < 1 || size > 1024) {
                std::fprintf(stderr, "not an icon size: %s\n", argv[i]);
                return 2;
            }
            sizes.push_back(size);
        }
        return writeThemeIcons(argv[2], sizes);
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <outdir> | --hicolor <outdir> <size>...\n",
                     argc > 0 ? argv[0] : "ondravelt_render_pictures");
        return 2;
    }
    // This mode does not create the folder: it has to exist, or the writes below fail.
    const std::string dir = std::string(argv[1]) + "/";

    struct Output {
        std::string name;
        bool written;
    };
    // Results are collected instead of returning early, so one run reports all the files that
    // failed.
    std::vector<Output> outputs;
    outputs.push_back({"dial_face.png", resources::writePng(resources::dialFace(), dir + "dial_face.png")});
    const tk::ImageList menu = resources::menuImages();
    for (std::size_t i = 0; i < menu.images.size(); ++i) {
        const std::string name = "menu_" + std::to_string(i) + ".png";
        outputs.push_back({name, resources::writePng(menu.images[i], dir + name)});
    }
    const tk::Bitmap icon = resources::appIcon();
    outputs.push_back({"app_icon.png", resources::writePng(icon, dir + "app_icon.png")});
    outputs.push_back({"ondravelt.ico", writeFile(resources::icoBytes(icon), dir + "ondravelt.ico")});

    int status = 0;
    for (const Output& output : outputs) {
        if (output.written) continue;
        std::fprintf(stderr, "cannot write %s%s\n", dir.c_str(), output.name.c_str());
        status = 1;
    }
    return status;
}
