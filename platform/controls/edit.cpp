// Edits and memos: the text field's own behaviour and the class library's properties.
#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "platform/controls/menus.h"
#include "platform/controls/stdctrls.h"
#include "platform/controls/textclip.h"
#include "platform/core/messages.h"
#include "platform/core/sysutils.h"

namespace platform {

namespace {

// Implements single-line edits and memos as windowed controls with their own text engine. The text
// lives in lines_ as UTF-8 lines without breaks; breaks_ holds, per line, the byte offsets where
// wrapped rows begin, and rowStart_ is a lazily rebuilt index from lines to rows. Positions are
// Pos {line, byte offset}, while character indices count each line break as the two bytes of CR
// LF. Public methods mostly Perform edit messages, whose work is done in DefaultHandler. Every
// text change passes through ReplaceRange, which records undo, rewraps, moves the caret and sends
// EN_UPDATE and EN_CHANGE. kCaretTimer is the ID of the window timer that blinks the caret.
constexpr UINT_PTR kCaretTimer = 0xED17;
// Caret blink half-period: every tick of kCaretTimer flips caretOn_ and repaints.
constexpr UINT kCaretBlinkMs = 530;
// Pixels left free at the left and right of the client area when no EM_SETRECT rectangle is set.
constexpr int kMargin = 1;

// UTF-8 continuation bytes are 10xxxxxx, 0x80 to 0xBF.
bool IsCont(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The code point at s[i] and its length in bytes; a broken sequence is one byte of U+FFFD.
unsigned CodePointAt(const std::string& s, int i, int* length) {
    // Reads s[i] without checks, so the caller keeps i inside the string.
    auto b = [&](int k) { return static_cast<unsigned char>(s[std::size_t(k)]); };
    int n = int(s.size());
    unsigned c = b(i);
    // Length from the lead byte: 0xxxxxxx is 1, 110xxxxx 2, 1110xxxx 3, 11110xxx 4; a stray
    // continuation or any other lead gives 0.
    int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    // An invalid lead, or a sequence cut off by the end of the string, counts as one byte.
    if (len == 0 || i + len > n) {
        *length = 1;
        return c < 0x80 ? c : 0xFFFD;
    }
    // For the two bytes C3 A9: len 2, cp starts as 0x03, then (0x03 << 6) | 0x29 = 0xE9.
    unsigned cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    for (int k = 1; k < len; ++k) {
        // A non-continuation byte inside the sequence makes only the lead byte a replacement
        // character; the next byte then starts a character of its own.
        if (!IsCont(char(b(i + k)))) {
            *length = 1;
            return 0xFFFD;
        }
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    *length = len;
    return cp;
}

// The byte offset after the character at i, never past the end of the string.
int NextChar(const std::string& s, int i) {
    int len = 1;
    CodePointAt(s, i, &len);
    return std::min(int(s.size()), i + len);
}

int PrevChar(const std::string& s, int i) {
    if (i <= 0) return 0;
    int j = i - 1;
    while (j > 0 && IsCont(s[std::size_t(j)]) && i - j < 4) --j;
    // A stray continuation byte is a character of its own.
    if (NextChar(s, j) != i) return i - 1;
    // For bytes 61 C3 A9, PrevChar(s, 3) backs j over A9 to C3 at 1; NextChar(s, 1) is 3, so the
    // result is 1. At most three continuation bytes are skipped.
    return j;
}

// The inverse of CodePointAt: 0xE9 gives C3 A9. Values above 0x10FFFF and surrogates are not
// rejected here; CharEdit filters them before calling.
std::string Encode(unsigned cp) {
    std::string out;
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
    return out;
}

// Counts characters as CodePointAt splits them, so every broken byte counts as one.
int CharCount(const std::string& s) {
    int n = 0;
    for (int i = 0; i < int(s.size()); i = NextChar(s, i)) ++n;
    return n;
}

// The first count characters of s.
std::string FirstChars(const std::string& s, int count) {
    // Advances by whole characters, so the cut never falls inside a multi-byte sequence.
    int i = 0;
    while (count-- > 0 && i < int(s.size())) i = NextChar(s, i);
    return s.substr(0, std::size_t(i));
}

// Splits text at CR LF, lone CR or lone LF.
std::vector<std::string> SplitLines(const std::string& text) {
    // Starts with one empty line, so empty text is one empty line and a final break adds an empty
    // line: "a\r\nb\n" gives {"a", "b", ""}.
    std::vector<std::string> out(1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            // CR LF counts as one break, not two.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            out.emplace_back();
        } else {
            out.back() += c;
        }
    }
    return out;
}

// Word classes for word moves and double clicks: blanks, word characters, the rest.
int CharClass(unsigned cp) {
    if (cp == ' ' || cp == '\t') return 0;
    // Every non-ASCII code point counts as a word character, as does the underscore.
    if (cp >= 0x80 || std::isalnum(int(cp)) || cp == '_') return 1;
    return 2;
}

}  // namespace

// ---------------------------------------------------------------- TCustomEdit

TCustomEdit::TCustomEdit(TComponent* owner) : TWinControl(owner) {
    // Single-line defaults; TCustomMemo drops csFixedHeight and changes the size.
    controlStyle_ = csClickEvents | csSetCaption | csDoubleClicks | csFixedHeight | csCaptureMouse;
    width_ = 121;
    height_ = 25;
    tabStop_ = true;
    cursor_ = crIBeam;
    parentColor_ = false;
    color_ = clWindow;
    brush_->SetColor(color_);
    editStyle_ = ES_AUTOHSCROLL;
}

TCustomEdit::~TCustomEdit() {
    // The primary claim holds a callback reading this control's selection, so it is given up
    // before the control is destroyed.
    if (primaryClaimed_) ClipboardReleasePrimary(this);
    DestroyHandle();
    FreeMeasureDc();
}

void TCustomEdit::FreeMeasureDc() {
    // The measuring DC holds the control's font, so it is freed whenever the font or window
    // changes and remade on demand.
    if (measureDc_) DeleteDC(measureDc_);
    measureDc_ = nullptr;
}

DWORD TCustomEdit::EditStyleBits() const {
    // Indexed by alignment_, so the table's order follows TAlignment's: left, right, centre.
    static const DWORD kAlign[] = {ES_LEFT, ES_RIGHT, ES_CENTER};
    // A single-line edit always scrolls horizontally instead of wrapping.
    DWORD bits = ES_AUTOHSCROLL | kAlign[alignment_];
    if (charCase_ == ecUpperCase) bits |= ES_UPPERCASE;
    if (charCase_ == ecLowerCase) bits |= ES_LOWERCASE;
    return bits;
}

void TCustomEdit::ApplyEditStyle() {
    constexpr DWORD kOwn = ES_LEFT | ES_CENTER | ES_RIGHT | ES_MULTILINE | ES_UPPERCASE | ES_LOWERCASE |
                           ES_AUTOVSCROLL | ES_AUTOHSCROLL | ES_WANTRETURN;
    // Only the bits in kOwn are recomputed; read-only and no-hide-selection stay as they were in
    // editStyle_.
    editStyle_ = (editStyle_ & ~kOwn) | EditStyleBits();
    if (handle_) {
        DWORD style = DWORD(GetWindowLongA(handle_, GWL_STYLE));
        // On the window, read-only and no-hide-selection are cleared too and then restored from
        // editStyle_, so both are in step.
        SetWindowLongA(handle_, GWL_STYLE, LONG((style & ~(kOwn | ES_READONLY | ES_NOHIDESEL)) | editStyle_));
    }
    Relayout();
}

void TCustomEdit::CreateParams(TCreateParams& params) {
    TWinControl::CreateParams(params);
    params.Style |= EditStyleBits() | (editStyle_ & (ES_READONLY | ES_NOHIDESEL));
    if (passwordChar_) params.Style |= ES_PASSWORD;
    if (borderStyle_ == bsSingle) params.ExStyle |= WS_EX_CLIENTEDGE;
    // No class-level redraw on resize: WM_SIZE relayouts and invalidates the text itself.
    params.WindowClass.style &= ~(CS_HREDRAW | CS_VREDRAW);
}

void TCustomEdit::CreateWnd() {
    TWinControl::CreateWnd();
    // The window's style rules from now on: subclasses may have added bits of their own.
    editStyle_ = DWORD(GetWindowLongA(handle_, GWL_STYLE)) & 0xFFFF;
    formatRectSet_ = false;
    FreeMeasureDc();
    advances_.clear();
    Relayout();
}

// ---- text and positions ----

std::string TCustomEdit::Text() const {
    // Joins lines with CR LF; the reserve overestimates by one break.
    std::size_t size = 0;
    for (const auto& l : lines_) size += l.size() + 2;
    std::string out;
    out.reserve(size);
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (i) out += "\r\n";
        out += lines_[i];
    }
    return out;
}

// Bytes, with each break as two: lines {"ab", "c"} give (2+2) + (1+2) - 2 = 5, the length of
// "ab\r\nc".
int TCustomEdit::GetTextLen() const {
    int n = 0;
    for (const auto& l : lines_) n += int(l.size()) + 2;
    return n - 2;
}

void TCustomEdit::SetText(const std::string& value) {
    // Equal text is a no-op: no undo reset, no notification, no OnChange.
    if (Text() == value) return;
    Perform(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(value.c_str()));
    Perform(CM_TEXTCHANGED, 0, 0);
}

void TCustomEdit::SetTextLines(const std::string& text) {
    lines_ = SplitLines(text);
    // A single-line edit keeps only the first line of text that holds breaks.
    if (!MultiLine() && lines_.size() > 1) lines_.resize(1);
    breaks_.assign(lines_.size(), std::vector<int>());
    rowsDirty_ = true;
    // Replacing the text puts the caret at the start, scrolls to the top and drops every undo
    // step.
    anchor_ = caret_ = Pos();
    xOffset_ = 0;
    topRow_ = 0;
    undo_.clear();
    undoSealed_ = true;
    RewrapLines(0, LineCount() - 1);
    SelectionChanged();
    UpdateScrollBars();
}

TCustomEdit::Pos TCustomEdit::ToPos(int index) const {
    Pos p;
    // Negative indices clamp to the start.
    index = std::max(0, index);
    for (p.line = 0; p.line < LineCount(); ++p.line) {
        int len = int(lines_[std::size_t(p.line)].size());
        if (index <= len) {
            // Never inside a character.
            const std::string& s = lines_[std::size_t(p.line)];
            while (index > 0 && index < len && IsCont(s[std::size_t(index)])) --index;
            p.off = index;
            return p;
        }
        index -= len + 2;
        if (index < 0) {  // inside the line break: its end
            p.off = len;
            return p;
        }
    }
    // An index past the text clamps to the end of the last line.
    p.line = LineCount() - 1;
    p.off = int(lines_.back().size());
    return p;
}

int TCustomEdit::ToIndex(Pos p) const {
    int index = 0;
    // The inverse of ToPos for positions on a character boundary.
    for (int i = 0; i < p.line; ++i) index += int(lines_[std::size_t(i)].size()) + 2;
    return index + p.off;
}

std::string TCustomEdit::RangeText(Pos from, Pos to) const {
    // Order-free: the ends may come in either order.
    if (to < from) std::swap(from, to);
    if (from.line == to.line)
        return lines_[std::size_t(from.line)].substr(std::size_t(from.off), std::size_t(to.off - from.off));
    std::string out = lines_[std::size_t(from.line)].substr(std::size_t(from.off));
    for (int l = from.line + 1; l < to.line; ++l) out += "\r\n" + lines_[std::size_t(l)];
    out += "\r\n" + lines_[std::size_t(to.line)].substr(0, std::size_t(to.off));
    return out;
}

int TCustomEdit::CountChars() const {
    int n = 0;
    // Characters, with each break as two, the same rule maxLength_ uses in Insert.
    for (const auto& l : lines_) n += CharCount(l) + 2;
    return n - 2;
}

// Byte indices, whichever way the selection was made.
int TCustomEdit::SelStart() const { return ToIndex(std::min(anchor_, caret_)); }
int TCustomEdit::SelLength() const { return ToIndex(std::max(anchor_, caret_)) - SelStart(); }
std::string TCustomEdit::SelText() const { return RangeText(anchor_, caret_); }

void TCustomEdit::SetSelStart(int value) {
    Pos p = ToPos(value);
    SetSelection(p, p);
}

void TCustomEdit::SetSelLength(int value) {
    // Keeps the selection's start and forgets its direction; a negative length is taken as 0 and
    // an overlong one ends at the end of the text.
    Pos from = std::min(anchor_, caret_);
    SetSelection(from, ToPos(ToIndex(from) + std::max(0, value)));
}

void TCustomEdit::SelectAll() { SetSelection(Pos(), Pos{LineCount() - 1, int(lines_.back().size())}); }

void TCustomEdit::SetSelText(const std::string& value) {
    // TRUE makes the replacement undoable; EM_REPLACESEL with 0 drops the undo steps it added.
    Perform(EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(value.c_str()));
}

void TCustomEdit::ClearSelection() { Perform(WM_CLEAR); }
void TCustomEdit::CopyToClipboard() { Perform(WM_COPY); }
void TCustomEdit::CutToClipboard() { Perform(WM_CUT); }
void TCustomEdit::PasteFromClipboard() { Perform(WM_PASTE); }
void TCustomEdit::Undo() { Perform(WM_UNDO); }
void TCustomEdit::ClearUndo() { Perform(EM_EMPTYUNDOBUFFER); }

// ---- properties ----

void TCustomEdit::SetMaxLength(int value) {
    // 0 means no limit; negative values become 0.
    maxLength_ = std::max(0, value);
    if (handle_) Perform(EM_LIMITTEXT, WPARAM(maxLength_));
}

void TCustomEdit::SetReadOnly(bool value) {
    if (ReadOnly() == value) return;
    // Through the message so editStyle_ and the window's style change together.
    Perform(EM_SETREADONLY, value ? TRUE : FALSE);
}

void TCustomEdit::SetPasswordChar(char value) {
    if (passwordChar_ == value) return;
    Perform(EM_SETPASSWORDCHAR, WPARAM(static_cast<unsigned char>(value)));
}

void TCustomEdit::SetHideSelection(bool value) {
    if (HideSelection() == value) return;
    editStyle_ = value ? (editStyle_ & ~ES_NOHIDESEL) : (editStyle_ | ES_NOHIDESEL);
    InvalidateText();
}

void TCustomEdit::SetCharCase(TEditCharCase value) {
    if (charCase_ == value) return;
    charCase_ = value;
    ApplyEditStyle();
    // The existing text is converted byte by byte too, and SetText reports the change only when
    // something was altered.
    if (value != ecNormal) {
        std::string t = Text();
        for (char& c : t)
            c = char(value == ecUpperCase ? std::toupper(static_cast<unsigned char>(c))
                                          : std::tolower(static_cast<unsigned char>(c)));
        SetText(t);
    }
}

void TCustomEdit::SetBorderStyle(TBorderStyle value) {
    if (borderStyle_ == value) return;
    borderStyle_ = value;
    // The client edge is an extended style given at creation, so the window is rebuilt.
    if (handle_) RecreateWnd();
}

void TCustomEdit::SetAlignment(TAlignment value) {
    if (alignment_ == value) return;
    alignment_ = value;
    ApplyEditStyle();
}

void TCustomEdit::SetAutoSize(bool value) {
    if (autoSize_ == value) return;
    autoSize_ = value;
    AdjustHeight();
}

void TCustomEdit::AdjustHeight() {
    // Only single-line edits size themselves, and not while loading.
    if (!autoSize_ || MultiLine() || (ComponentState() & csLoading)) return;
    int edge = borderStyle_ == bsSingle ? 2 : 0;
    // With a 16-pixel line and a single border: 16 + 2*2 + 2 = 22.
    int height = LineHeight() + 2 * edge + 2;
    if (height != height_) SetBounds(left_, top_, width_, height);
}

void TCustomEdit::Change() {
    if (OnChange) OnChange(this);
}

void TCustomEdit::NotifyChange() {
    // With a parent window the codes go to it as WM_COMMAND with the control's ID; without one
    // they come back here as CN_COMMAND, where Dispatch turns EN_CHANGE into Change.
    auto notify = [this](WORD code) {
        HWND parent = handle_ ? GetParent(handle_) : nullptr;
        if (parent) {
            SendMessage(parent, WM_COMMAND, MAKEWPARAM(WORD(GetWindowLongA(handle_, GWL_ID)), code),
                        reinterpret_cast<LPARAM>(handle_));
        } else {
            Perform(CN_COMMAND, MAKEWPARAM(0, code), 0);
        }
    };
    notify(EN_UPDATE);
    notify(EN_CHANGE);
}

// ---- layout ----

int TCustomEdit::CharWidth(unsigned cp) {
    // A tab is four spaces wide, as Shown draws it.
    if (cp == '\t') return 4 * CharWidth(' ');
    // Advances are cached per code point until the font or window changes.
    auto it = advances_.find(cp);
    if (it != advances_.end()) return it->second;
    // The measuring DC is made lazily, with the control's current font selected.
    if (!measureDc_) {
        measureDc_ = CreateCompatibleDC(nullptr);
        SelectObject(measureDc_, font_->Handle());
    }
    std::string s = Encode(cp);
    SIZE size{};
    GetTextExtentPoint32(measureDc_, s.data(), int(s.size()), &size);
    advances_[cp] = size.cx;
    return size.cx;
}

std::string TCustomEdit::Shown(const std::string& s) const {
    // A password shows one mask character per character of the text, whatever its byte length.
    if (passwordChar_) return std::string(std::size_t(CharCount(s)), passwordChar_);
    // Tabs are widened to four spaces so drawn widths match CharWidth's.
    if (s.find('\t') == std::string::npos) return s;
    std::string out;
    for (char c : s) {
        if (c == '\t')
            out += "    ";
        else
            out += c;
    }
    return out;
}

int TCustomEdit::TextWidth(const std::string& s, int from, int to) {
    int w = 0;
    // Sums advances over the byte range [from, to); under a password each character measures as
    // the mask.
    for (int i = from; i < to;) {
        int len = 1;
        unsigned cp = CodePointAt(s, i, &len);
        w += CharWidth(passwordChar_ ? static_cast<unsigned char>(passwordChar_) : cp);
        i += len;
    }
    return w;
}

int TCustomEdit::LineHeight() const {
    // 16 until Relayout has read the font's height.
    if (lineHeight_ > 0) return lineHeight_;
    return 16;
}

RECT TCustomEdit::FormatRect() const {
    // A rectangle set by EM_SETRECT wins until WM_SIZE, a new window or EM_SETRECT with no
    // rectangle drops it.
    if (formatRectSet_) return formatRect_;
    RECT r = ClientRect();
    r.left += kMargin;
    r.right -= kMargin;
    // A client narrower than the margins gives zero width, not negative.
    if (r.right < r.left) r.right = r.left;
    return r;
}

void TCustomEdit::Relayout() {
    // Line height and wrapping both depend on the font held by this DC.
    if (!measureDc_) {
        measureDc_ = CreateCompatibleDC(nullptr);
        SelectObject(measureDc_, font_->Handle());
    }
    TEXTMETRIC tm;
    // The font's full height including its leading, the pitch of every row.
    if (GetTextMetrics(measureDc_, &tm)) lineHeight_ = tm.tmHeight;
    for (auto& b : breaks_) b.clear();
    rowsDirty_ = true;
    RewrapLines(0, LineCount() - 1);
    SetTopRow(topRow_);
    EnsureCaretVisible();
    UpdateScrollBars();
    InvalidateText();
}

void TCustomEdit::RewrapLines(int first, int last) {
    // Without wrapping every line is one row; rows go stale only when a line had breaks to clear.
    if (!Wraps()) {
        for (int l = first; l <= last; ++l) {
            if (!breaks_[std::size_t(l)].empty()) {
                breaks_[std::size_t(l)].clear();
                rowsDirty_ = true;
            }
        }
        return;
    }
    RECT r = FormatRect();
    // At least one pixel, so a collapsed control still wraps one character per row.
    int width = std::max(1, int(r.right - r.left));
    for (int l = first; l <= last; ++l) {
        const std::string& s = lines_[std::size_t(l)];
        std::vector<int> b;
        int rowStart = 0, x = 0, lastBreak = -1;
        for (int i = 0; i < int(s.size());) {
            int len = 1;
            unsigned cp = CodePointAt(s, i, &len);
            int w = CharWidth(passwordChar_ ? static_cast<unsigned char>(passwordChar_) : cp);
            // Blanks hang past the edge; a word that does not fit goes to the next row, or is
            // broken between characters when it is longer than a row.
            if (cp != ' ' && x + w > width && i > rowStart) {
                // Breaks after the last blank when there is one, else before this character. Width
                // 50 with 10-pixel characters, "aaa bbb": after "aaa " x is 40, the first b brings
                // it to 50, the second would pass 50, so the row breaks at 4, giving "aaa " and
                // "bbb".
                int at = lastBreak > rowStart ? lastBreak : i;
                b.push_back(at);
                rowStart = at;
                // The new row already holds the characters from the break up to here.
                x = TextWidth(s, at, i);
                lastBreak = -1;
            }
            x += w;
            i += len;
            // A break point sits after a blank, so the blank stays at the end of the row before.
            if (cp == ' ') lastBreak = i;
        }
        // The index in rowStart_ depends only on how many rows each line has, so it is rebuilt
        // only when a count changes.
        if (b.size() != breaks_[std::size_t(l)].size()) rowsDirty_ = true;
        breaks_[std::size_t(l)] = std::move(b);
    }
}

void TCustomEdit::EnsureRows() const {
    // Also rebuilds when the number of lines changed without a flag.
    if (!rowsDirty_ && rowStart_.size() == lines_.size() + 1) return;
    rowStart_.resize(lines_.size() + 1);
    int rows = 0;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        // rowStart_[i] is line i's first row and the extra last entry is the total: break counts
        // {0, 2, 0} give {0, 1, 4, 5}.
        rowStart_[i] = rows;
        rows += int(breaks_[i].size()) + 1;
    }
    rowStart_[lines_.size()] = rows;
    rowsDirty_ = false;
}

int TCustomEdit::RowCount() const {
    EnsureRows();
    return rowStart_.back();
}

TCustomEdit::Row TCustomEdit::RowAt(int row) const {
    EnsureRows();
    // Rows outside the text clamp to the first or last row.
    row = std::clamp(row, 0, rowStart_.back() - 1);
    int line = int(std::upper_bound(rowStart_.begin(), rowStart_.end() - 1, row) - rowStart_.begin()) - 1;
    const auto& b = breaks_[std::size_t(line)];
    int k = row - rowStart_[std::size_t(line)];
    int start = k == 0 ? 0 : b[std::size_t(k - 1)];
    int end = k < int(b.size()) ? b[std::size_t(k)] : int(lines_[std::size_t(line)].size());
    return Row{line, start, end};
}

int TCustomEdit::RowOf(Pos p) const {
    EnsureRows();
    const auto& b = breaks_[std::size_t(p.line)];
    // An offset exactly at a break belongs to the row that starts there.
    int k = int(std::upper_bound(b.begin(), b.end(), p.off) - b.begin());
    return rowStart_[std::size_t(p.line)] + k;
}

int TCustomEdit::VisibleRows() const {
    RECT r = FormatRect();
    // Only whole rows count, with at least one.
    return std::max(1, int(r.bottom - r.top) / LineHeight());
}

void TCustomEdit::SetTopRow(int row) {
    // A single-line edit never scrolls vertically; a memo stops where the last row reaches the
    // bottom.
    int top = MultiLine() ? std::clamp(row, 0, std::max(0, RowCount() - VisibleRows())) : 0;
    if (top == topRow_) return;
    topRow_ = top;
    UpdateScrollBars();
    InvalidateText();
}

int TCustomEdit::RowX(const Row& r) {
    RECT rect = FormatRect();
    int x = rect.left - xOffset_;
    // Centre or right alignment moves only rows narrower than the rectangle; wider rows start at
    // the left.
    DWORD align = editStyle_ & (ES_CENTER | ES_RIGHT);
    if (align) {
        int free = int(rect.right - rect.left) - TextWidth(lines_[std::size_t(r.line)], r.start, r.end);
        // Centring puts half the free space on the left.
        if (free > 0) x += (align & ES_CENTER) ? free / 2 : free;
    }
    return x;
}

int TCustomEdit::XOf(Pos p) {
    Row r = RowAt(RowOf(p));
    return RowX(r) + TextWidth(lines_[std::size_t(p.line)], r.start, p.off);
}

TPoint TCustomEdit::CaretPos() const {
    // XOf fills the width cache, hence the const_cast.
    auto* self = const_cast<TCustomEdit*>(this);
    RECT rect = FormatRect();
    return TPoint(self->XOf(caret_), rect.top + (RowOf(caret_) - topRow_) * LineHeight());
}

TCustomEdit::Pos TCustomEdit::HitTest(int x, int y) {
    RECT rect = FormatRect();
    // Floors the division for points above the rectangle: with top 2 and 16-pixel rows, y = -5
    // gives -1 - (6/16) = -1, the row above the top row.
    int row = topRow_ + (y >= rect.top ? (y - rect.top) / LineHeight() : -1 - (rect.top - y - 1) / LineHeight());
    if (!MultiLine()) row = 0;
    row = std::clamp(row, 0, RowCount() - 1);
    Row r = RowAt(row);
    const std::string& s = lines_[std::size_t(r.line)];
    int cx = RowX(r);
    int i = r.start;
    while (i < r.end) {
        int len = 1;
        unsigned cp = CodePointAt(s, i, &len);
        int w = CharWidth(passwordChar_ ? static_cast<unsigned char>(passwordChar_) : cp);
        // A point left of a character's middle (rounded up) lands before it, else after.
        if (x < cx + (w + 1) / 2) return Pos{r.line, i};
        cx += w;
        i += len;
    }
    // The end of a wrapped row is the start of the next one: stay before its last character.
    if (r.end < int(s.size()) && r.end > r.start) return Pos{r.line, PrevChar(s, r.end)};
    return Pos{r.line, r.end};
}

// ---- selection, caret and scrolling ----

void TCustomEdit::SetSelection(Pos anchor, Pos caret, bool keepColumn) {
    // caretX_ is the pixel column Up and Down aim for; any other move forgets it.
    if (!keepColumn) caretX_ = -1;
    // An unchanged selection still scrolls the caret into view.
    if (anchor == anchor_ && caret == caret_) {
        EnsureCaretVisible();
        return;
    }
    anchor_ = anchor;
    caret_ = caret;
    // Any caret move closes the open typing step, so the next typed character starts a new undo
    // step.
    undoSealed_ = true;
    SelectionChanged();
}

void TCustomEdit::SelectionChanged() {
    // While text is selected it is the primary selection, unless it is a password.
    if (anchor_ != caret_ && !passwordChar_) {
        ClipboardClaimPrimary(this, [this] { return SelText(); });
        primaryClaimed_ = true;
    } else if (primaryClaimed_) {
        ClipboardReleasePrimary(this);
        primaryClaimed_ = false;
    }
    // Scrolling, blinking and repainting all follow every change of selection.
    EnsureCaretVisible();
    ResetCaretBlink();
    InvalidateText();
}

void TCustomEdit::EnsureCaretVisible() {
    if (MultiLine()) {
        int row = RowOf(caret_);
        int visible = VisibleRows();
        if (row < topRow_)
            SetTopRow(row);
        else if (row >= topRow_ + visible)
            SetTopRow(row - visible + 1);
    }
    if (Wraps()) {
        // A wrapping edit never scrolls horizontally.
        xOffset_ = 0;
        return;
    }
    RECT rect = FormatRect();
    int width = int(rect.right - rect.left);
    int x = XOf(caret_);
    int old = xOffset_;
    // Scrolls a quarter of the width beyond the caret: width 100 with right edge 101 and caret at
    // 130 raises the offset by 130 - 101 + 1 + 25 = 55.
    if (x < rect.left)
        xOffset_ = std::max(0, xOffset_ - (int(rect.left) - x) - width / 4);
    else if (x >= rect.right)
        xOffset_ += x - int(rect.right) + 1 + width / 4;
    if (xOffset_ != old) {
        InvalidateText();
        UpdateScrollBars();
    }
}

void TCustomEdit::UpdateScrollBars() {
    if (!handle_) return;
    DWORD style = DWORD(GetWindowLongA(handle_, GWL_STYLE));
    // Only bars the window's style has are fed; a memo adds them through ScrollBars.
    if (style & WS_VSCROLL) {
        SCROLLINFO si;
        si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
        si.nMin = 0;
        si.nMax = RowCount() - 1;
        si.nPage = UINT(VisibleRows());
        si.nPos = topRow_;
        SetScrollInfo(handle_, SB_VERT, &si, TRUE);
    }
    if (style & WS_HSCROLL) {
        // The horizontal range is the widest line in pixels, measured on every call.
        int widest = 0;
        for (int l = 0; l < LineCount(); ++l)
            widest = std::max(widest, TextWidth(lines_[std::size_t(l)], 0, int(lines_[std::size_t(l)].size())));
        RECT rect = FormatRect();
        SCROLLINFO si;
        si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
        si.nMin = 0;
        si.nMax = widest;
        si.nPage = UINT(std::max(1, int(rect.right - rect.left)));
        si.nPos = xOffset_;
        SetScrollInfo(handle_, SB_HORZ, &si, TRUE);
    }
}

void TCustomEdit::ResetCaretBlink() {
    if (!focused_ || !handle_) return;
    caretOn_ = true;
    SetTimer(handle_, kCaretTimer, kCaretBlinkMs);
}

void TCustomEdit::InvalidateText() {
    if (handle_) InvalidateRect(handle_, nullptr, TRUE);
}

namespace {

// The whole thumb position of a scroll message whose word holds its low 16 bits: the bar's
// track position when it agrees, else the value with those bits nearest the current one.
int FullThumbPosition(WORD word, const SCROLLINFO& si, int current) {
    // When the bar's tracking position has the same low 16 bits, it is taken whole.
    if (WORD(si.nTrackPos) == word) return si.nTrackPos;
    // Otherwise the candidate nearest the current value wins: current 70000 (0x11170) with word
    // 0x1180 gives 0x11180, 70016; the candidates 0x10000 lower and higher are farther.
    int base = current - (current & 0xFFFF);
    int best = base + word;
    for (int candidate : {base - 0x10000 + word, base + 0x10000 + word})
        if (std::abs(candidate - current) < std::abs(best - current)) best = candidate;
    // The result stays within the bar's range.
    return std::clamp(best, si.nMin, std::max(si.nMin, si.nMax));
}

}  // namespace

void TCustomEdit::VScroll(int code, WORD word) {
    SCROLLINFO si;
    si.fMask = SIF_ALL;
    if (handle_) GetScrollInfo(handle_, SB_VERT, &si);
    int page = VisibleRows();
    switch (code) {
        case SB_LINEUP: SetTopRow(topRow_ - 1); break;
        case SB_LINEDOWN: SetTopRow(topRow_ + 1); break;
        case SB_PAGEUP: SetTopRow(topRow_ - page); break;
        case SB_PAGEDOWN: SetTopRow(topRow_ + page); break;
        case SB_TOP: SetTopRow(0); break;
        // RowCount is beyond the end; SetTopRow clamps it to the last page.
        case SB_BOTTOM: SetTopRow(RowCount()); break;
        // The whole position from the bar: the message's word would cut it at 65535.
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: SetTopRow(FullThumbPosition(word, si, topRow_)); break;
        default: break;
    }
}

void TCustomEdit::HScroll(int code) {
    SCROLLINFO si;
    si.fMask = SIF_ALL;
    if (handle_) GetScrollInfo(handle_, SB_HORZ, &si);
    RECT rect = FormatRect();
    int page = std::max(1, int(rect.right - rect.left));
    int x = xOffset_;
    switch (code) {
        // A line step is the width of an x in the current font.
        case SB_LINELEFT: x -= CharWidth('x'); break;
        case SB_LINERIGHT: x += CharWidth('x'); break;
        case SB_PAGELEFT: x -= page; break;
        case SB_PAGERIGHT: x += page; break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: x = si.nTrackPos; break;
        default: return;
    }
    // Clamped so the last page still fills the view.
    x = std::clamp(x, 0, std::max(0, si.nMax - page + 1));
    if (x == xOffset_) return;
    xOffset_ = x;
    UpdateScrollBars();
    InvalidateText();
}

// ---- editing ----

TCustomEdit::Pos TCustomEdit::ReplaceRange(Pos from, Pos to, const std::string& text, bool typing, bool userEdit) {
    // The single editing path: replaces [from, to) with text, records undo, rewraps, puts the
    // caret after the insertion and notifies. Returns that end position.
    if (to < from) std::swap(from, to);
    std::vector<std::string> parts = SplitLines(text);
    // A single-line edit keeps only the first line of the text.
    if (!MultiLine()) parts.resize(1);
    std::string removed = RangeText(from, to);
    std::string inserted;
    for (std::size_t i = 0; i < parts.size(); ++i) inserted += (i ? "\r\n" : "") + parts[i];
    // Nothing removed and nothing inserted: no undo step, no notification.
    if (removed.empty() && inserted.empty()) return from;

    // Undo: consecutive typed characters make one step.
    {
        // Typed text extends the last step only when it is a typing step, nothing was removed, the
        // text holds no break and no other action sealed the step.
        bool merge = typing && !undoSealed_ && !undo_.empty() && undo_.back().typing && removed.empty() &&
                     parts.size() == 1;
        if (merge) {
            UndoStep& last = undo_.back();
            // The end of the step's insertion: at {0, 3} with inserted "ab" it is {0, 5}, so a
            // character typed at {0, 5} joins that step.
            Pos end = last.at;
            // The step's inserted text ends where this one starts.
            std::vector<std::string> lp = SplitLines(last.inserted);
            end.line += int(lp.size()) - 1;
            end.off = (lp.size() == 1 ? last.at.off : 0) + int(lp.back().size());
            merge = end == from;
        }
        if (merge) {
            undo_.back().inserted += inserted;
        } else {
            undo_.push_back(UndoStep{from, removed, inserted, anchor_, caret_, typing});
        }
        // A non-typing edit seals its step; typing leaves it open for the next character.
        undoSealed_ = !typing;
    }

    std::string& first = lines_[std::size_t(from.line)];
    // The tail is saved before the first line is cut, since from and to may share a line.
    std::string tail = lines_[std::size_t(to.line)].substr(std::size_t(to.off));
    first.resize(std::size_t(from.off));
    if (to.line > from.line) {
        // Whole lines between the ends go, with their wrap breaks.
        lines_.erase(lines_.begin() + from.line + 1, lines_.begin() + to.line + 1);
        breaks_.erase(breaks_.begin() + from.line + 1, breaks_.begin() + to.line + 1);
        rowsDirty_ = true;
    }
    Pos end;
    lines_[std::size_t(from.line)] += parts[0];
    // One part: the tail goes back on the same line; more parts: new lines are inserted and the
    // tail ends the last.
    if (parts.size() == 1) {
        end = Pos{from.line, int(lines_[std::size_t(from.line)].size())};
        lines_[std::size_t(from.line)] += tail;
    } else {
        lines_.insert(lines_.begin() + from.line + 1, parts.begin() + 1, parts.end());
        breaks_.insert(breaks_.begin() + from.line + 1, parts.size() - 1, std::vector<int>());
        rowsDirty_ = true;
        int last = from.line + int(parts.size()) - 1;
        end = Pos{last, int(lines_[std::size_t(last)].size())};
        lines_[std::size_t(last)] += tail;
    }
    // Only the changed lines are rewrapped; the row index is rebuilt if their row counts changed.
    RewrapLines(from.line, end.line);
    // TMemoStrings passes false, so changes made through Lines leave the modified flag alone.
    if (userEdit) modified_ = true;
    anchor_ = caret_ = end;
    caretX_ = -1;
    SelectionChanged();
    UpdateScrollBars();
    NotifyChange();
    return end;
}

bool TCustomEdit::Insert(const std::string& textIn, bool typing) {
    std::string text = textIn;
    // A single-line edit keeps the text only up to its first break.
    if (!MultiLine()) {
        std::size_t cut = text.find_first_of("\r\n");
        if (cut != std::string::npos) text.resize(cut);
    }
    // Forced case converts each byte before insertion.
    if (editStyle_ & (ES_UPPERCASE | ES_LOWERCASE))
        for (char& c : text)
            c = char((editStyle_ & ES_UPPERCASE) ? std::toupper(static_cast<unsigned char>(c))
                                                 : std::tolower(static_cast<unsigned char>(c)));
    if (maxLength_ > 0) {
        // The limit counts characters; a line break counts as two.
        int room = maxLength_ - (CountChars() - CharCount(SelText()));
        int wanted = CharCount(text);
        // maxLength_ 10 with 8 characters of text of which 2 are selected leaves room 4: pasting 6
        // characters inserts the first 4, while typing that does not fit inserts nothing.
        if (wanted > room) {
            // Typing is never cut short, and neither is anything when there is no room at all: the
            // edit beeps and tells its parent EN_MAXTEXT.
            if (typing || room <= 0) {
                MessageBeep(0);
                if (handle_ && GetParent(handle_))
                    SendMessage(GetParent(handle_), WM_COMMAND,
                                MAKEWPARAM(WORD(GetWindowLongA(handle_, GWL_ID)), EN_MAXTEXT),
                                reinterpret_cast<LPARAM>(handle_));
                return false;
            }
            text = FirstChars(text, room);
            // A cut between CR and LF would leave a lone CR, which is dropped.
            if (!text.empty() && text.back() == '\r') text.pop_back();
        }
    }
    // The inserted text replaces the selection, or goes at the caret when nothing is selected.
    ReplaceRange(anchor_, caret_, text, typing, true);
    return true;
}

TCustomEdit::Pos TCustomEdit::MoveChar(Pos p, int direction) const {
    const std::string& s = lines_[std::size_t(p.line)];
    // Left of a line's start is the end of the line above; at the start of the text the position
    // stays.
    if (direction < 0) {
        if (p.off > 0) return Pos{p.line, PrevChar(s, p.off)};
        if (p.line > 0) return Pos{p.line - 1, int(lines_[std::size_t(p.line - 1)].size())};
        return p;
    }
    // Right of a line's end is the start of the next line; at the end of the text it stays.
    if (p.off < int(s.size())) return Pos{p.line, NextChar(s, p.off)};
    if (p.line + 1 < LineCount()) return Pos{p.line + 1, 0};
    return p;
}

TCustomEdit::Pos TCustomEdit::MoveWord(Pos p, int direction) const {
    auto classAt = [this](Pos q) {
        int len = 1;
        return CharClass(CodePointAt(lines_[std::size_t(q.line)], q.off, &len));
    };
    if (direction > 0) {
        // Forward: at a line's end the move crosses to the next line; else it skips the run of the
        // caret's class, then any blanks after it.
        if (p.off >= int(lines_[std::size_t(p.line)].size())) return MoveChar(p, 1);
        int cls = classAt(p);
        while (p.off < int(lines_[std::size_t(p.line)].size()) && classAt(p) == cls) p = MoveChar(p, 1);
        while (p.off < int(lines_[std::size_t(p.line)].size()) && classAt(p) == 0) p = MoveChar(p, 1);
        return p;
    }
    // Backward: at a line's start the move crosses to the end of the line above.
    if (p.off == 0) return MoveChar(p, -1);
    Pos q = MoveChar(p, -1);
    // Blanks before the caret are skipped first.
    while (q.off > 0 && classAt(q) == 0) {
        p = q;
        q = MoveChar(q, -1);
    }
    // Blanks reaching the line's start: the move stops at the first character.
    if (classAt(q) == 0) return q;
    int cls = classAt(q);
    p = q;
    // Then back to the start of the run of the class found.
    while (p.off > 0) {
        Pos r = MoveChar(p, -1);
        if (classAt(r) != cls) break;
        p = r;
    }
    return p;
}

void TCustomEdit::DeleteSelectionOr(int direction, bool word) {
    if (ReadOnly()) {
        MessageBeep(0);
        return;
    }
    // A selection is deleted whole; otherwise one character or word towards direction.
    if (anchor_ != caret_) {
        ReplaceRange(anchor_, caret_, "", false, true);
        return;
    }
    // Nothing to delete at the text's ends.
    Pos other = word ? MoveWord(caret_, direction) : MoveChar(caret_, direction);
    if (other == caret_) return;
    ReplaceRange(caret_, other, "", false, true);
}

void TCustomEdit::UndoStepBack() {
    if (undo_.empty()) return;
    UndoStep step = undo_.back();
    undo_.pop_back();
    std::vector<std::string> parts = SplitLines(step.inserted);
    // The end of the step's insertion, found as in ReplaceRange's merge test.
    Pos end{step.at.line + int(parts.size()) - 1, (parts.size() == 1 ? step.at.off : 0) + int(parts.back().size())};
    std::size_t depth = undo_.size();
    ReplaceRange(step.at, end, step.removed, false, true);
    undo_.resize(depth);  // undoing is not itself a step
    undoSealed_ = true;
    // The selection goes back to what it was before the step.
    anchor_ = step.anchor;
    caret_ = step.caret;
    SelectionChanged();
}

void TCustomEdit::KeyDownEdit(WORD key) {
    bool shift = GetKeyState(VK_SHIFT) < 0;
    bool ctrl = GetKeyState(VK_CONTROL) < 0;
    Pos c = caret_;
    bool move = true;
    bool keepColumn = false;
    switch (key) {
        case VK_LEFT:
            // Plain Left or Right with a selection collapses it to its left or right end.
            if (!shift && anchor_ != caret_ && !ctrl)
                c = std::min(anchor_, caret_);
            else
                c = ctrl ? MoveWord(c, -1) : MoveChar(c, -1);
            break;
        case VK_RIGHT:
            if (!shift && anchor_ != caret_ && !ctrl)
                c = std::max(anchor_, caret_);
            else
                c = ctrl ? MoveWord(c, 1) : MoveChar(c, 1);
            break;
        // Home and End act on the caret's wrapped row; with Ctrl on the whole text.
        case VK_HOME:
            if (ctrl)
                c = Pos();
            else
                c = Pos{c.line, RowAt(RowOf(c)).start};
            break;
        case VK_END:
            if (ctrl) {
                c = Pos{LineCount() - 1, int(lines_.back().size())};
            } else {
                Row r = RowAt(RowOf(c));
                c = Pos{c.line, r.end};
                // As in HitTest, the end of a wrapped row stays before its last character, so the
                // caret stays on that row.
                if (r.end < int(lines_[std::size_t(c.line)].size()) && r.end > r.start)
                    c.off = PrevChar(lines_[std::size_t(c.line)], r.end);
            }
            break;
        case VK_UP:
        case VK_DOWN:
        case VK_PRIOR:
        case VK_NEXT: {
            if (!MultiLine()) {
                // A single-line edit moves along its line.
                c = (key == VK_UP || key == VK_PRIOR) ? MoveChar(c, -1) : MoveChar(c, 1);
                break;
            }
            // Page steps are one row short of a page so one row stays in view.
            int step = (key == VK_UP || key == VK_DOWN) ? 1 : std::max(1, VisibleRows() - 1);
            int row = RowOf(c) + ((key == VK_UP || key == VK_PRIOR) ? -step : step);
            // The column is taken from the caret on the first vertical move and kept across the
            // next ones.
            if (caretX_ < 0) caretX_ = XOf(c);
            int x = caretX_;
            row = std::clamp(row, 0, RowCount() - 1);
            // Page keys scroll the view by the step first, so the caret keeps its place on screen.
            if (key == VK_PRIOR || key == VK_NEXT) SetTopRow(topRow_ + ((key == VK_PRIOR) ? -step : step));
            RECT rect = FormatRect();
            // The target row is hit at the kept column; HitTest clamps rows out of range.
            c = HitTest(x, int(rect.top) + (row - topRow_) * LineHeight());
            keepColumn = true;
            break;
        }
        case VK_DELETE:
            move = false;
            // Shift+Delete cuts; Ctrl+Delete deletes a word.
            if (shift && !ctrl)
                Perform(WM_CUT);
            else
                DeleteSelectionOr(1, ctrl);
            break;
        case VK_INSERT:
            move = false;
            if (ctrl && !shift) Perform(WM_COPY);
            if (shift && !ctrl) Perform(WM_PASTE);
            break;
        default:
            move = false;
            // Ctrl shortcuts arrive as key downs with the letter's virtual key.
            if (ctrl && !shift) {
                switch (key) {
                    case 'A': SelectAll(); break;
                    case 'C': Perform(WM_COPY); break;
                    case 'X': Perform(WM_CUT); break;
                    case 'V': Perform(WM_PASTE); break;
                    case 'Z': Perform(WM_UNDO); break;
                    default: break;
                }
            }
            break;
    }
    if (move) {
        // The kept column is restored so the next Up or Down aims at the same x.
        int keep = caretX_;
        SetSelection(shift ? anchor_ : c, c, keepColumn);
        if (keepColumn) caretX_ = keep;
    }
}

void TCustomEdit::CharEdit(unsigned cp) {
    // Ctrl+Backspace deletes the word before the caret.
    if (cp == 8) {  // backspace
        DeleteSelectionOr(-1, GetKeyState(VK_CONTROL) < 0);
        return;
    }
    if (cp == '\r' || cp == '\n') {
        // Enter and tabs reach only a multi-line edit; Enter inserts CR LF.
        if (!MultiLine()) return;
        cp = '\r';
    } else if (cp == '\t') {
        if (!MultiLine()) return;
    } else if (cp < 32 || cp == 127 || (cp >= 0x80 && cp < 0xA0) || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) {
        return;  // control characters (Ctrl+letter arrives as its key)
    }
    if (ReadOnly()) {
        MessageBeep(0);
        return;
    }
    // Typing goes through Insert as a typing step, so limits and undo merging apply.
    Insert(cp == '\r' ? std::string("\r\n") : Encode(cp), true);
}

// ---- painting ----

void TCustomEdit::Paint(HDC dc) {
    RECT client = ClientRect();
    RECT rect = FormatRect();
    // A disabled control draws on the button face colour with grey text.
    TColor back = Enabled() ? Color() : clBtnFace;
    HBRUSH backBrush = CreateSolidBrush(ColorToRGB(back));
    FillRect(dc, &client, backBrush);
    DeleteObject(backBrush);
    HGDIOBJ oldFont = SelectObject(dc, font_->Handle());
    SetBkMode(dc, TRANSPARENT);
    Pos selFrom = std::min(anchor_, caret_), selTo = std::max(anchor_, caret_);
    // The selection shows only with focus, unless no-hide-selection is set.
    bool showSel = selFrom != selTo && (focused_ || (editStyle_ & ES_NOHIDESEL));
    RECT clip;
    IntersectRect(&clip, &rect, &client);
    int lh = LineHeight();
    // One extra row for the part-visible row at the bottom.
    int rows = MultiLine() ? VisibleRows() + 1 : 1;
    COLORREF textColor = Enabled() ? ColorToRGB(font_->Color()) : GetSysColor(COLOR_GRAYTEXT);
    for (int k = 0; k < rows; ++k) {
        int row = topRow_ + k;
        if (row >= RowCount()) break;
        Row r = RowAt(row);
        int y = int(rect.top) + k * lh;
        if (y >= clip.bottom) break;
        const std::string& s = lines_[std::size_t(r.line)];
        // Rows are drawn one at a time, so a wrapped line is cut at its breaks.
        std::string shown = Shown(s.substr(std::size_t(r.start), std::size_t(r.end - r.start)));
        int x = RowX(r);
        SetTextColor(dc, textColor);
        ExtTextOut(dc, x, y, ETO_CLIPPED, &clip, shown.data(), UINT(shown.size()), nullptr);
        if (!showSel) continue;
        Pos a{r.line, r.start}, b{r.line, r.end};
        Pos from = std::max(selFrom, a), to = std::min(selTo, b);
        // A selection running past this line's end also covers its break, drawn as one space's
        // width.
        bool lineBreakSelected = selTo.line > r.line && r.end == int(s.size());
        if (to < from || (from == to && !lineBreakSelected)) continue;
        int x0 = x + TextWidth(s, r.start, from.off);
        // Both ends are measured from the row's start in the control's own widths.
        int x1 = x + TextWidth(s, r.start, to.off) + (lineBreakSelected ? CharWidth(' ') : 0);
        RECT sel{x0, y, x1, y + lh};
        IntersectRect(&sel, &sel, &clip);
        if (IsRectEmpty(&sel)) continue;
        FillRect(dc, &sel, GetSysColorBrush(COLOR_HIGHLIGHT));
        SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
        // The row is drawn again in highlight colours, clipped to the selection's rectangle.
        ExtTextOut(dc, x, y, ETO_CLIPPED, &sel, shown.data(), UINT(shown.size()), nullptr);
    }
    if (CaretShowing()) {
        TPoint p = CaretPos();
        // The caret is a one-pixel bar of the text colour, the row's height.
        RECT caret{p.x, p.y, p.x + 1, p.y + lh};
        IntersectRect(&caret, &caret, &client);
        HBRUSH caretBrush = CreateSolidBrush(textColor);
        FillRect(dc, &caret, caretBrush);
        DeleteObject(caretBrush);
    }
    SelectObject(dc, oldFont);
}

void TCustomEdit::ShowContextMenu(int x, int y) {
    HMENU menu = CreatePopupMenu();
    bool editable = !ReadOnly();
    bool hasSel = anchor_ != caret_;
    bool secret = passwordChar_ != 0;
    // Command IDs are message numbers, so the chosen one is simply Performed.
    auto add = [&](UINT id, const char* text, bool enabled) {
        AppendMenuA(menu, MF_STRING | (enabled ? 0 : MF_GRAYED), id, text);
    };
    add(WM_UNDO, "&Undo", editable && CanUndo());
    AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    add(WM_CUT, "Cu&t", editable && hasSel && !secret);
    add(WM_COPY, "&Copy", hasSel && !secret);
    add(WM_PASTE, "&Paste", editable && !ClipboardGetText().empty());
    add(WM_CLEAR, "&Delete", editable && hasSel);
    AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    // EM_SETSEL only stands for Select All here: the choice calls SelectAll.
    add(EM_SETSEL, "Select &All", GetTextLen() > 0);
    // A menu asked for by keyboard comes at (-1, -1) and opens below the caret.
    if (x == -1 && y == -1) {
        TPoint p = ClientToScreen(CaretPos());
        x = p.x;
        y = p.y + LineHeight();
    }
    UINT cmd = UINT(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY, x, y, 0, handle_, nullptr));
    DestroyMenu(menu);
    if (cmd == EM_SETSEL)
        SelectAll();
    else if (cmd)
        Perform(cmd);
}

// ---- messages ----

void TCustomEdit::Dispatch(TMessage& m) {
    switch (m.Msg) {
        case CN_COMMAND:
            // EN_CHANGE turns into Change and so into OnChange.
            if (HIWORD(m.WParam) == EN_CHANGE) Change();
            m.Result = 0;
            return;
        case CM_ENTER:
            // Focus by mouse press does not select everything, so the click can place the caret.
            if (autoSelect_ && !(controlState_ & csLButtonDown) && !MultiLine()) SelectAll();
            TWinControl::Dispatch(m);
            return;
        case CM_FONTCHANGED:
            TWinControl::Dispatch(m);
            // Font changes invalidate the measuring DC and width cache, then rewrap and resize.
            FreeMeasureDc();
            advances_.clear();
            Relayout();
            AdjustHeight();
            return;
        case CM_COLORCHANGED:
        case CM_ENABLEDCHANGED:
            TWinControl::Dispatch(m);
            InvalidateText();
            return;
        case WM_CONTEXTMENU:
            // The control's own menu when it has one; else the edit's.
            if (popupMenu_) {
                TWinControl::Dispatch(m);
                return;
            }
            // The edit's own menu is built by DefaultHandler.
            DefaultHandler(m);
            return;
        default: TWinControl::Dispatch(m); return;
    }
}

void TCustomEdit::DefaultHandler(TMessage& m) {
    switch (m.Msg) {
        case WM_GETTEXT: {
            auto* buffer = reinterpret_cast<char*>(m.LParam);
            // A null buffer or zero size copies nothing.
            if (!buffer || m.WParam == 0) {
                m.Result = 0;
                return;
            }
            std::string t = Text();
            // Room is kept for the terminator: size 4 with "hello" copies "hel" and returns 3.
            std::size_t n = std::min<std::size_t>(m.WParam - 1, t.size());
            t.copy(buffer, n);
            buffer[n] = 0;
            m.Result = LRESULT(n);
            return;
        }
        case WM_GETTEXTLENGTH: m.Result = GetTextLen(); return;
        case WM_SETTEXT: {
            std::string t = m.LParam ? reinterpret_cast<const char*>(m.LParam) : "";
            text_ = t;
            // Text set by message is not undoable and clears the modified flag.
            SetTextLines(t);
            modified_ = false;
            NotifyChange();
            m.Result = TRUE;
            return;
        }
        case WM_PAINT:
        case WM_PRINTCLIENT: {
            PAINTSTRUCT ps;
            // WM_PRINTCLIENT comes with its own DC in WParam; WM_PAINT opens one.
            HDC dc = m.WParam ? reinterpret_cast<HDC>(m.WParam) : BeginPaint(handle_, &ps);
            if (dc) Paint(dc);
            if (!m.WParam) EndPaint(handle_, &ps);
            m.Result = 0;
            return;
        }
        // Erasing is skipped because Paint fills the whole client area.
        case WM_ERASEBKGND: m.Result = 1; return;
        case WM_SIZE:
            TWinControl::DefaultHandler(m);
            // A resize drops any EM_SETRECT rectangle.
            formatRectSet_ = false;
            Relayout();
            return;
        case WM_GETDLGCODE:
            // A multi-line edit takes every key; a single-line one leaves Tab and Enter to the
            // dialog.
            m.Result = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS | (MultiLine() ? DLGC_WANTALLKEYS : 0);
            return;
        case WM_SETFOCUS:
            focused_ = true;
            ResetCaretBlink();
            InvalidateText();
            if (handle_ && GetParent(handle_))
                SendMessage(GetParent(handle_), WM_COMMAND, MAKEWPARAM(WORD(GetWindowLongA(handle_, GWL_ID)), EN_SETFOCUS),
                            reinterpret_cast<LPARAM>(handle_));
            m.Result = 0;
            return;
        case WM_KILLFOCUS:
            focused_ = false;
            caretOn_ = false;
            selecting_ = false;
            if (handle_) KillTimer(handle_, kCaretTimer);
            InvalidateText();
            if (handle_ && GetParent(handle_))
                SendMessage(GetParent(handle_), WM_COMMAND,
                            MAKEWPARAM(WORD(GetWindowLongA(handle_, GWL_ID)), EN_KILLFOCUS),
                            reinterpret_cast<LPARAM>(handle_));
            m.Result = 0;
            return;
        case WM_TIMER:
            if (m.WParam == kCaretTimer) {
                // The caret turns on only while focused, so a late tick after losing focus keeps
                // it off.
                caretOn_ = !caretOn_ && focused_;
                InvalidateText();
                m.Result = 0;
                return;
            }
            break;
        case WM_KEYDOWN: KeyDownEdit(WORD(m.WParam)); m.Result = 0; return;
        case WM_CHAR: CharEdit(unsigned(m.WParam)); m.Result = 0; return;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK: {
            // A press focuses the edit before placing the caret.
            if (handle_ && GetFocus() != handle_) ::platform::SetFocus(handle_);
            Pos p = HitTest(m.XPos(), m.YPos());
            if (m.Msg == WM_LBUTTONDBLCLK) {
                // A double click selects the word under the pointer.
                const std::string& s = lines_[std::size_t(p.line)];
                int len = 1;
                // At a line's end the class is -1, so a double click there selects nothing.
                int cls = p.off < int(s.size()) ? CharClass(CodePointAt(s, p.off, &len)) : -1;
                Pos a = p, b = p;
                while (a.off > 0) {
                    Pos q = MoveChar(a, -1);
                    if (CharClass(CodePointAt(s, q.off, &len)) != cls) break;
                    a = q;
                }
                while (b.off < int(s.size()) && CharClass(CodePointAt(s, b.off, &len)) == cls) b = MoveChar(b, 1);
                // Selects the run of characters of the clicked class on that line.
                SetSelection(a, b);
            } else {
                // Shift extends the selection from its anchor.
                SetSelection((m.WParam & MK_SHIFT) ? anchor_ : p, p);
                selecting_ = true;
                // Capture keeps drag-selecting while the pointer leaves the control.
                if (handle_) SetCapture(handle_);
            }
            m.Result = 0;
            return;
        }
        case WM_MOUSEMOVE:
            // Drag selection moves only the caret end.
            if (selecting_ && (m.WParam & MK_LBUTTON)) SetSelection(anchor_, HitTest(m.XPos(), m.YPos()));
            m.Result = 0;
            return;
        case WM_LBUTTONUP:
            if (selecting_) {
                selecting_ = false;
                if (handle_ && GetCapture() == handle_) ReleaseCapture();
            }
            m.Result = 0;
            return;
        // Losing capture ends drag selection; the message also goes on to the default handler.
        case WM_CAPTURECHANGED: selecting_ = false; break;
        case WM_MBUTTONUP: {
            // A middle click pastes the primary selection where it points.
            if (ReadOnly()) {
                m.Result = 0;
                return;
            }
            // The primary selection, not the clipboard, is pasted where the middle click points.
            std::string text = ClipboardGetText(true);
            Pos p = HitTest(m.XPos(), m.YPos());
            SetSelection(p, p);
            // Pasting is not typing: it may be cut to the length limit.
            if (!text.empty()) Insert(text, false);
            m.Result = 0;
            return;
        }
        case WM_CONTEXTMENU:
            if (handle_ && GetFocus() != handle_) ::platform::SetFocus(handle_);
            ShowContextMenu(std::int16_t(LOWORD(std::uintptr_t(m.LParam))), std::int16_t(HIWORD(std::uintptr_t(m.LParam))));
            m.Result = 0;
            return;
        case WM_VSCROLL: VScroll(LOWORD(m.WParam), HIWORD(m.WParam)); m.Result = 0; return;
        case WM_HSCROLL: HScroll(LOWORD(m.WParam)); m.Result = 0; return;
        case WM_MOUSEWHEEL:
            if (MultiLine() && RowCount() > VisibleRows()) {
                int delta = std::int16_t(HIWORD(m.WParam));
                // Scrolls the rows the mouse settings give per notch: a delta of 120 with 3 lines
                // scrolls up 3 rows; a delta below one notch scrolls nothing.
                SetTopRow(topRow_ - delta / WHEEL_DELTA * Mouse->WheelScrollLines());
                m.Result = 0;
                return;
            }
            break;
        case WM_COPY:
            if (anchor_ != caret_ && !passwordChar_) ClipboardSetText(SelText());
            m.Result = 0;
            return;
        case WM_CUT:
            // A password's text never goes to the clipboard.
            if (anchor_ != caret_ && !passwordChar_ && !ReadOnly()) {
                ClipboardSetText(SelText());
                ReplaceRange(anchor_, caret_, "", false, true);
            }
            m.Result = 0;
            return;
        case WM_PASTE:
            if (ReadOnly()) {
                m.Result = 0;
                return;
            }
            // Paste goes through Insert, so a single-line edit takes the text up to its first
            // break only.
            if (std::string text = ClipboardGetText(); !text.empty()) Insert(text, false);
            m.Result = 0;
            return;
        case WM_CLEAR:
            if (anchor_ != caret_ && !ReadOnly()) ReplaceRange(anchor_, caret_, "", false, true);
            m.Result = 0;
            return;
        case WM_UNDO:
        case EM_UNDO:
            // Undo fails when read-only, or there is nothing to undo.
            m.Result = !undo_.empty() && !ReadOnly();
            if (m.Result) UndoStepBack();
            return;
        case EM_CANUNDO: m.Result = !undo_.empty(); return;
        case EM_EMPTYUNDOBUFFER:
            undo_.clear();
            undoSealed_ = true;
            m.Result = 0;
            return;
        case EM_GETSEL: {
            int from = SelStart(), to = from + SelLength();
            // The pointers get the full byte indices; the result clamps both to 16 bits.
            if (m.WParam) *reinterpret_cast<DWORD*>(m.WParam) = DWORD(from);
            if (m.LParam) *reinterpret_cast<DWORD*>(m.LParam) = DWORD(to);
            // Indices above 65535 appear as 65535 in the result.
            m.Result = MAKELONG(WORD(std::min(from, 0xFFFF)), WORD(std::min(to, 0xFFFF)));
            return;
        }
        case EM_SETSEL: {
            int from = int(m.WParam), to = int(m.LParam);
            int len = GetTextLen();
            // A negative start collapses the selection at the caret.
            if (from < 0) {
                SetSelection(caret_, caret_);
            } else {
                // A negative end selects to the end; both ends clamp to the text.
                if (to < 0) to = len;
                SetSelection(ToPos(std::min(from, len)), ToPos(std::min(to, len)));
            }
            m.Result = 0;
            return;
        }
        case EM_REPLACESEL: {
            std::string text = m.LParam ? reinterpret_cast<const char*>(m.LParam) : "";
            if (!MultiLine()) {
                std::size_t cut = text.find_first_of("\r\n");
                if (cut != std::string::npos) text.resize(cut);
            }
            std::size_t depth = undo_.size();
            ReplaceRange(anchor_, caret_, text, false, true);
            // With WParam 0 the steps this call added are dropped, so the replacement cannot be
            // undone.
            if (!m.WParam) undo_.resize(std::min(depth, undo_.size()));
            m.Result = 0;
            return;
        }
        case EM_GETRECT:
            if (m.LParam) *reinterpret_cast<RECT*>(m.LParam) = FormatRect();
            m.Result = 0;
            return;
        case EM_SETRECT:
        case EM_SETRECTNP:
            if (m.LParam) {
                // The rectangle stays until resize or a new window.
                formatRect_ = *reinterpret_cast<const RECT*>(m.LParam);
                formatRectSet_ = true;
            } else {
                formatRectSet_ = false;
            }
            Relayout();
            m.Result = 0;
            return;
        case EM_GETMODIFY: m.Result = modified_; return;
        case EM_SETMODIFY: modified_ = m.WParam != 0; m.Result = 0; return;
        case EM_LIMITTEXT: maxLength_ = int(m.WParam); m.Result = 0; return;
        // No limit reports a large default maximum.
        case EM_GETLIMITTEXT: m.Result = maxLength_ ? maxLength_ : 0x7FFFFFFE; return;
        case EM_SETREADONLY:
            editStyle_ = m.WParam ? (editStyle_ | ES_READONLY) : (editStyle_ & ~ES_READONLY);
            if (handle_) {
                DWORD style = DWORD(GetWindowLongA(handle_, GWL_STYLE));
                SetWindowLongA(handle_, GWL_STYLE, LONG(m.WParam ? (style | ES_READONLY) : (style & ~ES_READONLY)));
            }
            InvalidateText();
            m.Result = TRUE;
            return;
        case EM_SETPASSWORDCHAR:
            passwordChar_ = char(m.WParam);
            // A password must not stay the primary selection.
            if (passwordChar_ && primaryClaimed_) {
                ClipboardReleasePrimary(this);
                primaryClaimed_ = false;
            }
            Relayout();
            m.Result = 0;
            return;
        case EM_GETPASSWORDCHAR: m.Result = static_cast<unsigned char>(passwordChar_); return;
        // Line messages count wrapped rows, not text lines.
        case EM_GETLINECOUNT: m.Result = RowCount(); return;
        case EM_GETFIRSTVISIBLELINE: m.Result = topRow_; return;
        case EM_LINEFROMCHAR: {
            // WParam -1 means the caret.
            Pos p = m.WParam == WPARAM(-1) ? caret_ : ToPos(int(m.WParam));
            m.Result = RowOf(p);
            return;
        }
        case EM_LINEINDEX: {
            int row = m.WParam == WPARAM(-1) ? RowOf(caret_) : int(m.WParam);
            // Rows outside the text answer -1.
            if (row < 0 || row >= RowCount()) {
                m.Result = -1;
                return;
            }
            Row r = RowAt(row);
            m.Result = ToIndex(Pos{r.line, r.start});
            return;
        }
        case EM_LINELENGTH: {
            Pos p = ToPos(int(m.WParam));
            Row r = RowAt(RowOf(p));
            // The length of the row holding the index, in bytes.
            m.Result = r.end - r.start;
            return;
        }
        case EM_GETLINE: {
            int row = int(m.WParam);
            auto* buffer = reinterpret_cast<char*>(m.LParam);
            if (!buffer || row < 0 || row >= RowCount()) {
                m.Result = 0;
                return;
            }
            Row r = RowAt(row);
            // The buffer's first word holds its size.
            WORD size = *reinterpret_cast<WORD*>(buffer);
            // Copies at most that many bytes and returns the count copied.
            std::size_t n = std::min<std::size_t>(size, std::size_t(r.end - r.start));
            std::copy_n(lines_[std::size_t(r.line)].data() + r.start, n, buffer);
            m.Result = LRESULT(n);
            return;
        }
        case EM_SCROLLCARET: EnsureCaretVisible(); m.Result = TRUE; return;
        case EM_LINESCROLL: SetTopRow(topRow_ + int(m.LParam)); m.Result = TRUE; return;
        case EM_SCROLL:
            VScroll(int(m.WParam), 0);
            m.Result = TRUE;
            return;
        case EM_POSFROMCHAR: {
            Pos p = ToPos(int(m.WParam));
            RECT rect = FormatRect();
            int x = XOf(p), y = int(rect.top) + (RowOf(p) - topRow_) * LineHeight();
            // Client coordinates packed as signed 16-bit values.
            m.Result = MAKELONG(WORD(std::int16_t(x)), WORD(std::int16_t(y)));
            return;
        }
        case EM_CHARFROMPOS: {
            Pos p = HitTest(std::int16_t(LOWORD(std::uintptr_t(m.LParam))), std::int16_t(HIWORD(std::uintptr_t(m.LParam))));
            // Index and row clamp to 65535 to fit their words.
            m.Result = MAKELONG(WORD(std::min(ToIndex(p), 0xFFFF)), WORD(std::min(RowOf(p), 0xFFFF)));
            return;
        }
        default: break;
    }
    TWinControl::DefaultHandler(m);
}

// ---------------------------------------------------------------- TCustomMemo

// The memo's lines as a string list: the text's lines, without the empty one after a
// final line break.
class TCustomMemo::TMemoStrings : public TStrings {
public:
    explicit TMemoStrings(TCustomMemo* memo) : memo_(memo) {}
    // "a\r\nb\r\n" gives 2, the empty line after the final break not counting; empty text gives 0.
    int Count() const override {
        int n = memo_->LineCount();
        // Only one trailing empty line is dropped; the emptiness tests use the memo's own lines.
        if (n > 1 && memo_->LineText(n - 1).empty()) --n;
        if (n == 1 && memo_->LineText(0).empty()) n = 0;
        return n;
    }
    std::string Get(int index) const override {
        if (index < 0 || index >= Count()) throw EListError("List index out of bounds (" + std::to_string(index) + ")");
        return memo_->LineText(index);
    }
    void Put(int index, const std::string& s) override {
        if (index < 0 || index >= Count()) throw EListError("List index out of bounds (" + std::to_string(index) + ")");
        // Replaces the line's text, leaving its break.
        Replace(Pos{index, 0}, Pos{index, int(memo_->LineText(index).size())}, s);
    }
    void Insert(int index, const std::string& s) override {
        int count = Count();
        if (index < 0 || index > count) throw EListError("List index out of bounds (" + std::to_string(index) + ")");
        if (index < count) {
            // A new line before index goes in as its text followed by a break.
            Replace(Pos{index, 0}, Pos{index, 0}, s + "\r\n");
        } else {
            // At the end: after the last line, which then ends with a line break.
            int last = memo_->LineCount() - 1;
            Pos end{last, int(memo_->LineText(last).size())};
            // At the end with a last line that has text, a break goes first; every added line ends
            // with a break. "a" plus "b" becomes "a\r\nb\r\n".
            Replace(end, end, (count > 0 && !memo_->LineText(last).empty() ? "\r\n" : "") + s + "\r\n");
        }
    }
    void Delete(int index) override {
        if (index < 0 || index >= Count()) throw EListError("List index out of bounds (" + std::to_string(index) + ")");
        // A line is removed with its following break; the last line only loses its text.
        Pos to = index + 1 < memo_->LineCount() ? Pos{index + 1, 0} : Pos{index, int(memo_->LineText(index).size())};
        Replace(Pos{index, 0}, to, "");
    }
    // Clearing goes through SetText, so it notifies like any text change.
    void Clear() override { memo_->SetText(""); }

private:
    void Replace(Pos from, Pos to, const std::string& text) {
        // Not a user edit, so the modified flag stays.
        memo_->ReplaceRange(from, to, text, false, false);
        // Changes made through Lines cannot be undone.
        memo_->ForgetUndo();
    }
    TCustomMemo* memo_;
};

TCustomMemo::TCustomMemo(TComponent* owner) : TCustomEdit(owner) {
    width_ = 185;
    height_ = 89;
    // A memo takes any height and does not select all on entry.
    controlStyle_ &= ~csFixedHeight;
    SetAutoSelect(false);
    // The memo owns its line list and deletes it in the destructor.
    memoLines_ = new TMemoStrings(this);
    ApplyEditStyle();
}

TCustomMemo::~TCustomMemo() {
    DestroyHandle();
    delete memoLines_;
}

DWORD TCustomMemo::EditStyleBits() const {
    // Always multi-line with vertical scrolling.
    DWORD bits = (TCustomEdit::EditStyleBits() & ~ES_AUTOHSCROLL) | ES_MULTILINE | ES_AUTOVSCROLL;
    // Horizontal scrolling is off only with WordWrap and no horizontal scroll bar.
    if (!wordWrap_ || scrollBars_ == ssHorizontal || scrollBars_ == ssBoth) bits |= ES_AUTOHSCROLL;
    // Enter inserts breaks only with WantReturns.
    if (wantReturns_) bits |= ES_WANTRETURN;
    return bits;
}

void TCustomMemo::CreateParams(TCreateParams& params) {
    TCustomEdit::CreateParams(params);
    // Scroll bars are window styles, given at creation.
    if (scrollBars_ == ssVertical || scrollBars_ == ssBoth) params.Style |= WS_VSCROLL;
    if (scrollBars_ == ssHorizontal || scrollBars_ == ssBoth) params.Style |= WS_HSCROLL;
}

void TCustomMemo::SetWordWrap(bool value) {
    if (wordWrap_ == value) return;
    wordWrap_ = value;
    ApplyEditStyle();
}

void TCustomMemo::SetScrollBars(TScrollStyle value) {
    if (scrollBars_ == value) return;
    scrollBars_ = value;
    if (handle_) {
        // Changed on a live window by showing or hiding the bars.
        ShowScrollBar(handle_, SB_VERT, value == ssVertical || value == ssBoth);
        ShowScrollBar(handle_, SB_HORZ, value == ssHorizontal || value == ssBoth);
    }
    ApplyEditStyle();
}

void TCustomMemo::Dispatch(TMessage& m) {
    switch (m.Msg) {
        case WM_GETDLGCODE:
            TCustomEdit::Dispatch(m);
            // Tab goes to the memo only with WantTabs; without WantReturns Enter is left to the
            // dialog too.
            if (wantTabs_)
                m.Result |= DLGC_WANTTAB;
            else
                m.Result &= ~DLGC_WANTTAB;
            if (!wantReturns_) m.Result &= ~DLGC_WANTALLKEYS;
            return;
        case WM_CHAR:
            // Unwanted tabs and returns are swallowed here, before CharEdit would insert them.
            if ((m.WParam == '\t' && !wantTabs_) || (m.WParam == '\r' && !wantReturns_)) {
                m.Result = 0;
                return;
            }
            TCustomEdit::Dispatch(m);
            return;
        default: TCustomEdit::Dispatch(m); return;
    }
}

}  // namespace platform
