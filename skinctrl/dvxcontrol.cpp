/*
 * Implements the shared helpers behind TdvxControl: the property-name test of IdvxStyled, the cast
 * to it, the free-notification bookkeeping of a file-theme pointer, and the paint through a bitmap
 * or straight onto the window. PaintWindow hands PaintBuffered its PaintBuffer call, while the
 * destructor and SetFileTheme go through LinkFileTheme.
 */
#include "skinctrl/dvxcontrol.h"

#include "skinctrl/dvxfiletheme.h"
#include "platform/core/sysutils.h"
#include "skinctrl/dvxpublic.h"

namespace skinctrl {

using namespace platform;

// Names compare without regard to case, so "uistyle" matches; "FileTheme" defers to
// PublishesFileTheme, and any other name to ExtraPublished.
bool IdvxStyled::PublishesProperty(const std::string& name) const {
    if (SameText(name, "UIStyle")) return true;
    if (SameText(name, "FileTheme")) return PublishesFileTheme();
    return ExtraPublished(name);
}

// dynamic_cast gives null for a component that does not also derive from IdvxStyled.
IdvxStyled* AsStyled(TComponent* component) { return dynamic_cast<IdvxStyled*>(component); }

namespace detail {

void LinkFileTheme(TComponent* owner, TdvxFileTheme*& field, TdvxFileTheme* value) {
    // Returning on an unchanged value keeps the notification from being removed and added again.
    if (field == value) return;
    if (field) field->RemoveFreeNotification(owner);
    field = value;
    if (field) field->FreeNotification(owner);
}

bool IsTheme(TComponent* component, TdvxFileTheme* theme) { return component == theme; }

void PaintBuffered(TWinControl* control, HDC dc, bool transparent, bool direct,
                   const std::function<void(TCanvas*)>& paint) {
    TRect client = control->ClientRect();
    // An empty client area paints nothing, so neither branch meets a zero-sized surface.
    if (client.Width() <= 0 || client.Height() <= 0) return;
    if (direct) {
        // The paint lands where the buffer's copy would: dc's origin is the client's, and
        // its clip leaves out what the copy would leave out.
        TCanvas canvas;
        canvas.SetHandle(dc);
        // Release detaches dc from the canvas on every exit, including when paint throws.
        struct Release {
            TCanvas& canvas;
            ~Release() { canvas.SetHandle(nullptr); }
        } release{canvas};
        canvas.SetFont(control->Font());
        paint(&canvas);
        return;
    }
    TBitmap buffer;
    buffer.SetPixelFormat(pf32bit);
    buffer.SetSize(client.Width(), client.Height());
    TCanvas* canvas = buffer.Canvas();
    canvas->SetFont(control->Font());
    // The parent's background goes into the bitmap first, so paint draws over it.
    if (transparent) DoTrans(canvas, control);
    paint(canvas);
    BitBlt(dc, 0, 0, client.Width(), client.Height(), canvas->Handle(), 0, 0, SRCCOPY);
}

}  // namespace detail

}  // namespace skinctrl
