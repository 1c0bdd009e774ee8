// Input files and bitmaps: JPEG kept byte for byte (DefineBitsJPEG2), PNG decoded to
// premultiplied ARGB (DefineBitsLossless2).
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>
#include <png.h>
#include <unistd.h>
#include <zlib.h>

#include <csetjmp>
#include <cstring>
#include <fstream>
#include <filesystem>
#include <iterator>

#include "platform/core/regularfile.h"
#include "swf/internal/objects.h"
#include "swf/internal/tags.h"

namespace swf::detail {

namespace {

constexpr std::uint64_t kMaxPixels = 8192ull * 8192ull;
constexpr std::uintmax_t kMaxPictureFile = 256u << 20;
// What decoding may hold: a progressive picture of the largest size in 4:2:0 fits.
constexpr long kMaxJpegMemory = 256L << 20;
constexpr int kMaxJpegComponents = 4;  // grey, colour, CMYK, YCCK
constexpr int kMaxJpegScans = 256;     // real progressive files have a dozen

// libjpeg hands back cinfo->err, which points at mgr; the callbacks cast it back to the whole
// JpegFailure, which works only while mgr stays the first member.
struct JpegFailure {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// Called by libjpeg on any fatal error: the text is saved before the jump, because CheckJpeg
// copies it out only after landing back at its setjmp.
void JpegErrorExit(j_common_ptr cinfo) {
    auto* f = reinterpret_cast<JpegFailure*>(cinfo->err);
    cinfo->err->format_message(cinfo, f->message);
    std::longjmp(f->jump, 1);
}

// A picture is stored only when it decodes cleanly, so the first warning (damaged data,
// a bogus progression) ends the check rather than letting the rest of the file run.
void JpegWarningIsError(j_common_ptr cinfo, int level) {
    // libjpeg passes -1 for warnings and 0 or more for trace messages, so only warnings abort;
    // trace output is dropped.
    if (level < 0) JpegErrorExit(cinfo);
}

// The monitor is called repeatedly while decoding, so a file with endless scans is stopped once it
// reaches scan 257 instead of being decoded to its end.
void JpegProgress(j_common_ptr cinfo) {
    if (reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxJpegScans) {
        auto* f = reinterpret_cast<JpegFailure*>(cinfo->err);
        std::snprintf(f->message, sizeof f->message, "more than %d scans", kMaxJpegScans);
        std::longjmp(f->jump, 1);
    }
}

// Decodes the whole picture to prove it is sound; fills width and height. Plain C data only
// in this frame (it is left with longjmp).
bool CheckJpeg(const std::uint8_t* data, size_t size, int* width, int* height, char* why,
               size_t whyLen) {
    // Every libjpeg error, including those in jpeg_read_header and jpeg_read_scanlines, longjmps
    // to the setjmp below, which is the only place that frees row on failure.
    jpeg_decompress_struct cinfo;
    JpegFailure err;
    // The error manager must be in place before jpeg_create_decompress, since errors during
    // creation are already reported through it.
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = JpegErrorExit;
    err.mgr.emit_message = JpegWarningIsError;
    jpeg_progress_mgr progress{};
    progress.progress_monitor = JpegProgress;
    // volatile so the pointer stored after setjmp is still read correctly after a longjmp returns
    // here.
    JSAMPLE* volatile row = nullptr;
    if (setjmp(err.jump)) {
        std::snprintf(why, whyLen, "%s", err.message);
        jpeg_destroy_decompress(&cinfo);
        std::free(row);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    // Caps what libjpeg's memory manager may allocate, so an oversized progressive image fails
    // with an error instead of exhausting memory.
    cinfo.mem->max_memory_to_use = kMaxJpegMemory;
    cinfo.progress = &progress;
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    if (cinfo.num_components > kMaxJpegComponents) {
        std::snprintf(why, whyLen, "%d colour components", cinfo.num_components);
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    // The 65535 limits match the 16-bit width and height fields written by SWFBitmap_s::Write; the
    // pixel cap separately refuses shapes like 10000x8000 (80M pixels) that fit those fields.
    if (static_cast<std::uint64_t>(cinfo.image_width) * cinfo.image_height > kMaxPixels ||
        cinfo.image_width > 65535 || cinfo.image_height > 65535) {
        std::snprintf(why, whyLen, "picture of %ux%u pixels is too large", cinfo.image_width,
                      cinfo.image_height);
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_start_decompress(&cinfo);
    // One output row is enough: each scanline is decoded into the same buffer and thrown away,
    // since only the successful decode matters.
    row = static_cast<JSAMPLE*>(std::malloc(static_cast<size_t>(cinfo.output_width) *
                                            cinfo.output_components));
    if (!row) {
        std::snprintf(why, whyLen, "out of memory");
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW rows[1] = {row};
        jpeg_read_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_decompress(&cinfo);
    *width = static_cast<int>(cinfo.image_width);
    *height = static_cast<int>(cinfo.image_height);
    jpeg_destroy_decompress(&cinfo);
    std::free(row);
    return true;
}

// The read is capped at kMaxPictureFile; an EFBIG errno is reported as a size refusal, any other
// errno as a read failure.
Bytes ReadWhole(const std::string& path) {
    Bytes data;
    if (!platform::ReadRegularFile(path, data, kMaxPictureFile))
        Throw(errno == EFBIG ? path + " is too large for a picture" : "cannot read " + path + ": " + NotReadable(errno));
    return data;
}

// The JPEG bytes are moved unchanged into the bitmap after the full decode check; only width and
// height are taken from the decoder.
SWFBitmap FromJpeg(const std::string& path, Bytes data) {
    int w = 0, h = 0;
    char why[JMSG_LENGTH_MAX + 64] = {0};
    if (!CheckJpeg(data.data(), data.size(), &w, &h, why, sizeof why))
        Throw(path + ": undecodable JPEG picture (" + why + ")");
    auto* b = new SWFBitmap_s;
    b->jpeg = true;
    b->width = w;
    b->height = h;
    b->data = std::move(data);
    return b;
}

// The header is read first so the size limits apply before memory is allocated for the pixels.
SWFBitmap FromPng(const std::string& path, const Bytes& data) {
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&img, data.data(), data.size()))
        Throw(path + ": undecodable PNG picture (" + img.message + ")");
    if (static_cast<std::uint64_t>(img.width) * img.height > kMaxPixels || img.width > 65535 ||
        img.height > 65535) {
        png_image_free(&img);
        Throw(path + ": picture of " + std::to_string(img.width) + "x" + std::to_string(img.height) +
              " pixels is too large");
    }
    // Asks libpng to convert any PNG colour type to 8-bit ARGB, four bytes per pixel with alpha
    // first, so PNG_IMAGE_SIZE is width*height*4.
    img.format = PNG_FORMAT_ARGB;
    Bytes argb(PNG_IMAGE_SIZE(img));
    if (!png_image_finish_read(&img, nullptr, argb.data(), 0, nullptr)) {
        std::string msg = img.message;
        png_image_free(&img);
        Throw(path + ": undecodable PNG picture (" + msg + ")");
    }
    // Premultiplies each colour byte by alpha with rounding: with value 200 and alpha 128,
    // (200*128+127)/255 gives 100; fully opaque pixels are skipped and alpha 0 turns the colour
    // black.
    for (size_t i = 0; i + 3 < argb.size(); i += 4) {
        unsigned a = argb[i];
        if (a == 255) continue;
        for (int c = 1; c < 4; ++c) argb[i + c] = static_cast<std::uint8_t>((argb[i + c] * a + 127) / 255);
    }
    // The buffer starts at zlib's worst-case size and is shrunk to the compressed length once
    // compress2 reports it.
    uLongf bound = compressBound(static_cast<uLong>(argb.size()));
    auto* b = new SWFBitmap_s;
    b->width = static_cast<int>(img.width);
    b->height = static_cast<int>(img.height);
    b->data.resize(bound);
    if (compress2(b->data.data(), &bound, argb.data(), static_cast<uLong>(argb.size()), 6) != Z_OK) {
        delete b;
        Throw("cannot compress the picture of " + path);
    }
    b->data.resize(bound);
    return b;
}

}  // namespace

}  // namespace swf::detail

using namespace swf::detail;

// A JPEG body is the id followed by the file bytes unchanged; a lossless body is the id, format 5
// (32-bit pixels), the 16-bit width and height and the zlib-compressed premultiplied ARGB.
void SWFBitmap_s::Write(Emitter& e, std::uint16_t id) {
    Writer w;
    w.U16(id);
    if (jpeg) {
        w.Append(data);
        e.Tag(tag::DefineBitsJPEG2, w.bytes(), true);
    } else {
        w.U8(5);
        w.U16(static_cast<unsigned>(width));
        w.U16(static_cast<unsigned>(height));
        w.Append(data);
        e.Tag(tag::DefineBitsLossless2, w.bytes(), true);
    }
}

// The file is only opened to prove it can be opened as a regular file, then closed; the path is
// kept and ReadWhole opens it again when a bitmap is made.
SWFInput newSWFInput_filename(const char* filename) {
    return Guard<SWFInput>(nullptr, [&]() -> SWFInput {
        if (!filename || !*filename) Throw("no file name given");
        // Whoever reads the input opens it again by the same rule.
        std::uint64_t size = 0;
        const int fd = platform::OpenRegularFile(filename, size);
        if (fd < 0) Throw(std::string("cannot open ") + filename + ": " + NotReadable(errno));
        ::close(fd);
        auto* in = new SWFInput_s;
        in->path = filename;
        return in;
    });
}

void destroySWFInput(SWFInput input) { delete input; }

// The kind is chosen from the first bytes, not the file name: the 8-byte PNG signature, or FF D8
// FF for a JPEG.
SWFBitmap newSWFBitmap_fromInput(SWFInput input) {
    return Guard<SWFBitmap>(nullptr, [&]() -> SWFBitmap {
        if (!input) Throw(Missing("input file for the picture"));
        Bytes data = ReadWhole(input->path);
        static const std::uint8_t png[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
        if (data.size() >= 8 && std::memcmp(data.data(), png, 8) == 0) return FromPng(input->path, data);
        if (data.size() >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF)
            return FromJpeg(input->path, std::move(data));
        Throw(input->path + " is neither a JPEG nor a PNG picture");
    });
}

// Both the JPEG and the lossless constructors use the same content sniffing, so either one accepts
// a PNG or a JPEG.
SWFJpegBitmap newSWFJpegBitmap_fromInput(SWFInput input) { return newSWFBitmap_fromInput(input); }

SWFDBLBitmapData newSWFDBLBitmapData_fromPngInput(SWFInput input) {
    return newSWFBitmap_fromInput(input);
}

// A null bitmap is ignored.
void destroySWFBitmap(SWFBitmap bitmap) {
    if (bitmap) Release(bitmap);
}

// A null bitmap reports a width and height of 0.
int SWFBitmap_getWidth(SWFBitmap bitmap) { return bitmap ? bitmap->width : 0; }
int SWFBitmap_getHeight(SWFBitmap bitmap) { return bitmap ? bitmap->height : 0; }
