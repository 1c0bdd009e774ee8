// The edit dialog.
#include "dialogs/editfrm.h"

#include <algorithm>
#include <string>

#include "formbase/settings.h"
#include "jobmodel/dvdload.h"

using namespace platform;

// Global pointer to the edit dialog, starting as null.
TfrmEdit* frmEdit = nullptr;

namespace {

constexpr int kEffectBarMax = 20;
// The volume bar runs from 0 to this maximum, and VolumeGain scales that range onto 0..65535.
constexpr int kVolumeMax = 510;
// Volume position used when the dialog is built and when effects are reset; it sits at the middle
// of the bar, giving a gain of 32767 in each half.
constexpr int kVolumeNormal = 255;
// Upper bound of each crop spin, whatever the frame size. The real limit against the frame is
// checked in CropChange.
constexpr int kCropLimit = 10000;
// A refused crop leaves this many pixels between the two edges of its pair.
constexpr int kCropMargin = 10;

// The order here is the Crop_zoom list order. Entry 0 is the default and the reset value, and the
// chosen entry's text is what goes to the player and into the row's crop aspect.
const char* const kAspects[] = {"original", "full", "16:9", "4:3"};
// The order here is the Effect_cmb list order. The list index is what SendEffect matches against
// the jobmodel effect kinds and what OK stores in the row.
const char* const kEffects[] = {"No effect", "Gray", "Emboss", "Old film"};

// Where the player's reports go: the dialog's window (a handle that is freed meanwhile
// drops what is posted to it).
std::atomic<HWND> gEditWindow{nullptr};

// The variable whose address the player is given: it holds the crop callback.
PlayerCropCallback gCropCallback = &TfrmEdit::OnEditCropRect;

// Makes a transparent label owned by owner but shown on parent, at the given place. The caller
// keeps the pointer only when the label is needed later.
TLabel* AddEditLabel(TComponent* owner, TWinControl* parent, const char* caption, int left, int top) {
    auto* label = new TLabel(owner);
    label->SetParent(parent);
    label->SetTransparent(true);
    label->SetLeft(left);
    label->SetTop(top);
    label->SetCaption(caption);
    return label;
}

// Crop spins are 100x22, start at "0" and accept 0..kCropLimit in steps of 1.
skinctrl::TdvxSpinEdit* AddCropSpin(TComponent* owner, TWinControl* parent, const char* name, int left, int top) {
    auto* spin = new skinctrl::TdvxSpinEdit(owner);
    spin->SetName(name);
    spin->SetParent(parent);
    spin->SetBounds(left, top, 100, 22);
    spin->SetMinValue(0);
    spin->SetMaxValue(kCropLimit);
    spin->SetIncrement(1);
    spin->SetText("0");
    return spin;
}

// AddTrackBar makes the bar. Its range then runs from its minimum to max, and the thumb is placed
// at position.
skinctrl::TdvxTrackBar* AddBar(TComponent* owner, TWinControl* parent, const char* name, int left, int top,
                               int width, int max, int position) {
    auto* bar = AddTrackBar(owner, parent, name, left, top, width);
    bar->SetMax(max);
    bar->SetPosition(position);
    return bar;
}

// Drop-down-list style, so the user can only pick one of the items and cannot type free text.
skinctrl::TdvxComboBox* AddEditList(TComponent* owner, TWinControl* parent, const char* name, int left, int top) {
    auto* combo = new skinctrl::TdvxComboBox(owner);
    combo->SetName(name);
    combo->SetParent(parent);
    combo->SetStyle(csDropDownList);
    combo->SetBounds(left, top, 150, 22);
    return combo;
}

// Both tab panels get the same bounds and lie on top of each other. ShowTab makes exactly one of
// them visible.
skinctrl::TdvxImagePanel* AddTabPanel(TComponent* owner, TWinControl* parent, const char* name) {
    auto* tab = new skinctrl::TdvxImagePanel(owner);
    tab->SetName(name);
    tab->SetParent(parent);
    tab->SetTransparent(true);
    tab->SetCaption("");
    tab->SetBounds(20, 72, 330, 360);
    return tab;
}

// The skins have no picture for the icon beside the volume bar: a speaker is drawn on the
// background's colour under it.
void DrawSpeaker(skinctrl::TdvxImageButton* icon, skinctrl::TdvxImagePanel* background) {
    // The colour is sampled one pixel inside the icon's top-left corner on the background bitmap.
    // When there is no bitmap, or it does not reach the icon, the button-face colour is used.
    TColor under = clBtnFace;
    if (TBitmap* back = background->Picture()->Bitmap(); back && back->Width() > icon->Left() &&
                                                         back->Height() > icon->Top())
        under = back->Canvas()->Pixels(icon->Left() + 1, icon->Top() + 1);
    // The speaker is drawn on an off-screen 32-bit bitmap of the icon's size, which is then copied
    // into the button's pictures.
    TBitmap speaker;
    speaker.SetPixelFormat(pf32bit);
    speaker.SetSize(icon->Width(), icon->Height());
    TCanvas* c = speaker.Canvas();
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(under);
    c->FillRect(TRect(0, 0, icon->Width(), icon->Height()));
    // The drawing is centred on the icon's vertical middle. For a 20-pixel icon, mid is 10, and
    // the body spans rows 2 to 18 at its widest.
    int h = icon->Height(), mid = h / 2;
    c->Pen()->SetColor(TColor(0x5A3A1E));
    c->Brush()->SetColor(TColor(0x5A3A1E));
    c->Polygon({TPoint(2, mid - 3), TPoint(6, mid - 3), TPoint(11, mid - 8), TPoint(11, mid + 8), TPoint(6, mid + 3),
                TPoint(2, mid + 3)});
    // A small chevron to the right of the body, drawn with the pen.
    c->MoveTo(14, mid - 4);
    c->LineTo(16, mid);
    c->LineTo(14, mid + 5);
    // The same bitmap goes to the normal, hover and pressed pictures, so the icon does not change
    // as the mouse moves over it.
    for (TPicture* slot : {icon->PicNormal(), icon->PicMouseOn(), icon->PicMouseDown()}) slot->Assign(&speaker);
    icon->Invalidate();
}

}  // namespace

// Converts between bar position and stored value. Position 13 gives 30, and 30 gives back 13. A
// stored 35 gives (135)/10 = 13, so values between steps round toward the bar's middle on load.
int EffectBarValue(int position) { return 10 * position - 100; }
int EffectBarPosition(int value) { return (value + 100) / 10; }

// Clamps to 0..510 and scales to 16 bits, then puts the same level in both halves. For example,
// 255 gives 255*65535/510 = 32767, returned as 0x7FFF7FFF; 600 is clamped to 510 and gives
// 0xFFFFFFFF.
std::uint32_t VolumeGain(int volume) {
    volume = std::clamp(volume, 0, kVolumeMax);
    std::uint32_t level = std::uint32_t(volume) * 65535u / kVolumeMax;
    return level | (level << 16);
}

// The base receives the window-handle slot, the edit player kind, the time callback and the
// message its reports are posted as. Every control is built here in code at fixed places, then
// bound to the skin through the table below.
TfrmEdit::TfrmEdit(TComponent* owner, DialogHost* host)
    : TPreviewDialog(owner, "edit", "editFormCreate", "edit", "Background", 760, 540, host,
                     {&gEditWindow, apEdit, &TfrmEdit::OnEditPlayerTime, WM_EDIT_PLAY_TIME}) {
    SetCaption("Edit");
    mainLabel = AddEditLabel(this, background, "Edit", 16, 12);
    mainLabel->Font()->SetStyle(TFontStyles{fsBold});
    Label1 = AddEditLabel(this, background, "Original Preview", 370, 52);
    Label2 = AddEditLabel(this, background, "Output Preview", 640, 52);
    close = AddButton("close", 730, 8, 22, 22);
    tabCrop = AddButton("tabCrop", 20, 40, 90, 30);
    tabEffect = AddButton("tabEffect", 112, 40, 90, 30);
    tabCropPanel = AddTabPanel(this, background, "tabCropPanel");
    tabEffectPanel = AddTabPanel(this, background, "tabEffectPanel");

    AddEditLabel(this, tabCropPanel, "Zoom", 20, 24);
    Crop_zoom = AddEditList(this, tabCropPanel, "Crop_zoom", 90, 20);
    AddEditLabel(this, tabCropPanel, "Left", 20, 74);
    Crop_left = AddCropSpin(this, tabCropPanel, "Crop_left", 90, 70);
    AddEditLabel(this, tabCropPanel, "Right", 20, 110);
    Crop_right = AddCropSpin(this, tabCropPanel, "Crop_right", 90, 106);
    AddEditLabel(this, tabCropPanel, "Top", 20, 146);
    Crop_top = AddCropSpin(this, tabCropPanel, "Crop_top", 90, 142);
    AddEditLabel(this, tabCropPanel, "Bottom", 20, 182);
    Crop_bottom = AddCropSpin(this, tabCropPanel, "Crop_bottom", 90, 178);
    btnCropReset = AddButton("btnCropReset", 200, 440, 120, 32);

    AddEditLabel(this, tabEffectPanel, "Bright", 20, 24);
    Effect_bright = AddBar(this, tabEffectPanel, "Effect_bright", 100, 20, 200, kEffectBarMax, 10);
    AddEditLabel(this, tabEffectPanel, "Contrast", 20, 64);
    Effect_contrast = AddBar(this, tabEffectPanel, "Effect_contrast", 100, 60, 200, kEffectBarMax, 10);
    AddEditLabel(this, tabEffectPanel, "Saturation", 20, 104);
    Effect_saturation = AddBar(this, tabEffectPanel, "Effect_saturation", 100, 100, 200, kEffectBarMax, 10);
    AddEditLabel(this, tabEffectPanel, "Effect", 20, 150);
    Effect_cmb = AddEditList(this, tabEffectPanel, "Effect_cmb", 100, 146);
    btnEffectReset = AddButton("btnEffectReset", 200, 440, 120, 32);

    EditPlayPanel = new TPanel(this);
    EditPlayPanel->SetName("EditPlayPanel");
    EditPlayPanel->SetParent(background);
    EditPlayPanel->SetBounds(370, 72, 370, 280);
    EditPlayPanel->SetCaption("");
    EditPlayPanel->SetColor(clBlack);
    TotalTrackBar = AddBar(this, background, "TotalTrackBar", 370, 360, 370, 10, 0);
    btnPlay = AddButton("btnPlay", 370, 390, 36, 36);
    btnStop = AddButton("btnStop", 412, 390, 36, 36);
    btnReplay = AddButton("btnReplay", 454, 390, 36, 36);
    btnLevel = AddButton("btnLevel", 496, 390, 36, 36);
    btnVertical = AddButton("btnVertical", 538, 390, 36, 36);
    volume = AddButton("volume", 578, 398, 20, 20);
    AdjustVolume = AddBar(this, background, "AdjustVolume", 600, 398, 140, kVolumeMax, kVolumeNormal);
    AdjustVolume->SetShowHint(true);
    AdjustVolume->SetHint(std::to_string(kVolumeNormal));
    btnOK = AddButton("btnOK", 520, 490, 100, 36);
    btnCancel = AddButton("btnCancel", 636, 490, 100, 36);

    // The skin's order; the effect tab's reset button takes the crop tab's item.
    table = {table[0],
             {"tabCrop", tabCrop, TSkinUse::Tab},
             {"tabEffect", tabEffect, TSkinUse::Tab},
             {"tabCropPanel", tabCropPanel, TSkinUse::Place},
             {"tabEffectPanel", tabEffectPanel, TSkinUse::Place},
             {"EditPlayPanel", EditPlayPanel, TSkinUse::Place},
             {"TotalTrackBar", TotalTrackBar, TSkinUse::Place},
             {"btnPlay", btnPlay, TSkinUse::Button},
             {"btnStop", btnStop, TSkinUse::Button},
             {"btnReplay", btnReplay, TSkinUse::Button},
             {"btnLevel", btnLevel, TSkinUse::Button},
             {"btnVertical", btnVertical, TSkinUse::Button},
             {"btnCropReset", btnCropReset, TSkinUse::Button},
             {"btnCropReset", btnEffectReset, TSkinUse::Button},
             {"btnOK", btnOK, TSkinUse::Button},
             {"btnCancel", btnCancel, TSkinUse::Button},
             {"close", close, TSkinUse::Button},
             {"AdjustVolume", AdjustVolume, TSkinUse::Place}};

    // Handlers are attached after the controls exist and before the skin is taken and the first
    // tab is shown.
    close->OnClick = [this](TObject* s) { closeClick(s); };
    tabCrop->OnClick = [this](TObject* s) { tabCropClick(s); };
    tabEffect->OnClick = [this](TObject* s) { tabEffectClick(s); };
    TotalTrackBar->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
        TotalTrackBarMouseDown(s, b, sh, x, y);
    };
    TotalTrackBar->OnMouseUp = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
        TotalTrackBarMouseUp(s, b, sh, x, y);
    };
    btnPlay->OnClick = [this](TObject* s) { btnPlayClick(s); };
    btnStop->OnClick = [this](TObject* s) { btnStopClick(s); };
    btnReplay->OnClick = [this](TObject* s) { btnReplayClick(s); };
    btnVertical->OnClick = [this](TObject* s) { btnVerticalClick(s); };
    btnLevel->OnClick = [this](TObject* s) { btnLevelClick(s); };
    // Each crop spin's handlers capture their own edge, so one CropChange/Enter/Exit serves all
    // four spins.
    for (Edge edge : {edLeft, edRight, edTop, edBottom}) {
        skinctrl::TdvxSpinEdit* spin = Spin(edge);
        spin->OnChange = [this, edge](TObject*) { CropChange(edge); };
        spin->OnEnter = [this, edge](TObject*) { CropEnter(edge); };
        spin->OnExit = [this, edge](TObject*) { CropExit(edge); };
    }
    Crop_zoom->OnChange = [this](TObject* s) { Crop_zoomChange(s); };
    Effect_bright->OnChange = [this](TObject* s) { Effect_brightChange(s); };
    Effect_contrast->OnChange = [this](TObject* s) { Effect_contrastChange(s); };
    Effect_saturation->OnChange = [this](TObject* s) { Effect_saturationChange(s); };
    Effect_cmb->OnChange = [this](TObject* s) { Effect_cmbChange(s); };
    btnCropReset->OnClick = [this](TObject* s) { btnCropResetClick(s); };
    btnEffectReset->OnClick = [this](TObject* s) { btnEffectResetClick(s); };
    AdjustVolume->OnChange = [this](TObject* s) { AdjustVolumeChange(s); };
    btnOK->OnClick = [this](TObject* s) { btnOKClick(s); };
    btnCancel->OnClick = [this](TObject* s) { btnCancelClick(s); };
    btnOK->SetDefault(true);  // Return takes the values, from wherever they were typed
    btnCancel->SetCancel(true);
    OnShow = [this](TObject* s) { FormShow(s); };
    OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };
    // DrawSpeaker reads the background's picture, so it runs after the skin has loaded it. ShowTab
    // then hides the tab panel and reset button that are not in use.
    TakeSkin();
    DrawSpeaker(volume, background);
    ShowTab(true);
}

TfrmEdit::~TfrmEdit() = default;

// The two crop reports posted by OnEditCropRect are handled here. Every other message, including
// the play-time report, goes on to the base dialog.
void TfrmEdit::Dispatch(TMessage& message) {
    switch (message.Msg) {
        case WM_EDIT_CROP_TOPBOTTOM: OnCropTopBottomMessage(message); return;
        case WM_EDIT_CROP_LEFTRIGHT: OnCropLeftRightMessage(message); return;
        default: TPreviewDialog::Dispatch(message); return;
    }
}

// Reloading the skin repaints everything from the skin, so the drawn speaker, the tab choice and
// the play button state are put back on top of it.
void TfrmEdit::ReloadSkin() {
    TSkinnedForm::ReloadSkin();
    DrawSpeaker(volume, background);
    // The layout shows both reset buttons and both tab panels; the tab in use decides.
    ShowTab(cropTab_);
    SetPlayState(playing_);
}

// Any edge other than left, right or top maps to the bottom spin.
skinctrl::TdvxSpinEdit* TfrmEdit::Spin(Edge edge) const {
    switch (edge) {
        case edLeft: return Crop_left;
        case edRight: return Crop_right;
        case edTop: return Crop_top;
        default: return Crop_bottom;
    }
}

// The OnChange handler is moved out while the value is set and then restored. CropChange therefore
// does not run: no size check, no message box, nothing sent to the player.
void TfrmEdit::SetSpinQuietly(skinctrl::TdvxSpinEdit* spin, int value) {
    TNotifyEvent handler = std::move(spin->OnChange);
    spin->OnChange = nullptr;
    spin->SetValue(value);
    spin->OnChange = std::move(handler);
}

// ---- showing and closing ----

void TfrmEdit::FormShow(TObject*) {
    // The order matters here. The lists are filled and set to their first entries before
    // InitCropAndEffect picks the row's saved entries. The preview is started only after the
    // player has been told every setting.
    AttachPreview(EditAttach(), EditPlayPanel);
    ShowTab(true);
    Crop_zoom->Items()->Clear();
    for (const char* aspect : kAspects) Crop_zoom->Items()->Add(aspect);
    Crop_zoom->SetItemIndex(0);
    Effect_cmb->Items()->Clear();
    for (const char* effect : kEffects) Effect_cmb->Items()->Add(effect);
    Effect_cmb->SetItemIndex(0);
    InitCropAndEffect();
    TotalTrackBar->SetPosition(0);
    StartPreview();
    // The two sliders' pictures have fixed names in the skin's "Edit" folder.
    TSkinWindow::LoadPicture(TotalTrackBar->GetSliderImage(), JoinSkinPath(SkinImageFolder, "Edit/TotalTrackBar.bmp"));
    TSkinWindow::LoadPicture(AdjustVolume->GetSliderImage(), JoinSkinPath(SkinImageFolder, "Edit/AdjustVolume.bmp"));
    TotalTrackBar->Invalidate();
    AdjustVolume->Invalidate();
    AdjustVolume->SetHint(std::to_string(AdjustVolume->Position()));
}

// Every way of closing, OK included, gives the player back its neutral picture settings.
void TfrmEdit::FormClose(TObject*, TCloseAction&) {
    ClosePreview();
    ResetPlayerPicture();
}

// Close and Cancel leave the row's records untouched; only OK writes them.
void TfrmEdit::closeClick(TObject*) { Finish(); }
void TfrmEdit::btnCancelClick(TObject*) { Finish(); }

// Writes the controls back into the row's crop and effect records, each only when the row has one.
void TfrmEdit::btnOKClick(TObject*) {
    if (item_ && item_->crop) {
        jobmodel::CropSetting& crop = *item_->crop;
        // GetValue counts a text that is not a number as the minimum, 0.
        crop.left = Crop_left->GetValue();
        crop.right = Crop_right->GetValue();
        crop.top = Crop_top->GetValue();
        crop.bottom = Crop_bottom->GetValue();
        // With nothing selected (index -1), the aspect stored is "original".
        int zoom = Crop_zoom->ItemIndex();
        jobmodel::CopyTextField(crop.aspect, zoom >= 0 ? Crop_zoom->Items()->Strings(zoom).c_str() : kAspects[0]);
    }
    if (item_ && item_->effect) {
        jobmodel::EffectSetting& effect = *item_->effect;
        effect.verticalFlip = verticalFlip_ ? 1 : 0;
        effect.horizontalFlip = horizontalFlip_ ? 1 : 0;
        effect.brightness = EffectBarValue(Effect_bright->Position());
        effect.contrast = EffectBarValue(Effect_contrast->Position());
        effect.saturation = EffectBarValue(Effect_saturation->Position());
        // An unselected effect list is stored as 0, the first entry.
        effect.effect = std::max(0, Effect_cmb->ItemIndex());
        // The volume is stored as the raw bar position, 0..510, not as the gain sent to the
        // player.
        effect.volume = AdjustVolume->Position();
    }
    Finish();
}

// ---- tabs ----

void TfrmEdit::ShowTab(bool crop) {
    // The tab in use is remembered so ReloadSkin can show it again. The active tab button is drawn
    // in its mouse-on state as a selected look.
    cropTab_ = crop;
    skin.ShowButtonState(tabCrop, "tabCrop", crop ? ssMouseOn : ssNormal);
    skin.ShowButtonState(tabEffect, "tabEffect", crop ? ssNormal : ssMouseOn);
    tabCropPanel->SetVisible(crop);
    btnCropReset->SetVisible(crop);
    tabEffectPanel->SetVisible(!crop);
    btnEffectReset->SetVisible(!crop);
}

void TfrmEdit::tabCropClick(TObject*) { ShowTab(true); }
void TfrmEdit::tabEffectClick(TObject*) { ShowTab(false); }

// ---- the row's records into the controls and the player ----

void TfrmEdit::InitCropAndEffect() {
    // Registers the crop callback through gCropCallback's address. It then marks every edge's next
    // spin change to be swallowed by CropChange.
    const PlayerLibrary& player = ActivePlayerLibrary();
    player.setCropHandle(&gCropCallback);
    for (bool& skip : skip_) skip = true;

    // Starts from the reset values, so a row without a crop record is shown with the defaults.
    jobmodel::CropSetting crop{};
    jobmodel::ResetCropSetting(crop);
    if (item_ && item_->crop) crop = *item_->crop;
    // cropFlim is called before the four edges are sent, as ResetPlayerPicture also calls it when
    // clearing the picture.
    player.cropFlim();
    SetSpinQuietly(Crop_top, crop.top);
    SetSpinQuietly(Crop_bottom, crop.bottom);
    SetSpinQuietly(Crop_left, crop.left);
    SetSpinQuietly(Crop_right, crop.right);
    player.leftCropFlim(Crop_left->GetValue());
    player.rightCropFlim(Crop_right->GetValue());
    player.upCropFlim(Crop_top->GetValue());
    player.bottomCropFlim(Crop_bottom->GetValue());
    std::string aspect = jobmodel::FieldText(crop.aspect);
    // An aspect text not in kAspects leaves the selection as FormShow set it, entry 0. The max
    // with 0 keeps an unselected list from indexing -1.
    for (int i = 0; i < int(std::size(kAspects)); ++i)
        if (aspect == kAspects[i]) Crop_zoom->SetItemIndex(i);
    player.setPlayAspectRatio(Crop_zoom->Items()->Strings(std::max(0, Crop_zoom->ItemIndex())).c_str());

    // A row without an effect record gets the reset effect values.
    jobmodel::EffectSetting effect{};
    jobmodel::ResetEffectSetting(effect);
    if (item_ && item_->effect) effect = *item_->effect;
    // The bars are set quietly and the player told each value once, changed or not: the
    // player keeps the settings of the window that used it before.
    for (auto [bar, value] : {std::pair{Effect_bright, effect.brightness}, {Effect_contrast, effect.contrast},
                              {Effect_saturation, effect.saturation}}) {
        TNotifyEvent handler = std::move(bar->OnChange);
        bar->OnChange = nullptr;
        bar->SetPosition(EffectBarPosition(value));
        bar->OnChange = std::move(handler);
    }
    player.setBrightness(EffectBarValue(Effect_bright->Position()));
    player.setContrast(EffectBarValue(Effect_contrast->Position()));
    player.setSaturation(EffectBarValue(Effect_saturation->Position()));
    // The flip flags are taken from the record and sent as absolute states through SendFlips,
    // since the flip calls only turn a flip over.
    verticalFlip_ = effect.verticalFlip != 0;
    horizontalFlip_ = effect.horizontalFlip != 0;
    SendFlips(verticalFlip_, horizontalFlip_);
    // An effect index outside the list leaves the list at its first entry and sends nothing to the
    // player.
    if (effect.effect >= 0 && effect.effect < int(std::size(kEffects))) {
        Effect_cmb->SetItemIndex(effect.effect);
        SendEffect(effect.effect);
    }
    // The volume bar is set quietly like the others. The gain is then sent explicitly, so it
    // reaches the player even when the position did not change.
    TNotifyEvent handler = std::move(AdjustVolume->OnChange);
    AdjustVolume->OnChange = nullptr;
    AdjustVolume->SetPosition(effect.volume);
    AdjustVolume->OnChange = std::move(handler);
    SendVolume(AdjustVolume->Position());
}

void TfrmEdit::SendFlips(bool vertical, bool horizontal) {
    const PlayerLibrary& player = ActivePlayerLibrary();
    // Each flip call turns its flip over, so start from none.
    player.noFlipFlim();
    if (vertical) player.vertFlipFlim();
    if (horizontal) player.horiFlipFlim();
}

// The argument is the list index. An index that matches none of the effect kinds, such as -1,
// sends nothing.
void TfrmEdit::SendEffect(int effect) {
    const PlayerLibrary& player = ActivePlayerLibrary();
    switch (effect) {
        case jobmodel::ekNone: player.noEffectFlim(); break;
        case jobmodel::ekGray: player.grayFlim(); break;
        case jobmodel::ekEmboss: player.embossFlim(); break;
        case jobmodel::ekOldFilm: player.oldFlim(); break;
        default: break;
    }
}

// The player keeps its picture settings from one opening to the next, while the other
// windows' previews show the source as it is: what was tried here (even when cancelled)
// must not follow the user into them.
void TfrmEdit::ResetPlayerPicture() {
    // Clears the crop, sets aspect "original", brightness, contrast and saturation 0, no effect
    // and no flips. These are the same neutral values the reset buttons give.
    const PlayerLibrary& player = ActivePlayerLibrary();
    player.cropFlim();
    player.setPlayAspectRatio(kAspects[0]);
    player.setBrightness(0);
    player.setContrast(0);
    player.setSaturation(0);
    player.noEffectFlim();
    player.noFlipFlim();
}

// Every volume sent to the player goes through VolumeGain, so out-of-range positions are clamped
// to 0..510 first.
void TfrmEdit::SendVolume(int volume) { ActivePlayerLibrary().setOutputGain(VolumeGain(volume)); }

// ---- the preview ----

void TfrmEdit::OpenPreview() {
    // A row the player cannot open keeps the idle picture and a bar of 0.
    int length = 0;
    // OpenRow returning 0 means the row opened. The bar's length is the row's time range, end
    // minus start, and a reversed range counts as 0.
    if (OpenRow(item_) == 0) length = std::max(0, item_->timeRange->end - item_->timeRange->start);
    TotalTrackBar->SetMax(length);
}

void TfrmEdit::btnReplayClick(TObject*) {
    // Stops the player, then runs StartPreview again from the beginning.
    ActivePlayerLibrary().stopPlay(1);
    StartPreview();
}

void TfrmEdit::TotalTrackBarMouseUp(TObject*, TMouseButton, TShiftState, int, int) {
    // While stopped, releasing the bar only snaps the thumb back to 0.
    if (!playing_) {
        TotalTrackBar->SetPosition(0);
        return;
    }
    // While playing, the bar's position is sent as the time to play from. seekTarget_ returns to
    // -1 and seekInProgress_ is cleared.
    seekTarget_ = TotalTrackBar->Position();
    if (seekTarget_ != -1) {
        ActivePlayerLibrary().findDvdTimePlay(double(seekTarget_));
        seekTarget_ = -1;
    }
    seekInProgress_ = false;
}

// Player time reports are posted to the dialog's window as WM_EDIT_PLAY_TIME, not handled where
// they arrive.
void TfrmEdit::OnEditPlayerTime(const PlayTimeInfo& info) { PostPlayTime(gEditWindow, WM_EDIT_PLAY_TIME, info); }

// ---- crop ----

std::int32_t TfrmEdit::OnEditCropRect(PlayerCropInfo* crop) {
    // A null report is ignored. Every call returns 0.
    if (!crop) return 0;
    // The window handle is read atomically. With no window, the report is dropped.
    if (HWND window = gEditWindow.load()) {
        // Each message carries one edge pair: top and bottom, then left and right. Top and left
        // are raised to at least 0; bottom and right are passed as reported.
        PostMessage(window, WM_EDIT_CROP_TOPBOTTOM, WPARAM(std::max(0, crop->top)), LPARAM(crop->bottom));
        PostMessage(window, WM_EDIT_CROP_LEFTRIGHT, WPARAM(std::max(0, crop->left)), LPARAM(crop->right));
    }
    return 0;
}

// What the player reports is shown, neither checked nor sent back.
void TfrmEdit::OnCropTopBottomMessage(TMessage& message) {
    // The reported values go into the spins quietly, so CropChange does not check them or send
    // them back to the player.
    SetSpinQuietly(Crop_top, int(message.WParam));
    SetSpinQuietly(Crop_bottom, int(message.LParam));
}

void TfrmEdit::OnCropLeftRightMessage(TMessage& message) {
    SetSpinQuietly(Crop_left, int(message.WParam));
    SetSpinQuietly(Crop_right, int(message.LParam));
}

void TfrmEdit::CropChange(Edge edge) {
    // The first change of each edge after InitCropAndEffect is swallowed here, without a check or
    // a player call.
    if (skip_[edge]) {
        skip_[edge] = false;
        return;
    }
    skinctrl::TdvxSpinEdit* spin = Spin(edge);
    // An empty spin, as while the user clears it to type, sends nothing until a number is there.
    if (spin->Text().empty()) return;
    bool horizontal = edge == edLeft || edge == edRight;
    // Left pairs with right and top with bottom. The frame width checks horizontal pairs, the
    // height vertical ones.
    Edge partner = edge == edLeft ? edRight : edge == edRight ? edLeft : edge == edTop ? edBottom : edTop;
    const MediaInfo* info = item_ ? item_->mediaInfo : nullptr;
    int size = info ? (horizontal ? info->width : info->height) : 0;
    // A frame of unknown size has nothing to check against. A pair that would leave no
    // picture is refused: the changed edge moves back to leave a margin, and that value
    // goes to the player unchecked, so one message is all the user sees.
    if (size > 0) {
        long long other = Spin(partner)->GetValue();
        // Example: width 640, right 300, left typed as 400. The sum 700 is at least 640, so the
        // message box shows and left is set to 640-300-10 = 330.
        if (spin->GetValue() + other >= size) {
            Application->MessageBox("Crop error!", Caption(), MB_OK);
            // A partner already near the frame size gives 0 here rather than a negative value.
            SetSpinQuietly(spin, int(std::max(0LL, size - other - kCropMargin)));
        }
    }
    const PlayerLibrary& player = ActivePlayerLibrary();
    // Left and top changes resend their partner too. Right and bottom changes send only
    // themselves.
    switch (edge) {
        case edLeft:
            player.leftCropFlim(Crop_left->GetValue());
            player.rightCropFlim(Crop_right->GetValue());
            break;
        case edRight: player.rightCropFlim(Crop_right->GetValue()); break;
        case edTop:
            player.upCropFlim(Crop_top->GetValue());
            player.bottomCropFlim(Crop_bottom->GetValue());
            break;
        case edBottom: player.bottomCropFlim(Crop_bottom->GetValue()); break;
    }
}

void TfrmEdit::Crop_zoomChange(TObject*) {
    // An unselected list (index -1) sends nothing.
    int index = Crop_zoom->ItemIndex();
    if (index >= 0) ActivePlayerLibrary().setPlayAspectRatio(Crop_zoom->Items()->Strings(index).c_str());
}

void TfrmEdit::btnCropResetClick(TObject*) {
    // The list and the spins are reset quietly, then the player is told each value directly. No
    // change handlers or crop checks run.
    Crop_zoom->SetItemIndex(0);
    ActivePlayerLibrary().setPlayAspectRatio(kAspects[0]);
    for (Edge edge : {edLeft, edRight, edTop, edBottom}) SetSpinQuietly(Spin(edge), 0);
    const PlayerLibrary& player = ActivePlayerLibrary();
    player.upCropFlim(0);
    player.bottomCropFlim(0);
    player.leftCropFlim(0);
    player.rightCropFlim(0);
}

// ---- effects ----

void TfrmEdit::Effect_brightChange(TObject*) { ActivePlayerLibrary().setBrightness(EffectBarValue(Effect_bright->Position())); }
// Each bar sends its position as converted by EffectBarValue, for example position 7 as -30.
void TfrmEdit::Effect_contrastChange(TObject*) { ActivePlayerLibrary().setContrast(EffectBarValue(Effect_contrast->Position())); }
void TfrmEdit::Effect_saturationChange(TObject*) {
    ActivePlayerLibrary().setSaturation(EffectBarValue(Effect_saturation->Position()));
}

// An unselected list passes -1, which SendEffect ignores.
void TfrmEdit::Effect_cmbChange(TObject*) { SendEffect(Effect_cmb->ItemIndex()); }

void TfrmEdit::btnVerticalClick(TObject*) {
    // The flag and the player's flip are turned over together, so the flag keeps matching what the
    // player shows.
    verticalFlip_ = !verticalFlip_;
    ActivePlayerLibrary().vertFlipFlim();
}

void TfrmEdit::btnLevelClick(TObject*) {
    horizontalFlip_ = !horizontalFlip_;
    ActivePlayerLibrary().horiFlipFlim();
}

void TfrmEdit::btnEffectResetClick(TObject*) {
    // Unlike InitCropAndEffect, the bars and the volume are set with their handlers attached. The
    // player hears of them through those handlers; only flips and the effect are cleared here
    // directly.
    Effect_cmb->SetItemIndex(0);
    verticalFlip_ = horizontalFlip_ = false;
    for (skinctrl::TdvxTrackBar* bar : {Effect_bright, Effect_contrast, Effect_saturation}) bar->SetPosition(10);
    ActivePlayerLibrary().noFlipFlim();
    ActivePlayerLibrary().noEffectFlim();
    AdjustVolume->SetPosition(kVolumeNormal);
}

void TfrmEdit::AdjustVolumeChange(TObject*) {
    // The hint shows the raw bar position, 0..510, not the gain.
    SendVolume(AdjustVolume->Position());
    AdjustVolume->SetHint(std::to_string(AdjustVolume->Position()));
}
