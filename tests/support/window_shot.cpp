// A picture of one window of the X display, as PNG, for the desktop tests:
//
//   window-shot WINDOW PATH [PART]   WINDOW: its id (decimal or 0x...) or "root"
//                                    PART: WxH+X+Y, a part of the window (as import's -crop)
//
// It reads what the window shows on the screen (XGetImage), its children included, and
// writes it to PATH through a file beside it, renamed once whole; what lies beyond the
// screen's edges (or, of a part, beyond the window's) is black. A test that waits for a
// picture takes one every few tens of milliseconds: a small part costs it little. Status 0
// with the picture written; 2 when the window is not there or not shown, or went while it
// was read, or the part lies wholly outside what shows of it (no picture is then left at
// PATH, not even an older one); 1 for any other failure. ImageMagick's `import -window`
// waits for ever for an event of a window destroyed while it reads it: a test whose dialog
// closed under a screenshot then stood still until its limit.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool failedRequest = false;

int NoteError(Display*, XErrorEvent*) {
    failedRequest = true;
    return 0;
}

// The 8-bit value of one colour of a pixel of a true-colour visual, from its mask.
unsigned Channel(unsigned long pixel, unsigned long mask) {
    if (mask == 0) return 0;
    int shift = 0;
    while (!((mask >> shift) & 1)) ++shift;
    const unsigned long bits = mask >> shift, value = (pixel & mask) >> shift;
    return unsigned(value * 255 / bits);
}

int Fail(const std::string& path, int status, const char* why) {
    std::fprintf(stderr, "window-shot: %s\n", why);
    unlink(path.c_str());
    return status;
}

// Written fast rather than small: a test takes hundreds of them.
bool WritePng(const std::string& path, const std::vector<unsigned char>& rgb, int width, int height) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool written = false;
    if (info && !setjmp(png_jmpbuf(png))) {
        png_init_io(png, file);
        png_set_compression_level(png, 1);
        png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < height; ++y)
            png_write_row(png, const_cast<png_bytep>(&rgb[std::size_t(y) * std::size_t(width) * 3]));
        png_write_end(png, nullptr);
        written = true;
    }
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: window-shot WINDOW PATH [WxH+X+Y]\n");
        return 1;
    }
    const std::string path = argv[2];
    int partLeft = 0, partTop = 0, partWidth = -1, partHeight = -1;
    if (argc == 4) {
        char rest = 0;
        if (std::sscanf(argv[3], "%dx%d+%d+%d%c", &partWidth, &partHeight, &partLeft, &partTop, &rest) != 4 ||
            partWidth <= 0 || partHeight <= 0 || partWidth > 1 << 14 || partHeight > 1 << 14 || partLeft < 0 ||
            partTop < 0 || partLeft > 1 << 16 || partTop > 1 << 16)
            return Fail(path, 1, "not a part of a window (WxH+X+Y)");
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) return Fail(path, 1, "cannot open the display");
    XSetErrorHandler(NoteError);
    const Window root = DefaultRootWindow(display);
    char* end = nullptr;
    const Window window = std::strcmp(argv[1], "root") == 0 ? root : Window(std::strtoul(argv[1], &end, 0));
    if (window != root && (!end || *end || window == 0)) return Fail(path, 1, "not a window id");

    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes) || failedRequest)
        return Fail(path, 2, "no such window");
    if (attributes.map_state != IsViewable) return Fail(path, 2, "the window is not shown");
    int left = 0, top = 0;
    Window child = 0;
    XTranslateCoordinates(display, window, root, 0, 0, &left, &top, &child);
    // The picture is of the part (the whole window by default); of it only what lies in the
    // window and on the screen can be read.
    if (partWidth < 0) partWidth = attributes.width, partHeight = attributes.height;
    const int width = partWidth, height = partHeight;
    const int x0 = std::max({partLeft, 0, -left}), y0 = std::max({partTop, 0, -top});
    const int x1 = std::min({partLeft + width, attributes.width, attributes.screen->width - left}),
              y1 = std::min({partTop + height, attributes.height, attributes.screen->height - top});
    if (failedRequest) return Fail(path, 2, "the window went");
    if (x1 <= x0 || y1 <= y0) return Fail(path, 2, "the window (or the part of it) is not on the screen");
    XImage* image = XGetImage(display, window, x0, y0, unsigned(x1 - x0), unsigned(y1 - y0), AllPlanes, ZPixmap);
    XSync(display, False);
    if (!image || failedRequest) {
        if (image) XDestroyImage(image);
        return Fail(path, 2, "the window went while it was read");
    }
    const Visual* visual = attributes.visual;
    std::vector<unsigned char> rgb(std::size_t(width) * std::size_t(height) * 3, 0);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const unsigned long pixel = XGetPixel(image, x - x0, y - y0);
            unsigned char* out =
                &rgb[(std::size_t(y - partTop) * std::size_t(width) + std::size_t(x - partLeft)) * 3];
            out[0] = static_cast<unsigned char>(Channel(pixel, visual->red_mask));
            out[1] = static_cast<unsigned char>(Channel(pixel, visual->green_mask));
            out[2] = static_cast<unsigned char>(Channel(pixel, visual->blue_mask));
        }
    XDestroyImage(image);
    XCloseDisplay(display);

    const std::string part = path + ".part";
    if (!WritePng(part, rgb, width, height) || std::rename(part.c_str(), path.c_str()) != 0) {
        unlink(part.c_str());
        return Fail(path, 1, "the picture could not be written");
    }
    return 0;
}
