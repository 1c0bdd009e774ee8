// Pictures: bitmaps, JPEG and PNG images, icons, and the picture holder.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include "platform/core/files.h"
#include "platform/graphics/gdi_objects.h"
#include "platform/graphics/graphics.h"
#include "platform/graphics/pictures.h"
#include "platform/graphics/resources.h"

namespace platform {

// ---- files ----
namespace {
// Reads the whole file through `grow(n)`, which gives storage for n bytes keeping those
// already read, and returns how many bytes there are. Reads in blocks (the whole file at
// once when its size is known) rather than a byte at a time: a skin's background alone is
// over a megabyte.
template <class Grow>
std::size_t ReadAll(const std::string& path, Grow grow) {
    // Opening in binary mode passes the bytes through unchanged. A directory is refused by its own
    // check. When the stream failed without setting errno, ENOENT is reported in its place.
    std::ifstream in(path, std::ios::binary);
    std::error_code ec;
    if (!in || std::filesystem::is_directory(path, ec))
        throw EFOpenError("Cannot open file \"" + path + "\". " + std::strerror(errno ? errno : ENOENT));
    // Reads start with 64 KiB blocks.
    std::size_t size = 0, block = 1 << 16;
    auto known = std::filesystem::file_size(path, ec);
    // When the size is known and below 2^31, one block covers the whole file plus one byte. A
    // 1,500,000-byte file gets a block of 1,500,001, so the first read comes up short, sets end of
    // file and ends the loop after one pass. A block of exactly the file size would need a second,
    // empty read.
    if (!ec && known < (std::uintmax_t(1) << 31)) block = std::max<std::size_t>(block, std::size_t(known) + 1);
    // Each pass asks grow for room for the bytes kept plus one more block, so the read lands after
    // what is already there.
    while (in) {
        BYTE* data = grow(size + block);
        in.read(reinterpret_cast<char*>(data + size), std::streamsize(block));
        // gcount is what was actually read. The storage may be larger; the returned size tells the
        // caller where to trim.
        size += std::size_t(in.gcount());
    }
    // bad() marks a real read error. Reaching the end of the file sets only eof and fail, which
    // ends the loop normally.
    if (in.bad()) throw EFOpenError("Cannot read file \"" + path + "\"");
    return size;
}
}  // namespace

// The vector serves as the grow storage. The final resize trims the spare part of the last block.
std::vector<BYTE> ReadWholeFile(const std::string& path) {
    std::vector<BYTE> data;
    // The lambda resizes and then returns data(), which may move on every resize. ReadAll takes
    // the pointer afresh on each pass and never keeps an old one.
    data.resize(ReadAll(path, [&](std::size_t n) {
        data.resize(n);
        return data.data();
    }));
    return data;
}

namespace {
// Turns errno from the regular-file helpers into the message. EINVAL reads as not a regular file,
// EFBIG as over kMaxPictureFileSize, and any other code as its strerror text.
[[noreturn]] void CannotOpenPicture(const std::string& path, int error) {
    throw EFOpenError("Cannot open file \"" + path + "\". " +
                      (error == EINVAL  ? std::string("Not a regular file")
                       : error == EFBIG ? "Larger than any picture (" + std::to_string(kMaxPictureFileSize) + " bytes)"
                                        : std::string(std::strerror(error))));
}
}  // namespace

// OpenRegularFile fills size_ and gives a descriptor. A negative result becomes EFOpenError built
// from errno.
TPictureFile::TPictureFile(const std::string& path) {
    fd_ = OpenRegularFile(path, size_, kMaxPictureFileSize);
    if (fd_ < 0) CannotOpenPicture(path, errno);
}

// The class cannot be copied, so each descriptor is closed exactly once.
TPictureFile::~TPictureFile() { ::close(fd_); }

// Applies the same size limit as TPictureFile. A false result is reported from errno.
std::vector<BYTE> ReadPictureFile(const std::string& path) {
    std::vector<BYTE> bytes;
    if (!ReadRegularFile(path, bytes, kMaxPictureFileSize)) CannotOpenPicture(path, errno);
    return bytes;
}

// Writes through a new file beside `path` under a name no one can guess, made with
// O_EXCL (nothing planted there is followed; its mode follows the umask), renamed over
// `path` only when every byte is written.
void WriteWholeFile(const std::string& path, const std::vector<BYTE>& data) {
    // Each random byte picks one of the 62 characters; sizeof letters - 1 leaves out the
    // terminating zero. "a.bmp" might become "a.bmp.Xk3qP0zR.tmp".
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string temp;
    int fd = -1;
    // Only a name that already exists (EEXIST) leads to another try, up to 100. Any other open
    // error or a short getrandom stops the loop, and the throw below reports errno.
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        unsigned char random[8];
        if (getrandom(random, sizeof random, 0) != ssize_t(sizeof random)) break;
        temp = path + ".";
        for (unsigned char r : random) temp += letters[r % (sizeof letters - 1)];
        temp += ".tmp";
        // O_CLOEXEC keeps the descriptor out of programs started later by exec.
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) throw EFCreateError("Cannot create file \"" + path + "\". " + std::strerror(errno));
    bool ok = true;
    // write may store only part of the buffer, so the loop continues from done. EINTR retries, and
    // a zero or negative result stops the loop.
    for (std::size_t done = 0; ok && done < data.size();) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += std::size_t(n);
    }
    // close is checked as well, since an error of a delayed write can show up only there. Both the
    // writes and the close must succeed.
    ok = ::close(fd) == 0 && ok;
    if (!ok) {
        // The temporary file is removed, so a failed write leaves the file at path as it was.
        std::remove(temp.c_str());
        throw EFCreateError("Cannot write file \"" + path + "\"");
    }
    // The temporary file sits beside path, so the rename stays within one directory and replaces
    // path in one step.
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        // errno is saved before remove, which may overwrite it.
        const int err = errno;
        std::remove(temp.c_str());
        throw EFCreateError("Cannot create file \"" + path + "\". " + std::strerror(err));
    }
}

// ---- graphic ----
void TGraphic::SetTransparent(bool value) {
    // An unchanged value fires no OnChange and leaves the modified flag alone.
    if (value == transparent_) return;
    transparent_ = value;
    Changed();
}

// Every change sets the modified flag, which stays set until SetModified(false).
void TGraphic::Changed() {
    modified_ = true;
    if (OnChange) OnChange(this);
}

// Going through ReadPictureFile means every kind of graphic gets the size limit and the refusal of
// non-regular files.
void TGraphic::LoadFromFile(const std::string& path) { LoadFromBytes(ReadPictureFile(path)); }

// SaveToBytes runs before any file is made, so an encoding error leaves no temporary file behind.
void TGraphic::SaveToFile(const std::string& path) { WriteWholeFile(path, SaveToBytes()); }

namespace {
// Reads count bytes from the stream; a picture larger than any bitmap could hold is refused.
std::vector<BYTE> ReadStream(TStream& stream, std::int64_t count) {
    // A negative count, as when the position lies past the size, is refused along with anything
    // over 2^31 bytes.
    if (count < 0 || count > std::int64_t(1) << 31) throw EInvalidGraphic("Picture data too large");
    std::vector<BYTE> data(static_cast<std::size_t>(count));
    stream.ReadBuffer(data.data(), count);
    return data;
}
}  // namespace

void TGraphic::LoadFromStream(TStream& stream) {
    // Takes everything from the current position to the end of the stream.
    LoadFromBytes(ReadStream(stream, stream.Size() - stream.Position()));
}

void TGraphic::SaveToStream(TStream& stream) {
    auto data = SaveToBytes();
    stream.WriteBuffer(data.data(), std::int64_t(data.size()));
}

// ---- bitmap ----
class TBitmapCanvas : public TCanvas {
public:
    // The canvas lives in its owner's canvas_, so the owner outlives it.
    explicit TBitmapCanvas(TBitmap* owner) : owner_(owner) {}
    ~TBitmapCanvas() override {
        // The DC is taken before SetHandle(nullptr) drops it from the canvas. The DC's first
        // bitmap is put back so the owner's bitmap is no longer selected when the DC is deleted.
        // HandleAllocated guards Handle, which raises without a DC.
        HDC dc = HandleAllocated() ? Handle() : nullptr;
        SetHandle(nullptr);
        if (dc) {
            SelectObject(dc, original_);
            DeleteDC(dc);
        }
    }
    // Puts a new bitmap (or none) into the DC; returns the one it held.
    void Select(HBITMAP bm) {
        // Without a DC there is nothing to swap. CreateHandle picks up the owner's current bitmap
        // later.
        if (!HandleAllocated()) return;
        // A null bitmap selects original_ back, so the DC holds no bitmap of the owner's.
        SelectObject(Handle(), bm ? static_cast<HGDIOBJ>(bm) : original_);
    }

protected:
    void CreateHandle() override {
        // The memory DC is made on the first Handle call. original_ is the object the DC held
        // before any of the owner's bitmaps, kept for the restore on destruction.
        HDC dc = CreateCompatibleDC(nullptr);
        original_ = owner_->bitmap_ ? SelectObject(dc, owner_->bitmap_) : GetCurrentObject(dc, OBJ_BITMAP);
        SetHandle(dc);
    }

private:
    TBitmap* owner_;
    HGDIOBJ original_ = nullptr;
};

TBitmap::TBitmap() = default;

TBitmap::TBitmap(int width, int height) { SetSize(width, height); }

// The canvas goes first, so its DC has let go of the bitmap before DeleteObject.
TBitmap::~TBitmap() {
    canvas_.reset();
    if (bitmap_) DeleteObject(bitmap_);
}

// The size is taken from the new bitmap even when the handle is the same one. The new bitmap is
// selected into the canvas DC before the old one is deleted.
void TBitmap::Replace(HBITMAP nb) {
    if (nb) {
        width_ = nb->width;
        height_ = nb->height;
    }
    // When the handle is the same, deleting old would free the bitmap just kept, so the method
    // returns without calling Changed.
    if (nb == bitmap_) return;
    HBITMAP old = bitmap_;
    if (canvas_) static_cast<TBitmapCanvas*>(canvas_.get())->Select(nb);
    bitmap_ = nb;
    if (old) DeleteObject(old);
    Changed();
}

void TBitmap::Changed() { TGraphic::Changed(); }

bool TBitmap::Empty() const { return bitmap_ == nullptr; }
// While the bitmap is empty, width_ holds the remembered side.
int TBitmap::Width() const { return bitmap_ ? bitmap_->width : width_; }
int TBitmap::Height() const { return bitmap_ ? bitmap_->height : height_; }
void TBitmap::SetWidth(int w) { SetSize(w, Height()); }
void TBitmap::SetHeight(int h) { SetSize(Width(), h); }

namespace {
// A new bitmap of the size and format, white, with the overlapping pixels of the old one.
HBITMAP Resized(HBITMAP old, int w, int h, TPixelFormat f) {
    // Indexed in TPixelFormat order: pfDevice and pfCustom get 32 bits, and pf15bit and pf16bit
    // both get 16.
    static const int depths[] = {32, 1, 4, 8, 16, 16, 24, 32, 32};
    int bpp = depths[f];
    HBITMAP nb = NewBitmap(w, h, bpp, false);
    if (!nb) throw EOutOfResources("Out of system resources: bitmap of " + std::to_string(w) + " x " +
                                   std::to_string(h) + " pixels");
    // The 5-6-5 masks are what PixelFormat reads to tell pf16bit from pf15bit, by the green mask
    // 0x07E0.
    if (f == pf16bit) {
        nb->masks[0] = 0xF800;
        nb->masks[1] = 0x07E0;
        nb->masks[2] = 0x001F;
    }
    // The palette is carried over only between indexed bitmaps of equal depth.
    if (old && bpp <= 8 && old->bpp == bpp) nb->palette = old->palette;
    if (bpp == 24 || bpp == 32) {
        // Whole rows: the kept part copied byte for byte when the layouts match, the rest white.
        const int bytes = bpp / 8;
        for (int y = 0; y < h; ++y) {
            BYTE* row = nb->row(y);
            // kept counts the pixels of this row taken from the old bitmap. For an old 100x50
            // bitmap resized to 80x60, rows 0–49 keep 80 pixels, and rows 50–59 keep 0 and are all
            // white.
            int kept = old && y < old->height ? std::min(w, old->width) : 0;
            // At equal depth the row is copied byte for byte. Otherwise get and set convert each
            // pixel.
            if (kept && old->bpp == bpp)
                std::memcpy(row, old->row(y), std::size_t(kept) * std::size_t(bytes));
            else
                for (int x = 0; x < kept; ++x) nb->set(x, y, old->get(x, y));
            if (bpp == 32)
                std::fill(nb->row32(y) + kept, nb->row32(y) + w, Pixel(0xFFFFFF));
            else
                std::memset(row + std::size_t(kept) * 3, 0xFF, std::size_t(w - kept) * 3);
        }
        return nb;
    }
    // Depths under 24 bits go pixel by pixel through set.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            nb->set(x, y, old && x < old->width && y < old->height ? old->get(x, y) : 0xFFFFFF);
    return nb;
}
}  // namespace

void TBitmap::SetSize(int w, int h) {
    // A negative side raises. An unchanged size returns before any bitmap is made.
    if (w < 0 || h < 0) throw EInvalidGraphic("Invalid bitmap size " + std::to_string(w) + " x " + std::to_string(h));
    if (w == Width() && h == Height()) return;
    // A bitmap with one side 0 is empty but remembers the other side, so that setting
    // Width and then Height makes a bitmap of both.
    HBITMAP nb = w && h ? Resized(bitmap_, w, h, PixelFormat()) : nullptr;
    // Replace overwrites these from nb when there is one. With nb null they remain: SetWidth(100)
    // on an empty bitmap stores 100 x 0, and a later SetHeight(50) then makes 100 x 50.
    width_ = w;
    height_ = h;
    Replace(nb);
}

// Except for 32 bits, the format comes from the stored depth. format_ matters only while the
// bitmap is empty or for 32 bits.
TPixelFormat TBitmap::PixelFormat() const {
    if (!bitmap_) return format_;
    switch (bitmap_->bpp) {
    case 1: return pf1bit;
    case 4: return pf4bit;
    case 8: return pf8bit;
    case 16: return bitmap_->masks[1] == 0x07E0 ? pf16bit : pf15bit;
    case 24: return pf24bit;
    }
    // A 32-bit bitmap reads as pfDevice only while format_ is pfDevice. Any other remembered
    // format names it pf32bit.
    return format_ == pfDevice ? pfDevice : pf32bit;
}

void TBitmap::SetPixelFormat(TPixelFormat f) {
    if (f < pfDevice || f >= pfCustom) throw EInvalidGraphic("Invalid pixel format");
    if (f == PixelFormat()) return;
    TPixelFormat before = PixelFormat();
    format_ = f;
    // The device format is 32 bits: only the name changes between the two.
    bool same = (f == pfDevice && before == pf32bit) || (f == pf32bit && before == pfDevice);
    // An empty bitmap records only format_, which Resized uses when SetSize next makes pixels.
    if (bitmap_ && !same) Replace(Resized(bitmap_, bitmap_->width, bitmap_->height, f));
}

void* TBitmap::ScanLine(int y) {
    if (!bitmap_ || y < 0 || y >= bitmap_->height) throw EInvalidGraphicOperation("Scan line index out of range");
    return bitmap_->row(y);
}

TCanvas* TBitmap::Canvas() {
    if (!canvas_) {
        canvas_ = std::make_unique<TBitmapCanvas>(this);
        // Drawing on the canvas marks the bitmap modified and fires its OnChange.
        canvas_->OnChange = [this](TObject*) { Changed(); };
    }
    return canvas_.get();
}

HBITMAP TBitmap::Handle() { return bitmap_; }

void TBitmap::SetHandle(HBITMAP bm) {
    if (bm && !gdi::IsLiveObject(bm)) throw EInvalidGraphic("Bitmap image is not valid: bad handle");
    // A null handle also clears the remembered size, so the bitmap is wholly empty.
    if (!bm) width_ = height_ = 0;
    Replace(bm);
}

// The caller now owns the handle. The canvas DC gets its original bitmap back, and no Changed is
// fired.
HBITMAP TBitmap::ReleaseHandle() {
    HBITMAP bm = bitmap_;
    if (canvas_) static_cast<TBitmapCanvas*>(canvas_.get())->Select(nullptr);
    bitmap_ = nullptr;
    width_ = height_ = 0;
    return bm;
}

// The automatic colour is the bottom-left pixel (row 0 is the top), low 24 bits. An empty bitmap
// gives clDefault.
TColor TBitmap::TransparentColor() const {
    if (transparentColor_ != clDefault) return transparentColor_;
    if (!bitmap_) return clDefault;
    return TColor(ToColorRef(bitmap_->get(0, bitmap_->height - 1) & 0xFFFFFF));
}

void TBitmap::SetTransparentColor(TColor c) {
    if (c == transparentColor_) return;
    transparentColor_ = c;
    // Setting clDefault returns the mode to tmAuto; any other colour fixes it.
    transparentMode_ = c == clDefault ? tmAuto : tmFixed;
    Changed();
}

void TBitmap::SetTransparentMode(TTransparentMode m) {
    if (m == transparentMode_) return;
    transparentMode_ = m;
    if (m == tmAuto) transparentColor_ = clDefault;
    else transparentColor_ = TransparentColor();
    Changed();
}

void TBitmap::Assign(TPersistent* source) {
    // A null source empties the bitmap, remembered size included.
    if (!source) {
        width_ = height_ = 0;
        Replace(nullptr);
        return;
    }
    if (auto* b = dynamic_cast<TBitmap*>(source)) {
        if (b == this) return;
        HBITMAP copy = nullptr;
        if (b->bitmap_) {
            // The new handle has the same size, depth and row order, and takes the source's
            // palette, masks and pixel storage, so the two bitmaps hold separate handles.
            copy = NewBitmap(b->bitmap_->width, b->bitmap_->height, b->bitmap_->bpp, b->bitmap_->bottomUp);
            if (!copy) throw EOutOfResources("Out of system resources");
            copy->palette = b->bitmap_->palette;
            std::copy(b->bitmap_->masks, b->bitmap_->masks + 3, copy->masks);
            copy->storage = b->bitmap_->storage;
        }
        // The properties are copied before Replace, so OnChange handlers see the complete new
        // state.
        transparent_ = b->transparent_;
        transparentColor_ = b->transparentColor_;
        transparentMode_ = b->transparentMode_;
        format_ = b->format_;
        width_ = b->width_;
        height_ = b->height_;
        Replace(copy);
        return;
    }
    // Other picture kinds are copied through their bitmaps. A JPEG without one gets an empty
    // bitmap from Bitmap().
    TBitmap* inner = nullptr;
    if (auto* j = dynamic_cast<TJPEGImage*>(source)) inner = j->Bitmap();
    else if (auto* p = dynamic_cast<TPngImage*>(source)) inner = p->Bitmap();
    else if (auto* i = dynamic_cast<TIcon*>(source)) inner = i->Bitmap();
    if (inner) {
        Assign(inner);
        return;
    }
    TGraphic::Assign(source);
}

void TBitmap::LoadFromBytes(const BYTE* data, std::size_t size) { TakeRead(ReadBmp(data, size)); }

void TBitmap::LoadFromBmpFile(int fd, std::uint64_t fileSize) { TakeRead(ReadBmpFile(fd, fileSize)); }

// Replace comes first; it fixes the size, and PixelFormat then reads the depth of the new handle.
void TBitmap::TakeRead(HBITMAP bm) {
    Replace(bm);
    // A 32-bit file is a device-independent bitmap of 32 bits, not one of the device's.
    if (bm->bpp == 32) format_ = pf32bit;
}

void TBitmap::LoadFromStream(TStream& stream) {
    // A bitmap file says how long it is; the stream may go on with other data.
    std::int64_t start = stream.Position(), left = stream.Size() - start;
    BYTE head[6] = {};
    std::int64_t length = left;
    if (left >= 6 && stream.Read(head, 6) == 6 && head[0] == 'B' && head[1] == 'M') {
        // Bytes 2–5 hold the file length, little-endian. For example, 'B','M',0x36,0x00,0x01,0x00
        // gives 65,590.
        std::int64_t declared = head[2] | (head[3] << 8) | (head[4] << 16) | (std::int64_t(head[5]) << 24);
        // The declared length is used only if it covers at least the 14-byte file header and does
        // not run past the stream. Otherwise the rest of the stream is read.
        if (declared >= 14 && declared <= left) length = declared;
    }
    // Reading the header moved the position, so it goes back to start.
    stream.SetPosition(start);
    std::vector<BYTE> data = ReadStream(stream, length);
    LoadFromBytes(data.data(), data.size());
}

std::vector<BYTE> TBitmap::SaveToBytes() {
    if (!bitmap_) throw EInvalidGraphic("Bitmap image is not valid: the bitmap is empty");
    return WriteBmp(bitmap_);
}

// The instance is not used; the resource is found by name alone.
void TBitmap::LoadFromResourceName(HINSTANCE, const std::string& name) {
    ResourceData r = LoadResourceData(name, ResourceType::Bitmap);
    LoadFromBytes(r.data, r.size);
}

void TBitmap::SaveToPngFile(const std::string& path, bool withAlpha) {
    if (!bitmap_) throw EInvalidGraphic("Bitmap image is not valid: the bitmap is empty");
    SavePng(bitmap_, path, withAlpha);
}

void TBitmap::Draw(TCanvas* canvas, const TRect& r) {
    // The target is the destination's DC, and the source is the memory DC of this bitmap's own
    // canvas.
    HDC dst = canvas->Handle();
    HDC src = Canvas()->Handle();
    if (Transparent()) {
        // The whole bitmap is scaled into r. Pixels of TransparentColor, converted through
        // ColorToRGB, are left out.
        TransparentBlt(dst, r.left, r.top, r.Width(), r.Height(), src, 0, 0, Width(), Height(),
                       ColorToRGB(TransparentColor()));
    } else {
        // Opaque drawing uses the destination canvas's CopyMode.
        StretchBlt(dst, r.left, r.top, r.Width(), r.Height(), src, 0, 0, Width(), Height(), canvas->CopyMode());
    }
}

// ---- drawing with alpha ----
namespace {
// Blends a 32-bit bitmap (premultiplied when premultiplied, else straight) onto the canvas.
void DrawBlended(TCanvas* canvas, TBitmap* bitmap, const TRect& r, bool premultiplied) {
    HBITMAP src = bitmap->Handle();
    if (!src) return;
    // The blending works on a separate 32-bit copy, so the bitmap's own pixels stay unchanged.
    HBITMAP tmp = NewBitmap(src->width, src->height, 32, false);
    if (!tmp) return;
    for (int y = 0; y < src->height; ++y)
        for (int x = 0; x < src->width; ++x) {
            Pixel p = src->get(x, y);
            if (!premultiplied) {
                // A straight pixel is premultiplied with rounding. A channel of 200 at alpha 128
                // gives (25600 + 127) / 255 = 100.
                std::uint32_t a = p >> 24;
                Pixel q = p & 0xFF000000u;
                for (int k = 0; k < 24; k += 8) q |= (((p >> k) & 0xFF) * a + 127) / 255 << k;
                p = q;
            }
            tmp->set(x, y, p);
        }
    HDC mem = CreateCompatibleDC(nullptr);
    SelectObject(mem, tmp);
    BLENDFUNCTION bf;
    bf.AlphaFormat = AC_SRC_ALPHA;
    // The whole source is scaled into r.
    AlphaBlend(canvas->Handle(), r.left, r.top, r.Width(), r.Height(), mem, 0, 0, src->width, src->height, bf);
    DeleteDC(mem);
    DeleteObject(tmp);
}
}  // namespace

// ---- JPEG ----
TJPEGImage::TJPEGImage() = default;
TJPEGImage::~TJPEGImage() = default;

void TJPEGImage::Assign(TPersistent* source) {
    if (auto* j = dynamic_cast<TJPEGImage*>(source)) {
        // The encoded bytes are copied too, so SaveToBytes returns them without encoding again.
        data_ = j->data_;
        quality_ = j->quality_;
        grayscale_ = j->grayscale_;
        bitmap_.reset();
        if (j->bitmap_) {
            bitmap_ = std::make_unique<TBitmap>();
            bitmap_->Assign(j->bitmap_.get());
        }
        Changed();
        return;
    }
    // Any other graphic becomes this JPEG's bitmap. With data_ cleared, the next save encodes it.
    if (auto* g = dynamic_cast<TGraphic*>(source)) {
        auto b = std::make_unique<TBitmap>();
        b->Assign(g);
        bitmap_ = std::move(b);
        data_.clear();
        Changed();
        return;
    }
    TGraphic::Assign(source);
}

bool TJPEGImage::Empty() const { return !bitmap_ || bitmap_->Empty(); }
int TJPEGImage::Width() const { return bitmap_ ? bitmap_->Width() : 0; }
int TJPEGImage::Height() const { return bitmap_ ? bitmap_->Height() : 0; }

void TJPEGImage::SetCompressionQuality(int q) {
    // A quality outside 1–100 is ignored without an error.
    if (q < 1 || q > 100) return;
    quality_ = q;
    // Clearing the kept bytes makes the next save encode again with the new setting.
    data_.clear();
}

void TJPEGImage::SetGrayscale(bool g) {
    grayscale_ = g;
    data_.clear();
}

void TJPEGImage::LoadFromBytes(const BYTE* data, std::size_t size) {
    auto b = std::make_unique<TBitmap>();
    // If ReadJpeg raises, bitmap_ and data_ keep the previous picture.
    b->SetHandle(ReadJpeg(data, size));
    bitmap_ = std::move(b);
    data_.assign(data, data + size);
    Changed();
}

std::vector<BYTE> TJPEGImage::SaveToBytes() {
    // Kept bytes are returned as they are; only without them is the bitmap encoded and the result
    // kept.
    if (!data_.empty()) return data_;
    if (Empty()) throw EInvalidGraphic("JPEG image: the image is empty");
    data_ = WriteJpeg(bitmap_->Handle(), quality_, grayscale_);
    return data_;
}

TBitmap* TJPEGImage::Bitmap() {
    if (!bitmap_) bitmap_ = std::make_unique<TBitmap>();
    return bitmap_.get();
}

void TJPEGImage::Draw(TCanvas* canvas, const TRect& r) {
    // Drawing goes through the canvas, so the bitmap's own Draw handles its transparency and
    // CopyMode.
    if (bitmap_) canvas->StretchDraw(r, bitmap_.get());
}

// ---- PNG ----
TPngImage::TPngImage() = default;

void TPngImage::Assign(TPersistent* source) {
    if (auto* p = dynamic_cast<TPngImage*>(source)) {
        bitmap_.Assign(&p->bitmap_);
        alpha_ = p->alpha_;
        Changed();
        return;
    }
    if (auto* g = dynamic_cast<TGraphic*>(source)) {
        bitmap_.Assign(g);
        // Any other graphic is taken as opaque.
        alpha_ = false;
        Changed();
        return;
    }
    TGraphic::Assign(source);
}

void TPngImage::LoadFromBytes(const BYTE* data, std::size_t size) {
    bool alpha = false;
    // ReadPng reports whether the file carried alpha, which decides how Draw blends.
    bitmap_.SetHandle(ReadPng(data, size, &alpha));
    bitmap_.SetPixelFormat(pf32bit);  // the same pixels, named for what they are
    alpha_ = alpha;
    Changed();
}

std::vector<BYTE> TPngImage::SaveToBytes() {
    if (Empty()) throw EInvalidGraphic("PNG image: the image is empty");
    return WritePng(bitmap_.Handle(), alpha_);
}

void TPngImage::Draw(TCanvas* canvas, const TRect& r) {
    // With alpha, the pixels are premultiplied and blended; without it, the bitmap is stretched
    // like any other.
    if (alpha_) DrawBlended(canvas, &bitmap_, r, false);
    else canvas->StretchDraw(r, &bitmap_);
}

// ---- icon ----
TIcon::TIcon() { transparent_ = true; }

void TIcon::Assign(TPersistent* source) {
    if (auto* i = dynamic_cast<TIcon*>(source)) {
        bitmap_.Assign(&i->bitmap_);
        data_ = i->data_;
        hotSpot_ = i->hotSpot_;
        Changed();
        return;
    }
    TGraphic::Assign(source);
}

void TIcon::LoadFromBytes(const BYTE* data, std::size_t size) {
    POINT hot;
    bitmap_.SetHandle(ReadIcon(data, size, &hot));
    hotSpot_ = TPoint(hot.x, hot.y);
    // The original bytes are kept, so SaveToBytes writes the file back unchanged.
    data_.assign(data, data + size);
    Changed();
}

std::vector<BYTE> TIcon::SaveToBytes() {
    if (!data_.empty()) return data_;
    if (Empty()) throw EInvalidGraphic("Icon image is not valid: the icon is empty");
    // Without kept bytes the icon is encoded from the bitmap.
    return WriteIcon(bitmap_.Handle());
}

// Icon pixels are already premultiplied, so DrawBlended does not scale them again.
void TIcon::Draw(TCanvas* canvas, const TRect& r) { DrawBlended(canvas, &bitmap_, r, true); }

// ---- picture ----
TPicture::TPicture() = default;
TPicture::~TPicture() = default;

// The sender is dropped; listeners always receive the picture.
void TPicture::Changed(TObject*) {
    if (OnChange) OnChange(this);
}

void TPicture::Take(std::unique_ptr<TGraphic> g) {
    graphic_ = std::move(g);
    // Changes inside the graphic surface as the picture's OnChange. The graphic belongs to the
    // picture, so the captured this stays valid.
    if (graphic_) graphic_->OnChange = [this](TObject* s) { Changed(s); };
    // Replacing the graphic, or clearing it, fires OnChange once.
    Changed(this);
}

namespace {
// Makes a new, empty graphic of the same kind. Any kind not listed here becomes a bitmap.
std::unique_ptr<TGraphic> SameKind(TGraphic* g) {
    if (dynamic_cast<TJPEGImage*>(g)) return std::make_unique<TJPEGImage>();
    if (dynamic_cast<TPngImage*>(g)) return std::make_unique<TPngImage>();
    if (dynamic_cast<TIcon*>(g)) return std::make_unique<TIcon>();
    return std::make_unique<TBitmap>();
}
}  // namespace

void TPicture::SetGraphic(TGraphic* g) {
    if (!g) {
        Take(nullptr);
        return;
    }
    // Passing the picture's own graphic changes nothing.
    if (g == graphic_.get()) return;
    auto copy = SameKind(g);
    copy->Assign(g);
    // Transparency is set apart from Assign, since the JPEG, PNG and icon Assign do not copy it.
    copy->SetTransparent(g->Transparent());
    Take(std::move(copy));
}

void TPicture::Assign(TPersistent* source) {
    if (!source) {
        Take(nullptr);
    } else if (auto* p = dynamic_cast<TPicture*>(source)) {
        // A picture without a graphic empties this one.
        SetGraphic(p->graphic_.get());
    } else if (auto* g = dynamic_cast<TGraphic*>(source)) {
        SetGraphic(g);
    } else {
        TPersistent::Assign(source);
    }
}

TBitmap* TPicture::Bitmap() {
    // A graphic of any other kind is dropped and replaced by an empty bitmap.
    if (!dynamic_cast<TBitmap*>(graphic_.get())) Take(std::make_unique<TBitmap>());
    return static_cast<TBitmap*>(graphic_.get());
}

void TPicture::LoadFromFile(const std::string& path) {
    // The extension is lowercased, so "photo.PNG" matches ".png".
    std::string ext = std::filesystem::path(path).extension().string();
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    std::unique_ptr<TGraphic> g;
    if (ext == ".bmp") g = std::make_unique<TBitmap>();
    else if (ext == ".jpg" || ext == ".jpeg") g = std::make_unique<TJPEGImage>();
    else if (ext == ".png") g = std::make_unique<TPngImage>();
    else if (ext == ".ico") g = std::make_unique<TIcon>();
    else {
        // A missing file is reported as such whatever its name.
        TPictureFile file(path);
        // An existing file such as "notes.txt" ends here. TPictureFile's destructor closes it
        // while the exception unwinds.
        throw EInvalidGraphic("Unknown picture file extension (" + ext + ")");
    }
    // Only the .bmp case reaches this branch.
    if (auto* bitmap = dynamic_cast<TBitmap*>(g.get())) {
        // Straight from the file into the bitmap: a background is a megabyte or two.
        TPictureFile file(path);
        // The size was checked against kMaxPictureFileSize when the file was opened.
        bitmap->LoadFromBmpFile(file.Handle(), file.Size());
    } else {
        // Other kinds read through ReadPictureFile, under the same checks.
        g->LoadFromFile(path);
    }
    // If loading raises, g is freed by its unique_ptr and the graphic in place stays untouched.
    Take(std::move(g));
}

void TPicture::SaveToFile(const std::string& path) {
    // A picture without a graphic has nothing to save.
    if (!graphic_) throw EInvalidGraphic("The picture is empty");
    graphic_->SaveToFile(path);
}

}  // namespace platform
