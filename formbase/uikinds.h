#pragma once
// The drop-down list, pop-up menu and choice box kinds the windows place, in one spot.
#include "platform/controls/menus.h"
#include "platform/controls/stdctrls.h"
#include "skinctrl/dvxcheckbox.h"
#include "skinctrl/dvxcombobox.h"
#include "skinctrl/dvxmenu.h"

using TProfileCombo = skinctrl::TdvxComboBox;

// The program's pop-up menus (the job list's, the help button's, the drive list's, the DVD
// window's): plain white items in the system's menu font, black text, the item under the
// pointer filled and framed in 0xA04A44 with white text, and no bar down the left edge (the
// style would give one 26 pixels wide).
class TSkinPopupMenu : public skinctrl::TdvxPopupMenu {
public:
    explicit TSkinPopupMenu(platform::TComponent* owner) : TdvxPopupMenu(owner) {
        SetUIStyle(skinctrl::DeepBlue);
        SetBarWidth(0);
        SetColor(platform::clWhite);
        SetFontColor(platform::clBlack);
        SetSelectedColor(kSelected);
        SetSelectedBorderColor(kSelected);
        SetSelectedFontColor(platform::clWhite);
        SetUseSystemFont(true);
    }
    static constexpr platform::TColor kSelected = 0xA04A44;
};

// The program's check boxes wear BlueGlass and its radio buttons WinXP, whatever the
// window's own style.
inline void UseProgramStyle(skinctrl::TdvxCheckBox* box) { box->SetUIStyle(skinctrl::BlueGlass); }
inline void UseProgramStyle(skinctrl::TdvxRadioButton* box) { box->SetUIStyle(skinctrl::WinXP); }

// A choose-only list.
inline void PrepareProfileCombo(TProfileCombo* combo) { combo->SetStyle(platform::csDropDownList); }
