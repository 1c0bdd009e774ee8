// The decoration: a text or a JPEG picture over the video, linked to a web address, and
// the frame over the preview browser that shows where it goes. The frame's rectangle is
// kept relative to the browser, whose size the output scales are taken from, so the
// decoration lands in the output where the frame showed it.
#include <algorithm>
#include <exception>

#include "dialogs/customfrm.h"
#include "formbase/skinlayout.h"
#include "jobmodel/mediaitem.h"
#include "platform/core/files.h"
#include "platform/core/sysutils.h"

using namespace platform;
using FrameBox = customrules::Rect;

namespace customrules {

// Left and right edges are tested before top and bottom, so corners count as side edges; for a
// 100×50 frame, (99,0) gives 4 (right), (1,49) gives 3 (left) and (50,25) gives 0 (inside);
// outside the frame gives -1.
int FrameZone(int x, int y, int width, int height) {
    if (x < 0 || y < 0 || x >= width || y >= height) return -1;
    if (x < 3) return 3;
    if (x >= width - 2) return 4;
    if (y < 3) return 1;
    if (y >= height - 2) return 2;
    return 0;
}

// The edge comes from FrameZone and x, y are the pointer in the frame's own coordinates; the frame
// never gets smaller than 10 pixels on the side being sized.
Rect ResizeFrame(Rect r, int edge, int x, int y, int boundsWidth, int boundsHeight) {
    switch (edge) {
    case 1:  // top
        // With the frame at the browser's top, the call only pins it there and does not size it;
        // for top 20, height 50, y = -30 the frame grows by min(30, 20) = 20 to top 0, height 70,
        // while y = 15 shrinks it to top 35, height 35.
        if (r.top <= 0) {
            r.top = 0;
        } else if (r.height < 10) {
            r.height = 10;
        } else if (y < 0) {
            int grow = std::min(-y, r.top);  // never above the browser
            r.top -= grow, r.height += grow;
        } else if (y > 0 && r.height > 10) {
            int shrink = std::min(y, r.height - 10);
            r.top += shrink, r.height -= shrink;
        }
        break;
    case 2: {  // bottom
        if (r.top + r.height > boundsHeight) {
            r.height = boundsHeight - r.top;
        } else if (r.height < 10) {
            r.height = 10;
        } else {
            // s is how far the pointer lies past the bottom edge; for height 50, y = 60 gives s =
            // 10 and height 60, capped at the browser's bottom, and y = 30 gives s = -20 and
            // height max(10, 30) = 30.
            int s = y - r.height;
            if (s < 0 && r.height > 10) r.height = std::max(10, r.height + s);
            if (s > 0) r.height = std::min(r.height + s, boundsHeight - r.top);
        }
        break;
    }
    case 3:  // left
        if (r.left <= 0) {
            r.left = 0;
        } else if (r.width < 10) {
            r.width = 10;
        } else if (x < 0) {
            int grow = std::min(-x, r.left);
            r.left -= grow, r.width += grow;
        } else if (x > 0 && r.width > 10) {
            int shrink = std::min(x, r.width - 10);
            r.left += shrink, r.width -= shrink;
        }
        break;
    case 4: {  // right
        if (r.left + r.width > boundsWidth) {
            r.width = boundsWidth - r.left;
        } else if (r.width < 10) {
            r.width = 10;
        } else {
            // Like the bottom edge, with x and the width: x = 70 on a 50-wide frame widens it to
            // 70 unless that passes the browser's right side.
            int s = x - r.width;
            if (s < 0 && r.width > 10) r.width = std::max(10, r.width + s);
            if (s > 0) r.width = std::min(r.width + s, boundsWidth - r.left);
        }
        break;
    }
    default: break;
    }
    return r;
}

// A move that crosses a side of bounds puts the frame 5 pixels inside that side; for bounds width
// 400, left 380, width 50 and dx 10, the sum 440 passes 400, so left becomes 400 - 50 - 5 = 345.
Rect MoveFrame(Rect r, int dx, int dy, Rect bounds) {
    r.left += dx;
    if (dx < 0 && r.left < bounds.left) r.left = bounds.left + 5;
    if (dx >= 0 && r.left + r.width > bounds.left + bounds.width) r.left = bounds.left + bounds.width - r.width - 5;
    r.top += dy;
    if (dy < 0 && r.top < bounds.top) r.top = bounds.top + 5;
    if (dy >= 0 && r.top + r.height > bounds.top + bounds.height) r.top = bounds.top + bounds.height - r.height - 5;
    return r;
}

}  // namespace customrules

// The rectangle is relative to the browser's corner, so it stays valid when FitPreviewBrowser
// moves the browser; SetFrameRect is its inverse.
FrameBox TfrmCustom::FrameRect() const {
    return {imgPanel->Left() - webBrowser->Left(), imgPanel->Top() - webBrowser->Top(), imgPanel->Width(),
            imgPanel->Height()};
}

void TfrmCustom::SetFrameRect(const FrameBox& r) {
    imgPanel->SetBounds(webBrowser->Left() + r.left, webBrowser->Top() + r.top, r.width, r.height);
}

// Text wins over a picture when both boxes are checked; with neither, FileType keeps its earlier
// value. The return value is the stored IsDecorate, 1 or 0.
int TfrmCustom::UpdateDecorationControls() {
    jobmodel::CustomSetting& working = Working();
    bool on = addCredits->Checked();
    text->SetEnabled(on);
    img->SetEnabled(on);
    urlValue->SetEnabled(on);
    bool withText = on && text->Checked(), withPicture = on && !text->Checked() && img->Checked();
    textValue->SetEnabled(withText);
    decoFont->SetEnabled(withText);
    imgValue->SetEnabled(withPicture);
    decoOpen->SetEnabled(withPicture);
    if (withText) working.FileType = 2;
    if (withPicture) working.FileType = 1;
    working.IsDecorate = on ? 1 : 0;
    return working.IsDecorate;
}

void TfrmCustom::LoadFontsAndFrame() {
    jobmodel::CustomSetting& w = Working();
    // The record's colour is packed red in the low byte, then green, then blue, the order
    // decoFontClick unpacks again.
    auto load = [](TFontDialog* dialog, const char* face, int size, jobmodel::RGBColor colour) {
        dialog->Font()->SetName(face);
        dialog->Font()->SetSize(size);
        dialog->Font()->SetColor(TColor(colour.r | colour.g << 8 | colour.b << 16));
    };
    load(decoFontDialog, w.Dec_fontType, w.Dec_fontSize, w.Dec_fontColor);
    // The label takes the font before MatchFrameToTextColour, which reads the label's colour.
    Dec_text->Font()->Assign(decoFontDialog->Font());
    MatchFrameToTextColour();
    load(headFontDialog, w.Head_fontType, w.Head_fontSize, w.Head_fontColor);
    load(tailFontDialog, w.Tail_fontType, w.Tail_fontSize, w.Tail_fontColor);
    // The three font dialogs are loaded even when the decoration is off, so opening them later
    // shows the record's fonts.
    if (!addCredits->Checked()) {
        imgPanel->SetVisible(false);
        return;
    }
    imgPanel->SetVisible(true);
    if (text->Checked()) {
        Dec_text->SetVisible(true);
        Image->SetVisible(false);
        SetFrameRect({w.Dec_text_X, w.Dec_text_Y, w.Dec_text_Width, w.Dec_text_Height});
    } else if (img->Checked()) {
        // The picture fills the frame at the size stored for it, from the frame's top left corner.
        Image->SetBounds(0, 0, w.Dec_img_Width, w.Dec_img_Height);
        Image->SetVisible(true);
        Dec_text->SetVisible(false);
        SetFrameRect({w.Dec_img_X, w.Dec_img_Y, w.Dec_img_Width, w.Dec_img_Height});
    } else {
        Dec_text->SetVisible(false);
        Image->SetVisible(false);
        SetFrameRect({0, 0, 0, 0});
    }
}

void TfrmCustom::MatchFrameToTextColour() {
    // The text is shown in the colour the player will draw it in; the frame behind it is a
    // dark grey behind a light text and a light grey behind a dark one, so the text reads
    // whatever its colour and the frame stands out on a black or a white preview.
    const COLORREF text = ColorToRGB(Dec_text->Font()->Color()), dark = RGB(64, 64, 64), light = RGB(224, 224, 224);
    // The grey giving the greater contrast with the text colour is picked; a tie picks the dark
    // grey.
    imgPanel->SetColor(TColor(ContrastRatio(text, dark) >= ContrastRatio(text, light) ? dark : light));
}

void TfrmCustom::addCreditsClick(TObject*) {
    UpdateDecorationControls();
    LoadFontsAndFrame();
}

void TfrmCustom::textClick(TObject*) {
    UpdateDecorationControls();
    LoadFontsAndFrame();
    // A record without text keeps the label's current caption.
    std::string content = jobmodel::FieldText(Working().Dec_textContent);
    if (!content.empty()) Dec_text->SetCaption(content);
}

void TfrmCustom::imgClick(TObject*) {
    UpdateDecorationControls();
    LoadFontsAndFrame();
    std::string path = jobmodel::FieldText(Working().Dec_imagePath);
    // A missing or empty path leaves whatever picture Image already showed; a load failure leaves
    // it empty.
    if (path.empty() || !FileExists(path)) return;
    try {
        Image->Picture()->LoadFromFile(path);
    } catch (const std::exception&) {
        // The picture stays empty; choosing it again says why.
    }
    Image->Invalidate();
}

void TfrmCustom::textValueChange(TObject*) {
    jobmodel::CopyTextField(Working().Dec_textContent, textValue->Text().c_str());
    // While the row is shown its text frame comes from its record, not from the label.
    if (showing_)
        Dec_text->SetCaption(textValue->Text());
    else
        UpdateDecorationText();
}

void TfrmCustom::UpdateDecorationText() {
    jobmodel::CustomSetting& w = Working();
    std::string content = textValue->Text();
    Dec_text->SetCaption(content);
    // The frame keeps its place and takes the label's size; empty text shrinks it to nothing at
    // (1, 1).
    FrameBox frame = FrameRect();
    if (content.empty())
        frame = {1, 1, 0, 0};
    else
        frame.width = Dec_text->Width(), frame.height = Dec_text->Height();
    SetFrameRect(frame);
    // The record takes the label's size, also when the text is empty.
    w.Dec_text_Width = Dec_text->Width();
    w.Dec_text_Height = Dec_text->Height();
}

void TfrmCustom::urlValueChange(TObject*) {
    // Blanks around the typed address are trimmed before it reaches the record.
    jobmodel::CopyTextField(Working().Dec_URL, Trim(urlValue->Text()).c_str());
}

void TfrmCustom::decoFontClick(TObject*) {
    // The preview is rebuilt whether or not the font dialog was confirmed.
    if (decoFontDialog->Execute()) {
        jobmodel::CustomSetting& w = Working();
        TFont* font = decoFontDialog->Font();
        TColor c = font->Color();
        // Unpacks the colour in the same byte order the load lambda in LoadFontsAndFrame packs it.
        w.Dec_fontColor = {c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF};
        w.Dec_fontSize = font->Size();
        jobmodel::CopyTextField(w.Dec_fontType, font->Name().c_str());
        Dec_text->Font()->Assign(font);
        MatchFrameToTextColour();
        FrameBox frame = FrameRect();
        // A new font changes the label's size, so the frame follows it in place.
        frame.width = Dec_text->Width(), frame.height = Dec_text->Height();
        SetFrameRect(frame);
    }
    RefreshPreview();
}

void TfrmCustom::decoOpenClick(TObject*) {
    // The current folder is put back afterwards, whatever the file dialog did to it.
    std::string folder = GetCurrentDir();
    if (decoOpenDialog->Execute()) {
        std::string path = Trim(decoOpenDialog->FileName());
        // The path becomes the decoration's only once its picture loaded.
        if (ShowDecorationImage(path)) {
            jobmodel::CustomSetting& w = Working();
            imgValue->SetText(path);
            jobmodel::CopyTextField(w.Dec_imagePath, path.c_str());
            // The frame here is the one ShowDecorationImage just set, at (0, 0) with the picture's
            // size.
            FrameBox frame = FrameRect();
            w.Dec_img_X = frame.left, w.Dec_img_Y = frame.top;
            w.Dec_img_Width = frame.width, w.Dec_img_Height = frame.height;
        }
    }
    SetCurrentDir(folder);
}

bool TfrmCustom::ShowDecorationImage(const std::string& path) {
    TPicture picture;
    try {
        picture.LoadFromFile(path);
    } catch (const std::exception& e) {
        Application->MessageBox("The picture \"" + path + "\" cannot be shown: " + e.what(), "Customize",
                                MB_OK | MB_ICONERROR);
        return false;
    }
    // The picture gets 100×100 unless the row's record holds both a nonzero width and a nonzero
    // height.
    int w = 100, h = 100;
    if (item_ && item_->customSetting && item_->customSetting->Dec_Width != 0 && item_->customSetting->Dec_Height != 0)
        w = item_->customSetting->Dec_Width, h = item_->customSetting->Dec_Height;
    SetFrameRect({0, 0, w, h});
    Image->SetBounds(0, 0, w, h);
    Image->Picture()->Assign(&picture);
    return true;
}

void TfrmCustom::FrameMouseDown(int x, int y) {
    // A press on an edge starts a resize of that edge, one inside the frame starts a drag from the
    // pressed point, and one outside does nothing.
    int zone = customrules::FrameZone(x, y, imgPanel->Width(), imgPanel->Height());
    if (zone < 0) return;
    if (zone > 0) {
        resizing_ = true;
        edge_ = zone;
        return;
    }
    frameDrag_ = true;
    pressX_ = x, pressY_ = y;
    // The frame as pressed is the picture's place; a text frame is stored on release.
    if (img->Checked() && !text->Checked()) {
        FrameBox frame = FrameRect();
        jobmodel::CustomSetting& w = Working();
        w.Dec_img_X = frame.left, w.Dec_img_Y = frame.top, w.Dec_img_Width = frame.width, w.Dec_img_Height = frame.height;
    }
}

void TfrmCustom::FrameMouseMove(int x, int y) {
    int zone = customrules::FrameZone(x, y, imgPanel->Width(), imgPanel->Height());
    // Hovering over an edge also switches edge_, even during a resize; left and right edges show
    // the east-west cursor, top and bottom the north-south one.
    if (zone > 0) {
        edge_ = zone;
        Screen->SetCursor(zone >= 3 ? crSizeWE : crSizeNS);
    } else {
        Screen->SetCursor(crDefault);
        // The frame moves under the pointer, so the press point stays the grab point in frame
        // coordinates and each move shifts the frame by the pointer's offset from it.
        if (zone == 0 && frameDrag_) MoveDecorationFrame(pressX_, pressY_, x, y);
    }
    if (resizing_) {
        // The bounds are the browser's size, matching the browser-relative rectangle FrameRect
        // gives.
        FrameBox r = customrules::ResizeFrame(FrameRect(), edge_, x, y, webBrowser->Width(), webBrowser->Height());
        SetFrameRect(r);
        Image->SetBounds(0, 0, r.width, r.height);
    }
}

void TfrmCustom::FrameMouseUp() {
    resizing_ = frameDrag_ = false;
    edge_ = 0;
    // The rectangle of the decoration shown takes the frame.
    FrameBox frame = FrameRect();
    jobmodel::CustomSetting& w = Working();
    // Only one decoration's rectangle is stored, the text's when both boxes are checked.
    if (text->Checked()) {
        w.Dec_text_X = frame.left, w.Dec_text_Y = frame.top;
        w.Dec_text_Width = frame.width, w.Dec_text_Height = frame.height;
    } else if (img->Checked()) {
        w.Dec_img_X = frame.left, w.Dec_img_Y = frame.top;
        w.Dec_img_Width = frame.width, w.Dec_img_Height = frame.height;
    }
}

void TfrmCustom::TextMouseDown(int x, int y) {
    textDrag_ = true;
    pressX_ = x, pressY_ = y;
}

void TfrmCustom::TextMouseMove(int x, int y) {
    if (textDrag_) MoveDecorationFrame(pressX_, pressY_, x, y);
}

void TfrmCustom::TextMouseUp() {
    textDrag_ = false;
    // Ends the text drag, then stores the frame through FrameMouseUp, so the shown decoration's
    // rectangle takes the place where the text was dropped.
    FrameMouseUp();  // the text's new place, as for a drag by the frame
}

void TfrmCustom::MoveDecorationFrame(int pressX, int pressY, int x, int y) {
    // The bounds start at (0, 0) because FrameRect is relative to the browser, not to the form.
    FrameBox bounds{0, 0, webBrowser->Width(), webBrowser->Height()};
    SetFrameRect(customrules::MoveFrame(FrameRect(), x - pressX, y - pressY, bounds));
}
