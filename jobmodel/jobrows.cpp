/*
 * Builds the job list's rows: file rows from paths, merge and slide groups from the selected rows,
 * and the clip segments passed between the job list and the clip dialog's list. Each builder first
 * calls InitMediaItem, which drops the record's sub-records and clears its row texts. Any text a
 * builder keeps, such as the source column, is therefore read out first and written back through
 * SetItemRow. File rows get their own option record, and a group gets one copied from the current
 * record. Segments pass between the two lists as deep copies, so the dialog's edits reach the job
 * list only when StoreClipSegments runs.
 */
#include "jobmodel/jobrows.h"

#include <string>

#include "jobmodel/customstore.h"
#include "jobmodel/joblist.h"
#include "jobmodel/outputnames.h"

namespace jobmodel {

void JobHost::LoadOptionRecord() { LoadCustomSetting(); }

// ---- file rows ----

void AssignItemCustomSetting(MediaItem& item, const CustomSetting& record) {
    // Makes the row's own option record when it has none, then copies the given record into it;
    // IsCustom is stored as 0 or 1, whatever nonzero value the source held.
    if (!item.customSetting) item.customSetting = NewCustomSetting();
    CopyCustomSetting(*item.customSetting, record);
    item.customSetting->IsCustom = record.IsCustom ? 1 : 0;
}

// A new row's options come from the current record only when that record exists and is marked
// custom; otherwise they come from the default record.
const CustomSetting* NewRowOptionSource() {
    return CurrentCustomSetting && CurrentCustomSetting->IsCustom ? CurrentCustomSetting : DefaultCustomSetting;
}

// A fresh record with one reference; with no source it keeps the defaults NewCustomSetting gives.
CustomSetting* NewItemCustomSetting(const CustomSetting* from) {
    CustomSetting* made = NewCustomSetting();
    if (from) {
        CopyCustomSetting(*made, *from);
        made->IsCustom = from->IsCustom ? 1 : 0;
    }
    return made;
}

// Drops the old option record and takes `made`, or else a copy of the new-row source. Crop and
// effect are reset in place, and the time range covers the whole source: 0 to its duration, or 0
// to 0 without media information.
void CreateItemSettings(MediaItem& item, MediaInfo* mediaInfo, CustomSetting* made) {
    Drop(item.customSetting);
    item.customSetting = made ? made : NewItemCustomSetting(NewRowOptionSource());
    if (!item.crop) item.crop = NewCropSetting();
    ResetCropSetting(*item.crop);
    if (!item.effect) item.effect = NewEffectSetting();
    ResetEffectSetting(*item.effect);
    if (!item.timeRange) item.timeRange = NewTimeRange();
    *item.timeRange = {0, mediaInfo ? mediaInfo->durationSeconds : 0};
}

void InitFileItem(MediaItem& item, MediaInfo* mediaInfo, CustomSetting* made) {
    // Read before InitMediaItem clears the row's texts, then written back by SetItemRow.
    const std::string source = FieldText(item.row.source);
    InitMediaItem(item);
    item.mediaInfo = mediaInfo;
    CreateItemSettings(item, mediaInfo, made);
    // The whole seconds the row's time range holds: a group's length, the sum of its
    // members' ranges, then adds up from what its rows show.
    const std::string length = FormatSeconds(mediaInfo ? static_cast<float>(mediaInfo->durationSeconds) : 0.0f);
    const std::string destination = DestinationName(FieldText(item.name), item.customSetting, kRowDestinationCut);
    SetItemRow(item.row, source.c_str(), length.c_str(), length.c_str(), destination.c_str(), 2, 2);
}

// The part after the last '/', or the whole path when there is none: "/v/a.mp4" gives "a.mp4".
std::string FileNameOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file name without its last extension: "/v/a.b.mp4" gives "a.b", and "/v/a" gives "a".
std::string BaseItemName(const std::string& path) {
    const std::string file = FileNameOf(path);
    const size_t dot = file.find_last_of('.');
    return dot == std::string::npos ? file : file.substr(0, dot);
}

// Only top-level rows of kind file count; rows below the top level are not visited.
std::unordered_set<std::string> FileRowNames(const JobRows& rows) {
    std::unordered_set<std::string> names;
    for (Row row = rows.FirstChild(nullptr); row; row = rows.NextSibling(row))
        if (const MediaItem* item = rows.Item(row); item && item->kind == mkFile)
            names.insert(FieldText(item->name));
    return names;
}

std::string UniqueItemName(const std::string& base, const std::unordered_set<std::string>& names) {
    // Repeat until no row has the name: names key group copies and stream choices, so
    // two file rows must never share one.
    std::string candidate = base;
    // With "clip" and "clip_1" taken, the loop tries "clip", then "clip_1", and ends with
    // "clip_2".
    for (int n = 1; names.count(candidate); ++n) candidate = base + "_" + std::to_string(n);
    return candidate;
}

// Adds a top-level file row. Its name joins `names` at once, so the next row added with the same
// set gets a different name.
Row AppendFileRow(JobRows& rows, const std::string& path, MediaInfo* mediaInfo,
                        std::unordered_set<std::string>& names, CustomSetting* made) {
    // The name field holds 1023 characters: the candidate is made from the cut base, so
    // the name kept is the name compared.
    char cut[sizeof(MediaItem::name)];
    CopyTextField(cut, BaseItemName(path).c_str());
    const std::string name = UniqueItemName(cut, names);
    Row row = rows.Add(nullptr);
    MediaItem& item = *rows.Item(row);
    CopyTextField(item.name, name.c_str());
    // Inserted as the field stores it, so later checks compare against exactly the text the row
    // holds.
    names.insert(FieldText(item.name));
    CopyTextField(item.row.source, FileNameOf(path).c_str(), kRowSourceCut);
    InitFileItem(item, mediaInfo, made);
    SetRowRole(item, rrFile);
    item.kind = mkFile;
    item.segmentCounter = 1;
    // InitFileItem wrote check state 2, so the new row's box starts checked.
    rows.TakeCheckFromItem(row);
    return row;
}

// ---- groups ----

void InitGroupItem(MediaItem& group, MediaInfo* mediaInfo) {
    // Read before InitMediaItem clears the row's texts.
    const std::string source = FieldText(group.row.source);
    InitMediaItem(group);
    // Adds a reference to the first selected row's media information rather than copying it.
    group.mediaInfo = Share(mediaInfo);
    // InitMediaItem dropped the group's option record, so this name is made without one;
    // CreateGroupItem writes the row again after CreateGroupSettings.
    const std::string destination = DestinationName(FieldText(group.name), group.customSetting, kRowDestinationCut);
    SetItemRow(group.row, source.c_str(), "--", "--", destination.c_str(), 2, 2);
}

// The group's record starts from NewCustomSetting's defaults and takes the current record's values
// when there is one; a slide group always gets SwfType stProgressive.
void CreateGroupSettings(MediaItem& group) {
    Drop(group.customSetting);
    group.customSetting = NewCustomSetting();
    if (CurrentCustomSetting) AssignItemCustomSetting(group, *CurrentCustomSetting);
    if (group.kind == mkSlide) group.customSetting->SwfType = stProgressive;
}

void InitGroupMember(MediaItem& member, const MediaItem& source) {
    const std::string kept = FieldText(member.row.source);
    InitMediaItem(member);
    // Media information, crop and effect are shared with the source row, so a change to the crop
    // or effect record shows in both rows. The time range is copied into the member's own record,
    // which keeps 0 to 0 when the source has none.
    member.mediaInfo = Share(source.mediaInfo);
    Drop(member.crop);
    member.crop = Share(source.crop);
    Drop(member.effect);
    member.effect = Share(source.effect);
    if (source.timeRange) CopyTimeRange(*member.timeRange, *source.timeRange);
    CopyDvdFields(member, source);
    member.kind = source.kind;
    const std::string length =
        FormatSeconds(source.mediaInfo ? static_cast<float>(source.mediaInfo->durationSeconds) : 0.0f);
    // A member writes with its group's record, which names it again once made.
    const std::string destination = DestinationName(FieldText(member.name), nullptr, kRowDestinationCut);
    SetItemRow(member.row, kept.c_str(), length.c_str(), length.c_str(), destination.c_str(), 2, 2);
}

// Adds one member under `group` and returns `total` plus the member's range length: a range of 10
// to 70 turns a total of 30 into 90.
int AddGroupMember(JobRows& rows, Row group, const MediaItem& source, MediaItemKind kind, int groupNumber,
                   int total) {
    Row row = rows.Add(group);
    MediaItem& member = *rows.Item(row);
    CopyTextField(member.name, source.name);
    CopyTextField(member.row.source, source.row.source);
    InitGroupMember(member, source);
    // The source row's length texts replace the ones InitGroupMember formatted from the full
    // duration, so a trimmed source shows its trimmed length.
    CopyTextField(member.row.originalLength, source.row.originalLength);
    CopyTextField(member.row.trimmedLength, source.row.trimmedLength);
    // A slide member's destination is the source name with the group number: "clip" in the third
    // slide group gives "clip(3)", cut to the field.
    if (kind == mkSlide) {
        const std::string destination = DestinationName(FieldText(source.name) + "(" + std::to_string(groupNumber) + ")",
                                                        nullptr, sizeof member.row.destination - 1);
        CopyTextField(member.row.destination, destination.c_str());
    }
    // Check type 0: a member shows no check box and starts unchecked.
    member.row.checkType = 0;
    member.row.checkState = 0;
    member.kind = kind;
    // A member copied from a segment row, or from a row whose sourceKind is already mkSegment,
    // records mkSegment; any other takes the source's kind.
    member.sourceKind = source.sourceKind == mkSegment ? mkSegment : source.kind;
    rows.TakeCheckFromItem(row);
    return total + (member.timeRange->end - member.timeRange->start);
}

// Expands the group and moves the selection and focus from the sources to the group.
void SelectNewGroup(JobRows& rows, Row group) {
    rows.SetExpanded(group, true);
    // The sources go unchecked, so they are not converted a second time on their own.
    for (Row row : rows.SelectedRows()) {
        rows.SetSelected(row, false);
        SetRowCheckState(rows, row, false);
    }
    rows.SetSelected(group, true);
    rows.Focus(group, true);
}

// Makes a top-level group from every selected row except itself. A selected group adds its members
// rather than itself, so groups nest only one level. The counter rises first, so the first merge
// group is "Merge1".
Row CreateGroupItem(JobRows& rows, MediaItemKind kind, GroupCounters& counters) {
    const int n = kind == mkMerge ? ++counters.merge : ++counters.slide;
    int total = 0;
    Row group = rows.Add(nullptr);
    MediaItem& item = *rows.Item(group);
    bool first = true;
    for (Row selected : rows.SelectedRows()) {
        if (selected == group) continue;
        const MediaItem& row = *rows.Item(selected);
        // The first selected row supplies the group's media information and disc.
        if (first) {
            InitGroupItem(item, row.mediaInfo);
            item.dvdDisc = row.dvdDisc;
            first = false;
        }
        if (IsGroupRole(row.role)) {
            for (Row child = rows.FirstChild(selected); child; child = rows.NextSibling(child))
                total = AddGroupMember(rows, group, *rows.Item(child), kind, n, total);
        } else {
            total = AddGroupMember(rows, group, row, kind, n, total);
        }
    }
    const std::string name = (kind == mkMerge ? "Merge" : "Slide") + std::to_string(n);
    CopyTextField(item.name, name.c_str());
    // A total of 125 seconds shows as "00:02:05" in both length columns.
    const std::string length = FormatSeconds(static_cast<float>(total));
    item.kind = kind;
    SetRowRole(item, kind == mkMerge ? rrMergeGroup : rrSlideGroup);
    CreateGroupSettings(item);
    const std::string destination = DestinationName(name, item.customSetting, kRowDestinationCut);
    SetItemRow(item.row, name.c_str(), length.c_str(), length.c_str(), destination.c_str(), 2, 2);
    // The members write with the group's record.
    FollowOutputProfile(rows, group);
    rows.TakeCheckFromItem(group);
    SelectNewGroup(rows, group);
    return group;
}

// With fewer than two rows selected, it shows a message and returns nullptr. A merge reloads the
// option record before CreateGroupSettings copies CurrentCustomSetting.
Row MakeGroup(JobRows& rows, MediaItemKind kind, GroupCounters& counters, JobHost& host) {
    if (rows.SelectedCount() < 2) {
        host.ShowMessage(kNeedTwoRowsText);
        return nullptr;
    }
    if (kind == mkMerge) host.LoadOptionRecord();
    return CreateGroupItem(rows, kind, counters);
}

// ---- segments ----

namespace {

// Appends a deep copy of `from` under `parent`, with its own sub-records and the DVD fields that
// CopyMediaItem leaves out.
Row AddCopy(JobRows& rows, Row parent, const MediaItem& from) {
    Row row = rows.Add(parent);
    MediaItem& copy = *rows.Item(row);
    CopyMediaItem(copy, from);
    CopyDvdFields(copy, from);
    return row;
}

}  // namespace

// A row with segments adds one copy per segment to the dialog's list. A row without them adds one
// copy of itself as "Segment_1", named like "clip(1)", selected and focused. A missing record adds
// nothing.
void LoadClipSegments(JobRows& segments, JobRows& jobRows, Row row) {
    const MediaItem* item = jobRows.Item(row);
    if (!item) return;
    if (jobRows.FirstChild(row)) {
        for (Row child = jobRows.FirstChild(row); child; child = jobRows.NextSibling(child))
            AddCopy(segments, nullptr, *jobRows.Item(child));
        return;
    }
    Row first = AddCopy(segments, nullptr, *item);
    MediaItem& segment = *segments.Item(first);
    const std::string name = FieldText(item->name) + "(1)";
    CopyTextField(segment.row.source, "Segment_1");
    CopyTextField(segment.name, name.c_str());
    CopyTextField(segment.row.destination,
                  DestinationName(name, segment.customSetting, sizeof segment.row.destination - 1).c_str());
    segments.SetSelected(first, true);
    segments.Focus(first);
}

// Appends every row of the dialog's list under the job row as a segment with a checked tri-state
// box, then updates the group members named like each one. The job row itself is unchecked,
// expanded and left as the only selection.
void StoreClipSegments(JobRows& segments, JobRows& jobRows, Row row) {
    for (Row from = segments.FirstChild(nullptr); from; from = segments.NextSibling(from)) {
        const MediaItem& source = *segments.Item(from);
        Row added = AddCopy(jobRows, row, source);
        MediaItem& segment = *jobRows.Item(added);
        SetRowRole(segment, rrSegment);
        segment.kind = mkSegment;
        segment.row.checkType = 1;
        segment.row.checkState = 2;
        // The trimmed length comes from the segment's own range: 30 to 95 gives "00:01:05".
        const std::string trimmed =
            FormatSeconds(static_cast<float>(segment.timeRange->end - segment.timeRange->start));
        CopyTextField(segment.row.trimmedLength, trimmed.c_str());
        // CopyMediaItem leaves segmentCounter alone, so it is carried over here.
        segment.segmentCounter = source.segmentCounter;
        jobRows.TakeCheckFromItem(added);
        RelinkGroupCopies(jobRows, segment);
    }
    SetRowCheckState(jobRows, row, false);
    jobRows.SetExpanded(row, true);
    jobRows.ClearSelection();
    jobRows.SetSelected(row, true);
    jobRows.Focus(row);
}

// Deletes `row` and every later sibling; the next sibling is read first because the row is gone
// after DeleteItemRow.
void DeleteItemSiblings(JobRows& rows, Row row) {
    while (row) {
        Row next = rows.NextSibling(row);
        DeleteItemRow(rows, row);
        row = next;
    }
}

}  // namespace jobmodel
