/*
 * Records drawing on a printer canvas as a list of operations per page, then replays them through
 * cairo into a PDF that is either renamed onto the chosen file or handed to CUPS `lp`. TPrinter
 * owns a 32-bit page raster whose DC the canvas draws into. Anything painted into that DC directly
 * is collected at EndPage as one image placed first on the page, so recorded shapes and text print
 * over it. Calls go BeginDoc, drawing, NewPage as needed, then EndDoc or Abort. GetDeviceCaps
 * answers with page metrics for DCs registered by a TPrinter, and Printer() hands out one
 * process-wide instance that SetPrinter can swap.
 */
#include "platform/graphics/printers.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <fcntl.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

// The process environment, handed unchanged to every spawned program.
extern char** environ;

namespace platform {

// One recorded drawing step. Which fields count depends on kind. Pen, brush and font state are
// copied in when the step is recorded, so later changes to the canvas do not alter it.
struct TPrinterCanvas::Op {
    enum Kind { Line, Poly, Rect, Ellipse, RoundRect, Arc, Text, Image } kind = Line;
    std::vector<TPoint> pts;
    TRect r;
    int rx = 0, ry = 0;
    bool fill = false;
    COLORREF fillColor = 0;
    bool stroke = false;
    COLORREF strokeColor = 0;
    int strokeWidth = 1;
    bool dotted = false;  // a focus rectangle: one pixel on, one off
    bool clockwise = false;  // an arc's direction from pts[0] to pts[1]
    // Text: the font file the canvas's font resolves to, its em size and ascent in pixels.
    std::string text, fontFile;
    double em = 0, ascent = 0;
    COLORREF textColor = 0;
    // Image: rows of 0x00RRGGBB.
    int iw = 0, ih = 0;
    std::vector<std::uint32_t> pixels;
};

namespace {

// Milliseconds lpstat may take; lp gets twelve times this. SetCommandTimeout keeps it at 1 or
// more.
std::atomic<int> gCommandTimeout{5000};

// The DCs made by printers, which GetDeviceCaps looks up. It is never destroyed, so a TPrinter
// destructor that runs late in shutdown can still erase its DC.
std::set<HDC>& PrinterDcs() {
    static auto* dcs = new std::set<HDC>;
    return *dcs;
}

// Runs a program (no shell) and collects what it writes to stdout and stderr; its exit
// status, or -1 when it could not be started or did not end within timeoutMs (it is killed
// then: a CUPS that does not answer must not hang the program).
int RunCapture(const std::vector<std::string>& args, std::string& output, int timeoutMs) {
    output.clear();
    int fds[2];
    // Close-on-exec keeps the read end out of the child. The dup2 copies onto descriptors 1 and 2
    // do not carry that flag.
    if (pipe2(fds, O_CLOEXEC) != 0) return -1;
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard input reads from /dev/null, so a program that asks for input sees end of file
    // instead of waiting.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // stdout and stderr share one pipe, so the output keeps the order in which the child wrote.
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its write end, or read would never see end of file.
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        // When the spawn fails, output holds the reason.
        output = std::strerror(rc);
        return -1;
    }
    char buffer[4096];
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool timedOut = false;
    for (;;) {
        // The time left is recomputed on every pass, so interruptions and many small reads cannot
        // stretch the deadline.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            timedOut = true;
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        int r = poll(&p, 1, int(left));
        if (r < 0 && errno == EINTR) continue;
        // A poll timeout (0) loops back and then finds no time left. Other poll errors also just
        // retry until the deadline.
        if (r <= 0) continue;
        ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // End of file once every writer has closed the pipe.
        if (n <= 0) break;
        // Output is capped at 1 MiB (1,048,576 bytes), but reading continues so a chatty child
        // does not block on a full pipe.
        if (output.size() < (1u << 20)) output.append(buffer, std::size_t(n));
    }
    close(fds[0]);
    // The child is killed only when it ran out of time. waitpid below reaps it either way.
    if (timedOut) kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (timedOut) {
        output = args[0] + " did not answer";
        return -1;
    }
    // A normal exit gives its status. Death by signal gives 128 plus the signal, so SIGKILL (9)
    // gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

// Strips whitespace at both ends: "  ready\n" becomes "ready".
std::string TrimSpace(std::string s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
    std::size_t i = 0;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    return s.substr(i);
}

// Accepts 1 to 127 letters, digits, '_', '-', '.' or '@'. A leading '-' is refused so the name
// cannot pass for an option on the lp command line.
bool IsQueueName(const std::string& s) {
    if (s.empty() || s.size() > 127 || s[0] == '-') return false;
    for (unsigned char c : s)
        if (!(std::isalnum(c) || c == '_' || c == '-' || c == '.' || c == '@')) return false;
    return true;
}

// The queues `lpstat -a` lists ("queue accepting requests since ..."); lines of any other
// shape are ignored.
std::vector<std::string> CupsQueues() {
    std::string out;
    std::vector<std::string> queues;
    // If lpstat fails, is missing or times out, the list is empty.
    if (RunCapture({"lpstat", "-a"}, out, gCommandTimeout) != 0) return queues;
    std::size_t at = 0;
    while (at < out.size()) {
        std::size_t end = out.find('\n', at);
        if (end == std::string::npos) end = out.size();
        std::string line = out.substr(at, end - at);
        // Moves past the newline. A last line without one ends the loop.
        at = end + 1;
        std::size_t space = line.find(' ');
        // "office accepting requests since ..." yields "office". The word must follow the first
        // space, and lines such as "not accepting" are skipped too.
        if (space == std::string::npos || line.find("accepting", space) == std::string::npos) continue;
        std::string name = line.substr(0, space);
        // Repeated names are kept once, in first-seen order.
        if (IsQueueName(name) && std::find(queues.begin(), queues.end(), name) == queues.end()) queues.push_back(name);
    }
    return queues;
}

COLORREF Rgb(TColor c) { return ColorToRGB(c); }

void SetColor(cairo_t* cr, COLORREF c) {
    // COLORREF channels run 0 to 255 and cairo's run 0 to 1, so 0x0000FF (red in the low byte)
    // becomes (1, 0, 0).
    cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
}

// One FreeType library for the process, created on first use and never freed. If initialisation
// fails it stays null and no font faces can be made.
FT_Library FreeType() {
    static FT_Library library = [] {
        FT_Library l = nullptr;
        FT_Init_FreeType(&l);
        return l;
    }();
    return library;
}

// Only the address matters: it tags the FreeType face attached to a cairo face.
const cairo_user_data_key_t kFaceKey{};

// A cairo face over FreeType's face of the file; the FreeType face lives as long as cairo
// keeps the font.
cairo_font_face_t* CairoFaceOf(const std::string& file, std::map<std::string, cairo_font_face_t*>& cache) {
    auto it = cache.find(file);
    if (it != cache.end()) return it->second;
    FT_Face ft = nullptr;
    cairo_font_face_t* face = nullptr;
    if (!file.empty() && FreeType() && FT_New_Face(FreeType(), file.c_str(), 0, &ft) == 0) {
        face = cairo_ft_font_face_create_for_ft_face(ft, 0);
        // Cairo calls FT_Done_Face when it finally drops the face. If attaching fails, both
        // objects are released here.
        if (cairo_font_face_set_user_data(face, &kFaceKey, ft, [](void* p) { FT_Done_Face(static_cast<FT_Face>(p)); }) !=
            CAIRO_STATUS_SUCCESS) {
            cairo_font_face_destroy(face);
            FT_Done_Face(ft);
            face = nullptr;
        }
    }
    cache[file] = face;
    return face;
}

void FillAndStroke(cairo_t* cr, const TPrinterCanvas::Op& op, const std::function<void(double inset)>& path) {
    if (op.fill) {
        path(0);
        SetColor(cr, op.fillColor);
        cairo_fill(cr);
    }
    if (op.stroke) {
        path(op.strokeWidth / 2.0);
        SetColor(cr, op.strokeColor);
        cairo_set_line_width(cr, op.strokeWidth);
        const double dots[] = {1.0, 1.0};
        // With dotted set, dashes of 1 unit on and 1 off. The dash is reset afterwards so later
        // strokes are solid.
        cairo_set_dash(cr, dots, op.dotted ? 2 : 0, 0);
        cairo_stroke(cr);
        cairo_set_dash(cr, nullptr, 0, 0);
    }
}

// Draws one step in page pixels; WritePdf sets the scale to points. Clearing the path first keeps
// leftovers out of this shape.
void Replay(cairo_t* cr, const TPrinterCanvas::Op& op, std::map<std::string, cairo_font_face_t*>& faces) {
    using Op = TPrinterCanvas::Op;
    cairo_new_path(cr);
    switch (op.kind) {
        case Op::Line:
        case Op::Poly:
            FillAndStroke(cr, op, [&](double) {
                for (std::size_t i = 0; i < op.pts.size(); ++i) {
                    // Adding 0.5 centres a 1-pixel line on its pixel: a line at y = 10 covers 10
                    // to 11. Lines and polygons ignore the inset.
                    double x = op.pts[i].x + 0.5, y = op.pts[i].y + 0.5;
                    if (i == 0)
                        cairo_move_to(cr, x, y);
                    else
                        cairo_line_to(cr, x, y);
                }
                if (op.kind == Op::Poly) cairo_close_path(cr);
            });
            break;
        case Op::Rect:
            FillAndStroke(cr, op, [&](double inset) {
                cairo_rectangle(cr, op.r.left + inset, op.r.top + inset, op.r.Width() - 2 * inset, op.r.Height() - 2 * inset);
            });
            break;
        case Op::Ellipse:
            FillAndStroke(cr, op, [&](double inset) {
                double w = op.r.Width() / 2.0 - inset, h = op.r.Height() / 2.0 - inset;
                // A shape that vanishes after the inset draws nothing in that pass.
                if (w <= 0 || h <= 0) return;
                cairo_save(cr);
                cairo_translate(cr, op.r.left + op.r.Width() / 2.0, op.r.top + op.r.Height() / 2.0);
                // A unit circle scaled to the radii makes the ellipse. restore returns only the
                // matrix, so the path stays and the stroke width set later is not scaled.
                cairo_scale(cr, w, h);
                cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
                cairo_restore(cr);
            });
            break;
        case Op::RoundRect:
            FillAndStroke(cr, op, [&](double inset) {
                double l = op.r.left + inset, t = op.r.top + inset, r = op.r.right - inset, b = op.r.bottom - inset;
                // rx and ry are corner ellipse sizes, halved to radii and capped at half a side. A
                // 100×40 rect with 60, 60 gets radii 30 and 20. Zero gives square corners.
                double rx = std::min(op.rx / 2.0, (r - l) / 2), ry = std::min(op.ry / 2.0, (b - t) / 2);
                if (rx <= 0 || ry <= 0) {
                    cairo_rectangle(cr, l, t, r - l, b - t);
                    return;
                }
                auto corner = [&](double cx, double cy, double a0) {
                    cairo_save(cr);
                    cairo_translate(cr, cx, cy);
                    cairo_scale(cr, rx, ry);
                    cairo_arc(cr, 0, 0, 1, a0, a0 + M_PI / 2);
                    cairo_restore(cr);
                };
                // Quarter arcs go clockwise from the top-right corner, and cairo joins them with
                // the straight edges.
                cairo_new_sub_path(cr);
                corner(r - rx, t + ry, -M_PI / 2);
                corner(r - rx, b - ry, 0);
                corner(l + rx, b - ry, M_PI / 2);
                corner(l + rx, t + ry, M_PI);
                cairo_close_path(cr);
            });
            break;
        case Op::Arc:
            FillAndStroke(cr, op, [&](double inset) {
                double cx = op.r.left + op.r.Width() / 2.0, cy = op.r.top + op.r.Height() / 2.0;
                double rx = op.r.Width() / 2.0 - inset, ry = op.r.Height() / 2.0 - inset;
                if (rx <= 0 || ry <= 0) return;
                // Each radial meets the ellipse at this parameter; equal radials are the whole
                // ellipse. Counter-clockwise on the page is the negative direction in cairo's
                // downward y.
                double a0 = std::atan2((op.pts[0].y - cy) / ry, (op.pts[0].x - cx) / rx);
                double a1 = std::atan2((op.pts[1].y - cy) / ry, (op.pts[1].x - cx) / rx);
                // Equal angles turn into a full turn, signed to match the direction.
                if (a0 == a1) a1 = a0 + (op.clockwise ? 2 * M_PI : -2 * M_PI);
                cairo_save(cr);
                cairo_translate(cr, cx, cy);
                cairo_scale(cr, rx, ry);
                // Cairo's angles grow clockwise on a page whose y runs down.
                if (op.clockwise)
                    cairo_arc(cr, 0, 0, 1, a0, a1);
                else
                    cairo_arc_negative(cr, 0, 0, 1, a0, a1);
                cairo_restore(cr);
            });
            break;
        case Op::Text: {
            // The background box is the text extent for TextOut and the given rectangle for
            // TextRect.
            if (op.fill) {
                SetColor(cr, op.fillColor);
                cairo_rectangle(cr, op.r.left, op.r.top, op.r.Width(), op.r.Height());
                cairo_fill(cr);
            }
            cairo_font_face_t* face = CairoFaceOf(op.fontFile, faces);
            // Without a usable face the text is skipped, though its background was already drawn.
            if (!face) break;
            cairo_save(cr);
            // For text, the stroke flag means the text is clipped to r.
            if (op.stroke) {  // clipped text
                cairo_rectangle(cr, op.r.left, op.r.top, op.r.Width(), op.r.Height());
                cairo_clip(cr);
            }
            cairo_set_font_face(cr, face);
            cairo_set_font_size(cr, op.em);
            SetColor(cr, op.textColor);
            // pts[0] is the top of the text cell, and the baseline sits ascent pixels below it.
            cairo_move_to(cr, op.pts[0].x, op.pts[0].y + op.ascent);
            cairo_show_text(cr, op.text.c_str());
            cairo_restore(cr);
            break;
        }
        case Op::Image: {
            if (op.iw <= 0 || op.ih <= 0 || op.r.IsEmpty()) break;
            // The surface borrows op.pixels without copying and is destroyed before this step
            // ends. RGB24 ignores the top byte, with rows of iw × 4 bytes.
            cairo_surface_t* image = cairo_image_surface_create_for_data(
                reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(op.pixels.data())), CAIRO_FORMAT_RGB24, op.iw,
                op.ih, op.iw * 4);
            cairo_save(cr);
            cairo_translate(cr, op.r.left, op.r.top);
            // Maps the iw×ih picture onto r: a 50-pixel-wide picture in a 200-wide rect scales by
            // 4. Nearest filtering keeps pixels as sharp blocks.
            cairo_scale(cr, double(op.r.Width()) / op.iw, double(op.r.Height()) / op.ih);
            cairo_set_source_surface(cr, image, 0, 0);
            cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
            cairo_paint(cr);
            cairo_restore(cr);
            cairo_surface_destroy(image);
            break;
        }
    }
}

std::atomic<int> gTempCounter{0};

// A hidden name in the same folder, so the later rename stays on one file system. "out/report.pdf"
// gives "out/.report.pdf.tmp-<pid>-<n>", and a bare name uses ".". The pid and counter keep names
// apart between processes and calls.
std::string TempNameBeside(const std::string& path) {
    std::size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    return dir + "/." + base + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(++gTempCounter);
}

}  // namespace

// ---- GetDeviceCaps ----------------------------------------------------------------------

int GetDeviceCaps(HDC dc, int index) {
    // Only registered printer DCs get page metrics; every other DC answers for the screen at 96
    // dpi.
    bool printer = dc && PrinterDcs().count(dc);
    int dpi = printer ? TPrinter::kDpi : 96;
    int w = printer ? TPrinter::kWidth : GetSystemMetrics(SM_CXSCREEN);
    int h = printer ? TPrinter::kHeight : GetSystemMetrics(SM_CYSCREEN);
    switch (index) {
        case TECHNOLOGY: return printer ? DT_RASPRINTER : DT_RASDISPLAY;
        // A printer reports A4 in millimetres. A screen derives them: 1920 pixels at 96 dpi gives
        // 1920 × 25.4 / 96 = 508 mm.
        case HORZSIZE: return printer ? 210 : int(std::lround(w * 25.4 / dpi));
        case VERTSIZE: return printer ? 297 : int(std::lround(h * 25.4 / dpi));
        case HORZRES:
        case PHYSICALWIDTH: return w;
        case VERTRES:
        case PHYSICALHEIGHT: return h;
        case PHYSICALOFFSETX:
        case PHYSICALOFFSETY: return 0;
        case BITSPIXEL: return 32;
        case PLANES: return 1;
        // GDI's -1 here means more than 256 colours.
        case NUMCOLORS: return -1;
        case LOGPIXELSX:
        case LOGPIXELSY: return dpi;
        // Any other index gives 0.
        default: return 0;
    }
}

// ---- The page canvas --------------------------------------------------------------------

TPrinterCanvas::TPrinterCanvas() = default;
TPrinterCanvas::~TPrinterCanvas() = default;

void TPrinterCanvas::Record(Op op) {
    // page_ is set only between StartPage and EndPage.
    if (!page_) throw EPrinter("Printer is not currently printing");
    page_->push_back(std::move(op));
}

namespace {
// The pen and brush of a shape: a clear brush fills nothing, a clear pen draws nothing.
void Style(TPrinterCanvas& c, TPrinterCanvas::Op& op, bool fill) {
    // Colours are recorded even when unused. A pen of width 0 prints 1 pixel wide.
    op.fill = fill && c.Brush()->Style() != bsClear;
    op.fillColor = Rgb(c.Brush()->Color());
    op.stroke = c.Pen()->Style() != psClear;
    op.strokeColor = Rgb(c.Pen()->Color());
    op.strokeWidth = std::max(1, c.Pen()->Width());
}
}  // namespace

// The pen position lives in the DC, so that SetPenPos and MoveTo agree.
void TPrinterCanvas::MoveTo(int x, int y) { TCanvas::MoveTo(x, y); }

void TPrinterCanvas::LineTo(int x, int y) {
    Op op;
    op.kind = Op::Line;
    Style(*this, op, false);
    // Starts at the pen position and then moves the pen to the end point, as LineTo does on a DC.
    op.pts = {PenPos(), TPoint(x, y)};
    Record(std::move(op));
    MoveTo(x, y);
}

void TPrinterCanvas::Rectangle(int x1, int y1, int x2, int y2) {
    Op op;
    op.kind = Op::Rect;
    Style(*this, op, true);
    op.r = TRect(x1, y1, x2, y2);
    Record(std::move(op));
}

void TPrinterCanvas::RoundRect(int x1, int y1, int x2, int y2, int x3, int y3) {
    Op op;
    op.kind = Op::RoundRect;
    Style(*this, op, true);
    op.r = TRect(x1, y1, x2, y2);
    op.rx = x3;
    op.ry = y3;
    Record(std::move(op));
}

void TPrinterCanvas::Ellipse(int x1, int y1, int x2, int y2) {
    Op op;
    op.kind = Op::Ellipse;
    Style(*this, op, true);
    op.r = TRect(x1, y1, x2, y2);
    Record(std::move(op));
}

void TPrinterCanvas::Arc(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
    Op op;
    op.kind = Op::Arc;
    Style(*this, op, false);
    op.r = TRect(x1, y1, x2, y2);
    op.pts = {TPoint(x3, y3), TPoint(x4, y4)};
    // The DC's direction, read by setting it back at once.
    HDC dc = Handle();
    int direction = SetArcDirection(dc, AD_COUNTERCLOCKWISE);
    SetArcDirection(dc, direction);
    op.clockwise = direction == AD_CLOCKWISE;
    Record(std::move(op));
}

void TPrinterCanvas::Polygon(const std::vector<TPoint>& points) {
    Op op;
    op.kind = Op::Poly;
    Style(*this, op, true);
    op.pts = points;
    Record(std::move(op));
}

void TPrinterCanvas::Polyline(const std::vector<TPoint>& points) {
    Op op;
    op.kind = Op::Line;
    Style(*this, op, false);
    op.pts = points;
    Record(std::move(op));
}

void TPrinterCanvas::FillRect(const TRect& r) {
    Op op;
    op.kind = Op::Rect;
    Style(*this, op, true);
    // Fills with the brush colour whatever the brush style, and draws no outline.
    op.fill = true;
    op.stroke = false;
    op.r = r;
    Record(std::move(op));
}

void TPrinterCanvas::FrameRect(const TRect& r) {
    Op op;
    op.kind = Op::Rect;
    op.stroke = true;
    // The frame takes the brush colour and a 1-pixel width, with no fill.
    op.strokeColor = Rgb(Brush()->Color());
    op.r = r;
    Record(std::move(op));
}

void TPrinterCanvas::DrawFocusRect(const TRect& r) {
    // Paper cannot invert: the dotted frame in black.
    Op op;
    op.kind = Op::Rect;
    op.stroke = true;
    op.dotted = true;
    op.strokeColor = 0;
    op.r = r;
    Record(std::move(op));
}

void TPrinterCanvas::Draw(int x, int y, TGraphic* graphic) {
    if (!graphic || graphic->Empty()) return;
    // The graphic at its own size.
    StretchDraw(TRect(x, y, x + graphic->Width(), y + graphic->Height()), graphic);
}

void TPrinterCanvas::StretchDraw(const TRect& r, TGraphic* graphic) {
    if (!graphic || graphic->Empty()) return;
    // The picture at its own size, as 32-bit rows.
    TBitmap copy(graphic->Width(), graphic->Height());
    copy.SetPixelFormat(pf32bit);
    // A white ground under the graphic, so transparent parts print as paper; the image step keeps
    // no alpha.
    copy.Canvas()->Brush()->SetColor(clWhite);
    copy.Canvas()->FillRect(TRect(0, 0, copy.Width(), copy.Height()));
    copy.Canvas()->Draw(0, 0, graphic);
    RecordImage(r, copy);
}

void TPrinterCanvas::RecordImage(const TRect& r, TBitmap& picture) {
    Op op;
    op.kind = Op::Image;
    op.r = r;
    op.iw = picture.Width();
    op.ih = picture.Height();
    // Expects 32-bit rows, which both callers set up. The top byte is masked off.
    op.pixels.resize(std::size_t(op.iw) * std::size_t(op.ih));
    for (int y = 0; y < op.ih; ++y) {
        auto* row = static_cast<const std::uint32_t*>(picture.ScanLine(y));
        for (int x = 0; x < op.iw; ++x) op.pixels[std::size_t(y) * std::size_t(op.iw) + std::size_t(x)] = row[x] & 0xFFFFFF;
    }
    Record(std::move(op));
}

void TPrinterCanvas::CopyRect(const TRect& dest, TCanvas* source, const TRect& src) {
    // An empty source rectangle prints nothing.
    if (!source || src.Width() == 0 || src.Height() == 0) return;
    // The source's pixels at their own size (mirrored as a negative size asks), printed into dest.
    int w = std::abs(src.Width()), h = std::abs(src.Height());
    TBitmap copy(w, h);
    copy.SetPixelFormat(pf32bit);
    StretchBlt(copy.Canvas()->Handle(), 0, 0, w, h, source->Handle(), src.left, src.top, src.Width(), src.Height(),
               SRCCOPY);
    RecordImage(dest, copy);
}

void TPrinterCanvas::TextOut(int x, int y, const std::string& text) {
    HDC dc = Handle();  // with the canvas's font selected
    TEXTMETRIC tm;
    GetTextMetrics(dc, &tm);
    // The extent gives the background box and how far the pen advances.
    TSize size = TextExtent(text);
    Op op;
    op.kind = Op::Text;
    op.text = text;
    op.fontFile = GetFontFile(Font()->Handle());
    // Cairo's size is the em height: tmHeight 17 with 3 internal leading gives 14 pixels.
    op.em = tm.tmHeight - tm.tmInternalLeading;
    op.ascent = tm.tmAscent;
    op.textColor = Rgb(Font()->Color());
    op.pts = {TPoint(x, y)};
    op.fill = Brush()->Style() != bsClear;
    op.fillColor = Rgb(Brush()->Color());
    op.r = TRect(x, y, x + size.cx, y + size.cy);
    Record(std::move(op));
    // Moves the pen to the right end of the text. TextRect leaves the pen alone.
    MoveTo(x + size.cx, y);
}

void TPrinterCanvas::TextRect(const TRect& r, int x, int y, const std::string& text) {
    HDC dc = Handle();
    TEXTMETRIC tm;
    GetTextMetrics(dc, &tm);
    Op op;
    op.kind = Op::Text;
    op.text = text;
    op.fontFile = GetFontFile(Font()->Handle());
    op.em = tm.tmHeight - tm.tmInternalLeading;
    op.ascent = tm.tmAscent;
    op.textColor = Rgb(Font()->Color());
    op.pts = {TPoint(x, y)};
    op.fill = Brush()->Style() != bsClear;
    op.fillColor = Rgb(Brush()->Color());
    op.stroke = true;  // clipped to r
    op.r = r;
    Record(std::move(op));
}

// ---- TPrinter ---------------------------------------------------------------------------

TPrinter::TPrinter() { Refresh(); }

TPrinter::~TPrinter() {
    // An unfinished document is dropped. The canvas goes before the DC whose handle it holds, and
    // the DC gets back its first bitmap before both are deleted.
    if (printing_) Abort();
    canvas_.reset();
    if (dc_) {
        PrinterDcs().erase(dc_);
        SelectObject(dc_, oldBitmap_);
        DeleteDC(dc_);
    }
    if (raster_) DeleteObject(raster_);
}

void TPrinter::SetCommandTimeout(int milliseconds) { gCommandTimeout = std::max(1, milliseconds); }

// Entry 0 is the PDF printer. The selection is kept by name, and if that queue is gone it falls
// back to 0.
void TPrinter::Refresh() {
    if (printing_) throw EPrinter("Printing in progress");
    // On the first call the list is empty, so nothing is matched.
    std::string current = index_ < int(printers_.size()) ? printers_[std::size_t(index_)] : "";
    printers_ = {"PDF"};
    for (std::string& q : CupsQueues()) printers_.push_back(std::move(q));
    index_ = 0;
    for (std::size_t i = 0; i < printers_.size(); ++i)
        if (printers_[i] == current) index_ = int(i);
}

void TPrinter::SetPrinterIndex(int index) {
    if (printing_) throw EPrinter("Printing in progress");
    if (index < 0 || index >= int(printers_.size())) throw EPrinter("Printer selected is not valid");
    index_ = index;
}

HDC TPrinter::Handle() {
    if (!dc_) {
        // Made on first use. A kWidth×kHeight 32-bit DIB with negative height stores rows
        // top-down, so row 0 is the top of the page, as EndPage reads it.
        dc_ = CreateCompatibleDC(nullptr);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = kWidth;
        info.bmiHeader.biHeight = -kHeight;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        raster_ = CreateDIBSection(nullptr, &info, 0, &bits, nullptr, 0);
        if (!raster_) throw EPrinter("Not enough memory for a printer page");
        oldBitmap_ = SelectObject(dc_, raster_);
        PrinterDcs().insert(dc_);
    }
    return dc_;
}

TPrinterCanvas* TPrinter::Canvas() {
    if (!canvas_) {
        canvas_ = std::make_unique<TPrinterCanvas>();
        // Point sizes turn into pixels at the page resolution rather than the screen's.
        canvas_->Font()->SetPixelsPerInch(kDpi);
        canvas_->Font()->SetSize(10);
        canvas_->SetHandle(Handle());
    }
    return canvas_.get();
}

void TPrinter::BeginDoc() {
    if (printing_) throw EPrinter("Printing in progress");
    // Index 0 is the PDF printer.
    if (index_ == 0) {
        // The PDF's folder must take a file now, not after the whole document was drawn.
        if (fileName_.empty()) throw EPrinter("No file name for the PDF printer");
        std::string probe = TempNameBeside(fileName_);
        // O_EXCL on a fresh name tests that the folder takes a new file. The probe is removed at
        // once.
        int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) throw EPrinter("Cannot write '" + fileName_ + "': " + std::strerror(errno));
        close(fd);
        unlink(probe.c_str());
    }
    // Makes sure the canvas and raster exist before StartPage clears the raster.
    Canvas();
    pages_.clear();
    printing_ = true;
    aborted_ = false;
    StartPage();
}

void TPrinter::StartPage() {
    // pages_ may reallocate here, so page_ is set again below to the new last page.
    pages_.emplace_back();
    // The raster starts white; what lands in it is printed as an image.
    BITMAP bm{};
    GetObject(raster_, sizeof bm, &bm);
    // Each byte 0xFF turns every pixel white.
    std::memset(bm.bmBits, 0xFF, std::size_t(bm.bmWidthBytes) * std::size_t(bm.bmHeight));
    canvas_->page_ = &pages_.back();
}

// Finds the box around non-white pixels, ignoring alpha. Hits at (10,20) and (30,25) give rect
// (10,20,31,26), 21×6. A blank raster adds nothing; otherwise the crop goes first so recorded
// steps print over it.
void TPrinter::EndPage() {
    canvas_->page_ = nullptr;
    BITMAP bm{};
    GetObject(raster_, sizeof bm, &bm);
    auto* bits = static_cast<const std::uint32_t*>(bm.bmBits);
    int stride = bm.bmWidthBytes / 4;
    // The box starts inverted, so the first hit sets all four sides.
    int left = kWidth, top = kHeight, right = -1, bottom = -1;
    for (int y = 0; y < kHeight; ++y) {
        const std::uint32_t* row = bits + std::size_t(y) * std::size_t(stride);
        for (int x = 0; x < kWidth; ++x)
            if ((row[x] & 0xFFFFFF) != 0xFFFFFF) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    }
    if (right < 0) return;
    TPrinterCanvas::Op op;
    op.kind = TPrinterCanvas::Op::Image;
    op.r = TRect(left, top, right + 1, bottom + 1);
    op.iw = right + 1 - left;
    op.ih = bottom + 1 - top;
    op.pixels.resize(std::size_t(op.iw) * std::size_t(op.ih));
    for (int y = 0; y < op.ih; ++y)
        std::memcpy(&op.pixels[std::size_t(y) * std::size_t(op.iw)], bits + std::size_t(top + y) * std::size_t(stride) + std::size_t(left),
                    std::size_t(op.iw) * 4);
    pages_.back().insert(pages_.back().begin(), std::move(op));
}

void TPrinter::NewPage() {
    if (!printing_) throw EPrinter("Printer is not currently printing");
    EndPage();
    StartPage();
}

// The pages are discarded and nothing is written.
void TPrinter::Abort() {
    if (!printing_) return;
    canvas_->page_ = nullptr;
    pages_.clear();
    printing_ = false;
    aborted_ = true;
}

void TPrinter::WritePdf(const std::string& path) {
    // One pixel is 72/kDpi points, which sizes the PDF page. Each page is scaled back so steps
    // replay in pixels.
    const double pt = 72.0 / kDpi;
    cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), kWidth * pt, kHeight * pt);
    std::map<std::string, cairo_font_face_t*> faces;
    if (!title_.empty()) cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, title_.c_str());
    cairo_t* cr = cairo_create(surface);
    for (const auto& page : pages_) {
        cairo_save(cr);
        cairo_scale(cr, pt, pt);
        for (const auto& op : page) Replay(cr, op, faces);
        cairo_restore(cr);
        cairo_show_page(cr);
    }
    // The context's first error is taken first, or else the surface's after finish.
    cairo_status_t status = cairo_status(cr);
    cairo_destroy(cr);
    for (auto& [file, face] : faces)
        if (face) cairo_font_face_destroy(face);
    // Finishing writes the file out, so write errors show only after this.
    cairo_surface_finish(surface);
    if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        unlink(path.c_str());
        throw EPrinter(std::string("Cannot write the PDF: ") + cairo_status_to_string(status));
    }
}

void TPrinter::EndDoc() {
    if (!printing_) throw EPrinter("Printer is not currently printing");
    EndPage();
    // printing_ is cleared before writing, so a failure still leaves the printer ready. The guard
    // empties the pages whether writing succeeds or throws.
    printing_ = false;
    struct Clear {
        std::vector<std::vector<TPrinterCanvas::Op>>& pages;
        ~Clear() { pages.clear(); }
    } clear{pages_};
    if (index_ == 0) {
        std::string temp = TempNameBeside(fileName_);
        WritePdf(temp);
        // The rename replaces the target only once the PDF is complete. If WritePdf throws, it has
        // already removed the temporary file.
        if (rename(temp.c_str(), fileName_.c_str()) != 0) {
            int e = errno;
            unlink(temp.c_str());
            throw EPrinter("Cannot write '" + fileName_ + "': " + std::strerror(e));
        }
        return;
    }
    // A queue: the PDF goes to lp, which keeps its own copy.
    const char* tmp = std::getenv("TMPDIR");
    // mkostemps replaces the X's and keeps the 4-character ".pdf" suffix.
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/lumacast-print-XXXXXX.pdf";
    int fd = mkostemps(pattern.data(), 4, O_CLOEXEC);
    if (fd < 0) throw EPrinter(std::string("Cannot make a print file: ") + std::strerror(errno));
    // Only the name is needed; cairo reopens the file by path.
    close(fd);
    std::string output;
    int rc;
    try {
        WritePdf(pattern);
        std::string title = title_.empty() ? "lumacast" : title_;
        // lp gets twelve times the command timeout: with 5000 ms that is 60 s.
        rc = RunCapture({"lp", "-d", printers_[std::size_t(index_)], "-n", std::to_string(copies_), "-t", title, pattern},
                        output, 12 * gCommandTimeout);
    } catch (...) {
        unlink(pattern.c_str());
        throw;
    }
    unlink(pattern.c_str());
    if (rc != 0) {
        std::string message = TrimSpace(output);
        // lp's own words are used when it printed any; else a status, where a negative one means
        // it never ran.
        if (message.empty()) message = rc < 0 ? "lp could not be started" : "lp failed with status " + std::to_string(rc);
        throw EPrinter("Printing to " + printers_[std::size_t(index_)] + " failed: " + message);
    }
}

namespace {
std::unique_ptr<TPrinter>& PrinterSlot() {
    // Never destroyed, so the printer lives until the process exits.
    static auto* slot = new std::unique_ptr<TPrinter>;
    return *slot;
}
}  // namespace

TPrinter* Printer() {
    auto& slot = PrinterSlot();
    // Created on first call.
    if (!slot) slot = std::make_unique<TPrinter>();
    return slot.get();
}

std::unique_ptr<TPrinter> SetPrinter(std::unique_ptr<TPrinter> printer) {
    // Returns the previous printer, which may be null. Passing null makes the next Printer() call
    // build a fresh one.
    std::swap(printer, PrinterSlot());
    return printer;
}

}  // namespace platform
