// The skin layout engine.
#include "formbase/skinlayout.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <cstdio>
#include <mutex>
#include <set>

#include "libs/morvanalyzeimg/skin_names.h"
#include "platform/controls/stdctrls.h"
#include "platform/core/exceptions.h"
#include "platform/core/files.h"
#include "platform/core/messages.h"
#include "platform/graphics/gdi.h"
#include "platform/graphics/pictures.h"
#include "platform/windows/window.h"
#include "skinctrl/dvxbutton.h"
#include "skinctrl/dvxcheckbox.h"
#include "skinctrl/dvxpanel.h"
#include "skinctrl/dvxpublic.h"
#include "skinctrl/dvxtrackbar.h"
#include "skinctrl/sk2reader.h"

using namespace platform;

namespace {

// Whether a table is a whole window's (its first entry is the background panel), not a few
// controls laid out again.
bool HasBackground(const std::vector<SkinEntry>& table) {
    return !table.empty() && table.front().use == TSkinUse::Panel && table.front().control;
}

// The top strip of a window, where its title and window buttons stand, and the room a title
// keeps from a button beside it.
constexpr int kTitleStripHeight = 40;
constexpr int kTitleGap = 8;

const SkinReader kRealReader{};
std::atomic<const SkinReader*> gReader{&kRealReader};

std::mutex gReportLock;
std::function<void(const std::string&)> gReport;
std::set<std::string> gReported;

bool Blank(char c) { return static_cast<unsigned char>(c) <= ' ' || c == 0x7F; }

}  // namespace

std::string SkinImageFolder;

const SkinReader& ActiveSkinReader() { return *gReader.load(); }
void SetSkinReader(const SkinReader* reader) { gReader = reader ? reader : &kRealReader; }

void SetSkinReport(std::function<void(const std::string&)> report) {
    std::lock_guard<std::mutex> guard(gReportLock);
    gReport = std::move(report);
    gReported.clear();
}

void ReportSkinProblem(const std::string& message) {
    std::function<void(const std::string&)> report;
    {
        std::lock_guard<std::mutex> guard(gReportLock);
        if (!gReported.insert(message).second) return;
        report = gReport;
    }
    if (report)
        report(message);
    else
        std::fprintf(stderr, "lumacast: %s\n", message.c_str());
}

std::string SkinImageName(const std::string& base, int state) {
    static const char* const kSuffixes[] = {".bmp", "-move.bmp", "-down.bmp", "-dis.bmp"};
    if (state < ssNormal || state > ssDisabled) return "";
    return base + kSuffixes[state];
}

std::string JoinSkinPath(const std::string& folder, const std::string& piece) {
    if (folder.empty()) return piece;
    if (piece.empty()) return folder;
    std::string joined = folder;
    while (joined.size() > 1 && joined.back() == '/') joined.pop_back();
    std::size_t start = 0;
    while (start < piece.size() && piece[start] == '/') ++start;
    if (joined != "/") joined += '/';
    return joined + piece.substr(start);
}

std::string NormaliseImageFolder(const std::string& folder, const std::string& documentPath) {
    std::size_t first = 0, last = folder.size();
    while (first < last && Blank(folder[first])) ++first;
    while (last > first && Blank(folder[last - 1])) --last;
    std::string result = folder.substr(first, last - first);
    if (result.empty()) {
        std::size_t slash = documentPath.rfind('/');
        result = slash == std::string::npos ? std::string("./") : documentPath.substr(0, slash + 1);
    }
    if (result.back() != '/') result += '/';
    return result;
}

std::vector<std::string> SkinPicturePaths(const SkinReader& reader, const std::string& imageFolder) {
    std::vector<std::string> paths;
    for (const skinnames::Window& window : skinnames::Windows()) {
        SkinSectionHandle section = reader.GetSkinSection(window.section);
        const std::string folder = JoinSkinPath(imageFolder, window.folder);
        for (const skinnames::Item& item : window.items) {
            int states = 0;
            switch (item.pictures) {
                case skinnames::Pictures::None: continue;
                case skinnames::Pictures::Normal: states = 1; break;
                case skinnames::Pictures::Tab: states = 2; break;
                case skinnames::Pictures::Button: states = 4; break;
            }
            const SkinItem* record = reader.GetSkinItem(section, item.name);
            // An item the document lacks keeps its control as built: nothing to load.
            if (!record || record->Reserved == kSkinItemNotFound || !record->Image || !*record->Image) continue;
            for (int state = 0; state < states; ++state)
                paths.push_back(JoinSkinPath(folder, SkinImageName(record->Image, state)));
        }
    }
    for (const std::string& fixed : skinnames::FixedPictures()) paths.push_back(JoinSkinPath(imageFolder, fixed));
    return paths;
}

namespace {

// What the windows' pictures decoded to since the skin in use was opened; user-interface
// thread. A picture read again (a play button's other look) counts again.
std::uint64_t gSkinPixels = 0;

std::string TooManyPixels() {
    return "its pictures would decode to more than " + std::to_string(skinctrl::kMaxSkinPixels) + " pixels in all";
}

// The pixels a picture file's headers announce; 0 when they cannot be read (its loading then
// says what is wrong).
std::uint64_t AnnouncedPixels(int fd) {
    BYTE head[64];
    ssize_t n;
    do n = ::pread(fd, head, sizeof head, 0);
    while (n < 0 && errno == EINTR);
    return n > 0 ? BmpAnnouncedPixels(head, std::size_t(n)) : 0;
}

// Whether the pictures of the current document stay within the budget, from their headers.
// The real reader is asked, so that a reader a test put in place records only what the
// windows ask for.
bool WithinPixelBudget(const std::string& imageFolder) {
    std::uint64_t pixels = 0;
    for (const std::string& path : SkinPicturePaths(SkinReader{}, imageFolder)) {
        if (path.size() < 4 || path.compare(path.size() - 4, 4, ".bmp") != 0) continue;
        std::uint64_t size = 0;
        const int fd = OpenRegularFile(path, size, kMaxPictureFileSize);
        if (fd < 0) continue;  // reported when a window loads it
        pixels += AnnouncedPixels(fd);
        ::close(fd);
        if (pixels > skinctrl::kMaxSkinPixels) return false;
    }
    return true;
}

}  // namespace

std::uint64_t SkinPixelsDecoded() { return gSkinPixels; }

bool OpenSkin(const std::string& documentPath, std::string& error) {
    const SkinReader& reader = ActiveSkinReader();
    const SkinInfo* before = reader.GetSkinInfo();
    const std::string previous = before && before->Path ? before->Path : "";
    if (reader.OpenSkinDocument(documentPath.c_str()) != 0) {
        const char* why = reader.GetSkinLastError();
        error = why && *why ? why : documentPath + ": not a skin document";
        return false;
    }
    const char* folder = nullptr;
    reader.GetSkinImageFolder(&folder);
    const std::string imageFolder = NormaliseImageFolder(folder ? folder : "", documentPath);
    if (!WithinPixelBudget(imageFolder)) {
        error = documentPath + ": " + TooManyPixels();
        if (!previous.empty()) reader.OpenSkinDocument(previous.c_str());
        return false;
    }
    SkinImageFolder = imageFolder;
    gSkinPixels = 0;
    return true;
}

void SetRoundRectWindow(TCustomForm* form, int width, int height, int cornerWidth, int cornerHeight) {
    if (!form || width < 1 || height < 1) return;
    form->SetBounds(0, 0, width, height);
    SetWindowRgn(form->Handle(), CreateRoundRectRgn(0, 0, width, height, cornerWidth, cornerHeight), TRUE);
}

void StartWindowDrag(int formHeight, int formWidth, int x, int y, TCustomForm* form) {
    if (!form || x < 0 || y < 0 || x >= formWidth || y >= formHeight) return;
    ReleaseCapture();
    SendMessage(form->Handle(), WM_NCLBUTTONDOWN, HTCAPTION, 0);
}

skinctrl::TdvxTrackBar* AddTrackBar(TComponent* owner, TWinControl* parent, const char* name, int left, int top,
                                    int width) {
    auto* bar = new skinctrl::TdvxTrackBar(owner);
    bar->SetName(name);
    bar->SetParent(parent);
    bar->SetShowTick(false);
    bar->SetTransparent(true);
    bar->SetBounds(left, top, width, 20);
    return bar;
}

TSkinWindow::TSkinWindow(const char* section, const char* sizeItem, const char* folder)
    : sectionName_(section), sizeItem_(sizeItem), folder_(folder) {}

void TSkinWindow::TakeSection() { section_ = ActiveSkinReader().GetSkinSection(sectionName_); }

const SkinItem* TSkinWindow::Find(const char* item) const {
    const SkinItem* record = ActiveSkinReader().GetSkinItem(section_, item);
    if (!record || record->Reserved == kSkinItemNotFound) return nullptr;
    return record;
}

void TSkinWindow::Layout(const std::vector<SkinEntry>& table) {
    if (const SkinItem* size = Find(sizeItem_)) {
        width_ = size->Width;
        height_ = size->Height;
        cornerWidth_ = size->Left;
        cornerHeight_ = size->Top;
    }
    for (const SkinEntry& entry : table) {
        if (!entry.control || entry.use == TSkinUse::PicturesOnly || entry.use == TSkinUse::Slider) continue;
        const SkinItem* record = Find(entry.item);
        if (!record) continue;  // the reader has said so; the control keeps its place
        entry.control->SetVisible(record->Visible != 0);
        entry.control->SetBounds(record->Left, record->Top, record->Width, record->Height);
    }
    // Only a whole window's table (it carries a background) knows every window button.
    if (!HasBackground(table)) return;
    KeepTitlesBesideButtons(table);
    // The window buttons in the top strip are for the mouse: the keyboard walks the
    // window's own controls and never lands on close.
    for (const SkinEntry& entry : table)
        if (auto* button = dynamic_cast<skinctrl::TdvxImageButton*>(entry.control); button && entry.use == TSkinUse::Button)
            button->SetTabStop(button->Top() >= kTitleStripHeight);
}

void TSkinWindow::KeepTitlesBesideButtons(const std::vector<SkinEntry>& table) {
    // A skin may put the window buttons at the left, where the windows write their titles.
    // The titles are the labels in the window's top strip, on the window's panels; the
    // buttons count where they stand in the window, whichever panel holds them.
    auto onScreen = [](TControl* c) {
        const TPoint p = c->ClientToScreen(TPoint(0, 0));
        return TRect(p.x, p.y, p.x + c->Width(), p.y + c->Height());
    };
    std::vector<TRect> covering;
    std::set<TWinControl*> containers;
    for (const SkinEntry& entry : table) {
        if (!entry.control) continue;
        if (entry.use == TSkinUse::Button && entry.control->Visible() && entry.control->Top() < kTitleStripHeight)
            covering.push_back(onScreen(entry.control));
        if (auto* panel = dynamic_cast<TWinControl*>(entry.control)) containers.insert(panel);
        if (entry.control->Parent()) containers.insert(entry.control->Parent());
    }
    for (TWinControl* container : containers)
        for (TControl* child : skinctrl::ChildControls(container)) {
            auto* label = dynamic_cast<TLabel*>(child);
            if (!label || label->Top() >= kTitleStripHeight) continue;
            const int home = titleHome_.try_emplace(label, label->Left()).first->second;
            TRect place = onScreen(label);
            const int toHome = home - label->Left();
            place.left += toHome;
            place.right += toHome;
            // Past every button it meets, in as many steps as there are buttons.
            int shift = 0;
            for (std::size_t step = 0; step <= covering.size(); ++step) {
                auto hit = std::find_if(covering.begin(), covering.end(), [&](const TRect& b) {
                    return place.left < b.right && b.left < place.right && place.top < b.bottom && b.top < place.bottom;
                });
                if (hit == covering.end()) break;
                const int by = hit->right + kTitleGap - place.left;
                place.left += by;
                place.right += by;
                shift += by;
            }
            if (label->Left() != home + shift) label->SetLeft(home + shift);
        }
}

std::string TSkinWindow::PicturePath(const char* item, int state) const {
    const SkinItem* record = Find(item);
    if (!record || !record->Image || !*record->Image) return "";
    return JoinSkinPath(JoinSkinPath(SkinImageFolder, folder_), SkinImageName(record->Image, state));
}

bool TSkinWindow::LoadPicture(TPicture* slot, const std::string& path) {
    if (!slot || path.empty()) return false;
    try {
        // The picture kind by the extension, as a picture file is loaded.
        std::string ext = std::filesystem::path(path).extension().string();
        for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
        std::unique_ptr<TGraphic> graphic;
        if (ext == ".bmp") graphic = std::make_unique<TBitmap>();
        else if (ext == ".jpg" || ext == ".jpeg") graphic = std::make_unique<TJPEGImage>();
        else if (ext == ".png") graphic = std::make_unique<TPngImage>();
        else if (ext == ".ico") graphic = std::make_unique<TIcon>();
        // No picture may decode past the budget of a whole skin, should one have grown since
        // the skin was opened and its pictures were weighed.
        auto withinBudget = [](std::uint64_t pixels) {
            if (pixels > skinctrl::kMaxSkinPixels) throw EInvalidGraphic("the skin's " + TooManyPixels());
        };
        auto count = [](const TGraphic* g) { gSkinPixels += std::uint64_t(g->Width()) * std::uint64_t(g->Height()); };
        if (ext == ".bmp" && (!slot->Graphic() || dynamic_cast<TBitmap*>(slot->Graphic()))) {
            // Straight from the file into the slot's own bitmap (kept as it was when the file
            // does not decode): neither the file nor the picture, which may be a megabyte or
            // two, is copied in memory.
            TPictureFile file(path);
            withinBudget(AnnouncedPixels(file.Handle()));
            slot->Bitmap()->LoadFromBmpFile(file.Handle(), file.Size());
            count(slot->Graphic());
            return true;
        }
        const std::vector<BYTE> bytes = ReadPictureFile(path);
        if (!graphic) throw EInvalidGraphic("Unknown picture file extension (" + ext + ")");
        if (ext == ".bmp") withinBudget(BmpAnnouncedPixels(bytes.data(), bytes.size()));
        graphic->LoadFromBytes(bytes);
        withinBudget(std::uint64_t(graphic->Width()) * std::uint64_t(graphic->Height()));
        slot->SetGraphic(graphic.get());
        count(graphic.get());
        return true;
    } catch (const std::exception& e) {
        ReportSkinProblem(std::string("skin picture not used: ") + e.what());
        return false;
    }
}

void TSkinWindow::LoadButton(const SkinEntry& entry) const {
    auto* button = dynamic_cast<skinctrl::TdvxImageButton*>(entry.control);
    if (!button) return;
    LoadPicture(button->PicNormal(), PicturePath(entry.item, ssNormal));
    // The pictures under the mouse are read at their first showing: at start they were more
    // than half of the window's picture files.
    button->LoadStatePicturesLater([mouseOn = PicturePath(entry.item, ssMouseOn),
                                    mouseDown = PicturePath(entry.item, ssMouseDown)](TPicture* on, TPicture* down) {
        LoadPicture(on, mouseOn);
        LoadPicture(down, mouseDown);
    });
    button->Invalidate();
}

void TSkinWindow::LoadPictures(const std::vector<SkinEntry>& table) {
    for (const SkinEntry& entry : table) {
        if (!entry.control) continue;
        switch (entry.use) {
            case TSkinUse::Place: break;
            case TSkinUse::Button:
            case TSkinUse::PicturesOnly: LoadButton(entry); break;
            case TSkinUse::Tab:
                if (auto* button = dynamic_cast<skinctrl::TdvxImageButton*>(entry.control)) {
                    LoadPicture(button->PicNormal(), PicturePath(entry.item, ssNormal));
                    button->Invalidate();
                }
                break;
            case TSkinUse::Panel:
                if (auto* panel = dynamic_cast<skinctrl::TdvxCustomPanel*>(entry.control)) {
                    LoadPicture(panel->Picture(), PicturePath(entry.item, ssNormal));
                    panel->Invalidate();
                }
                break;
            case TSkinUse::Slider:
                if (auto* bar = dynamic_cast<skinctrl::TdvxTrackBar*>(entry.control)) {
                    LoadPicture(bar->GetSliderImage(), PicturePath(entry.item, ssNormal));
                    bar->Invalidate();
                }
                break;
        }
    }
    // New backgrounds: the window's texts follow them.
    if (HasBackground(table)) KeepTextsReadable(table.front().control->GetParentForm());
}

namespace {

constexpr double kReadableContrast = 4.5;

}  // namespace

TBackdrop BackdropOf(const TControl* control) {
    TRect r = control->BoundsRect();
    const TWinControl* under = control->Parent();
    for (; under; under = under->Parent()) {
        // Only the skin's panels show what lies under them or a picture; any other
        // container (the form too) paints its colour.
        const auto* panel = dynamic_cast<const skinctrl::TdvxCustomPanel*>(under);
        if (!panel) break;
        TPicture* picture = panel->Picture();
        if (picture && picture->Width() > 0 && picture->Height() > 0) {
            // Unscaled from the panel's corner.
            TBitmap* bitmap = picture->Bitmap();
            TBackdrop seen{RGB(255, 255, 255), RGB(0, 0, 0)};
            double dark = 2, light = -1;
            const int x0 = std::clamp(int(r.left), 0, bitmap->Width() - 1);
            const int x1 = std::clamp(int(r.right) - 1, x0, bitmap->Width() - 1);
            const int y0 = std::clamp(int(r.top), 0, bitmap->Height() - 1);
            const int y1 = std::clamp(int(r.bottom) - 1, y0, bitmap->Height() - 1);
            for (int y = y0; y <= y1; ++y)
                for (int x = x0; x <= x1; x += 2) {
                    const COLORREF c = ColorToRGB(bitmap->Canvas()->Pixels(x, y));
                    const double l = RelativeLuminance(c);
                    if (l < dark) dark = l, seen.darkest = c;
                    if (l > light) light = l, seen.lightest = c;
                }
            return seen;
        }
        if (!panel->Transparent()) break;
        r = Bounds(r.left + under->Left(), r.top + under->Top(), r.Width(), r.Height());
    }
    const COLORREF c = under ? ColorToRGB(under->Color()) : RGB(255, 255, 255);
    return {c, c};
}

namespace {

// The darkest and the lightest colour of the middle of a button's picture, where its
// caption stands (the key colour of the picture's corners left out).
TBackdrop FaceOf(skinctrl::TdvxCustomButton* button) {
    TBitmap picture;
    button->NormalPicture(&picture);
    TBackdrop seen{RGB(255, 255, 255), RGB(0, 0, 0)};
    const int w = picture.Width(), h = picture.Height();
    if (w <= 0 || h <= 0) {
        const COLORREF c = ColorToRGB(button->Color());
        return {c, c};
    }
    double dark = 2, light = -1;
    for (int y = h / 4; y < h - h / 4; ++y)
        for (int x = w / 4; x < w - w / 4; ++x) {
            const COLORREF c = ColorToRGB(picture.Canvas()->Pixels(x, y));
            if (c == ColorToRGB(skinctrl::DVX_KEY_COLOR)) continue;
            const double l = RelativeLuminance(c);
            if (l < dark) dark = l, seen.darkest = c;
            if (l > light) light = l, seen.lightest = c;
        }
    return light < 0 ? TBackdrop{ColorToRGB(button->Color()), ColorToRGB(button->Color())} : seen;
}

}  // namespace

void KeepTextsReadable(TWinControl* window) {
    if (!window) return;
    auto readable = [](COLORREF text, const TBackdrop& back) {
        return std::min(ContrastRatio(text, back.darkest), ContrastRatio(text, back.lightest)) >= kReadableContrast;
    };
    auto fit = [&](TFont* font, const TBackdrop& back) {
        const COLORREF now = ColorToRGB(font->Color());
        if (readable(now, back)) return;
        const COLORREF black = RGB(0, 0, 0), white = RGB(255, 255, 255);
        const double onBlack = std::min(ContrastRatio(black, back.darkest), ContrastRatio(black, back.lightest));
        const double onWhite = std::min(ContrastRatio(white, back.darkest), ContrastRatio(white, back.lightest));
        font->SetColor(onBlack >= onWhite ? clBlack : clWhite);
    };
    for (TControl* child : skinctrl::ChildControls(window)) {
        if (auto* label = dynamic_cast<TCustomLabel*>(child)) {
            fit(label->Font(), label->Transparent() ? BackdropOf(label)
                                                    : TBackdrop{ColorToRGB(label->Color()), ColorToRGB(label->Color())});
        } else if (auto* box = dynamic_cast<skinctrl::TdvxCheckBox*>(child)) {
            const COLORREF face = ColorToRGB(box->Color());
            fit(box->Font(), box->Transparent() ? BackdropOf(box) : TBackdrop{face, face});
            box->Invalidate();
        } else if (auto* button = dynamic_cast<skinctrl::TdvxButton*>(child)) {
            // A text button's caption stands on the button's own picture.
            fit(button->Font(), FaceOf(button));
            button->Invalidate();
        }
        if (auto* container = dynamic_cast<TWinControl*>(child)) KeepTextsReadable(container);
    }
}

void TSkinWindow::Reload(const std::vector<SkinEntry>& table) {
    TakeSection();
    Layout(table);
    LoadPictures(table);
}

void TSkinWindow::ApplyFrame(TCustomForm* form) const {
    SetRoundRectWindow(form, width_, height_, cornerWidth_, cornerHeight_);
}

void TSkinWindow::SizeBeforeCreation(TCustomForm* form) const {
    if (form && !form->HandleAllocated() && width_ > 0 && height_ > 0) form->SetBounds(0, 0, width_, height_);
}

void TSkinWindow::ShowButtonState(skinctrl::TdvxImageButton* button, const char* item, int state) const {
    if (!button) return;
    LoadPicture(button->PicNormal(), PicturePath(item, state));
    button->Invalidate();
}

void TSkinWindow::SetButtonEnabled(skinctrl::TdvxImageButton* button, const char* item, bool enabled) const {
    if (!button) return;
    button->SetEnabled(enabled);
    ShowButtonState(button, item, enabled ? ssNormal : ssDisabled);
}
