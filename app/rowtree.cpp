// The row tree, its pictures and its preview's wiring.
#include "app/rowtree.h"

#include "jobmodel/joblist.h"
#include "jobmodel/treerows.h"
#include "jobmodel/mediaitem.h"
#include "treeview/vtheader.h"

using namespace platform;

namespace {

// Every row picture is a square of this many pixels; AddRowImages uses it for both the image list
// and each bitmap it paints.
constexpr int kRowImageSize = 16;
// Dark enough to stand out from the white rows and from the selection's blue alike.
const TColor kFocusedRowFrame = TColor(RGB(0, 0, 0));

}  // namespace

// The tree is created under owner and returned, not kept here; columns are added in the order
// given, so the first RowColumn is column 0.
treeview::TVastStringTree* AddRowTree(TComponent* owner, TWinControl* parent, int left, int top, int width,
                                      int height, std::initializer_list<RowColumn> columns) {
    auto* tree = new treeview::TVastStringTree(owner);
    tree->SetName("NodeTree");
    tree->SetParent(parent);
    tree->SetBorderStyle(bsNone);  // the skin's picture frames the list
    tree->SetBounds(left, top, width, height);
    for (const RowColumn& c : columns) {
        treeview::TVastTreeColumn* column = tree->Header()->Columns()->Add();
        column->SetText(c.text);
        column->SetMinWidth(c.minWidth);
        column->SetWidth(c.width);
        column->SetAlignment(c.alignment);
    }
    // Flags are OR'ed into the current options, so whatever the tree already had stays set.
    tree->Header()->SetOptions(tree->Header()->Options() | treeview::hoVisible);
    treeview::TCustomVastTreeOptions* options = tree->TreeOptions();
    options->SetMiscOptions(options->MiscOptions() | treeview::toCheckSupport);
    // Each node's item record is set up by InitItemNode when the tree first initialises that node.
    tree->OnInitNode = [](treeview::TBaseVastTree* t, treeview::PVastNode, treeview::PVastNode node,
                          treeview::TVastNodeInitStates&) { jobmodel::InitItemNode(*t, node); };
    tree->OnChecked = [](treeview::TBaseVastTree* t, treeview::PVastNode node) {
        // A node with no item record is skipped; otherwise its check byte is flipped on each
        // click.
        if (jobmodel::MediaItem* item = jobmodel::ItemOf(*t, node)) jobmodel::FlipItemCheckByte(*item);
    };
    // While the list has the keyboard, the row its keys act on is framed whole: the tree's
    // own dotted mark covers one cell and hardly shows on the selection's colour.
    tree->OnAfterItemPaint = [](treeview::TBaseVastTree* t, TCanvas* canvas, treeview::PVastNode node,
                                const TRect& r) {
        // Only the focused row, and only while the tree itself has focus, gets the frame; every
        // other row returns unpainted.
        if (node != t->FocusedNode() || !t->Focused()) return;
        canvas->Brush()->SetStyle(bsSolid);
        canvas->Brush()->SetColor(kFocusedRowFrame);
        canvas->FrameRect(r);
        // Two nested one-pixel frames make a two-pixel border: for r = (0,0,100,18) the inner one
        // is (1,1,99,17).
        canvas->FrameRect(TRect(r.left + 1, r.top + 1, r.right - 1, r.bottom - 1));
    };
    return tree;
}

TImageList* AddRowImages(TComponent* owner, treeview::TVastStringTree* tree, int count,
                         const std::function<void(TCanvas*, int)>& draw) {
    auto* list = new TImageList(owner);
    list->SetName("ImageList");
    list->SetSize(kRowImageSize, kRowImageSize);
    for (int kind = 0; kind < count; ++kind) {
        TBitmap picture;
        picture.SetPixelFormat(pf24bit);
        picture.SetSize(kRowImageSize, kRowImageSize);
        TCanvas* c = picture.Canvas();
        // The whole square is filled with the mask colour first, so whatever draw leaves untouched
        // turns see-through when AddMasked uses that colour.
        c->Brush()->SetColor(kRowImageMask);
        c->FillRect(TRect(0, 0, kRowImageSize, kRowImageSize));
        c->Pen()->SetColor(kRowImageOutline);
        // draw is called with kind 0, 1, ... count-1 in turn, so a picture's index in the list
        // equals its kind.
        draw(c, kind);
        // The bitmap is local to the loop pass; the list takes its picture here, before the bitmap
        // goes away.
        list->AddMasked(&picture, kRowImageMask);
    }
    // The list is set on the tree even when count is zero and it stays empty.
    tree->SetImages(list);
    return list;
}

void DrawFilmStrip(TCanvas* c, int top, int bottom) {
    c->Brush()->SetColor(RGB(70, 110, 180));
    // The band runs from x 1 to 15 and is outlined with whatever pen the caller set.
    c->Rectangle(1, top, 15, bottom);
    c->Brush()->SetColor(clWhite);
    // Holes are 2 by 2 at x = 3, 7 and 11: for top 2 and bottom 14, the upper row spans y 3 to 5
    // and the lower row y 11 to 13.
    for (int x = 3; x < 14; x += 4) {
        c->FillRect(TRect(x, top + 1, x + 2, top + 3));
        c->FillRect(TRect(x, bottom - 3, x + 2, bottom - 1));
    }
}
