// The options dialog.
#include "dialogs/optionfrm.h"

#include <exception>
#include <stdexcept>

#include "formbase/settings.h"
#include "formbase/uikinds.h"
#include "platform/controls/dialogs.h"
#include "platform/core/registry.h"
#include "platform/core/shell.h"
#include "platform/graphics/graphics.h"

using namespace platform;

// Each showing of the dialog works through this global instance pointer.
TfrmOption* frmOption = nullptr;

namespace {

// The order matches the rows of pic_format (JPG, BMP, PNG), so one index maps both ways:
// ShowSettings turns PictureExtension into a row, and btnOKClick turns the chosen row back into an
// extension.
const char* const kExtensions[] = {".jpg", ".bmp", ".png"};

// The label is owned by owner, which frees it, and is drawn transparent at left and top of parent,
// with its caption as the only text.
TLabel* AddOptionLabel(TComponent* owner, TWinControl* parent, const char* caption, int left, int top) {
    auto* label = new TLabel(owner);
    label->SetParent(parent);
    label->SetTransparent(true);
    label->SetLeft(left);
    label->SetTop(top);
    label->SetCaption(caption);
    return label;
}

// The drop-down-list style lets the user pick only the rows the code adds, and every list made
// here is 22 pixels high.
skinctrl::TdvxComboBox* AddOptionList(TComponent* owner, TWinControl* parent, const char* name, int left, int top, int width) {
    auto* combo = new skinctrl::TdvxComboBox(owner);
    combo->SetName(name);
    combo->SetParent(parent);
    combo->SetStyle(csDropDownList);
    combo->SetBounds(left, top, width, 22);
    return combo;
}

// Returns true only when the file loads and has a positive width and height. Otherwise the reason
// goes into error: "is empty" for a zero-sized picture, or the exception's text when loading
// throws a std::exception. Other exception types are not caught here.
bool PictureDecodes(const std::string& path, std::string& error) {
    try {
        TPicture picture;
        picture.LoadFromFile(path);
        if (picture.Width() > 0 && picture.Height() > 0) return true;
        error = "the skin picture \"" + path + "\" is empty";
    } catch (const std::exception& e) {
        error = "the skin picture \"" + path + "\" cannot be used: " + e.what();
    }
    return false;
}

}  // namespace

// Stops at the first picture that fails, so error describes only that one. An empty list of paths
// counts as a pass.
bool CheckSkinPictures(const std::string& imageFolder, std::string& error) {
    for (const std::string& path : SkinPicturePaths(ActiveSkinReader(), imageFolder))
        if (!PictureDecodes(path, error)) return false;
    return true;
}

// Builds every control in code, then the skin table, the handlers and the skin, and shows the
// General tab last.
TfrmOption::TfrmOption(TComponent* owner, DialogHost* host)
    : TSkinnedForm(owner, "option", "optionFormCreate", "option", "optionPanel", 485, 526), host_(host) {
    SetCaption("Option");
    mainLabel = AddOptionLabel(this, background, "Option", 16, 12);
    mainLabel->Font()->SetStyle(TFontStyles{fsBold});
    btnGeneral = AddButton("btnGeneral", 20, 40, 100, 30);
    btnFormat = AddButton("btnFormat", 122, 40, 100, 30);

    // Both tab panels get the same bounds, so only the one ShowTab makes visible can be seen.
    auto panel = [this](const char* name) {
        auto* tab = new skinctrl::TdvxImagePanel(this);
        tab->SetName(name);
        tab->SetParent(background);
        tab->SetTransparent(true);
        tab->SetCaption("");
        tab->SetBounds(20, 72, 480, 280);
        return tab;
    };
    tabGeneral = panel("tabGeneral");
    tabFormat = panel("tabFormat");

    AddOptionLabel(this, tabGeneral, "Choose your skin :", 20, 30);
    skin_cmb = AddOptionList(this, tabGeneral, "skin_cmb", 20, 54, 300);
    isAutoUpdate = new skinctrl::TdvxCheckBox(this);
    isAutoUpdate->SetName("isAutoUpdate");
    isAutoUpdate->SetParent(tabGeneral);
    UseProgramStyle(isAutoUpdate);
    isAutoUpdate->SetBounds(20, 110, 160, 20);
    isAutoUpdate->SetCaption("Auto Update");
    isAutoUpdate->SetTransparent(true);  // on the tab's picture, not on a box of its own

    AddOptionLabel(this, tabFormat, "Snapshot Path :", 20, 98);
    PicPath = new skinctrl::TdvxEdit(this);
    PicPath->SetName("PicPath");
    PicPath->SetParent(tabFormat);
    PicPath->SetBounds(20, 120, 410, 24);
    // Read only: the text changes only through the folder browser in btnSnappathClick or through
    // ShowSettings.
    PicPath->SetReadOnly(true);
    btnSnappath = AddButton("btnSnappath", 440, 120, 30, 24);
    btnSnappath->SetParent(tabFormat);
    btnOpen = AddButton("btnOpen", 440, 160, 30, 24);
    btnOpen->SetParent(tabFormat);
    AddOptionLabel(this, tabFormat, "Open", 396, 164);
    AddOptionLabel(this, tabFormat, "Format :", 20, 200);
    pic_format = AddOptionList(this, tabFormat, "pic_format", 20, 222, 120);
    // The row order must stay the same as kExtensions.
    for (const char* format : {"JPG", "BMP", "PNG"}) pic_format->Items()->Add(format);
    pic_format->SetItemIndex(0);

    btnOK = AddButton("btnOK", 270, 370, 110, 36);
    btnCancel = AddButton("btnCancel", 390, 370, 110, 36);
    btnClose = AddButton("btnClose", 490, 8, 22, 22);

    // The skin's order: background, tabs, tab panels, then the buttons.
    table = {table[0],
             {"btnGeneral", btnGeneral, TSkinUse::Tab},
             {"btnFormat", btnFormat, TSkinUse::Tab},
             {"tabGeneral", tabGeneral, TSkinUse::Place},
             {"tabFormat", tabFormat, TSkinUse::Place},
             {"btnSnappath", btnSnappath, TSkinUse::Button},
             {"btnOpen", btnOpen, TSkinUse::Button},
             {"btnOK", btnOK, TSkinUse::Button},
             {"btnCancel", btnCancel, TSkinUse::Button},
             {"btnClose", btnClose, TSkinUse::Button}};

    btnGeneral->OnClick = [this](TObject* s) { btnGeneralClick(s); };
    btnFormat->OnClick = [this](TObject* s) { btnFormatClick(s); };
    skin_cmb->OnChange = [this](TObject* s) { skin_cmbChange(s); };
    btnSnappath->OnClick = [this](TObject* s) { btnSnappathClick(s); };
    btnOpen->OnClick = [this](TObject* s) { btnOpenClick(s); };
    btnOK->OnClick = [this](TObject* s) { btnOKClick(s); };
    btnCancel->OnClick = [this](TObject* s) { btnCancelClick(s); };
    // Enter presses OK and Escape presses Cancel.
    btnOK->SetDefault(true);
    btnCancel->SetCancel(true);
    // The close button runs the Cancel path, so closing this way also puts back a skin the user
    // only previewed.
    btnClose->OnClick = [this](TObject* s) { btnCancelClick(s); };
    OnShow = [this](TObject* s) { FormShow(s); };
    TakeSkin();
    ShowTab(0);
}

// FillSkinList must run before indexAtShow_ is read, so Cancel can compare against the row
// selected at showing. chosen_ and applied_ both start at SkinInUse, so OK without a skin change
// saves the same skin again.
void TfrmOption::FormShow(TObject*) {
    ShowTab(0);
    FillSkinList();
    ShowSettings();
    chosen_ = SkinInUse;
    applied_ = SkinInUse;
    indexAtShow_ = skin_cmb->ItemIndex();
}

// Tab 0 is General and tab 1 is Format. The button of the shown tab is drawn in its mouse-on
// state; any other value hides both panels.
void TfrmOption::ShowTab(int tab) {
    skin.ShowButtonState(btnGeneral, "btnGeneral", tab == 0 ? ssMouseOn : ssNormal);
    skin.ShowButtonState(btnFormat, "btnFormat", tab == 1 ? ssMouseOn : ssNormal);
    tabGeneral->SetVisible(tab == 0);
    tabFormat->SetVisible(tab == 1);
}

// Returns the catalogue key of the first entry whose path equals path, skipping entries that have
// no info or no path. Returns -1 when no entry matches.
int TfrmOption::IndexOfSkin(const std::string& path) const {
    for (const auto& [index, info] : SkinList)
        if (info && info->Path && path == info->Path) return index;
    return -1;
}

// A null entry still adds an empty row, so list rows keep matching catalogue keys. For example,
// keys 0, 1 and 2 with entry 1 null give the rows "A", "" and "C". selected stays -1 when no path
// equals SkinInUse.
void TfrmOption::FillSkinList() {
    skin_cmb->Items()->Clear();
    int selected = -1, row = 0;
    // The list's rows follow the catalogue's indexes, which run from 0 without gaps.
    for (const auto& [index, info] : SkinList) {
        skin_cmb->Items()->Add(info && info->Name ? info->Name : "");
        if (info && info->Path && SkinInUse == info->Path) selected = row;
        ++row;
    }
    skin_cmb->SetItemIndex(selected);
}

// Without a host the check box keeps its last state. An extension that is none of the three leaves
// pic_format on its current row.
void TfrmOption::ShowSettings() {
    if (host_) isAutoUpdate->SetChecked(host_->UpdateCheckAtStart());
    PicPath->SetText(SnapshotFolder);
    for (int i = 0; i < 3; ++i)
        if (PictureExtension == kExtensions[i]) pic_format->SetItemIndex(i);
}

// The row index is used as the catalogue key, which works because FillSkinList keeps the two
// aligned. A row with no path does nothing. The skin is applied at once as a preview; chosen_
// changes only on success, and nothing is stored before OK.
void TfrmOption::skin_cmbChange(TObject*) {
    auto entry = SkinList.find(skin_cmb->ItemIndex());
    if (entry == SkinList.end() || !entry->second || !entry->second->Path) return;
    std::string candidate = entry->second->Path;
    if (ApplySkin(candidate)) {
        chosen_ = candidate;
    } else {
        // The list shows the skin the windows still show.
        skin_cmb->SetItemIndex(IndexOfSkin(applied_));
    }
}

// The pictures are checked before anything is redrawn. On success this dialog's table is reloaded,
// applied_ is recorded and the host re-skins the other windows.
bool TfrmOption::ApplySkin(const std::string& documentPath) {
    std::string error;
    bool opened = OpenSkin(documentPath, error);
    if (opened && CheckSkinPictures(SkinImageFolder, error)) {
        skin.Reload(table);
        // Returns to the General tab with its buttons redrawn under the new skin.
        ShowTab(0);
        applied_ = documentPath;
        if (host_) host_->ReloadAllSkins();
        return true;
    }
    // Nothing was re-skinned yet: the reader goes back to the document the windows show.
    std::string ignored;
    // Any error from reopening is ignored. When applied_ is empty, no reopening is tried.
    if (opened && !applied_.empty()) OpenSkin(applied_, ignored);
    Application->MessageBox("The skin \"" + documentPath + "\" cannot be used: " + error, "Option",
                            MB_OK | MB_ICONERROR);
    return false;
}

// Choosing Cancel in the browser returns null and changes nothing. If the chosen item has no
// file-system path, the text stays as it was.
void TfrmOption::btnSnappathClick(TObject*) {
    char name[260] = {};  // the browser writes at most 260 bytes
    BROWSEINFOA info;
    info.hwndOwner = Handle();
    info.pszDisplayName = name;
    info.lpszTitle = "Please Select folder.";
    info.ulFlags = BIF_RETURNONLYFSDIRS;
    PIDLIST_ABSOLUTE chosen = SHBrowseForFolderA(&info);
    if (!chosen) return;
    char path[260] = {};
    if (SHGetPathFromIDListA(chosen, path)) PicPath->SetText(path);
    // The shell allocates the returned item list with the COM task allocator, so it is freed here
    // once the path has been read.
    CoTaskMemFree(chosen);
}

// With an empty path nothing opens; otherwise the folder opens in an Explorer window.
void TfrmOption::btnOpenClick(TObject*) {
    std::string path = PicPath->Text();
    if (!path.empty()) ShellExecuteA(Handle(), "explore", path.c_str(), nullptr, nullptr, SW_SHOW);
}

// Passing true to OpenKey creates the key when it is missing. The maker key is opened and closed
// before the setting key is opened. When anything fails, the message is shown, false is returned,
// and neither SkinInUse nor the host's update setting changes.
bool TfrmOption::SaveOptions() {
    bool autoUpdate = isAutoUpdate->Checked();
    try {
        TRegistry registry;
        registry.SetRootKey(HKEY_CURRENT_USER);
        bool opened = registry.OpenKey(kMakerKey, true);
        registry.CloseKey();
        if (!opened || !registry.OpenKey(kSettingKey, true))
            throw std::runtime_error("the settings store cannot be opened");
        registry.WriteString("AutoUpdate", autoUpdate ? "1" : "0");
        registry.WriteString("Skin", chosen_);
        registry.CloseKey();
    } catch (const std::exception& e) {
        Application->MessageBox(std::string("The options were not saved: ") + e.what(), "Option",
                                MB_OK | MB_ICONERROR);
        return false;
    }
    // Only what the store now holds becomes the program's.
    SkinInUse = chosen_;
    if (host_) host_->SetUpdateCheckAtStart(autoUpdate);
    return true;
}

// If saving fails, the dialog stays open and the previewed skin stays applied. The snapshot folder
// and extension are set only on success, and only in the program's globals.
void TfrmOption::btnOKClick(TObject*) {
    if (!SaveOptions()) return;  // the dialog stays open
    SnapshotFolder = PicPath->Text();
    int format = pic_format->ItemIndex();
    // A row outside 0..2, such as -1, keeps the previous extension.
    if (format >= 0 && format < 3) PictureExtension = kExtensions[format];
    Finish(mrOk);
}

// Reapplies SkinInUse when the row moved or another skin was applied since showing. For example,
// previewing B moves the row, so A is reapplied. Picking A again restores both the row and
// applied_, so nothing is reapplied.
void TfrmOption::btnCancelClick(TObject*) {
    if (skin_cmb->ItemIndex() != indexAtShow_ || applied_ != SkinInUse) ApplySkin(SkinInUse);
    Finish(mrCancel);
}

// A modal showing ends with the given result; a modeless one closes.
void TfrmOption::Finish(TModalResult result) {
    if (IsModal())
        SetModalResult(result);
    else
        Close();
}
