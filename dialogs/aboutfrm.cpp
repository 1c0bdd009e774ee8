// The about box.
#include "dialogs/aboutfrm.h"

using namespace platform;

// Global pointer to the box, null until something assigns it.
TfrmAbout* frmAbout = nullptr;

// The support link is the web address with a sub-page appended; both links show and open the same
// text.
std::string AboutSupportAddress() { return std::string(LUMACAST_WEB_ADDRESS) + "support-center/"; }
std::string AboutHomeAddress() { return LUMACAST_WEB_ADDRESS; }
std::string AboutNoticeLine() {
    return std::string("Velmorasoft Lumacast. More programs and help: ") + LUMACAST_WEB_ADDRESS;
}

namespace {

TLabel* AddNamedLabel(TWinControl* parent, const char* name, const char* caption, int left, int top) {
    // The label belongs to the parent's owner when the parent has one, and otherwise to the parent
    // itself.
    auto* label = new TLabel(parent->Owner() ? parent->Owner() : parent);
    label->SetName(name);
    label->SetParent(parent);
    label->SetTransparent(true);
    label->SetLeft(left);
    label->SetTop(top);
    label->SetCaption(caption);
    return label;
}

skinctrl::TdvxURLLabel* AddLink(TWinControl* parent, const char* name, int left, int top) {
    // Same placement and ownership rule as AddNamedLabel; caption and URL stay empty until
    // FormShow fills them.
    auto* link = new skinctrl::TdvxURLLabel(parent->Owner() ? parent->Owner() : parent);
    link->SetName(name);
    link->SetParent(parent);
    link->SetTransparent(true);
    link->SetLeft(left);
    link->SetTop(top);
    link->SetCaption("");
    link->SetURL("");
    return link;
}

}  // namespace

TfrmAbout::TfrmAbout(TComponent* owner)
    : TSkinnedForm(owner, "about", "aboutFormCreate", "about", "aboutPanel", 420, 300) {
    SetCaption("About");
    mainLabel = AddNamedLabel(background, "mainLabel", "About", 16, 12);
    mainLabel->Font()->SetStyle(TFontStyles{fsBold});
    Lab_product = AddNamedLabel(background, "Lab_product", "", 30, 60);
    // Kept hidden, though FormShow still sets its caption.
    Lab_product->SetVisible(false);
    labVersion = AddNamedLabel(background, "labVersion", "Version :", 30, 90);
    version_num = AddNamedLabel(background, "version_num", "", 120, 90);
    build_time = AddNamedLabel(background, "build_time", "", 220, 90);
    labSupport = AddNamedLabel(background, "labSupport", "Support :", 30, 125);
    supportUrl = AddLink(background, "supportUrl", 120, 125);
    labHome = AddNamedLabel(background, "labHome", "HomePage :", 30, 160);
    homeUrl = AddLink(background, "homeUrl", 120, 160);
    Label1 = AddNamedLabel(background, "Label1", "", 30, 195);
    // The notice with its address is wider than the box: it wraps onto a second line.
    Label1->SetAutoSize(false);
    Label1->SetWordWrap(true);
    // With auto size off, these bounds hold: 360 wide and 36 high, which leaves room for two
    // lines.
    Label1->SetBounds(30, 195, 360, 36);
    btnOK = AddButton("btnOK", 290, 250, 110, 36);
    btnOK->OnClick = [this](TObject* s) { btnOKClick(s); };
    btnOK->SetDefault(true);
    // OK is both default and cancel, so Enter and Escape both run btnOKClick.
    btnOK->SetCancel(true);  // Escape closes the box
    OnShow = [this](TObject* s) { FormShow(s); };
    TakeSkin();
}

// The texts are written each time the box is shown, not when it is built.
void TfrmAbout::FormShow(TObject*) {
    Lab_product->SetCaption("Velmorasoft Lumacast Converter");
    version_num->SetCaption("1.0.1 Build");
    build_time->SetCaption("2010-02-10");
    supportUrl->SetCaption(AboutSupportAddress());
    supportUrl->SetURL(AboutSupportAddress());
    homeUrl->SetCaption(AboutHomeAddress());
    homeUrl->SetURL(AboutHomeAddress());
    Label1->SetCaption(AboutNoticeLine());
}

void TfrmAbout::btnOKClick(TObject*) {
    // A modal result ends a modal showing; a box that was shown otherwise is simply closed.
    if (IsModal())
        SetModalResult(mrOk);
    else
        Close();
}
