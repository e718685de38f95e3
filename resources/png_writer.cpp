// PNG encoding: 8-bit RGBA rows, deflated with zlib.
#include "resources/png_writer.h"

#include <zlib.h>

#include <cstdint>
#include <fstream>

namespace resources {

namespace {

using Bytes = std::vector<unsigned char>;

// Encodes a bitmap as a PNG in memory and saves it. pngBytes writes the signature, then uses
// putChunk for the header, the compressed rows and the end marker, with all multi-byte numbers
// going through putBigEndian. An empty vector is the failure signal: it travels from deflated
// through pngBytes to writePng, which turns it into false.
void putBigEndian(Bytes& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>(value >> shift));
}

void putChunk(Bytes& out, const char type[4], const Bytes& body) {
    putBigEndian(out, static_cast<std::uint32_t>(body.size()));
    // The checksum covers the type and the body but not the length, so its start is remembered
    // after the length is written.
    const std::size_t typeStart = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), body.begin(), body.end());
    const uLong crc = ::crc32(::crc32(0L, Z_NULL, 0), out.data() + typeStart, static_cast<uInt>(out.size() - typeStart));
    putBigEndian(out, static_cast<std::uint32_t>(crc));
}

// A zlib stream of the rows at the strongest setting: the files ship in packages, and these
// pictures take milliseconds to compress however hard zlib tries.
Bytes deflated(const Bytes& raw) {
    // compressBound gives the worst-case size; compress2 replaces it with the real one, and the
    // resize below trims the buffer to that.
    uLongf size = ::compressBound(static_cast<uLong>(raw.size()));
    Bytes out(size);
    // Empty can stand for failure because a valid zlib stream has a header and checksum even when
    // there is no input.
    if (::compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), Z_BEST_COMPRESSION) != Z_OK)
        return {};
    out.resize(size);
    return out;
}

}  // namespace

std::vector<unsigned char> pngBytes(const tk::Bitmap& bitmap) {
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

    Bytes header;
    putBigEndian(header, static_cast<std::uint32_t>(bitmap.width()));
    putBigEndian(header, static_cast<std::uint32_t>(bitmap.height()));
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, adaptive filters, no interlace
    putChunk(out, "IHDR", header);

    Bytes raw;
    // One filter byte plus four bytes per pixel: a row of 3 pixels takes 13 bytes.
    raw.reserve(static_cast<std::size_t>(bitmap.height()) * (1 + 4 * static_cast<std::size_t>(bitmap.width())));
    for (int y = 0; y < bitmap.height(); ++y) {
        raw.push_back(0);  // row filter: none
        for (int x = 0; x < bitmap.width(); ++x) {
            const std::uint32_t argb = bitmap.pixel(x, y);
            raw.push_back(static_cast<unsigned char>(argb >> 16));
            raw.push_back(static_cast<unsigned char>(argb >> 8));
            raw.push_back(static_cast<unsigned char>(argb));
            raw.push_back(static_cast<unsigned char>(argb >> 24));
        }
    }
    const Bytes data = deflated(raw);
    if (data.empty()) return {};
    putChunk(out, "IDAT", data);
    putChunk(out, "IEND", {});
    return out;
}

bool writePng(const tk::Bitmap& bitmap, const std::string& path) {
    const Bytes bytes = pngBytes(bitmap);
    // Tested before the file is opened, so a failed encoding does not truncate an existing file.
    if (bytes.empty()) return false;
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file) return false;
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffered bytes, so a late write error still shows up in fail().
    file.close();
    return !file.fail();
}

}  // namespace resources
