// Checks of the pictures we draw and of the PNG and ICO files we write from them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <zlib.h>

#include "resources/app_icon.h"
#include "resources/dial_face.h"
#include "resources/ico_writer.h"
#include "resources/menu_images.h"
#include "resources/png_writer.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Draws the pictures through their public functions and checks them by sampling pixels, then
// decodes the PNG and ICO output with small readers of its own. The dial, menu and icon tests look
// for expected colours at fixed places or, through anyPixel, anywhere in a region. The file tests
// use readLittle for ICO fields, and readBig32, referenceCrc32 and inflated for PNG chunks, so
// they do not rely on the writers' helpers. The constant is white with alpha 0, the value
// Painter::bitmapOverWhite leaves in untouched pixels.
constexpr std::uint32_t kTransparentWhite = 0x00FFFFFFu;

std::uint32_t alphaOf(std::uint32_t argb) { return argb >> 24; }
int red(std::uint32_t argb) { return (argb >> 16) & 0xFF; }
int green(std::uint32_t argb) { return (argb >> 8) & 0xFF; }
int blue(std::uint32_t argb) { return argb & 0xFF; }

// Scans row by row and stops at the first match; an empty bitmap gives false.
bool anyPixel(const tk::Bitmap& b, const std::function<bool(int x, int y, std::uint32_t)>& test) {
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x)
            if (test(x, y, b.pixel(x, y))) return true;
    return false;
}

// WCAG contrast ratio of a colour against black.
double contrastWithBlack(std::uint32_t argb) {
    // Undoes the sRGB transfer curve, because luminance is a weighted sum of linear light, not of
    // the stored values.
    auto linear = [](int channel) {
        const double c = channel / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    const double luminance =
        0.2126 * linear(red(argb)) + 0.7152 * linear(green(argb)) + 0.0722 * linear(blue(argb));
    // Black has luminance 0, which leaves 0.05 as the divisor. White reaches 21, and the 4.5 asked
    // for below needs a luminance of at least 0.175.
    return (luminance + 0.05) / 0.05;
}

std::uint32_t readBig32(const Bytes& b, std::size_t at) {
    // The caller must make sure that four bytes are there. Widening to 32 bits before the shift
    // keeps a top byte of 0x80 or more out of the sign bit of an int.
    return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 | std::uint32_t{b[at + 2]} << 8 | b[at + 3];
}

std::uint32_t readLittle(const Bytes& b, std::size_t at, int size) {
    std::uint32_t value = 0;
    // Goes from the last byte down, so the first one ends up lowest: the bytes 28 00 read as
    // 0x0028 = 40. The result holds at most 4 bytes.
    for (int i = size - 1; i >= 0; --i) value = value << 8 | b[at + static_cast<std::size_t>(i)];
    return value;
}

// Bit by bit, independent of the writer's table.
std::uint32_t referenceCrc32(const unsigned char* data, std::size_t size) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        // 0u - (crc & 1) is all ones when the low bit is set and 0 otherwise, so the polynomial is
        // applied without a branch. Starting from all ones and inverting at the end gives the same
        // CRC-32 that PNG stores.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

Bytes readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    // A file that cannot be opened reads as empty, so the comparisons in the tests fail instead of
    // crashing.
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// ---- Dial face ----

TEST(DialFace, IsOpaqueInsideTheDiscAndTransparentWhiteOutside) {
    const tk::Bitmap face = resources::dialFace();
    // The size is asserted first, so a wrong one ends the test before the loops read pixels by
    // fixed coordinates.
    ASSERT_EQ(face.width(), 100);
    ASSERT_EQ(face.height(), 100);
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 100; ++x) {
            // Distance of the pixel's centre from the pivot pixel's centre.
            const double r = std::hypot(x - 50.0, y - 50.0);
            SCOPED_TRACE(::testing::Message() << "pixel " << x << "," << y);
            // Pixels between radius 49 and 51 may be cut by the disc's edge and hold blended
            // colours, so they are left unchecked.
            if (r <= 49) {
                EXPECT_EQ(alphaOf(face.pixel(x, y)), 0xFFu);
            } else if (r >= 51) {
                EXPECT_EQ(face.pixel(x, y), kTransparentWhite);
            }
        }
    }
}

TEST(DialFace, RingSectorsAndNeedleFieldsHaveTheirColours) {
    // The expected colours are spelled out instead of taken from ringColour, so a changed table
    // entry or a shifted order fails here.
    const std::uint32_t ring[12] = {0xD5212E, 0xD52172, 0xD341F8, 0x5B41F8, 0x4197F8, 0x41F8F8,
                                    0x00DB01, 0xB6FF00, 0xFFFE2D, 0xFAD406, 0xFF8702, 0xFE0002};
    const tk::Bitmap face = resources::dialFace();
    for (int sector = 0; sector < 12; ++sector) {
        // Adding 15 degrees aims at the middle of the sector, well away from the light separator
        // lines.
        const double angle = (30.0 * sector + 15.0) * 3.14159265358979 / 180.0;
        // 50.5 is the centre of pixel 50, and radius 45 falls inside the ring. Sector 0 at 15
        // degrees gives x = floor(50.5 + 11.6) = 62 and y = floor(50.5 - 43.5) = 7.
        const int x = static_cast<int>(std::floor(50.5 + 45 * std::sin(angle)));
        const int y = static_cast<int>(std::floor(50.5 - 45 * std::cos(angle)));
        SCOPED_TRACE(::testing::Message() << "sector " << sector << " at " << x << "," << y);
        EXPECT_EQ(face.pixel(x, y), tk::opaque(ring[sector]));
    }
    struct Sample {
        int x, y;
        std::uint32_t rgb;
    };
    // Four points per side. Those at y = 50 sit on the boundary between two sectors, so an exact
    // match also shows that no separator line runs through the fields.
    const Sample fields[] = {
        {75, 50, 0xFFF0F0}, {70, 30, 0xFFF0F0}, {70, 70, 0xFFF0F0}, {85, 50, 0xFFF0F0},
        {25, 50, 0xF0FFF0}, {30, 30, 0xF0FFF0}, {30, 70, 0xF0FFF0}, {15, 50, 0xF0FFF0},
    };
    for (const Sample& s : fields) {
        SCOPED_TRACE(::testing::Message() << "field at " << s.x << "," << s.y);
        EXPECT_EQ(face.pixel(s.x, s.y), tk::opaque(s.rgb));
    }
}

// The program writes "VU" at (42, 15) and "LR" at (42, 72) in black, 15 pixels high, on the
// wedges: they must keep their ring colours' hue and still let black text read well.
TEST(DialFace, CaptionWedgesAreTintedRingColoursThatBlackTextReadsOn) {
    const tk::Bitmap face = resources::dialFace();
    // The cell spans x = 42 to 57, so it crosses the vertical line between the wedge's two
    // colours, and both halves and the lightened line have to pass.
    for (int y = 15; y < 30; ++y) {
        for (int x = 42; x < 58; ++x) {
            SCOPED_TRACE(::testing::Message() << "VU cell pixel " << x << "," << y);
            const std::uint32_t p = face.pixel(x, y);
            EXPECT_GT(red(p), green(p) + 40);
            EXPECT_GT(red(p), blue(p) + 40);
            EXPECT_GE(contrastWithBlack(p), 4.5);
        }
    }
    for (int y = 72; y < 87; ++y) {
        for (int x = 42; x < 58; ++x) {
            SCOPED_TRACE(::testing::Message() << "LR cell pixel " << x << "," << y);
            const std::uint32_t p = face.pixel(x, y);
            // Green is compared with red alone, because the cyan half of this wedge has as much
            // blue as green.
            EXPECT_GT(green(p), red(p) + 40);
            EXPECT_GE(contrastWithBlack(p), 4.5);
        }
    }
}

// ---- Menu images ----

TEST(MenuImages, AreFourSixteenPixelPicturesOnTransparentGround) {
    const tk::ImageList list = resources::menuImages();
    EXPECT_EQ(list.width, 16);
    EXPECT_EQ(list.height, 16);
    // Asserted, not just expected, because the loop's meaning depends on having one entry per menu
    // index.
    ASSERT_EQ(list.images.size(), 4u);
    for (std::size_t i = 0; i < list.images.size(); ++i) {
        SCOPED_TRACE(::testing::Message() << "image " << i);
        const tk::Bitmap& image = list.images[i];
        ASSERT_EQ(image.width(), 16);
        ASSERT_EQ(image.height(), 16);
        // The four corner pixels must stay fully clear, so an outline that spreads too far or a
        // filled background fails here.
        for (auto [x, y] : {std::pair{0, 0}, {15, 0}, {0, 15}, {15, 15}}) {
            EXPECT_EQ(alphaOf(image.pixel(x, y)), 0u) << x << "," << y;
        }
    }
}

// The menu refers to the images by index, so each must show its own subject.
TEST(MenuImages, EachShowsItsSubjectsColours) {
    struct Case {
        const char* subject;
        std::vector<std::uint32_t> colours;
    };
    // Listed in the index order of menuImages(), as the loop below pairs case i with image i.
    const Case cases[] = {
        {"yellow-and-white hand", {0xFFD840, 0xFFFFFF}},
        {"red arrow", {0xE83020}},
        {"red question mark over a book", {0xE81010, 0xFFFFFF, 0x2850A8}},
        {"dark red door, light blue pane, yellow knob", {0x8B1A1A, 0xA8DCFF, 0xFFD700}},
    };
    const tk::ImageList list = resources::menuImages();
    ASSERT_EQ(list.images.size(), std::size(cases));
    for (std::size_t i = 0; i < list.images.size(); ++i) {
        for (std::uint32_t colour : cases[i].colours) {
            SCOPED_TRACE(::testing::Message() << "image " << i << " (" << cases[i].subject << ") colour "
                                              << std::hex << colour);
            EXPECT_TRUE(anyPixel(list.images[i], [colour](int, int, std::uint32_t p) {
                // One opaque pixel within 40 of the colour per channel is enough, which leaves
                // room for gradients. For the arrow's 0xE83020 that means red from 192, green 8 to
                // 88 and blue up to 72.
                return alphaOf(p) == 0xFF && std::abs(red(p) - red(colour)) <= 40 &&
                       std::abs(green(p) - green(colour)) <= 40 && std::abs(blue(p) - blue(colour)) <= 40;
            }));
        }
    }
}

// ---- Icon ----

// Every size the desktop's icon themes ask for, each drawn at that size.
TEST(AppIcon, ShowsTheMeterWithBothNeedlesOnTransparentGroundAtEverySize) {
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        SCOPED_TRACE("size " + std::to_string(size));
        const tk::Bitmap icon = resources::appIcon(size);
        ASSERT_EQ(icon.width(), size);
        ASSERT_EQ(icon.height(), size);
        // Positions on the 64-pixel grid the icon is laid out on.
        auto at = [size](int grid) { return grid * size / 64; };
        const int last = size - 1;
        // Grid point (4, 4) is checked besides the corners because a round dial leaves it clear
        // too; at size 16 it is pixel (1, 1).
        for (auto [x, y] : {std::pair{0, 0}, {last, 0}, {0, last}, {last, last}, {at(4), at(4)}}) {
            EXPECT_EQ(alphaOf(icon.pixel(x, y)), 0u) << x << "," << y;
        }
        // The dial's centre and the middle of its top edge region must be solid; at size 22 these
        // are the pixels (11, 11) and (11, 1).
        EXPECT_EQ(alphaOf(icon.pixel(at(32), at(32))), 0xFFu);
        EXPECT_EQ(alphaOf(icon.pixel(at(32), at(4))), 0xFFu);

        const int middle = size / 2;
        auto isBlue = [middle](int x, int, std::uint32_t p) {
            // The limit on red keeps the ring out: indigo 0x5B41F8 has a red of 91 and azure
            // 0x4197F8 one of 65, so neither passes as the needle.
            return x > middle && alphaOf(p) == 0xFF && blue(p) > 200 && red(p) < 60 && green(p) < 60;
        };
        // Black away from the caption rows can only be the left needle.
        auto isBlackNeedle = [middle, &at](int x, int y, std::uint32_t p) {
            // The rows scale with the icon: 19 to 43 at size 64, but 5 to 10 at size 16, because
            // at(18) is 4 and at(44) is 11.
            return x < middle && y > at(18) && y < at(44) && alphaOf(p) == 0xFF && red(p) < 60 && green(p) < 60 &&
                   blue(p) < 60;
        };
        EXPECT_TRUE(anyPixel(icon, isBlue));
        EXPECT_TRUE(anyPixel(icon, isBlackNeedle));
    }
    EXPECT_TRUE(resources::appIcon(64) == resources::appIcon()) << "the Windows icon is the 64-pixel drawing";
}

// ---- ICO file ----

TEST(IcoFile, CommittedIconMatchesTheDrawnOne) {
    // The folder comes from a macro that the build has to define. The match is byte for byte, so a
    // change in the drawing or in the ICO layout calls for a regenerated file.
    const Bytes committed = readFile(std::string(ONDRAVELT_RESOURCES_DIR) + "/ondravelt.ico");
    EXPECT_TRUE(committed == resources::icoBytes(resources::appIcon()))
        << "resources/ondravelt.ico is stale: build the ondravelt_pictures target to regenerate it";
}

TEST(IcoFile, HoldsOneBottomUpBitmapWithAnAndMask) {
    // Width 3 is no multiple of 8 or 32, so the mask's padding is exercised, and the different
    // height reveals swapped dimensions.
    tk::Bitmap bitmap(3, 2, 0xFF102030u);
    bitmap.setPixel(0, 0, 0x80A0B0C0u);  // top left: half transparent
    bitmap.setPixel(2, 1, 0x00000000u);  // bottom right: fully transparent
    const Bytes ico = resources::icoBytes(bitmap);

    const std::size_t colourBytes = 3 * 2 * 4, maskBytes = 2 * 4;  // mask rows padded to 32 bits
    // For this bitmap the sum is 6 + 16 + 40 + 24 + 8 = 94 bytes.
    ASSERT_EQ(ico.size(), 6 + 16 + 40 + colourBytes + maskBytes);
    EXPECT_EQ(readLittle(ico, 0, 2), 0u);
    EXPECT_EQ(readLittle(ico, 2, 2), 1u);  // icon
    EXPECT_EQ(readLittle(ico, 4, 2), 1u);  // one image
    EXPECT_EQ(ico[6], 3);
    EXPECT_EQ(ico[7], 2);
    EXPECT_EQ(readLittle(ico, 12, 2), 32u);
    // The directory entry's size leaves out the directory itself: 40 + 24 + 8 = 72. The next field
    // is the offset of the image, straight after the 6 + 16 directory bytes.
    EXPECT_EQ(readLittle(ico, 14, 4), 40 + colourBytes + maskBytes);
    EXPECT_EQ(readLittle(ico, 18, 4), 22u);

    const std::size_t info = 22;
    EXPECT_EQ(readLittle(ico, info, 4), 40u);
    EXPECT_EQ(readLittle(ico, info + 4, 4), 3u);
    EXPECT_EQ(readLittle(ico, info + 8, 4), 4u);  // colour and mask heights together
    EXPECT_EQ(readLittle(ico, info + 14, 2), 32u);
    EXPECT_EQ(readLittle(ico, info + 16, 4), 0u);  // uncompressed

    const std::size_t pixels = info + 40;
    // The first stored row is the bitmap's bottom row.
    EXPECT_EQ(readLittle(ico, pixels, 4), 0xFF102030u);
    // 8 bytes in is the third pixel of the bottom row, which was set at (2, 1); 12 bytes in, the
    // top row begins with (0, 0).
    EXPECT_EQ(readLittle(ico, pixels + 8, 4), 0x00000000u);
    EXPECT_EQ(readLittle(ico, pixels + 12, 4), 0x80A0B0C0u);

    const std::size_t mask = pixels + colourBytes;
    // Mask bits run from the highest down, so x = 2 is 0x80 >> 2 = 0x20. The next row starts 4
    // bytes later because of the padding.
    EXPECT_EQ(ico[mask], 0x20);     // bottom row: third pixel transparent
    EXPECT_EQ(ico[mask + 4], 0x00);  // top row: half transparent still paints
}

TEST(IcoFile, RefusesPicturesTheFormatCannotHold) {
    // An empty result is the refusal. The cases cover no pixels, one column too many and, just
    // inside the limit, 256 by 256.
    EXPECT_TRUE(resources::icoBytes(tk::Bitmap()).empty());
    EXPECT_TRUE(resources::icoBytes(tk::Bitmap(257, 16)).empty());
    const Bytes largest = resources::icoBytes(tk::Bitmap(256, 256));
    ASSERT_FALSE(largest.empty());
    EXPECT_EQ(largest[6], 0);  // 256 is written as 0
    EXPECT_EQ(largest[7], 0);
}

// ---- PNG file ----

struct PngChunk {
    // Length and CRC are not kept, since pngChunks has already checked them when it fills this in.
    std::string type;
    Bytes body;
};

// Splits a PNG into chunks, checking each chunk's CRC on the way.
std::vector<PngChunk> pngChunks(const Bytes& png) {
    std::vector<PngChunk> chunks;
    // Skips the 8-byte signature, which the caller compares on its own.
    std::size_t at = 8;
    // 12 bytes are the least a chunk takes: length, type and CRC at 4 each around an empty body.
    while (at + 12 <= png.size()) {
        const std::uint32_t length = readBig32(png, at);
        // A length that runs past the end stops the walk, and the check after the loop then fails
        // because `at` has not reached the end.
        if (at + 12 + length > png.size()) break;
        PngChunk chunk{std::string(png.begin() + static_cast<std::ptrdiff_t>(at + 4),
                                   png.begin() + static_cast<std::ptrdiff_t>(at + 8)),
                       Bytes(png.begin() + static_cast<std::ptrdiff_t>(at + 8),
                             png.begin() + static_cast<std::ptrdiff_t>(at + 8 + length))};
        // The CRC sits after the body and covers the 4 type bytes as well, hence the start at + 4
        // and the size length + 4.
        EXPECT_EQ(readBig32(png, at + 8 + length), referenceCrc32(png.data() + at + 4, length + 4))
            << "CRC of " << chunk.type;
        chunks.push_back(chunk);
        at += 12 + length;
    }
    EXPECT_EQ(at, png.size()) << "trailing bytes";
    return chunks;
}

// Undoes the image data's zlib stream (zlib checks its Adler-32); empty when it is not one.
Bytes inflated(const Bytes& z, std::size_t expectedSize) {
    Bytes out(expectedSize + 1);  // one spare byte: a longer stream must not fit
    uLongf size = static_cast<uLongf>(out.size());
    // A stream one byte too long comes back with that size and fails the caller's size check; a
    // still longer one makes uncompress return an error.
    if (::uncompress(out.data(), &size, z.data(), static_cast<uLong>(z.size())) != Z_OK) return {};
    out.resize(size);
    return out;
}

TEST(PngFile, RoundTripsSizeAndPixels) {
    const Bytes signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // A single pixel, a small oblong that shows swapped width and height, and a larger picture
    // with many rows.
    for (auto [width, height] : {std::pair{1, 1}, {3, 2}, {200, 100}}) {
        SCOPED_TRACE(::testing::Message() << width << "x" << height);
        tk::Bitmap bitmap(width, height);
        // The multiplier gives the four channels different steps, so a swapped order shows: pixel
        // (1, 0) is 7 * 0x01030507 = 0x07152331. Larger products wrap around, which is defined for
        // unsigned values.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                bitmap.setPixel(x, y, static_cast<std::uint32_t>(x * 7 + y * 13) * 0x01030507u);

        const Bytes png = resources::pngBytes(bitmap);
        // Guards the comparison below, which would read past the end of a shorter result.
        ASSERT_GT(png.size(), signature.size());
        EXPECT_TRUE(std::equal(signature.begin(), signature.end(), png.begin()));
        const std::vector<PngChunk> chunks = pngChunks(png);
        // Exactly three chunks: the image data has to be in one IDAT, because the code below
        // inflates chunk 1 alone.
        ASSERT_EQ(chunks.size(), 3u);
        EXPECT_EQ(chunks[0].type, "IHDR");
        EXPECT_EQ(chunks[1].type, "IDAT");
        EXPECT_EQ(chunks[2].type, "IEND");
        ASSERT_EQ(chunks[0].body.size(), 13u);
        EXPECT_EQ(readBig32(chunks[0].body, 0), static_cast<std::uint32_t>(width));
        EXPECT_EQ(readBig32(chunks[0].body, 4), static_cast<std::uint32_t>(height));
        EXPECT_EQ(chunks[0].body[8], 8);  // bits per channel
        EXPECT_EQ(chunks[0].body[9], 6);  // RGBA

        // For 3 by 2 pixels this is 2 * (1 + 12) = 26 bytes.
        const std::size_t rawSize = static_cast<std::size_t>(height) * (1 + 4 * width);
        const Bytes raw = inflated(chunks[1].body, rawSize);
        ASSERT_EQ(raw.size(), rawSize);
        for (int y = 0; y < height; ++y) {
            const std::size_t row = static_cast<std::size_t>(y) * (1 + 4 * width);
            ASSERT_EQ(raw[row], 0) << "row filter";
            for (int x = 0; x < width; ++x) {
                const std::uint32_t p = bitmap.pixel(x, y);
                // The extra 1 steps over the row's filter byte, which has to be 0 for the bytes to
                // be plain pixel values.
                const unsigned char* rgba = &raw[row + 1 + 4 * static_cast<std::size_t>(x)];
                ASSERT_EQ(rgba[0], red(p));
                ASSERT_EQ(rgba[1], green(p));
                ASSERT_EQ(rgba[2], blue(p));
                ASSERT_EQ(rgba[3], alphaOf(p));
            }
        }
    }
}

// The icons ship in the Debian package: the largest must not be kept as raw pixels.
TEST(PngFile, DeflatesTheImageData) {
    const tk::Bitmap icon = resources::appIcon(256);
    // 256 rows of 1025 bytes make 262400, so the file has to stay under 32800.
    const std::size_t rawSize = 256 * (1 + 4 * 256);
    const Bytes png = resources::pngBytes(icon);
    EXPECT_LT(png.size(), rawSize / 8) << "the 256 px icon takes " << png.size() << " bytes";
}

TEST(PngFile, WritesTheBytesOrReportsFailure) {
    const tk::Bitmap bitmap = resources::menuImages().images.at(1);
    const std::string path = ::testing::TempDir() + "ondravelt_pictures_test.png";
    ASSERT_TRUE(resources::writePng(bitmap, path));
    // Reading the file back and comparing it with the in-memory encoding catches a short write or
    // a text-mode conversion.
    EXPECT_TRUE(readFile(path) == resources::pngBytes(bitmap));
    std::remove(path.c_str());

    // The parent folder is missing and writePng does not create it, so opening fails and the
    // result must be false.
    EXPECT_FALSE(resources::writePng(bitmap, ::testing::TempDir() + "no such folder/x.png"));
}

}  // namespace
