// Writes every picture we draw into a folder: PNG files to look at and the icon file that the
// Windows build embeds. Usage: ondravelt_render_pictures <outdir>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "resources/app_icon.h"
#include "resources/dial_face.h"
#include "resources/ico_writer.h"
#include "resources/menu_images.h"
#include "resources/png_writer.h"

namespace {

bool writeFile(const std::vector<unsigned char>& bytes, const std::string& path) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file) return false;
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    file.close();
    return !file.fail();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <outdir>\n", argc > 0 ? argv[0] : "ondravelt_render_pictures");
        return 2;
    }
    const std::string dir = std::string(argv[1]) + "/";

    struct Output {
        std::string name;
        bool written;
    };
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
