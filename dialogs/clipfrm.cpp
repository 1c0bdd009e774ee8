// The clip dialog.
#include "dialogs/clipfrm.h"

#include <algorithm>
#include <atomic>
#include <string>

#include "formbase/settings.h"
#include "jobmodel/dvdload.h"
#include "jobmodel/joblist.h"
#include "jobmodel/jobrows.h"
#include "jobmodel/outputnames.h"

using namespace platform;
using treeview::PVastNode;

TfrmClip* frmClip = nullptr;

namespace {

// Where the player's reports go (a freed handle drops what is posted to it).
std::atomic<HWND> gClipWindow{nullptr};

// Whole seconds go through jobmodel's float formatter, so they print in the same form as the job
// list's times.
std::string Seconds(int seconds) { return jobmodel::FormatSeconds(static_cast<float>(seconds)); }

int PickerSeconds(const TDateTimePicker* picker) {
    // For example, a picker at 01:02:03 gives 3723.
    return picker->Hour() * 3600 + picker->Minute() * 60 + picker->Second();
}

void ShowSeconds(TDateTimePicker* picker, int seconds) {
    // A negative value is shown as 00:00:00; 3723 splits into 1, 2 and 3.
    seconds = std::max(0, seconds);
    picker->SetHMS(seconds / 3600, seconds % 3600 / 60, seconds % 60);
}

}  // namespace

TfrmClip::TfrmClip(TComponent* owner, DialogHost* host)
    : TPreviewDialog(owner, "clip", "clipFormCreate", "clip", "clipBackground", 793, 709, host,
                     {&gClipWindow, apClip, &TfrmClip::OnClipPlayerTime, WM_CLIP_PLAY_TIME}) {
    SetCaption("Clip");
    mainLabel = new TLabel(this);
    mainLabel->SetParent(background);
    mainLabel->SetTransparent(true);
    mainLabel->SetLeft(18);
    mainLabel->SetTop(15);
    mainLabel->SetCaption("Clip");
    mainLabel->Font()->SetStyle(TFontStyles{fsBold});

    ClipPlayPanel = new TPanel(this);
    ClipPlayPanel->SetName("ClipPlayPanel");
    ClipPlayPanel->SetParent(background);
    ClipPlayPanel->SetBounds(20, 50, 480, 300);
    ClipPlayPanel->SetCaption("");
    ClipPlayPanel->SetColor(clBlack);
    auto bar = [this](const char* name, int top) {
        auto* b = AddTrackBar(this, background, name, 20, top, 480);
        // Each bar starts with a maximum of 0 until SetClipItem sets the source's length.
        b->SetMax(0);
        return b;
    };
    TotalTrackBar = bar("TotalTrackBar", 360);
    StartTrackBar = bar("StartTrackBar", 390);
    EndTrackBar = bar("EndTrackBar", 420);
    trimLine = new skinctrl::TdvxImagePanel(this);
    trimLine->SetName("trimLine");
    trimLine->SetParent(background);
    trimLine->SetCaption("");
    // A two-pixel strip at y 386, between the total bar at 360 and the start bar at 390.
    trimLine->SetBounds(20, 386, 480, 2);
    btnPlay = AddButton("btnPlay", 20, 450, 36, 36);
    btnPlayTrim = AddButton("btnPlayTrim", 62, 450, 36, 36);
    btnStop = AddButton("btnStop", 104, 450, 36, 36);
    btnTrimStart = AddButton("btnTrimStart", 146, 450, 36, 36);
    btnTrimEnd = AddButton("btnTrimEnd", 188, 450, 36, 36);
    auto label = [this](const char* name, const char* caption, int top) {
        auto* l = new TLabel(this);
        l->SetName(name);
        l->SetParent(background);
        l->SetTransparent(true);
        l->SetBounds(20, top, 110, 20);
        l->SetCaption(caption);
        return l;
    };
    auto picker = [this](const char* name, int top) {
        auto* p = new TDateTimePicker(this);
        p->SetName(name);
        p->SetParent(background);
        p->SetBounds(130, top, 100, 22);
        p->SetFormat("HH:mm:ss");
        // Start at zero; SetClipItem and ShowRange later move it to the opened row's times.
        p->SetHMS(0, 0, 0);
        return p;
    };
    start = label("start", "Set Start Time :", 500);
    StartTime = picker("StartTime", 498);
    start_trimtime_ok = AddButton("start_trimtime_ok", 236, 496, 40, 26);
    end = label("end", "Set End Time :", 536);
    EndTime = picker("EndTime", 534);
    end_trimtime_ok = AddButton("end_trimtime_ok", 236, 532, 40, 26);

    ClipNodeTree = new treeview::TVastStringTree(this);
    ClipNodeTree->SetName("ClipNodeTree");
    ClipNodeTree->SetParent(background);
    ClipNodeTree->SetBorderStyle(bsNone);  // the skin's picture frames the list
    ClipNodeTree->SetBounds(520, 50, 255, 440);
    // The wrapper lets jobmodel's row functions (loading, deleting, storing) work on this tree
    // just as they do on the job list.
    clipRows_ = std::make_unique<jobmodel::TreeRows>(*ClipNodeTree);
    struct Column {
        const char* text;
        int width;
    };
    for (Column c : {Column{"Segment Title", 82}, Column{"Start Time", 56}, Column{"End Time", 56},
                     Column{"Duration", 56}}) {
        treeview::TVastTreeColumn* column = ClipNodeTree->Header()->Columns()->Add();
        column->SetText(c.text);
        column->SetWidth(c.width);
    }
    // This has to come after the columns are added, because it walks them and fits their widths.
    FitSegmentColumns();
    ClipNodeTree->Header()->SetOptions(ClipNodeTree->Header()->Options() | treeview::hoVisible);
    ClipNodeTree->Header()->SetStyle(treeview::hsFlatButtons);
    ClipNodeTree->ScrollBarOptions()->SetScrollBars(treeview::ssVertical);
    treeview::TCustomVastTreeOptions* options = ClipNodeTree->TreeOptions();
    options->SetMiscOptions(options->MiscOptions() | treeview::toCheckSupport);
    // One segment selected at a time; a right click selects the segment it lands on.
    options->SetSelectionOptions((options->SelectionOptions() & ~treeview::toMultiSelect) | treeview::toFullRowSelect |
                                 treeview::toExtendedFocus | treeview::toRightClickSelect);
    // A flat list without tree lines or root: in this narrow list the root's indentation
    // would cut every segment name, and the lines would join nothing.
    options->SetPaintOptions((options->PaintOptions() & ~(treeview::toShowRoot | treeview::toShowTreeLines)) |
                             treeview::toHideFocusRect | treeview::toUseBlendedSelection);
    // With the root hidden, a zero indent puts each segment's picture at the left edge.
    ClipNodeTree->SetIndent(0);
    ClipNodeTree->OnGetText = [](treeview::TBaseVastTree* tree, PVastNode node, treeview::TColumnIndex column,
                                 treeview::TVSTTextType, std::string& text) {
        const jobmodel::MediaItem* row = jobmodel::ItemOf(*tree, node);
        if (!row) return;
        switch (column) {
            // Column 0 is the title, 1 and 2 the range's ends, and 3 the stored trimmed length; a
            // row without a range gets empty start and end cells.
            case 0: text = jobmodel::FieldText(row->row.source); break;
            case 1: text = row->timeRange ? Seconds(row->timeRange->start) : ""; break;
            case 2: text = row->timeRange ? Seconds(row->timeRange->end) : ""; break;
            case 3: text = jobmodel::FieldText(row->row.trimmedLength); break;
            default: break;
        }
    };
    ClipNodeTree->OnGetImageIndex = [](treeview::TBaseVastTree*, PVastNode, treeview::TVTImageKind,
                                       treeview::TColumnIndex column, bool&, int& index) {
        // Only the title column shows a picture, index 0 of the list that FormShow sets; other
        // columns leave index as it came.
        if (column == 0) index = 0;
    };
    // Every change of node reaches ClipNodeTreeChange, which shows the range of whichever segment
    // is selected.
    ClipNodeTree->OnChange = [this](treeview::TBaseVastTree*, PVastNode node) { ClipNodeTreeChange(node); };
    // While the list has the keyboard, the segment its keys act on is framed whole, as in
    // the job list: the tree's own dotted mark is off.
    ClipNodeTree->OnAfterItemPaint = [](treeview::TBaseVastTree* t, TCanvas* canvas, PVastNode node, const TRect& r) {
        if (node != t->FocusedNode() || !t->Focused()) return;
        canvas->Brush()->SetStyle(bsSolid);
        canvas->Brush()->SetColor(clBlack);
        canvas->FrameRect(r);
        canvas->FrameRect(TRect(r.left + 1, r.top + 1, r.right - 1, r.bottom - 1));
    };

    btnAdd = AddButton("btnAdd", 520, 500, 120, 32);
    btnDelete = AddButton("btnDelete", 655, 500, 120, 32);
    btnOK = AddButton("btnOK", 540, 650, 110, 36);
    btnCancel = AddButton("btnCancel", 665, 650, 110, 36);
    close = AddButton("close", 763, 8, 22, 22);

    // The skin's order.
    table = {table[0],
             {"start", start, TSkinUse::Place},
             {"StartTime", StartTime, TSkinUse::Place},
             {"start_trimtime_ok", start_trimtime_ok, TSkinUse::Button},
             {"end", end, TSkinUse::Place},
             {"EndTime", EndTime, TSkinUse::Place},
             {"end_trimtime_ok", end_trimtime_ok, TSkinUse::Button},
             {"TotalTrackBar", TotalTrackBar, TSkinUse::Place},
             {"StartTrackBar", StartTrackBar, TSkinUse::Place},
             {"trimLine", trimLine, TSkinUse::Place},
             {"EndTrackBar", EndTrackBar, TSkinUse::Place},
             {"btnPlay", btnPlay, TSkinUse::Button},
             {"btnPlayTrim", btnPlayTrim, TSkinUse::Button},
             {"btnStop", btnStop, TSkinUse::Button},
             {"btnTrimStart", btnTrimStart, TSkinUse::Button},
             {"btnTrimEnd", btnTrimEnd, TSkinUse::Button},
             {"btnAdd", btnAdd, TSkinUse::Button},
             {"btnDelete", btnDelete, TSkinUse::Button},
             {"btnOK", btnOK, TSkinUse::Button},
             {"btnCancel", btnCancel, TSkinUse::Button},
             {"ClipPlayPanel", ClipPlayPanel, TSkinUse::Place},
             {"ClipNodeTree", ClipNodeTree, TSkinUse::Place},
             {"close", close, TSkinUse::Button}};

    btnPlay->OnClick = [this](TObject* s) { btnPlayClick(s); };
    btnStop->OnClick = [this](TObject* s) { btnStopClick(s); };
    // A press on play-trim counts as a press on a bar; its release seeks to the start bar's
    // position.
    btnPlayTrim->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
        btnPlayTrimMouseDown(s, b, sh, x, y);
    };
    btnPlayTrim->OnMouseUp = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
        btnPlayTrimMouseUp(s, b, sh, x, y);
    };
    btnTrimStart->OnClick = [this](TObject* s) { btnTrimStartClick(s); };
    btnTrimEnd->OnClick = [this](TObject* s) { btnTrimEndClick(s); };
    start_trimtime_ok->OnClick = [this](TObject* s) { start_trimtime_okClick(s); };
    end_trimtime_ok->OnClick = [this](TObject* s) { end_trimtime_okClick(s); };
    StartTrackBar->OnChange = [this](TObject* s) { StartTrackBarChange(s); };
    EndTrackBar->OnChange = [this](TObject* s) { EndTrackBarChange(s); };
    // All three bars share one press handler; each release handler captures its own bar, so it
    // seeks to that bar's position.
    for (skinctrl::TdvxTrackBar* b : {TotalTrackBar, StartTrackBar, EndTrackBar}) {
        b->OnMouseDown = [this](TObject* s, TMouseButton bt, TShiftState sh, int x, int y) {
            TotalTrackBarMouseDown(s, bt, sh, x, y);
        };
        b->OnMouseUp = [this, b](TObject*, TMouseButton, TShiftState, int, int) { TrackBarMouseUp(b); };
    }
    btnAdd->OnClick = [this](TObject* s) { btnAddClick(s); };
    btnDelete->OnClick = [this](TObject* s) { btnDeleteClick(s); };
    btnOK->OnClick = [this](TObject* s) { btnOKClick(s); };
    btnCancel->OnClick = [this](TObject* s) { btnCancelClick(s); };
    btnOK->SetDefault(true);
    btnCancel->SetCancel(true);
    // The close box goes through Cancel too, so it also asks about unsaved changes.
    close->OnClick = [this](TObject* s) { btnCancelClick(s); };
    OnShow = [this](TObject* s) { FormShow(s); };
    OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };
    TakeSkin();
}

// The segment rows are emptied before the tree is destroyed.
TfrmClip::~TfrmClip() { EmptySegmentList(); }

void TfrmClip::EmptySegmentList() {
    // Deletes the first top-level row and all of its siblings; an empty list leaves nothing to do.
    if (jobmodel::Row first = clipRows_->FirstChild(nullptr)) jobmodel::DeleteItemSiblings(*clipRows_, first);
}

void TfrmClip::FitSegmentColumns() {
    // Four columns in a narrow list: slim margins, each time column as wide as its heading
    // or a time, whichever is wider, and the title column takes the rest (what the scroll
    // bar leaves when it shows), so that segment names ("Segment_12", after the row
    // picture) and every heading show whole.
    constexpr int kCellMargin = 0, kTextMargin = 2;
    constexpr int kHeadingMargin = 0, kHeadingEdge = 2;  // a heading's text sits inside its button's edges
    constexpr const char* kWidestTime = "00:00:00";
    treeview::TVastStringTree* tree = ClipNodeTree;
    tree->SetMargin(kCellMargin);
    tree->SetTextMargin(kTextMargin);
    TBitmap scratch;
    scratch.SetSize(1, 1);
    TCanvas* canvas = scratch.Canvas();
    canvas->SetFont(tree->Font());
    // Width of the widest time plus both text margins: if "00:00:00" measures 44 pixels, time is
    // 48.
    const int time = canvas->TextWidth(kWidestTime) + 2 * kTextMargin + kCellMargin;
    canvas->SetFont(tree->Header()->Font());
    treeview::TVastTreeColumns* columns = tree->Header()->Columns();
    for (int c = 0; c < columns->Count(); ++c) {
        treeview::TVastTreeColumn* column = columns->Items(c);
        column->SetMargin(kHeadingMargin);
        // Each heading's width is measured with the header's font and gets 4 pixels added for its
        // button's edges.
        const int heading = canvas->TextWidth(column->Text()) + 2 * (kHeadingMargin + kHeadingEdge);
        // Column 0 is left alone here; the auto-size settings below give it whatever width the
        // other columns leave.
        if (c > 0) column->SetWidth(std::max(time, heading));
    }
    tree->Header()->SetAutoSizeIndex(0);
    tree->Header()->SetOptions(tree->Header()->Options() | treeview::hoAutoResize);
}

jobmodel::MediaItem* TfrmClip::SelectedSegment() const {
    // Only the first selected row counts; the result is null when nothing is selected or the row
    // has no item.
    return jobmodel::ItemOf(*ClipNodeTree, ClipNodeTree->GetFirstSelected());
}

// ---- opening ----

void TfrmClip::SetClipItem(jobmodel::MediaItem* row, int, jobmodel::Row node, jobmodel::JobRows* jobRows) {
    // Rows left from an earlier opening are dropped first, so each opening shows only its own
    // row's segments.
    EmptySegmentList();
    // A job list passed in wins, then the host's, else null; every later use checks jobRows_
    // first.
    jobRows_ = jobRows ? jobRows : host_ ? host_->JobList() : nullptr;
    item_ = row;
    node_ = node;
    // A missing row or missing media info gives a length of 0, and a negative duration also gives
    // 0.
    int length = row && row->mediaInfo ? std::max(0, row->mediaInfo->durationSeconds) : 0;
    for (skinctrl::TdvxTrackBar* b : {TotalTrackBar, StartTrackBar, EndTrackBar}) {
        // Quietly: the bars follow the segment shown once the dialog opens.
        TNotifyEvent handler = std::move(b->OnChange);
        b->OnChange = nullptr;
        b->SetMax(length);
        b->OnChange = std::move(handler);
    }
    // A source longer than a day still shows its hours.
    StartTime->SetMaxHour(length / 3600);
    EndTime->SetMaxHour(length / 3600);
    // "Segment_1" is there from the start: a row that never counted still adds Segment_2.
    segmentCounter_ = row ? std::max(1, row->segmentCounter) : 0;
    // Segments load only when there is both a job list and a node.
    if (jobRows_ && node) jobmodel::LoadClipSegments(*clipRows_, *jobRows_, node);
}

void TfrmClip::FormShow(TObject*) {
    AttachPreview(ClipAttach(), ClipPlayPanel);
    // The rows show the job list's pictures.
    if (TCustomImageList* images = host_ ? host_->JobImages() : nullptr) ClipNodeTree->SetImages(images);
    LoadBarPictures();
    // The whole row first, with no segment taking its bounds; then the segment selected.
    ClipNodeTree->ClearSelection();
    if (item_ && item_->timeRange) ShowRange(*item_);
    SelectSegmentsLikeJobList();
    // The snapshot is taken once the selection is set; Cancel later compares the list against it.
    shownSegments_ = SegmentList();
    StartPreview();
}

std::vector<std::tuple<std::string, int, int>> TfrmClip::SegmentList() const {
    // One tuple per top-level row, in order: its title, start and end, with 0 and 0 for a row
    // without a range.
    std::vector<std::tuple<std::string, int, int>> list;
    for (PVastNode row = ClipNodeTree->RootNode()->FirstChild; row; row = row->NextSibling) {
        const jobmodel::MediaItem* segment = jobmodel::ItemOf(*ClipNodeTree, row);
        const bool ranged = segment && segment->timeRange;
        list.emplace_back(segment ? jobmodel::FieldText(segment->row.source) : std::string(),
                          ranged ? segment->timeRange->start : 0, ranged ? segment->timeRange->end : 0);
    }
    return list;
}

// Any difference in count, order, titles or times counts as a change: moving an end from 60 to 61
// makes this true.
bool TfrmClip::SegmentsChanged() const { return SegmentList() != shownSegments_; }

void TfrmClip::LoadBarPictures() {
    skin.LoadPictures({{"TotalTrackBar", TotalTrackBar, TSkinUse::Slider},
                       {"StartTrackBar", StartTrackBar, TSkinUse::Slider},
                       {"EndTrackBar", EndTrackBar, TSkinUse::Slider}});
    TPicture barPicture;
    // The shared bar picture is set on the start and end bars only when it loads.
    if (TSkinWindow::LoadPicture(&barPicture, JoinSkinPath(SkinImageFolder, "clip/Barpic.bmp"))) {
        StartTrackBar->SetBarImage(&barPicture);
        EndTrackBar->SetBarImage(&barPicture);
    }
}

void TfrmClip::ReloadSkin() {
    // Once the base reload has run, the bar pictures and the play button's state are applied
    // again.
    TSkinnedForm::ReloadSkin();
    LoadBarPictures();
    SetPlayState(playing_);
}

void TfrmClip::OpenPreview() { OpenRow(item_); }

void TfrmClip::SelectSegmentsLikeJobList() {
    // The clip rows and the node's children in the job list are walked in step: row i is selected
    // when job child i is.
    jobmodel::Row child = node_ && jobRows_ ? jobRows_->FirstChild(node_) : nullptr;
    bool any = false;
    for (PVastNode row = ClipNodeTree->RootNode()->FirstChild; row; row = row->NextSibling) {
        bool selected = child && jobRows_->Selected(child);
        if (selected) {
            ClipNodeTree->SetSelected(row, true);
            ClipNodeTree->SetFocusedNode(row);
            any = true;
        }
        // Once the job children run out, child stays null and the remaining clip rows stay
        // unselected.
        if (child) child = jobRows_->NextSibling(child);
    }
    // If no row matched, the first row is selected and focused; an empty list gets neither.
    if (!any)
        if (PVastNode first = ClipNodeTree->RootNode()->FirstChild) {
            ClipNodeTree->SetSelected(first, true);
            ClipNodeTree->SetFocusedNode(first);
        }
}

// ---- bounds ----

void TfrmClip::ShowStartTime() {
    // The picker always shows start_; the selected segment is written only if it has a range and
    // start_ is below end_.
    ShowSeconds(StartTime, start_);
    jobmodel::MediaItem* segment = SelectedSegment();
    if (!segment || !segment->timeRange || start_ >= end_) return;
    segment->timeRange->start = start_;
    // For a start of 30 and a segment ending at 90, the trimmed length becomes Seconds(60).
    jobmodel::CopyTextField(segment->row.trimmedLength, Seconds(segment->timeRange->end - start_).c_str());
    ClipNodeTree->Invalidate();
}

void TfrmClip::ShowEndTime() {
    ShowSeconds(EndTime, end_);
    jobmodel::MediaItem* segment = SelectedSegment();
    if (!segment || !segment->timeRange || start_ >= end_) return;
    segment->timeRange->end = end_;
    // The length is measured from the segment's stored start, not from start_.
    jobmodel::CopyTextField(segment->row.trimmedLength, Seconds(end_ - segment->timeRange->start).c_str());
    ClipNodeTree->Invalidate();
}

void TfrmClip::ShowRange(const jobmodel::MediaItem& row) {
    if (!row.timeRange) return;
    // Both ends are set before either Show call, so the start-before-end check in ShowStartTime
    // sees the new end, not the old one.
    start_ = row.timeRange->start;
    end_ = row.timeRange->end;
    ShowStartTime();
    ShowEndTime();
    // The bars follow quietly: a range beyond a bar must not be cut into the segment.
    for (auto [b, value] : {std::pair{StartTrackBar, start_}, {EndTrackBar, end_}}) {
        TNotifyEvent handler = std::move(b->OnChange);
        b->OnChange = nullptr;
        b->SetPosition(value);
        b->OnChange = std::move(handler);
    }
}

void TfrmClip::ClipNodeTreeChange(PVastNode node) {
    // A null node is ignored; otherwise the current selection, not node, decides which range is
    // shown.
    if (!node) return;
    if (jobmodel::MediaItem* segment = SelectedSegment()) ShowRange(*segment);
}

void TfrmClip::StartTrackBarChange(TObject*) {
    start_ = StartTrackBar->Position();
    // For end_ 60 and a start bar dragged to 75, the bar is set back to 59.
    if (start_ < end_)
        ShowStartTime();
    else
        StartTrackBar->SetPosition(end_ - 1);
}

void TfrmClip::EndTrackBarChange(TObject*) {
    end_ = EndTrackBar->Position();
    // Mirrors the start bar: an end at or before start_ is pushed back to start_ + 1.
    if (start_ < end_)
        ShowEndTime();
    else
        EndTrackBar->SetPosition(start_ + 1);
}

void TfrmClip::btnTrimStartClick(TObject*) {
    // The total bar's position becomes the new start and then goes through the same check as a
    // drag.
    start_ = TotalTrackBar->Position();
    StartTrackBar->SetPosition(start_);
    StartTrackBarChange(StartTrackBar);
}

void TfrmClip::btnTrimEndClick(TObject*) {
    end_ = TotalTrackBar->Position();
    EndTrackBar->SetPosition(end_);
    EndTrackBarChange(EndTrackBar);
}

void TfrmClip::start_trimtime_okClick(TObject*) {
    int t = PickerSeconds(StartTime);
    // The picker is taken only below end_: with end_ 90, a picker at 00:01:40 (100 s) is rejected
    // and the start reverts to the bar's position.
    if (t < end_) {
        start_ = t;
        StartTrackBar->SetPosition(t);
        ShowStartTime();
        return;
    }
    start_ = StartTrackBar->Position();
    ShowStartTime();
    Application->MessageBox("Start time error", Caption(), MB_OK);
}

void TfrmClip::end_trimtime_okClick(TObject*) {
    int t = PickerSeconds(EndTime);
    // An end is accepted only above start_ and no further than the end bar's maximum, which is the
    // source's length.
    if (start_ < t && t <= EndTrackBar->Max()) {
        end_ = t;
        EndTrackBar->SetPosition(t);
        ShowEndTime();
        return;
    }
    end_ = EndTrackBar->Position();
    ShowEndTime();
    Application->MessageBox("End time error", Caption(), MB_OK);
}

// ---- segments ----

void TfrmClip::btnAddClick(TObject*) {
    // The new segment is modelled on the selected one, or on the whole item when none is selected;
    // nothing is added without an item.
    const jobmodel::MediaItem* model = SelectedSegment();
    if (!model) model = item_;
    if (!model || !item_) return;
    // The counter goes up before it is used, so numbers never repeat within one opening.
    int n = ++segmentCounter_;
    PVastNode added = ClipNodeTree->AddChild(nullptr);
    jobmodel::MediaItem& segment = *jobmodel::ItemOf(*ClipNodeTree, added);
    jobmodel::CopyMediaItem(segment, *model);
    jobmodel::CopyDvdFields(segment, *model);
    const std::string title = "Segment_" + std::to_string(n);
    // For an item named "movie" and n 2, the name is "movie(2)" and the title "Segment_2".
    const std::string name = jobmodel::FieldText(item_->name) + "(" + std::to_string(n) + ")";
    jobmodel::CopyTextField(segment.row.source, title.c_str());
    jobmodel::CopyTextField(segment.name, name.c_str());
    jobmodel::CopyTextField(
        segment.row.destination,
        jobmodel::DestinationName(name, segment.customSetting, sizeof segment.row.destination - 1).c_str());
    if (segment.timeRange)
        jobmodel::CopyTextField(segment.row.trimmedLength,
                                Seconds(segment.timeRange->end - segment.timeRange->start).c_str());
    // The new row alone is selected and focused; OnChange then shows its range.
    ClipNodeTree->ClearSelection();
    ClipNodeTree->SetSelected(added, true);
    ClipNodeTree->SetFocusedNode(added);
}

void TfrmClip::btnDeleteClick(TObject*) {
    PVastNode node = ClipNodeTree->GetFirstSelected();
    jobmodel::MediaItem* segment = jobmodel::ItemOf(*ClipNodeTree, node);
    if (!segment) return;
    // Copies in the job list that belong to this segment are marked: OK deletes the marked copies
    // and Cancel clears the marks.
    if (jobRows_) jobmodel::MarkGroupCopies(*jobRows_, *segment);
    // The previous row is taken before deletion; deleting the first row leaves nothing selected.
    PVastNode before = node->PrevSibling;
    jobmodel::ReleaseMediaItem(*segment);
    ClipNodeTree->DeleteNode(node);
    if (before) {
        ClipNodeTree->SetSelected(before, true);
        ClipNodeTree->SetFocusedNode(before);
    }
}

// ---- closing ----

void TfrmClip::StoreSegments() {
    // Nothing is stored unless there is a job list, a node and an item.
    if (!jobRows_ || !node_ || !item_) return;
    // A segment that ends at or before its start is never stored.
    for (PVastNode row = ClipNodeTree->RootNode()->FirstChild; row;) {
        // The next sibling is read before the current row may be deleted.
        PVastNode next = row->NextSibling;
        const jobmodel::MediaItem* segment = jobmodel::ItemOf(*ClipNodeTree, row);
        if (!segment->timeRange || segment->timeRange->end <= segment->timeRange->start)
            jobmodel::DeleteItemRow(*clipRows_, jobmodel::TreeRows::RowOf(row));
        row = next;
    }
    // The node's old child rows in the job list are removed first, then the clip rows are stored
    // under the node in their place.
    if (jobmodel::Row first = jobRows_->FirstChild(node_)) jobmodel::DeleteItemSiblings(*jobRows_, first);
    jobmodel::StoreClipSegments(*clipRows_, *jobRows_, node_);
    // The counter is saved, so numbering picks up from here the next time the row is opened.
    item_->segmentCounter = segmentCounter_;
}

void TfrmClip::btnOKClick(TObject*) {
    StoreSegments();
    // Marked copies are deleted only on OK.
    if (jobRows_) jobmodel::DeleteMarkedCopies(*jobRows_);
    Finish();
}

void TfrmClip::btnCancelClick(TObject* sender) {
    // Nothing to save, nothing to ask.
    if (SegmentsChanged() &&
        Application->MessageBox("Do you want to save changes?", "Information", MB_YESNO | MB_ICONEXCLAMATION) == IDYES)
        return btnOKClick(sender);
    if (jobRows_) jobmodel::ClearCopyMarks(*jobRows_);
    Finish();
}

void TfrmClip::FormClose(TObject*, TCloseAction&) {
    // Every close shuts the preview and empties the rows, however the dialog was closed.
    ClosePreview();
    EmptySegmentList();
}

// ---- the preview ----

void TfrmClip::btnPlayTrimMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int x, int y) {
    TotalTrackBarMouseDown(sender, button, shift, x, y);
}

void TfrmClip::TrackBarMouseUp(skinctrl::TdvxTrackBar* bar) {
    seekTarget_ = bar->Position();
    // A seek happens only while the preview is open; either way the seek state is reset after it.
    if (opened_) ActivePlayerLibrary().findDvdTimePlay(double(seekTarget_));
    seekTarget_ = -1;
    seekInProgress_ = false;
}

// Releasing play-trim seeks to the start bar, so playback runs from the segment's start.
void TfrmClip::btnPlayTrimMouseUp(TObject*, TMouseButton, TShiftState, int, int) { TrackBarMouseUp(StartTrackBar); }

// The report is posted to the window held in gClipWindow, so the controls are updated from that
// window's messages.
void TfrmClip::OnClipPlayerTime(const PlayTimeInfo& info) { PostPlayTime(gClipWindow, WM_CLIP_PLAY_TIME, info); }
