// The skinned borderless window.
#include "formbase/skinnedform.h"

using namespace platform;

// The form has no border, so the background panel covers it entirely and acts as the drag handle.
// The panel is the table's first entry, skinned as a Panel.
TSkinnedForm::TSkinnedForm(TComponent* owner, const char* section, const char* sizeItem, const char* folder,
                           const char* backgroundItem, int width, int height)
    : TForm(owner), skin(section, sizeItem, folder) {
    SetBorderStyle(bsNone);
    SetPosition(poMainFormCenter);
    SetBounds(0, 0, width, height);
    background = new skinctrl::TdvxImagePanel(this);
    background->SetName(backgroundItem);
    background->SetParent(this);
    background->SetBounds(0, 0, width, height);
    // A left-button press anywhere on the background starts dragging the window.
    background->OnMouseDown = [this](TObject*, TMouseButton button, TShiftState, int x, int y) {
        if (button == mbLeft) StartWindowDrag(Height(), Width(), x, y, this);
    };
    table.push_back({backgroundItem, background, TSkinUse::Panel});
}

// Buttons sit on the background panel and are recorded in the table. Only buttons added before
// TakeSkin get their layout and pictures.
skinctrl::TdvxImageButton* TSkinnedForm::AddButton(const char* name, int left, int top, int width, int height) {
    auto* button = new skinctrl::TdvxImageButton(this);
    button->SetName(name);
    button->SetParent(background);
    button->SetBounds(left, top, width, height);
    button->SetDrawFocused(true);  // the keyboard's place shows on every skin
    table.push_back({name, button, TSkinUse::Button});
    return button;
}

// The section is taken first, because layout and pictures are applied to the table's entries from
// it.
void TSkinnedForm::TakeSkin() {
    skin.TakeSection();
    skin.Layout(table);
    skin.LoadPictures(table);
    skin.SizeBeforeCreation(this);
}

// Exceptions are masked and the frame applied before TForm::DoCreate runs.
void TSkinnedForm::DoCreate() {
    MaskFloatingPointExceptions();
    skin.ApplyFrame(this);
    TForm::DoCreate();
}
