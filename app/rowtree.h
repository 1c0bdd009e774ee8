#pragma once
// What the main window's job list and the DVD window's title list share: a tree of item
// rows with check boxes and a visible header, the pictures its rows show, and the preview
// controls beside it.
#include <functional>
#include <initializer_list>

#include "platform/controls/stdctrls.h"
#include "platform/graphics/imglist.h"
#include "skinctrl/dvxbutton.h"
#include "skinctrl/dvxtrackbar.h"
#include "treeview/vststrings.h"

struct RowColumn {
    const char* text;
    int width;
    int minWidth;
    platform::TAlignment alignment = platform::taLeftJustify;
};

// The tree "NodeTree" on parent at left, top, width, height with the columns: its rows are item records
// (jobmodel/treerows.h), checked by a click on their box.
treeview::TVastStringTree* AddRowTree(platform::TComponent* owner, platform::TWinControl* parent,
                                      int left, int top, int width, int height,
                                      std::initializer_list<RowColumn> columns);

// What is see-through in a row picture.
constexpr platform::TColor kRowImageMask = platform::clFuchsia;
// The outline pen's colour.
constexpr platform::TColor kRowImageOutline = platform::TColor(platform::RGB(40, 60, 100));
// The image list "ImageList" the tree's rows take their pictures from, in the order of the
// rows' imageIndex: count pictures of 16 x 16 on a masked ground, each painted by draw
// (its kind, from 0) with the outline pen set.
platform::TImageList* AddRowImages(platform::TComponent* owner, treeview::TVastStringTree* tree, int count,
                                   const std::function<void(platform::TCanvas*, int kind)>& draw);
// A film strip between top and bottom, across the picture, with its holes along both edges.
void DrawFilmStrip(platform::TCanvas* canvas, int top, int bottom);

// Wires a window's preview to its handlers of the same names: play (click and release),
// stop, and its position bar's press and release.
template <class Window>
void WirePreviewControls(Window* window, skinctrl::TdvxTrackBar* bar,
                         void (Window::*barDown)(platform::TObject*, platform::TMouseButton, platform::TShiftState,
                                                 int, int),
                         void (Window::*barUp)(platform::TObject*, platform::TMouseButton, platform::TShiftState, int,
                                               int)) {
    using namespace platform;
    window->btnPlay->OnClick = [window](TObject* s) { window->btnPlayClick(s); };
    window->btnPlay->OnMouseUp = [window](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
        window->btnPlayMouseUp(s, b, sh, x, y);
    };
    window->btnStop->OnClick = [window](TObject* s) { window->btnStopClick(s); };
    bar->OnMouseDown = [window, barDown](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
        (window->*barDown)(s, b, sh, x, y);
    };
    bar->OnMouseUp = [window, barUp](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
        (window->*barUp)(s, b, sh, x, y);
    };
}
