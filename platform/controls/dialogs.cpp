// Common dialogs as modal forms of the layer's own controls.
#include "platform/controls/dialogs.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

#include "platform/controls/colortable.h"
#include "platform/core/sysutils.h"

namespace platform {

TDialogHandler DialogHandler;

// When a DialogHandler is set, it receives the dialog and decides the result, and no form is
// built. Otherwise form_ points at the live form only while it is shown modally. OnShow runs
// before the form appears, Accepted runs only on mrOk, and OnClose runs after. If OnShow or
// ShowModal throws, OnClose is skipped. The form is deleted when Execute returns, so anything
// CreateForm stored about it is valid only inside this call.
bool TCommonDialog::Execute() {
    if (DialogHandler) return DialogHandler(*this);
    std::unique_ptr<TForm> form(CreateForm());
    form_ = form.get();
    bool ok = false;
    try {
        if (OnShow) OnShow(this);
        ok = form->ShowModal() == mrOk;
        if (ok) Accepted();
        if (OnClose) OnClose(this);
    } catch (...) {
        // Cleared before rethrowing so form_ never outlives the form that the unique_ptr is about
        // to delete.
        form_ = nullptr;
        throw;
    }
    form_ = nullptr;
    return ok;
}

namespace {

// The caller owns the returned form because it has no owner. AfterConstruction comes last, after
// caption, position and client size are set.
TForm* NewDialogForm(const std::string& title, int width, int height) {
    auto* form = new TForm(nullptr);
    form->SetBorderStyle(bsDialog);
    form->SetPosition(poScreenCenter);
    form->SetCaption(title);
    form->SetClientWidth(width);
    form->SetClientHeight(height);
    form->SetColor(clBtnFace);
    form->AfterConstruction();
    return form;
}

// focus is the control that the label's & accelerator sends the focus to. It may be null for a
// plain label.
TLabel* AddLabel(TForm* form, const std::string& text, int x, int y, TWinControl* focus = nullptr) {
    auto* l = new TLabel(form);
    l->SetParent(form);
    l->SetCaption(text);
    l->SetLeft(x);
    l->SetTop(y);
    l->SetFocusControl(focus);
    return l;
}

// Every button is 80 by 25. An mrOk button becomes the default (Return) and an mrCancel button the
// cancel one (Escape). An mrNone button closes nothing by itself, so its OnClick must set the
// form's result.
TButton* AddButton(TForm* form, const std::string& text, int x, int y, TModalResult result) {
    auto* b = new TButton(form);
    b->SetParent(form);
    b->SetCaption(text);
    b->SetBounds(x, y, 80, 25);
    b->SetModalResult(result);
    b->SetDefault(result == mrOk);
    b->SetCancel(result == mrCancel);
    return b;
}

// A plain coloured area.
class TPanelLike : public TCustomControl {
public:
    explicit TPanelLike(TComponent* owner) : TCustomControl(owner) {}

protected:
    // Fills with the control's own Color, then draws a sunken edge over the same rectangle.
    void Paint() override {
        Canvas()->Brush()->SetColor(Color());
        Canvas()->FillRect(ClientRect());
        RECT r = ClientRect();
        DrawEdge(Canvas()->Handle(), &r, EDGE_SUNKEN, BF_RECT);
    }
};

// True for any existing entry, folders included. IsDir below narrows this to folders.
bool PathExists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

bool IsDir(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Examples: "/a/b" gives "/a", "/a" gives "/" (slash at 0), "/a/" gives "/a", and a name with no
// slash gives "/" as well.
std::string Parent(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? std::string("/") : path.substr(0, slash);
}

}  // namespace

// ---------------------------------------------------------------- open and save

TOpenDialog::TOpenDialog(TComponent* owner) : TCommonDialog(owner), files_(new TStringList) {}

TOpenDialog::~TOpenDialog() { delete files_; }

namespace {
// The folder each kind of dialog last took its choice from, for the whole program run
// (user-interface thread only).
std::map<std::string, std::string>& LastFolders() {
    // Function-local static, built on first use. Entries are never removed.
    static std::map<std::string, std::string> folders;
    return folders;
}
}  // namespace

// The key joins the mode and the whole filter: open with filter "Text|*.txt" gives
// "open|Text|*.txt". Only an empty InitialDir borrows the remembered folder, and it is emptied
// again afterwards, even on a throw, so the caller's setting stays empty for the next run.
// operator[] inserts "" on first use, which makes CreateForm start from the current folder.
bool TOpenDialog::Execute() {
    const std::string kind = (save_ ? "save|" : "open|") + filter_;
    const bool fromLast = initialDir_.empty();
    if (fromLast) initialDir_ = LastFolders()[kind];
    bool ok = false;
    try {
        ok = TCommonDialog::Execute();
    } catch (...) {
        if (fromLast) initialDir_.clear();
        throw;
    }
    if (fromLast) initialDir_.clear();
    // Remembers the folder of the first chosen file, and only after an accepted choice.
    if (ok && !fileName_.empty()) LastFolders()[kind] = Parent(fileName_);
    return ok;
}

// Sets both lists directly. dirs_->OnChange also syncs the file list, but only when the folders
// differ.
void TOpenDialog::Navigate(const std::string& folder) {
    dirs_->SetDirectory(folder);
    list_->SetDirectory(folder);
}

TForm* TOpenDialog::CreateForm() {
    std::string title = Title().empty() ? (save_ ? "Save As" : "Open") : Title();
    TForm* form = NewDialogForm(title, 520, 330);
    // Created before the labels so each label can be given its focus control.
    nameEdit_ = new TEdit(form);
    list_ = new TFileListBox(form);
    dirs_ = new TDirectoryListBox(form);
    types_ = new TFilterComboBox(form);
    // Tab order: the name, the files, the folders, the types, the buttons.
    AddLabel(form, "File &name:", 10, 254, nameEdit_);
    nameEdit_->SetParent(form);
    nameEdit_->SetBounds(100, 250, 310, 24);
    list_->SetParent(form);
    list_->SetBounds(200, 10, 310, 230);
    list_->SetMultiSelect((Options() & ofAllowMultiSelect) != 0);
    dirs_->SetParent(form);
    dirs_->SetBounds(10, 10, 180, 230);
    AddLabel(form, "Files of &type:", 10, 289, types_);
    types_->SetParent(form);
    types_->SetBounds(100, 285, 310, 24);
    // mrNone, so a click does not close the form; its OnClick closes it only when Accept succeeds.
    // SetDefault is needed because AddButton makes only mrOk buttons default.
    TButton* ok = AddButton(form, save_ ? "&Save" : "&Open", 425, 250, mrNone);
    ok->SetDefault(true);
    AddButton(form, "Cancel", 425, 285, mrCancel);
    nameEdit_->SetTabOrder(0);
    list_->SetTabOrder(1);
    dirs_->SetTabOrder(2);

    // An empty filter becomes a single all-files entry, so the combo always has an item to select.
    types_->SetFilter(filter_.empty() ? "All files (*.*)|*.*" : filter_);
    // FilterIndex is 1-based. With 3 types, 0 or 1 gives item 0 and 5 gives item 2. The max keeps
    // the upper bound from dropping below 0, which std::clamp requires, when there are no items.
    types_->SetItemIndex(std::clamp(filterIndex_ - 1, 0, std::max(0, types_->Items()->Count() - 1)));
    list_->SetMask(types_->Mask());
    // A relative InitialDir is resolved against the current folder.
    std::string start = initialDir_.empty() ? CurrentFolder() : ExpandTypedPath(initialDir_, CurrentFolder());
    if (!fileName_.empty()) {
        std::string whole = ExpandTypedPath(fileName_, start);
        // The start moves to the file name's folder only when the name has a slash and that folder
        // exists. Either way the edit gets just the part after the last slash. For example,
        // "docs/a.txt" resolving to "/home/u/docs/a.txt" starts in "/home/u/docs" with "a.txt"
        // typed.
        if (IsDir(Parent(whole)) && fileName_.find('/') != std::string::npos) start = Parent(whole);
        nameEdit_->SetText(fileName_.substr(fileName_.rfind('/') == std::string::npos ? 0 : fileName_.rfind('/') + 1));
    }
    // Falls back to the current folder when nothing above named an existing folder.
    if (!IsDir(start)) start = CurrentFolder();
    Navigate(start);

    types_->OnChange = [this](TObject*) { list_->SetMask(types_->Mask()); };
    dirs_->OnChange = [this](TObject*) {
        // The comparison avoids reloading the list when Navigate has already put both lists in the
        // same folder.
        if (list_->Directory() != dirs_->Directory()) list_->SetDirectory(dirs_->Directory());
    };
    list_->OnClick = [this](TObject*) {
        // The chosen names go to the edit (several in quotes).
        std::vector<std::string> chosen;
        for (int i = 0; i < list_->Count(); ++i)
            if (list_->Selected(i)) chosen.push_back(DisplayFileName(list_->Names()[std::size_t(i)]));
        if (chosen.size() == 1) {
            nameEdit_->SetText(chosen[0]);
        } else if (chosen.size() > 1) {
            std::string text;
            for (const auto& n : chosen) text += (text.empty() ? "\"" : " \"") + n + "\"";
            nameEdit_->SetText(text);
        }
    };
    // Ctrl+A selects every file the list shows, as in the file managers.
    list_->OnKeyDown = [this](TObject*, WORD& key, TShiftState shift) {
        // Only Ctrl by itself counts; Ctrl+Shift+A and Ctrl+Alt+A are ignored, as is any
        // single-selection list.
        if (key != 'A' || (shift & (ssCtrl | ssShift | ssAlt)) != ssCtrl || !list_->MultiSelect()) return;
        list_->SelectAll();
        // Runs the click handler by hand so the edit lists the whole selection, as a click would.
        if (list_->OnClick) list_->OnClick(list_);
        key = 0;
    };
    // A double click on a chosen file opens what is chosen, as Return does (several files
    // too); one whose first press took the file out of the choice (Ctrl) opens nothing.
    list_->OnDblClick = [this, form](TObject*) {
        const int index = list_->ItemIndex();
        // Checking that the item is selected skips a Ctrl double click that has just deselected
        // it. Accept then reads the edit that the first click filled.
        if (index >= 0 && list_->Selected(index) && Accept()) form->SetModalResult(mrOk);
    };
    ok->OnClick = [this, form](TObject*) {
        if (Accept()) form->SetModalResult(mrOk);
    };
    // Set again last so the name edit stays first and has the focus when the form opens.
    nameEdit_->SetTabOrder(0);  // the first to have the focus
    return form;
}

namespace {

// The names of a list typed in the form the dialog shows several chosen files in:
// "a.jpg" "b.png" (blanks between them). Empty when the text is not such a list.
std::vector<std::string> QuotedNames(const std::string& text) {
    // Examples: "a.jpg" "b.png" gives both names, "a""b" needs no blank between them, and a name
    // may contain blanks inside its quotes. Plain a.jpg, an empty pair "", or a missing closing
    // quote gives {}. So does blank or empty text, which yields no names at all.
    std::vector<std::string> names;
    std::size_t at = 0;
    while (at < text.size()) {
        if (text[at] == ' ') {
            ++at;
            continue;
        }
        const std::size_t close = text[at] == '"' ? text.find('"', at + 1) : std::string::npos;
        // Any non-blank character outside quotes, an unclosed quote, or an empty name rejects the
        // whole text.
        if (close == std::string::npos || close == at + 1) return {};
        names.push_back(text.substr(at + 1, close - at - 1));
        at = close + 1;
    }
    return names;
}

}  // namespace

// Returns true only when the dialog may close. Then Files, FileName and FilterIndex hold the
// choice. Every refusal leaves those three untouched and keeps the form open. Patterns and folders
// are refused silently; after them the list or folder changes and the edit is emptied.
bool TOpenDialog::Accept() {
    // Typed relative names are resolved against the folder the file list shows.
    std::string folder = list_->Directory();
    std::string text = Trim(nameEdit_->Text());
    std::vector<std::string> chosen;
    // While the form is up its caption is used, which already holds the Open or Save fallback.
    const std::string caption = Form() ? Form()->Caption() : Title();
    // The file a name stands for: a listed file whose shown name it is (its own bytes, so
    // names that are not UTF-8 come back as they are), else the name from the folder.
    auto pathOf = [&](const std::string& name) {
        // The item under the cursor is tried first, then every selected item. Only when no shown
        // name matches is the text treated as a path from the folder.
        int index = list_->ItemIndex();
        if (index >= 0 && DisplayFileName(list_->Names()[std::size_t(index)]) == name) return list_->Path(index);
        for (int i = 0; i < list_->Count(); ++i)
            if (list_->Selected(i) && DisplayFileName(list_->Names()[std::size_t(i)]) == name) return list_->Path(i);
        return ExpandTypedPath(name, folder);
    };
    std::vector<std::string> names = QuotedNames(text);
    // A single quoted name is unwrapped and treated like a typed name.
    if (names.size() == 1) text = names.front();
    if (names.size() > 1) {
        // Several files, chosen in the list or typed in its form: each must be a file there.
        if (save_ || !(options_ & ofAllowMultiSelect)) {
            Application->MessageBox(text + "\nOnly one file can be chosen here.", caption, MB_OK | MB_ICONWARNING);
            return false;
        }
        for (const std::string& name : names) {
            const std::string path = pathOf(name);
            // Each name must be an existing non-folder. The first one that fails names its path in
            // the warning and stops the whole choice.
            if (!PathExists(path) || IsDir(path)) {
                Application->MessageBox(path + (IsDir(path) ? "\nIs a folder, not a file." : "\nFile not found.") +
                                            "\nCheck the file name and try again.",
                                        caption, MB_OK | MB_ICONWARNING);
                return false;
            }
            chosen.push_back(path);
        }
    } else {
        // Empty text refuses without a message.
        if (text.empty()) return false;
        // For example, "*.txt" becomes the list's mask, the edit empties and the form stays open.
        if (text.find_first_of("*?") != std::string::npos) {
            // A pattern typed: the list shows what matches it.
            list_->SetMask(text);
            nameEdit_->SetText("");
            return false;
        }
        std::string path = pathOf(text);
        // A typed folder opens in both lists instead of being chosen.
        if (IsDir(path)) {
            Navigate(path);
            nameEdit_->SetText("");
            return false;
        }
        // Only when saving, and only when the last path part has no dot: "report" with "txt"
        // becomes "report.txt", while "report.v2" is kept. With no slash, rfind gives npos, and +1
        // wraps to 0, so the whole path is checked.
        if (save_ && !defaultExt_.empty()) {
            std::string name = path.substr(path.rfind('/') + 1);
            if (name.find('.') == std::string::npos) path += "." + defaultExt_;
        }
        // The folder must exist in both modes. For an open, the file itself must exist too.
        if (!IsDir(Parent(path))) {
            Application->MessageBox(path + "\nPath does not exist.\nCheck the path and try again.", caption,
                                    MB_OK | MB_ICONWARNING);
            return false;
        }
        if (!save_ && !PathExists(path)) {
            Application->MessageBox(path + "\nFile not found.\nCheck the file name and try again.", caption,
                                    MB_OK | MB_ICONWARNING);
            return false;
        }
        // The question is asked only with ofOverwritePrompt and an existing file. Any answer but
        // Yes keeps the dialog open.
        if (save_ && (options_ & ofOverwritePrompt) && PathExists(path) &&
            Application->MessageBox(path + " already exists.\nDo you want to replace it?", caption,
                                    MB_YESNO | MB_ICONWARNING) != IDYES)
            return false;
        chosen.push_back(path);
    }
    // chosen holds at least one path here, because each branch that reaches this line pushed one,
    // so front() is valid.
    files_->Clear();
    for (const auto& p : chosen) files_->Add(p);
    fileName_ = chosen.front();
    // Back to the 1-based FilterIndex the caller set.
    filterIndex_ = types_->ItemIndex() + 1;
    return true;
}

// ---------------------------------------------------------------- colours

namespace {

// One entry per cell of the basic grid, 8 columns by 6 rows.
const TColor kBasicColors[48] = {
    0x8080FF, 0x80FFFF, 0x80FF80, 0x80FF00, 0xFFFF80, 0xFF8000, 0xC080FF, 0xFF80FF,
    0x0000FF, 0x00FFFF, 0x00FF80, 0x40FF00, 0xFFFF00, 0xC08000, 0xC08080, 0xFF00FF,
    0x404080, 0x4080FF, 0x00FF00, 0x808000, 0x804000, 0xFF8080, 0x400080, 0x8000FF,
    0x000080, 0x0080FF, 0x008000, 0x408000, 0xFF0000, 0xA00000, 0x800080, 0xFF0080,
    0x000040, 0x004080, 0x004000, 0x404000, 0x800000, 0x400000, 0x400040, 0x800040,
    0x000000, 0x008080, 0x408080, 0x808080, 0x808040, 0xC0C0C0, 0x400040, 0xFFFFFF,
};

// One letter per custom slot. The slots are stored in CustomColors under keys "Color" plus the
// letter, so 16 slots.
const char* kSlotNames = "ABCDEFGHIJKLMNOP";

}  // namespace

// A grid of colour cells: arrows move, a click or a move chooses.
class TColorDialog::TSwatches : public TCustomControl {
public:
    TSwatches(TComponent* owner, int columns) : TCustomControl(owner), columns_(columns) {
        tabStop_ = true;
        color_ = clBtnFace;
        brush_->SetColor(color_);
    }
    std::vector<TColor> colors;
    int index = -1;
    std::function<void(TColor)> OnPick;
    // Out-of-range indexes, including any choice on an empty grid, are ignored. Choosing the
    // current cell again still calls OnPick.
    void Choose(int i) {
        if (i < 0 || i >= int(colors.size())) return;
        index = i;
        Invalidate();
        if (OnPick) OnPick(colors[std::size_t(i)]);
    }
    void Dispatch(TMessage& m) override {
        switch (m.Msg) {
            // Asking for the arrows keeps them in the grid instead of letting the dialog move the
            // focus.
            case WM_GETDLGCODE: m.Result = DLGC_WANTARROWS; return;
            case WM_KEYDOWN: {
                // With no cell chosen (-1) the arrows start from cell 0. With 8 columns, cell 10
                // goes Up to 2 and Down to 18, and Up from the top row stays put.
                int i = std::max(0, index);
                int n = int(colors.size());
                switch (m.WParam) {
                    case VK_LEFT: Choose(std::max(0, i - 1)); break;
                    case VK_RIGHT: Choose(std::min(n - 1, i + 1)); break;
                    case VK_UP: Choose(i - columns_ >= 0 ? i - columns_ : i); break;
                    case VK_DOWN: Choose(i + columns_ < n ? i + columns_ : i); break;
                    default: break;
                }
                TCustomControl::Dispatch(m);
                return;
            }
            case WM_LBUTTONDOWN: {
                if (CanFocus()) SetFocus();
                // For example, x 50 and y 30 give column 2 and row 1, so cell 10. A click right of
                // the last column is dropped here, and one below the last row is dropped by
                // Choose.
                int col = m.XPos() / kCell, row = m.YPos() / kCell;
                if (col < columns_) Choose(row * columns_ + col);
                TCustomControl::Dispatch(m);
                return;
            }
            // Paint draws the focus rectangle only while focused, so both focus changes repaint.
            case WM_SETFOCUS:
            case WM_KILLFOCUS:
                TCustomControl::Dispatch(m);
                Invalidate();
                return;
            default: TCustomControl::Dispatch(m); return;
        }
    }
    static constexpr int kCell = 22;

protected:
    void Paint() override {
        TCanvas* c = Canvas();
        c->Brush()->SetColor(clBtnFace);
        c->FillRect(ClientRect());
        for (int i = 0; i < int(colors.size()); ++i) {
            // Each 22-pixel cell is inset by 2 on every side. With 8 columns, cell 9 is
            // {24,24,42,42}.
            RECT r{(i % columns_) * kCell + 2, (i / columns_) * kCell + 2, (i % columns_ + 1) * kCell - 2,
                   (i / columns_ + 1) * kCell - 2};
            DrawEdge(c->Handle(), &r, EDGE_SUNKEN, BF_RECT);
            RECT inner = r;
            InflateRect(&inner, -2, -2);
            c->Brush()->SetColor(colors[std::size_t(i)]);
            c->FillRect(inner);
            if (i == index) {
                c->Brush()->SetColor(clBlack);
                RECT f = r;
                // The chosen cell's frame grows 2 pixels out into the gap around the cell.
                InflateRect(&f, 2, 2);
                c->FrameRect(f);
                if (handle_ && GetFocus() == handle_) DrawFocusRect(c->Handle(), &f);
            }
        }
    }

private:
    int columns_;
};

TColorDialog::TColorDialog(TComponent* owner) : TCommonDialog(owner), customColors_(new TStringList) {}

TColorDialog::~TColorDialog() { delete customColors_; }

// Only the low 24 bits are kept. The edits show the low byte first as red, then green, then blue.
// fromEdits skips writing them back.
void TColorDialog::Show(TColor c, bool fromEdits) {
    current_ = c & 0xFFFFFF;
    if (!fromEdits) {
        rgb_[0]->SetText(std::to_string(current_ & 0xFF));
        rgb_[1]->SetText(std::to_string((current_ >> 8) & 0xFF));
        rgb_[2]->SetText(std::to_string((current_ >> 16) & 0xFF));
    }
    if (form_) form_->Invalidate();
}

TForm* TColorDialog::CreateForm() {
    TForm* form = NewDialogForm(Title().empty() ? "Color" : Title(), 420, 250);
    // Set here already, because Execute assigns form_ only after CreateForm returns, and the Show
    // call below repaints through it.
    form_ = form;
    basic_ = new TSwatches(form, 8);
    basic_->SetParent(form);
    basic_->SetBounds(10, 25, 8 * TSwatches::kCell, 6 * TSwatches::kCell);
    basic_->colors.assign(std::begin(kBasicColors), std::end(kBasicColors));
    AddLabel(form, "&Basic colors:", 10, 6, basic_);
    custom_ = new TSwatches(form, 8);
    custom_->SetParent(form);
    custom_->SetBounds(10, 175, 8 * TSwatches::kCell, 2 * TSwatches::kCell);
    AddLabel(form, "&Custom colors:", 10, 158, custom_);
    for (int i = 0; i < 16; ++i) {
        // A slot reads the eight hex digits that Accepted writes. A missing or empty slot shows
        // white.
        std::string v = customColors_->Values(std::string("Color") + kSlotNames[i]);
        TColor c = clWhite;
        if (!v.empty()) c = TColor(std::strtoul(v.c_str(), nullptr, 16) & 0xFFFFFF);
        custom_->colors.push_back(c);
    }
    const char* names[3] = {"&Red:", "&Green:", "B&lue:"};
    for (int k = 0; k < 3; ++k) {
        rgb_[k] = new TEdit(form);
        rgb_[k]->SetParent(form);
        rgb_[k]->SetBounds(260, 100 + 30 * k, 60, 24);
        // Three digits is enough for 0 to 255. Larger typed values are clamped in OnChange.
        rgb_[k]->SetMaxLength(3);
        AddLabel(form, names[k], 200, 104 + 30 * k, rgb_[k]);
    }
    // The chosen colour, shown large.
    auto* sample = new TPanelLike(form);
    sample->SetParent(form);
    sample->SetBounds(200, 25, 120, 60);
    basic_->OnPick = [this, sample](TColor c) {
        Show(c, false);
        sample->SetColor(current_);
    };
    // The custom grid shares the same handler, so a pick in either grid updates the edits and the
    // sample.
    custom_->OnPick = basic_->OnPick;
    for (int k = 0; k < 3; ++k)
        rgb_[k]->OnChange = [this, sample](TObject*) {
            int v[3];
            // Text that is not a number counts as 0, and out-of-range values are clamped: "300"
            // gives 255.
            for (int j = 0; j < 3; ++j) v[j] = std::clamp(StrToIntDef(rgb_[j]->Text(), 0), 0, 255);
            current_ = TColor(RGB(v[0], v[1], v[2]));
            sample->SetColor(current_);
        };
    TButton* add = AddButton(form, "&Add to Custom Colors", 200, 205, mrNone);
    add->SetWidth(150);
    add->OnClick = [this](TObject*) {
        // Into the chosen custom slot, else the first unused, else the first.
        int slot = custom_->index;
        if (slot < 0) {
            slot = 0;
            for (int i = 0; i < 16; ++i)
                if (custom_->colors[std::size_t(i)] == clWhite) {
                    slot = i;
                    break;
                }
        }
        custom_->colors[std::size_t(slot)] = current_;
        // The filled slot becomes the chosen one, so the next Add replaces it again.
        custom_->index = slot;
        custom_->Invalidate();
    };
    AddButton(form, "OK", 330, 25, mrOk);
    AddButton(form, "Cancel", 330, 60, mrCancel);
    Show(color_, false);
    sample->SetColor(current_);
    // No break, so when two basic cells hold the dialog's colour the later one is highlighted.
    for (int i = 0; i < 48; ++i)
        if (kBasicColors[i] == (color_ & 0xFFFFFF)) basic_->index = i;
    basic_->SetTabOrder(0);  // the first to have the focus
    return form;
}

// All 16 slots are written each time, including unchanged ones, as eight upper-case hex digits.
void TColorDialog::Accepted() {
    color_ = current_;
    for (int i = 0; i < 16; ++i) {
        char value[16];
        std::snprintf(value, sizeof(value), "%.8X", unsigned(custom_->colors[std::size_t(i)]));
        customColors_->SetValue(std::string("Color") + kSlotNames[i], value);
    }
}

// ---------------------------------------------------------------- fonts

namespace {

// The first 16 colour idents make the standard entries. Room for 18 shows them plus "Custom" and
// "Custom..." without scrolling.
constexpr int kStandardColors = 16;
constexpr const char* kCustomEntry = "Custom";
constexpr const char* kCustomPickEntry = "Custom...";

// The colour list: each entry with its swatch; "Custom..." has none.
class TColorCombo : public TCustomComboBox {
public:
    explicit TColorCombo(TComponent* owner, const std::vector<TColor>* colors)
        : TCustomComboBox(owner), colors_(colors) {
        SetStyle(csOwnerDrawFixed);
        SetDropDownCount(kStandardColors + 2);
    }

protected:
    // A set OnDrawItem replaces this drawing entirely. Entries valued clNone ("Custom...") get
    // text only.
    void DrawItem(int index, TRect rect, TOwnerDrawState state) override {
        if (OnDrawItem) {
            TCustomComboBox::DrawItem(index, rect, state);
            return;
        }
        constexpr int kSwatchWidth = 20;
        TCanvas* canvas = Canvas();
        canvas->FillRect(rect);
        if (index < 0 || index >= Items()->Count()) return;
        int textLeft = rect.left + 2;
        if (index < int(colors_->size()) && (*colors_)[std::size_t(index)] != clNone) {
            TRect swatch(rect.left + 2, rect.top + 2, rect.left + 2 + kSwatchWidth, rect.bottom - 2);
            // The brush is restored so the next item's background uses the combo's own colour.
            TColor keep = canvas->Brush()->Color();
            canvas->Brush()->SetColor(clBlack);
            canvas->FrameRect(swatch);
            canvas->Brush()->SetColor((*colors_)[std::size_t(index)]);
            canvas->FillRect(TRect(swatch.left + 1, swatch.top + 1, swatch.right - 1, swatch.bottom - 1));
            canvas->Brush()->SetColor(keep);
            textLeft = swatch.right + 4;
        }
        RECT r{textLeft, rect.top, rect.right, rect.bottom};
        DrawText(TextDC(canvas), Items()->Get(index), &r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    }

private:
    const std::vector<TColor>* colors_;
};

// "AaBbYyZz" in the font as chosen so far.
class TFontSample : public TCustomControl {
public:
    explicit TFontSample(TComponent* owner) : TCustomControl(owner) {}
    TFont sample;

protected:
    void Paint() override {
        TCanvas* c = Canvas();
        RECT r = ClientRect();
        // A light colour (white credits) shows on a dark ground, never white on white.
        const COLORREF ink = ColorToRGB(sample.Color());
        // A weighted brightness compared with 160 out of 255. White gives 255000 and gets the dark
        // ground. Pure red gives 76245 and keeps the window colour.
        const bool light = GetRValue(ink) * 299 + GetGValue(ink) * 587 + GetBValue(ink) * 114 > 160 * 1000;
        c->Brush()->SetColor(light ? TColor(RGB(64, 64, 64)) : clWindow);
        c->FillRect(ClientRect());
        DrawEdge(c->Handle(), &r, EDGE_SUNKEN, BF_RECT);
        c->Font()->Assign(&sample);
        c->Brush()->SetStyle(bsClear);
        InflateRect(&r, -2, -2);
        DrawText(TextDC(c), "AaBbYyZz", &r, DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_NOPREFIX);
    }
};

}  // namespace

TFontDialog::TFontDialog(TComponent* owner) : TCommonDialog(owner), font_(new TFont) {}

TFontDialog::~TFontDialog() { delete font_; }

// No entry, an index past the values, or "Custom..." falls back to the font's current colour.
TColor TFontDialog::ChosenColor() const {
    int i = colors_ ? colors_->ItemIndex() : -1;
    if (i < 0 || i >= int(colorValues_.size()) || colorValues_[std::size_t(i)] == clNone) return font_->Color();
    return colorValues_[std::size_t(i)];
}

// The "Custom" entry (made before "Custom..." when missing) holds the colour and is chosen.
void TFontDialog::SetCustomColor(TColor color) {
    int custom = kStandardColors;
    // 16 standard entries plus "Custom..." make 17, so a count below 18 means "Custom" is not
    // there yet. colorValues_ is inserted into at the same place, keeping it parallel to the
    // items.
    if (colors_->Items()->Count() < kStandardColors + 2) {
        colors_->Items()->Insert(custom, kCustomEntry);
        colorValues_.insert(colorValues_.begin() + custom, color);
    }
    colorValues_[std::size_t(custom)] = color;
    colors_->SetItemIndex(custom);
    colors_->Invalidate();
}

// colorIndex_ still holds the entry chosen before "Custom..." was picked, because OnChange updates
// it only afterwards. That entry's colour starts the colour dialog, and a cancel selects it again.
void TFontDialog::PickCustomColor() {
    TColorDialog dialog(nullptr);
    dialog.SetColor(TColor(ColorToRGB(colorIndex_ >= 0 && colorIndex_ < int(colorValues_.size())
                                          ? colorValues_[std::size_t(colorIndex_)]
                                          : font_->Color())));
    if (dialog.Execute())
        SetCustomColor(dialog.Color());
    else
        colors_->SetItemIndex(colorIndex_);
}

TForm* TFontDialog::CreateForm() {
    TForm* form = NewDialogForm(Title().empty() ? "Font" : Title(), 430, 280);
    family_ = new TEdit(form);
    family_->SetParent(form);
    family_->SetBounds(10, 25, 200, 24);
    AddLabel(form, "&Font:", 10, 6, family_);
    families_ = new TListBox(form);
    families_->SetParent(form);
    families_->SetBounds(10, 52, 200, 180);
    for (const auto& name : Screen->Fonts()) families_->Items()->Add(name);
    size_ = new TEdit(form);
    size_->SetParent(form);
    size_->SetBounds(220, 25, 60, 24);
    AddLabel(form, "&Size:", 220, 6, size_);
    bold_ = new TCheckBox(form);
    bold_->SetParent(form);
    bold_->SetCaption("&Bold");
    bold_->SetBounds(220, 60, 100, 20);
    italic_ = new TCheckBox(form);
    italic_->SetParent(form);
    italic_->SetCaption("&Italic");
    italic_->SetBounds(220, 85, 100, 20);
    underline_ = new TCheckBox(form);
    underline_->SetParent(form);
    underline_->SetCaption("&Underline");
    underline_->SetBounds(220, 110, 100, 20);
    colors_ = new TColorCombo(form, &colorValues_);
    colors_->SetParent(form);
    colors_->SetBounds(220, 158, 140, 24);
    AddLabel(form, "&Color:", 220, 140, colors_);
    auto* sample = new TFontSample(form);
    sample->SetParent(form);
    sample->SetBounds(220, 190, 200, 42);
    sample_ = sample;
    AddButton(form, "OK", 340, 25, mrOk);
    AddButton(form, "Cancel", 340, 60, mrCancel);

    // The standard colours, then the font's own when it is none of them, then "Custom...".
    colorValues_.clear();
    const auto& idents = ColorIdents();
    int chosen = -1;
    for (int i = 0; i < kStandardColors && i < int(idents.size()); ++i) {
        colorValues_.push_back(idents[std::size_t(i)].Value);
        // Drops the first two characters of each ident's name for the shown text.
        colors_->Items()->Add(std::string(idents[std::size_t(i)].Name).substr(2));
        // The first standard colour with the same RGB is chosen. Otherwise the font's colour goes
        // into the "Custom" entry.
        if (chosen < 0 && ColorToRGB(idents[std::size_t(i)].Value) == ColorToRGB(font_->Color())) chosen = i;
    }
    colorValues_.push_back(clNone);
    colors_->Items()->Add(kCustomPickEntry);
    if (chosen >= 0)
        colors_->SetItemIndex(chosen);
    else
        SetCustomColor(TColor(ColorToRGB(font_->Color())));
    colorIndex_ = colors_->ItemIndex();

    // A face that is not installed shows as the family that draws it.
    shownFamily_ = font_->Name();
    int index = -1;
    for (int i = 0; i < families_->Items()->Count(); ++i)
        if (SameText(families_->Items()->Get(i), font_->Name())) index = i;
    if (index < 0) {
        // The family the font's handle resolves to is shown instead. Accepted compares against
        // shownFamily_ so this substitute is not written back.
        std::string used = GetFontFamily(font_->Handle());
        for (int i = 0; i < families_->Items()->Count() && !used.empty(); ++i)
            if (SameText(families_->Items()->Get(i), used)) index = i;
        if (index >= 0) shownFamily_ = families_->Items()->Get(index);
    }
    family_->SetText(shownFamily_);
    size_->SetText(std::to_string(font_->Size()));
    bold_->SetChecked(font_->Style().Contains(fsBold));
    italic_->SetChecked(font_->Style().Contains(fsItalic));
    underline_->SetChecked(font_->Style().Contains(fsUnderline));
    families_->SetItemIndex(index);

    // The sample follows every field.
    auto update = [this, sample](TObject*) {
        sample->sample.Assign(font_);
        std::string family = Trim(family_->Text());
        if (!family.empty()) sample->sample.SetName(family);
        int size = StrToIntDef(Trim(size_->Text()), font_->Size());
        if (size > 0 && size < 100) sample->sample.SetSize(size);
        TFontStyles style;
        if (bold_->Checked()) style.Include(fsBold);
        if (italic_->Checked()) style.Include(fsItalic);
        if (underline_->Checked()) style.Include(fsUnderline);
        sample->sample.SetStyle(style);
        sample->sample.SetColor(ChosenColor());
        sample->Invalidate();
    };
    families_->OnClick = [this](TObject*) {
        if (families_->ItemIndex() >= 0) family_->SetText(families_->Items()->Get(families_->ItemIndex()));
    };
    // For example, "ar" selects the first family beginning with "Ar" in any case. No match, or
    // empty text, leaves the list's selection as it was.
    family_->OnChange = [this, update](TObject* sender) {
        // Typing a family's first letters finds it in the list.
        std::string typed = family_->Text();
        for (int i = 0; i < families_->Items()->Count(); ++i) {
            std::string name = families_->Items()->Get(i);
            if (!typed.empty() && name.size() >= typed.size() && SameText(name.substr(0, typed.size()), typed)) {
                families_->SetItemIndex(i);
                break;
            }
        }
        update(sender);
    };
    size_->OnChange = update;
    bold_->OnClick = update;
    italic_->OnClick = update;
    underline_->OnClick = update;
    colors_->OnChange = [this, update](TObject* sender) {
        // The last item is "Custom...". After PickCustomColor the selection is "Custom" or the
        // previous entry, never "Custom..." itself.
        if (colors_->ItemIndex() == colors_->Items()->Count() - 1) PickCustomColor();
        colorIndex_ = colors_->ItemIndex();
        update(sender);
    };
    // Shows the sample once with the starting values before any field changes.
    update(nullptr);
    family_->SetTabOrder(0);  // the first to have the focus
    return form;
}

void TFontDialog::Accepted() {
    std::string family = Trim(family_->Text());
    // A family left as shown keeps the name the font had (its substitute draws it anyway).
    if (!family.empty() && family != shownFamily_) font_->SetName(family);
    int size = StrToIntDef(Trim(size_->Text()), font_->Size());
    // Sizes outside 1 to 999, or text that is not a number, leave the font's size as it was.
    if (size > 0 && size < 1000) font_->SetSize(size);
    TFontStyles style;
    if (bold_->Checked()) style.Include(fsBold);
    if (italic_->Checked()) style.Include(fsItalic);
    if (underline_->Checked()) style.Include(fsUnderline);
    // Only the three boxes make the new style, so any other style the font had is cleared.
    font_->SetStyle(style);
    // A colour left as it was keeps its value (a system colour stays one).
    TColor color = ChosenColor();
    // RGB is compared so that a system colour resolving to the same value stays a system colour.
    if (ColorToRGB(color) != ColorToRGB(font_->Color())) font_->SetColor(color);
}

// ---------------------------------------------------------------- folders

TForm* TBrowseFolderDialog::CreateForm() {
    TForm* form = NewDialogForm(Title().empty() ? "Browse for Folder" : Title(), 320, 330);
    // The label shows the Title as given, even when the caption fell back to the default text.
    AddLabel(form, Title(), 10, 8);
    dirs_ = new TDirectoryListBox(form);
    dirs_->SetParent(form);
    dirs_->SetBounds(10, 30, 300, 250);
    std::string start = folder_.empty() ? CurrentFolder() : folder_;
    // A start that is not an existing folder falls back to the current folder.
    dirs_->SetDirectory(IsDir(start) ? start : CurrentFolder());
    AddButton(form, "OK", 140, 295, mrOk);
    AddButton(form, "Cancel", 230, 295, mrCancel);
    dirs_->SetTabOrder(0);  // the first to have the focus
    return form;
}

void TBrowseFolderDialog::Accepted() {
    // The selected item's path is used. An empty one falls back to the folder the list shows.
    std::string path = dirs_->ItemPath(dirs_->ItemIndex());
    folder_ = path.empty() ? dirs_->Directory() : path;
}

}  // namespace platform

// An item list here is the folder's path, zero-terminated, behind a small header.
struct platform::ITEMIDLIST {
    // One byte declared; the block is allocated to the path's length plus its terminator.
    char path[1];
};

namespace platform {

PIDLIST_ABSOLUTE SHBrowseForFolderA(BROWSEINFOA* info) {
    TBrowseFolderDialog dialog(nullptr);
    if (info && info->lpszTitle) dialog.SetTitle(info->lpszTitle);
    // A reference into std::map stays valid while the dialog runs, so the choice is stored
    // straight back under "folder|" plus the title.
    std::string& last = LastFolders()["folder|" + dialog.Title()];
    dialog.SetFolder(last);
    // A cancel, or an empty folder, returns null and leaves the remembered folder unchanged.
    if (!dialog.Execute() || dialog.Folder().empty()) return nullptr;
    const std::string& folder = dialog.Folder();
    last = folder;
    // The block is allocated with malloc, so it must be released through CoTaskMemFree, which
    // calls free.
    auto* pidl = static_cast<ITEMIDLIST*>(std::malloc(folder.size() + 1));
    if (!pidl) return nullptr;
    std::memcpy(pidl->path, folder.c_str(), folder.size() + 1);
    if (info && info->pszDisplayName) {
        // The display name is the last path part, such as "pics" for "/home/u/pics", with "/" kept
        // for the root. It is cut to 259 bytes plus a terminator.
        std::string name = folder == "/" ? "/" : folder.substr(folder.rfind('/') + 1);
        std::size_t n = std::min<std::size_t>(name.size(), 259);
        std::memcpy(info->pszDisplayName, name.data(), n);
        info->pszDisplayName[n] = 0;
    }
    return pidl;
}

BOOL SHGetPathFromIDListA(PIDLIST_ABSOLUTE pidl, char* path) {
    if (!pidl || !path) return FALSE;
    std::size_t n = std::strlen(pidl->path);
    // Fails unless the path and its terminator fit in 260 bytes, leaving path untouched.
    if (n >= 260) return FALSE;
    std::memcpy(path, pidl->path, n + 1);
    return TRUE;
}

void CoTaskMemFree(void* memory) { std::free(memory); }

}  // namespace platform
