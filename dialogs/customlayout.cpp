// The customisation dialog's controls: made here once, placed by the window's own values,
// then moved and pictured by the skin section "customize".
#include "dialogs/customfrm.h"

#include "formbase/settings.h"
#include "platform/core/files.h"
#include "skinctrl/dvxpublic.h"

using namespace platform;
using skinctrl::TdvxButton;
using skinctrl::TdvxCheckBox;
using skinctrl::TdvxComboBox;
using skinctrl::TdvxEdit;
using skinctrl::TdvxImagePanel;
using skinctrl::TdvxRadioButton;
using skinctrl::TdvxSpinEdit;

// The one dialog the rest of the program reaches. The destructor clears it only while it still
// points at the dialog being destroyed, so destroying some other instance leaves it alone.
TfrmCustom* frmCustom = nullptr;

namespace {

// Makes a transparent label on `parent`, freed with `owner`. `bold` replaces the style with bold
// alone. Most callers drop the returned pointer; the owner still frees the label. The background
// and URL labels keep it so they can be renamed for the skin table.
TLabel* AddPageLabel(TComponent* owner, TWinControl* parent, const char* caption, int left, int top, bool bold = false) {
    auto* label = new TLabel(owner);
    label->SetParent(parent);
    label->SetTransparent(true);
    label->SetLeft(left);
    label->SetTop(top);
    label->SetCaption(caption);
    if (bold) label->Font()->SetStyle(TFontStyles{fsBold});
    return label;
}

// A list that only allows choosing one of its items (csDropDownList), 22 pixels high. The codec
// lists on page 1 all come from here and get their items later.
TdvxComboBox* AddPageList(TComponent* owner, TWinControl* parent, const char* name, int left, int top, int width) {
    auto* combo = new TdvxComboBox(owner);
    combo->SetName(name);
    combo->SetParent(parent);
    combo->SetStyle(csDropDownList);
    combo->SetBounds(left, top, width, 22);
    return combo;
}

// One maker for both check boxes and radio buttons. The program style is applied before the bounds
// and caption are set. Each box is 20 pixels high and 220 wide unless a width is given. It is
// transparent so the page picture shows around the caption.
template <class Box>
Box* AddBox(TComponent* owner, TWinControl* parent, const char* name, const char* caption, int left, int top,
            int width = 220) {
    auto* box = new Box(owner);
    box->SetName(name);
    box->SetParent(parent);
    UseProgramStyle(box);
    box->SetBounds(left, top, width, 20);
    box->SetCaption(caption);
    box->SetTransparent(true);
    return box;
}

// A spin limited to low..high in steps of 1 that starts at `low`; for example, the width spin
// starts at 1 until the dialog's values are shown. Handlers are attached only later, in
// WireHandlers, so setting the value here runs no handler.
TdvxSpinEdit* AddSpin(TComponent* owner, TWinControl* parent, const char* name, int left, int top, int width, int low,
                      int high) {
    auto* spin = new TdvxSpinEdit(owner);
    spin->SetName(name);
    spin->SetParent(parent);
    spin->SetBounds(left, top, width, 22);
    spin->SetMinValue(low);
    spin->SetMaxValue(high);
    spin->SetIncrement(1);
    spin->SetValue(low);
    return spin;
}

// A plain 22-pixel-high edit box. Read-only and starting text are set by the callers that need
// them.
TdvxEdit* AddEdit(TComponent* owner, TWinControl* parent, const char* name, int left, int top, int width) {
    auto* edit = new TdvxEdit(owner);
    edit->SetName(name);
    edit->SetParent(parent);
    edit->SetBounds(left, top, width, 22);
    return edit;
}

// A text button that looks disabled when it is: the style's button strip has no frame of
// its own for that state (a disabled button shows the normal frame, where the grey caption
// is hard to tell from an enabled one), so the normal frame is washed out toward grey.
class TTextButton : public TdvxButton {
public:
    using TdvxButton::TdvxButton;

protected:
    // Paints the normal frame first, then pulls every pixel three quarters of the way toward grey
    // 212: v' = (v + 212 * 3) / 4 in integer steps. Black 0 becomes 636 / 4 = 159, and white 255
    // becomes 891 / 4 = 222. The caption and face therefore both sit in a narrow light band.
    void PaintButtonDisabled(TBitmap* picture) override {
        PaintButtonNormal(picture);
        constexpr int kGrey = 0xD4, kKeep = 1, kOf = 4;  // a quarter of the colour stays
        TCanvas* canvas = picture->Canvas();
        // Reads and writes the canvas pixel by pixel over the whole picture, so the cost grows
        // with width x height each time the disabled state is painted.
        for (int y = 0; y < picture->Height(); ++y)
            for (int x = 0; x < picture->Width(); ++x) {
                const TColor c = canvas->Pixels(x, y);
                // Pixels in the key colour are skipped. Washing them would move them off the key
                // colour, and the corners would then paint as grey squares.
                if (c == skinctrl::DVX_KEY_COLOR) continue;  // the see-through corners stay so
                auto wash = [](int v) { return (v * kKeep + kGrey * (kOf - kKeep)) / kOf; };
                canvas->SetPixels(x, y, TColor(RGB(wash(GetRValue(c)), wash(GetGValue(c)), wash(GetBValue(c)))));
            }
    }
};

// Uses TTextButton, so the washed-out disabled look applies. Buttons are 24 pixels high and 70
// wide unless a width is given.
TdvxButton* AddTextButton(TComponent* owner, TWinControl* parent, const char* name, const char* caption, int left,
                          int top, int width = 70) {
    auto* button = new TTextButton(owner);
    button->SetName(name);
    button->SetParent(parent);
    button->SetBounds(left, top, width, 24);
    button->SetCaption(caption);
    return button;
}

// An image panel with an empty caption, so no text paints over its skin picture.
TdvxImagePanel* AddPanel(TComponent* owner, TWinControl* parent, const char* name, int left, int top, int width,
                         int height) {
    auto* panel = new TdvxImagePanel(owner);
    panel->SetName(name);
    panel->SetParent(parent);
    panel->SetCaption("");
    panel->SetBounds(left, top, width, height);
    return panel;
}

// A borderless gallery filled with the highlight colour, for the template thumbnails.
TScrollBox* AddGalleryBox(TComponent* owner, TWinControl* parent, const char* name, int left, int top, int width,
                          int height) {
    auto* box = new TScrollBox(owner);
    box->SetName(name);
    box->SetParent(parent);
    box->SetBorderStyle(bsNone);
    box->SetColor(clHighlight);
    box->SetBounds(left, top, width, height);
    // Every wheel step moves the gallery by 5 pixels.
    box->OnMouseWheel = [box](TObject*, TShiftState, int delta, TPoint, bool& handled) {
        TControlScrollBar* bar = box->VertScrollBar();
        bar->SetPosition(bar->Position() + (delta < 0 ? 5 : -5));
        handled = true;
    };
    return box;
}

}  // namespace

// The base gets the skin section "customize", its first background panel and an 800 x 560 size.
// Pages 2 and 3 are full-size panels stacked on page 1 at 0,0. ShowPage decides which one shows.
TfrmCustom::TfrmCustom(TComponent* owner)
    : TSkinnedForm(owner, "customize", "cusFormCreate", "customize", "customize_BG1", 800, 560) {
    SetCaption("Customize");
    customize_BG1 = TSkinnedForm::background;
    customize_BG2 = AddPanel(this, this, "customize_BG2", 0, 0, 800, 560);
    customize_BG3 = AddPanel(this, this, "customize_BG3", 0, 0, 800, 560);
    // Each page gets the bold title. A left press anywhere on a page's free area drags the window,
    // passing the form's size and the press point.
    for (TdvxImagePanel* page : {customize_BG1, customize_BG2, customize_BG3}) {
        AddPageLabel(this, page, "Customize", 16, 12, true);
        page->OnMouseDown = [this](TObject*, TMouseButton button, TShiftState, int x, int y) {
            if (button == mbLeft) StartWindowDrag(Height(), Width(), x, y, this);
        };
    }
    table.push_back({"customize_BG2", customize_BG2, TSkinUse::Panel});
    table.push_back({"customize_BG3", customize_BG3, TSkinUse::Panel});

    // The pages are built before the shared buttons and the skin table, because the ordered table
    // and WireHandlers below read every control pointer these builders set.
    BuildPageOne();
    BuildPageTwo();
    BuildPageThree();

    // Back, Next, OK, close and "Save as default" stay over every page.
    btnBack = AddButton("btnBack", 440, 505, 100, 36);
    // Back, Next and OK sit side by side, 10 pixels apart, along the bottom. Close sits in the top
    // right corner.
    btnNext = AddButton("btnNext", 550, 505, 100, 36);
    btnOK = AddButton("btnOK", 660, 505, 100, 36);
    close = AddButton("close", 770, 8, 22, 22);
    // The buttons are parented to the form rather than to a page, so hiding a page never hides
    // them.
    for (auto* button : {btnBack, btnNext, btnOK, close}) button->SetParent(this);
    // Transparent over the page it shows on (ShowPage moves it to the page shown), so the
    // page's picture shows round its text.
    custom_default = AddBox<TdvxCheckBox>(this, customize_BG1, "custom_default", "Save as default", 20, 512, 160);

    // The debounce timer starts stopped. The key handlers and the rebuild helpers start it, and a
    // rebuild then happens 500 ms after the last restart.
    sysTimer = new TTimer(this);
    sysTimer->SetEnabled(false);
    sysTimer->SetInterval(500);

    // All three open dialogs offer only .jpg files, for the two credit images and the decoration
    // picture.
    headimgDialog = new TOpenDialog(this);
    tailimgDialog = new TOpenDialog(this);
    decoOpenDialog = new TOpenDialog(this);
    for (TOpenDialog* dialog : {headimgDialog, tailimgDialog, decoOpenDialog})
        dialog->SetFilter("JPEG Image File (*.jpg)|*.jpg");
    // Separate font dialogs for the head credit, tail credit and decoration, so each keeps its own
    // last choice.
    headFontDialog = new TFontDialog(this);
    tailFontDialog = new TFontDialog(this);
    decoFontDialog = new TFontDialog(this);

    // The skin's order; the Back/Next/OK buttons were added to the table by AddButton,
    // which put them before the rest: rebuild the table in the order the skin is read.
    using U = TSkinUse;
    // The first three entries are carried over as they stand. The rest follow in the order the
    // skin is read, naming each control by the key it has in the section. Every control listed
    // must already exist at this point.
    std::vector<SkinEntry> ordered = {table[0], table[1], table[2],
                                      {"btnBack", btnBack, U::Button},
                                      {"btnNext", btnNext, U::Button},
                                      {"btnOK", btnOK, U::Button},
                                      {"custom_default", custom_default, U::Place},
                                      {"cus_flv", cus_flv, U::Place},
                                      {"cus_swf", cus_swf, U::Place},
                                      {"swfType_1", swfType_1, U::Place},
                                      {"swfType_2", swfType_2, U::Place},
                                      {"cus_html", cus_html, U::Place},
                                      {"cus_thumb", cus_thumb, U::Place},
                                      {"tabPlayerPanel", tabPlayerPanel, U::Place},
                                      {"tabEffectPanel", tabEffectPanel, U::Place},
                                      {"tabLoadPanel", tabLoadPanel, U::Place},
                                      {"tabDecoratePanel", tabDecoratePanel, U::Place},
                                      {"tabHeadPanel", tabHeadPanel, U::Place},
                                      {"tabTailPanel", tabTailPanel, U::Place},
                                      {"tabOptionPanel", tabOptionPanel, U::Place},
                                      {"webPanel", webPanel, U::Place},
                                      {"background", backgroundLabel, U::Place},
                                      {"cmbBackground", cmbBackground, U::Place},
                                      {"addCredits", addCredits, U::Place},
                                      {"text", text, U::Place},
                                      {"textValue", textValue, U::Place},
                                      {"img", img, U::Place},
                                      {"imgValue", imgValue, U::Place},
                                      {"url", url, U::Place},
                                      {"urlValue", urlValue, U::Place},
                                      {"close", close, U::Button}};
    // The rebuilt list replaces the table that TakeSkin and Reload go through.
    table = std::move(ordered);

    // The order matters. Handlers are attached first; TakeSkin then places and pictures the
    // controls; FollowPanels sizes the galleries from the panels the skin just placed; page 1
    // shows last.
    WireHandlers();
    TakeSkin();
    FollowPanels();
    ShowPage(1);
}

// The timer is stopped first, so no tick can reach a dialog that is being torn down.
TfrmCustom::~TfrmCustom() {
    sysTimer->SetEnabled(false);
    if (frmCustom == this) frmCustom = nullptr;
}

// After a skin reload the gallery sizes follow the panels again. On page 3 the tab pictures are
// redrawn for the set in use: embedded when the first SWF type is checked. A missing tab (-1)
// counts as tab 0.
void TfrmCustom::ReloadSkin() {
    skin.Reload(table);
    FollowPanels();
    if (CurrentPage == 3) ShowTabSet(swfType_1->Checked(), activeTab_ < 0 ? 0 : activeTab_);
}

// The effect and preloader galleries take their whole panel. The player gallery keeps its fixed
// box because it shares its panel with the check boxes below it.
void TfrmCustom::FollowPanels() {
    EffectScrollBox->SetBounds(0, 0, tabEffectPanel->Width(), tabEffectPanel->Height());
    LoadScrollBox->SetBounds(0, 0, tabLoadPanel->Width(), tabLoadPanel->Height());
    // The frame keeps showing over the browser after the panel moved.
    imgPanel->BringToFront();
}

void TfrmCustom::BuildPageOne() {
    TdvxImagePanel* page = customize_BG1;
    // The page's two sunken panels are those of the player page's tab panels (20, 90, 380 x
    // 400) and preview (420, 90, 360 x 300): the audio settings stand in the first, the
    // video settings in the second, every label and list whole inside its panel; the lists
    // are wide enough for the longest codec names of the shipped profiles.
    constexpr int kAudioLeft = 142, kAudioWidth = 200;
    constexpr int kVideoLabelLeft = 436, kVideoLeft = 528, kVideoWidth = 236;
    // The profile label and list sit above both panels. PrepareProfileCombo sets the list up; its
    // entries are filled in elsewhere.
    AddPageLabel(this, page, "Profile :", 230, 57, true);
    comProfile = new TProfileCombo(this);
    comProfile->SetName("comProfile");
    comProfile->SetParent(page);
    comProfile->SetBounds(294, 54, 260, 22);
    PrepareProfileCombo(comProfile);

    AddPageLabel(this, page, "Audio Setting", 153, 108, true);
    AddPageLabel(this, page, "Sample Rate :", kAudioLeft, 156);
    cmbSampleRate = AddPageList(this, page, "cmbSampleRate", kAudioLeft, 174, kAudioWidth);
    AddPageLabel(this, page, "Channel :", kAudioLeft, 212);
    cmbAudioChannel = AddPageList(this, page, "cmbAudioChannel", kAudioLeft, 230, kAudioWidth);
    AddPageLabel(this, page, "Encoder :", kAudioLeft, 272);
    cmbAudioEncoder = AddPageList(this, page, "cmbAudioEncoder", kAudioLeft, 290, kAudioWidth);
    AddPageLabel(this, page, "Bitrate :", kAudioLeft, 332);
    cmbAudioBitrate = AddPageList(this, page, "cmbAudioBitrate", kAudioLeft, 350, kAudioWidth);

    AddPageLabel(this, page, "Video Settings", 500, 108, true);
    AddPageLabel(this, page, "Width :", kVideoLabelLeft, 179);
    // Width and height both run from 1 to 10000, the same range the proportional rule keeps its
    // results in.
    width = AddSpin(this, page, "width", kVideoLeft, 176, kVideoWidth, 1, 10000);
    proportional = AddBox<TdvxCheckBox>(this, page, "proportional", "Proportional", kVideoLeft - 1, 206, 145);
    AddPageLabel(this, page, "Height :", kVideoLabelLeft, 238);
    height = AddSpin(this, page, "height", kVideoLeft, 235, kVideoWidth, 1, 10000);
    AddPageLabel(this, page, "Encoder :", kVideoLabelLeft, 277);
    cmbVideoEncoder = AddPageList(this, page, "cmbVideoEncoder", kVideoLeft, 274, kVideoWidth);
    AddPageLabel(this, page, "Bitrate :", kVideoLabelLeft, 316);
    cmbVideoBitrate = AddPageList(this, page, "cmbVideoBitrate", kVideoLeft, 313, kVideoWidth);
    AddPageLabel(this, page, "Frame Rate :", kVideoLabelLeft, 353);
    cmbFrameRate = AddPageList(this, page, "cmbFrameRate", kVideoLeft, 350, kVideoWidth);
}

// Page 2 stacks its boxes 36 pixels apart from top 120. The two SWF-type radio buttons share this
// page, so checking one unchecks the other.
void TfrmCustom::BuildPageTwo() {
    TdvxImagePanel* page = customize_BG2;
    cus_flv = AddBox<TdvxCheckBox>(this, page, "cus_flv", "Generate FLV", 60, 120, 260);
    cus_swf = AddBox<TdvxCheckBox>(this, page, "cus_swf", "Generate SWF", 60, 156, 260);
    swfType_1 =
        AddBox<TdvxRadioButton>(this, page, "swfType_1", "Embed the video in SWF and play in timeline", 60, 192, 320);
    swfType_2 = AddBox<TdvxRadioButton>(this, page, "swfType_2", "Play the created external FLV file progressively",
                                        60, 228, 320);
    // The progressive SWF type is checked at the start, so until a row's values say otherwise page
    // 3 offers the progressive tab set.
    swfType_2->SetChecked(true);
    cus_html = AddBox<TdvxCheckBox>(this, page, "cus_html", "Generate HTML", 60, 264, 260);
    cus_thumb = AddBox<TdvxCheckBox>(this, page, "cus_thumb", "Generate Thumbnail", 60, 300, 260);
}

void TfrmCustom::BuildPageThree() {
    TdvxImagePanel* page = customize_BG3;
    // The tab buttons carry their captions in their skin pictures.
    auto tabButton = [&](const char* name) {
        auto* button = new skinctrl::TdvxImageButton(this);
        button->SetName(name);
        button->SetParent(page);
        // All seven tab buttons start at the same bounds. They only stand apart once the tabs are
        // laid out.
        button->SetBounds(20, 56, 60, 30);
        return button;
    };
    btnPlayer = tabButton("btnPlayer");
    btnEffect = tabButton("btnEffect");
    btnLoad = tabButton("btnLoad");
    btnDecorate = tabButton("btnDecorate");
    btnHead = tabButton("btnHead");
    btnTail = tabButton("btnTail");
    btnOption = tabButton("btnOption");

    // The tab panels show the page's inset they stand in, as the other pages' panels do:
    // what the skin places on the page over them (the decoration's check box) then stands
    // on the same ground as the tab's own controls.
    auto tabPanel = [&](const char* name) {
        // The seven tab panels share one inset, 20,90 and 380 x 400, stacked on each other. Which
        // one shows is decided when a tab is chosen.
        TdvxImagePanel* panel = AddPanel(this, page, name, 20, 90, 380, 400);
        panel->SetTransparent(true);
        return panel;
    };
    tabPlayerPanel = tabPanel("tabPlayerPanel");
    tabEffectPanel = tabPanel("tabEffectPanel");
    tabLoadPanel = tabPanel("tabLoadPanel");
    tabDecoratePanel = tabPanel("tabDecoratePanel");
    tabHeadPanel = tabPanel("tabHeadPanel");
    tabTailPanel = tabPanel("tabTailPanel");
    tabOptionPanel = tabPanel("tabOptionPanel");

    // Player tab.
    PlayerScrollBox = AddGalleryBox(this, tabPlayerPanel, "PlayerScrollBox", 6, 6, 318, 223);
    skinHide = AddBox<TdvxCheckBox>(this, tabPlayerPanel, "skinHide", "Skin auto hide", 20, 240);
    mouseHide = AddBox<TdvxCheckBox>(this, tabPlayerPanel, "mouseHide", "Mouse auto hide", 20, 266);
    slideHide = AddBox<TdvxCheckBox>(this, tabPlayerPanel, "slideHide", "Slide auto hide", 20, 292);
    autoPlay = AddBox<TdvxCheckBox>(this, tabPlayerPanel, "autoPlay", "Auto play", 20, 318);
    AddPageLabel(this, tabPlayerPanel, "Hide Delay:", 200, 244);
    // The hide delay runs from 1 to 300.
    hideDealyValue = AddSpin(this, tabPlayerPanel, "hideDealyValue", 270, 240, 70, 1, 300);

    // Effect and Preloader tabs: the galleries fill their panels.
    EffectScrollBox = AddGalleryBox(this, tabEffectPanel, "EffectScrollBox", 0, 0, 380, 400);
    LoadScrollBox = AddGalleryBox(this, tabLoadPanel, "LoadScrollBox", 0, 0, 380, 400);

    // Option tab.
    const std::pair<TdvxCheckBox**, const char*> hides[] = {
        {&hideAll, "Hide All"},
        {&hideMute, "Hide Mute Button"},
        {&hideFullScreen, "Hide full screen button"},
        {&hideBN, "Hide back and next button"},
        {&hidePlaylist, "Hide playlist button"},
        {&hidePlaybar, "Hide playing procress bar"},
        {&hideVol, "Hide Volume adjustment bar"},
        {&hideTime, "Hide playing time"},
        {&hideSlide, "Hide slide bar"}};
    const char* names[] = {"hideAll", "hideMute", "hideFullScreen", "hideBN", "hidePlaylist",
                           "hidePlaybar", "hideVol", "hideTime", "hideSlide"};
    // Nine rows, matching both arrays. "Hide All" stands at x 20 and the eight boxes it governs
    // are indented to 40. Rows are 32 pixels apart, so the last one (i = 8) sits at top 276.
    for (int i = 0; i < 9; ++i)
        *hides[i].first = AddBox<TdvxCheckBox>(this, tabOptionPanel, names[i], hides[i].second, i == 0 ? 20 : 40,
                                               20 + 32 * i, 260);

    // Index 0 builds the head tab and index 1 the tail tab. The same index is used by every credit
    // handler.
    BuildCreditTab(0, tabHeadPanel);
    BuildCreditTab(1, tabTailPanel);

    // The preview: the browser and, above it, the decoration's placement frame.
    webPanel = AddPanel(this, page, "webPanel", 420, 90, 360, 300);
    webPanel->SetColor(clBlack);
    webBrowser = new TCppWebBrowser(this);
    webBrowser->SetName("webBrowser");
    webBrowser->SetParent(webPanel);
    webBrowser->SetBounds(0, 0, 321, 249);
    webBrowser->SetProgramFolder(ProgramFolder());
    // The decoration frame starts hidden and without size, until a decoration is shown.
    imgPanel = new TOverlayPanel(this);
    imgPanel->SetName("imgPanel");
    imgPanel->SetParent(webPanel);
    imgPanel->SetCaption("");
    imgPanel->SetBevelOuter(bvNone);
    // No border: the frame is exactly the decoration's box, so a text it holds shows whole.
    imgPanel->SetBorderStyle(bsNone);
    imgPanel->SetBounds(0, 0, 0, 0);
    imgPanel->SetVisible(false);
    Image = new TImage(this);
    Image->SetName("Image");
    Image->SetParent(imgPanel);
    // The picture stretches to the frame's size, so resizing the frame resizes the shown picture.
    Image->SetStretch(true);
    Image->SetBounds(0, 0, 100, 100);
    Dec_text = new TLabel(this);
    Dec_text->SetName("Dec_text");
    Dec_text->SetParent(imgPanel);
    // The text label sizes itself to its caption and stays transparent over the picture.
    Dec_text->SetAutoSize(true);
    Dec_text->SetTransparent(true);
    Dec_text->SetLeft(0);
    Dec_text->SetTop(0);

    // The label is renamed "background" so it matches the key the skin table gives it.
    backgroundLabel = AddPageLabel(this, page, "BackGround :", 420, 402);
    backgroundLabel->SetName("background");
    cmbBackground = new skinctrl::TdvxColorBox(this);
    cmbBackground->SetName("cmbBackground");
    cmbBackground->SetParent(page);
    // The background list offers standard, extended and custom colours, with readable names.
    cmbBackground->SetStyle(skinctrl::TColorBoxStyles{skinctrl::cbStandardColors, skinctrl::cbExtendedColors,
                                                      skinctrl::cbCustomColor, skinctrl::cbPrettyNames});
    cmbBackground->SetBounds(545, 400, 120, 22);

    BuildDecorateTab();
}

void TfrmCustom::BuildCreditTab(int credit, TdvxImagePanel* panel) {
    bool head = credit == 0;
    // Control names are "head" or "tail" plus a suffix: credit 1 gives "tailAddCredit",
    // "tail_bgcolor", "tail_duration", "tail_image", "tailimgOpen", "tailMemo" and "tail_font".
    auto n = [head](const char* name) { return (std::string(head ? "head" : "tail") + name); };
    TdvxCheckBox* box = AddBox<TdvxCheckBox>(this, panel, n("AddCredit").c_str(), "Add Credits :", 10, 10, 200);
    AddPageLabel(this, panel, "Background Color :", 10, 44);
    auto* colour = new skinctrl::TdvxColorBox(this);
    colour->SetName(n("_bgcolor"));
    colour->SetParent(panel);
    colour->SetStyle(skinctrl::TColorBoxStyles{skinctrl::cbStandardColors, skinctrl::cbExtendedColors,
                                               skinctrl::cbCustomColor, skinctrl::cbPrettyNames});
    colour->SetBounds(130, 40, 150, 22);
    AddPageLabel(this, panel, "Duration :", 10, 78);
    TdvxSpinEdit* duration = AddSpin(this, panel, n("_duration").c_str(), 130, 74, 60, 1, 300);
    AddPageLabel(this, panel, "Sec( 1~300)", 196, 78);
    AddPageLabel(this, panel, "Image :", 10, 112);
    TdvxEdit* image = AddEdit(this, panel, n("_image").c_str(), 130, 108, 170);
    // The image path cannot be typed; it changes only through the Open button's dialog.
    image->SetReadOnly(true);
    TdvxButton* open = AddTextButton(this, panel, n("imgOpen").c_str(), "Open", 306, 107, 60);
    AddPageLabel(this, panel, "Content :", 10, 146);
    auto* memo = new skinctrl::TdvxMemo(this);
    memo->SetName(n("Memo"));
    memo->SetParent(panel);
    memo->SetBounds(130, 142, 236, 120);
    // The memo takes at most 250 characters, the limit its label states. It shows white text on
    // black.
    memo->SetMaxLength(250);
    memo->Font()->SetColor(clWhite);
    memo->SetColor(clBlack);
    AddPageLabel(this, panel, "(Maximum number of characters :250)", 130, 266);
    TdvxButton* font = AddTextButton(this, panel, n("_font").c_str(), "Font ...", 130, 292, 80);
    // Comma expressions assign all seven controls of one credit to its set of fields.
    if (head) {
        headAddCredit = box, head_bgcolor = colour, head_duration = duration, head_image = image;
        headimgOpen = open, headMemo = memo, head_font = font;
    } else {
        tailAddCredit = box, tail_bgcolor = colour, tail_duration = duration, tail_image = image;
        tailimgOpen = open, tailMemo = memo, tail_font = font;
    }
}

void TfrmCustom::BuildDecorateTab() {
    // The decoration's values sit under the preview, where the skin places them; the tab
    // holds its two dialogs.
    TdvxImagePanel* page = customize_BG3;
    addCredits = AddBox<TdvxCheckBox>(this, page, "addCredits", "Add Credits :", 20, 470, 160);
    text = AddBox<TdvxRadioButton>(this, page, "text", "Text:", 420, 430, 60);
    // The text, image and URL boxes stand on page 3 itself, under the preview, not inside the
    // decoration tab.
    textValue = AddEdit(this, page, "textValue", 480, 428, 300);
    img = AddBox<TdvxRadioButton>(this, page, "img", "Image:", 420, 456, 60);
    imgValue = AddEdit(this, page, "imgValue", 480, 454, 300);
    imgValue->SetReadOnly(true);
    url = AddPageLabel(this, page, "URL :", 420, 484);
    url->SetName("url");
    urlValue = AddEdit(this, page, "urlValue", 480, 480, 300);
    urlValue->SetText("http://");
    AddPageLabel(this, tabDecoratePanel, "A text or a JPEG picture over the video, linked to a web address.", 20, 20);
    AddPageLabel(this, tabDecoratePanel, "Drag the frame over the preview to place it.", 20, 40);
    // The decoration tab itself holds only hints and the font and picture buttons.
    decoFont = AddTextButton(this, tabDecoratePanel, "decoFont", "Font ...", 20, 70, 80);
    decoOpen = AddTextButton(this, tabDecoratePanel, "decoOpen", "Open", 110, 70, 80);
}

void TfrmCustom::WireHandlers() {
    OnShow = [this](TObject* s) { FormShow(s); };
    btnBack->OnClick = [this](TObject* s) { btnBackClick(s); };
    btnNext->OnClick = [this](TObject* s) { btnNextClick(s); };
    btnOK->OnClick = [this](TObject* s) { btnOKClick(s); };
    close->OnClick = [this](TObject* s) { closeClick(s); };
    // Escape presses the close button, so it runs the same handler as a click.
    close->SetCancel(true);  // Escape closes, as the close button does

    comProfile->OnChange = [this](TObject* s) { comProfileChange(s); };
    // All seven codec lists share one handler, which treats the change as coming from a codec
    // list.
    for (TdvxComboBox* list : {cmbSampleRate, cmbAudioChannel, cmbAudioEncoder, cmbAudioBitrate, cmbVideoEncoder,
                               cmbVideoBitrate, cmbFrameRate})
        list->OnChange = [this](TObject* s) { CodecListChange(s); };
    width->OnChange = [this](TObject* s) { widthChange(s); };
    height->OnChange = [this](TObject* s) { heightChange(s); };
    // A press on either spin remembers the current pair, which proportional sizing then scales
    // from.
    for (TdvxSpinEdit* spin : {width, height})
        spin->OnMouseDown = [this](TObject*, TMouseButton, TShiftState, int, int) { RememberSize(); };
    cus_flv->OnClick = [this](TObject* s) { cus_flvClick(s); };
    cus_swf->OnClick = [this](TObject* s) { cus_swfClick(s); };
    cus_thumb->OnClick = [this](TObject* s) { cus_thumbClick(s); };

    const std::pair<skinctrl::TdvxImageButton*, int> tabs[] = {{btnPlayer, 0}, {btnEffect, 1}, {btnLoad, 2},
                                                               {btnDecorate, 3}, {btnHead, 4}, {btnTail, 5},
                                                               {btnOption, 6}};
    // The index is copied into the lambda through an init-capture, since a structured binding
    // cannot be captured directly before C++20.
    for (auto [button, index] : tabs) button->OnClick = [this, index = index](TObject*) { TabClick(index); };
    // Twelve boxes record themselves through OptionBoxClick. "Hide All" is wired apart: its own
    // handler runs first, then it is recorded like the others.
    for (TdvxCheckBox* box : {skinHide, mouseHide, slideHide, autoPlay, hideMute, hideFullScreen, hideBN, hidePlaylist,
                              hidePlaybar, hideVol, hideTime, hideSlide})
        box->OnClick = [this, box](TObject*) { OptionBoxClick(box); };
    hideAll->OnClick = [this](TObject* s) {
        hideAllClick(s);
        OptionBoxClick(hideAll);
    };
    hideDealyValue->OnChange = [this](TObject* s) { hideDealyValueChange(s); };
    cmbBackground->OnChange = [this](TObject* s) { cmbBackgroundChange(s); };

    // Each credit's six controls get handlers bound to that credit's index, so the head and tail
    // share one set of methods.
    for (int credit = 0; credit < 2; ++credit) {
        bool head = credit == 0;
        (head ? headAddCredit : tailAddCredit)->OnClick = [this, credit](TObject*) { CreditBoxClick(credit); };
        (head ? head_bgcolor : tail_bgcolor)->OnChange = [this, credit](TObject*) { CreditColourChange(credit); };
        (head ? head_duration : tail_duration)->OnChange = [this, credit](TObject*) { CreditDurationChange(credit); };
        (head ? headimgOpen : tailimgOpen)->OnClick = [this, credit](TObject*) { CreditImageClick(credit); };
        (head ? headMemo : tailMemo)->OnChange = [this, credit](TObject*) { CreditMemoChange(credit); };
        (head ? head_font : tail_font)->OnClick = [this, credit](TObject*) { CreditFontClick(credit); };
    }
    // Typing: a key stops the timer, its release starts it again.
    for (TWinControl* typed : std::initializer_list<TWinControl*>{headMemo, tailMemo, hideDealyValue, head_duration,
                                                                  tail_duration}) {
        // Holding keys keeps the timer stopped, and each release restarts it. A preview rebuild
        // therefore waits until typing pauses for the timer's interval.
        typed->OnKeyDown = [this](TObject*, WORD&, TShiftState) { StopRebuildTimer(); };
        typed->OnKeyUp = [this](TObject*, WORD&, TShiftState) { RestartRebuildTimer(); };
    }
    sysTimer->SetOnTimer([this](TObject* s) { sysTimerTimer(s); });
    // Moving the pointer over page 3's background lets the frame drop a sizing cursor it no longer
    // stands under.
    customize_BG3->OnMouseMove = [this](TObject*, TShiftState, int, int) { customize_BG3MouseMove(); };

    addCredits->OnClick = [this](TObject* s) { addCreditsClick(s); };
    text->OnClick = [this](TObject* s) { textClick(s); };
    img->OnClick = [this](TObject* s) { imgClick(s); };
    textValue->OnChange = [this](TObject* s) { textValueChange(s); };
    urlValue->OnChange = [this](TObject* s) { urlValueChange(s); };
    decoFont->OnClick = [this](TObject* s) { decoFontClick(s); };
    decoOpen->OnClick = [this](TObject* s) { decoOpenClick(s); };
    // The frame panel and its picture get the same handlers. The picture sits at the frame's
    // origin, so their coordinates match.
    for (TControl* frame : std::initializer_list<TControl*>{imgPanel, Image}) {
        frame->OnMouseDown = [this](TObject*, TMouseButton button, TShiftState, int x, int y) {
            if (button == mbLeft) FrameMouseDown(x, y);
        };
        frame->OnMouseMove = [this](TObject*, TShiftState, int x, int y) { FrameMouseMove(x, y); };
        frame->OnMouseUp = [this](TObject*, TMouseButton, TShiftState, int, int) { FrameMouseUp(); };
    }
    // The text inside the frame has its own drag, separate from the frame's.
    Dec_text->OnMouseDown = [this](TObject*, TMouseButton button, TShiftState, int x, int y) {
        if (button == mbLeft) TextMouseDown(x, y);
    };
    Dec_text->OnMouseMove = [this](TObject*, TShiftState, int x, int y) { TextMouseMove(x, y); };
    Dec_text->OnMouseUp = [this](TObject*, TMouseButton, TShiftState, int, int) { TextMouseUp(); };

    // Credit texts are measured as one line in the dialog font at 8 points.
    MeasureCreditText = [](const std::string& line) {
        if (line.empty()) return 0;
        TBitmap bitmap;
        bitmap.SetWidth(1);
        bitmap.SetHeight(1);
        bitmap.Canvas()->Font()->SetName("MS Sans Serif");
        bitmap.Canvas()->Font()->SetSize(8);
        return bitmap.Canvas()->TextWidth(line);
    };
}
