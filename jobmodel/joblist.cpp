/*
 * Serves the job list, where each row holds one MediaItem: cell text and icons, check boxes, the
 * editing of a row's destination name, and the commands that delete, move, clear and mark rows.
 * Merge and slide groups sit at the top level and hold members that carry a segment's name, so
 * deleting a segment or its source row also deletes every member of that name. A group left with
 * no members is deleted, and otherwise its length text is summed again. A rename goes through
 * BeginDestinationEdit, then SetNewDestinationText, then EndDestinationEdit, or
 * CancelDestinationEdit with the text that BeginDestinationEdit returned.
 */
#include "jobmodel/joblist.h"

#include <cstring>
#include <unordered_set>
#include <vector>

#include "jobmodel/jobrows.h"
#include "jobmodel/outputnames.h"

namespace jobmodel {

// ---- cells and check boxes ----

bool IsGroupMember(const MediaItem& item) {
    return (item.kind == mkMerge || item.kind == mkSlide) && !IsGroupRole(item.role);
}

bool IsGroupRow(const MediaItem& item) {
    return (item.kind == mkMerge || item.kind == mkSlide) && IsGroupRole(item.role);
}

bool IsMergeMember(const JobRows& rows, Row row) {
    const MediaItem* parent = row ? rows.Item(rows.Parent(row)) : nullptr;
    return parent && parent->kind == mkMerge;
}

std::string ItemCellText(const JobRows& rows, Row row, int column) {
    const MediaItem* item = rows.Item(row);
    if (!item) return {};
    switch (column) {
        case 0: return FieldText(item->row.source);
        // Group members show "--" in both length columns, and merge members show an empty
        // destination, because the group's own row carries these values.
        case 1: return IsGroupMember(*item) ? "--" : FieldText(item->row.originalLength);
        case 2: return IsGroupMember(*item) ? "--" : FieldText(item->row.trimmedLength);
        case 3: return IsMergeMember(rows, row) ? "" : FieldText(item->row.destination);
        default: return {};
    }
}

int ItemImageIndex(const JobRows& rows, Row row, int column) {
    const MediaItem* item = rows.Item(row);
    return item && column == 0 ? item->imageIndex : -1;
}

void SetRowCheckState(JobRows& rows, Row row, bool checked) {
    rows.SetChecked(row, checked);
    // The record's byte follows, so a row seeded again from it keeps the state.
    if (MediaItem* item = rows.Item(row)) item->row.checkState = checked ? 2 : 0;
}

void FlipItemCheckByte(MediaItem& item) { item.row.checkState = item.row.checkState ? 0 : 1; }

// ---- the output name ----

const CustomSetting* OutputSettingOf(const JobRows& rows, Row row) {
    const MediaItem* item = rows.Item(row);
    if (!item) return nullptr;
    // A member takes its group's setting. When the parent row has no item, the member's own
    // setting is used instead.
    if (IsGroupMember(*item))
        if (const MediaItem* group = rows.Item(rows.Parent(row))) return group->customSetting;
    return item->customSetting;
}

void FollowOutputProfile(JobRows& rows, Row row) {
    auto follow = [&rows](Row r) {
        MediaItem* item = rows.Item(r);
        if (!item) return;
        std::string stem = FieldText(item->row.destination);
        // Without a dot, find_last_of gives npos and the whole text stays. "clip.mp4" keeps
        // "clip", and DestinationName then adds the extension of the current setting.
        stem = stem.substr(0, stem.find_last_of('.'));
        CopyTextField(item->row.destination,
                      DestinationName(stem, OutputSettingOf(rows, r), sizeof item->row.destination - 1).c_str());
    };
    follow(row);
    const MediaItem* item = rows.Item(row);
    if (item && IsGroupRow(*item))
        for (Row member = rows.FirstChild(row); member; member = rows.NextSibling(member)) follow(member);
}

// ---- renaming ----

bool ClickEditsDestination(const JobRows& rows, int column) {
    Row first = rows.FirstSelected();
    if (!first) return false;
    // A merge member's destination is never edited: its column is treated as 1, so the result is
    // false.
    if (IsMergeMember(rows, first)) column = 1;
    const MediaItem* item = rows.Item(first);
    return column == 3 && item && !(item->kind == mkMerge && IsGroupMember(*item));
}

// The nonzero test is needed because strchr also finds the string's terminator, so a key of 0
// would otherwise count as swallowed.
bool IsSwallowedNameKey(char key) { return key && std::strchr("/\\:*?\"<>|", key); }

std::string BeginDestinationEdit(MediaItem& item) {
    const std::string before = FieldText(item.row.destination);
    const size_t dot = before.find_last_of('.');
    if (dot != std::string::npos) CopyTextField(item.row.destination, before.substr(0, dot).c_str());
    return before;
}

bool SetNewDestinationText(MediaItem& item, const std::string& text) {
    std::string kept;
    for (char c : text)
        if (!IsSwallowedNameKey(c) && !(kept.empty() && c == '.')) kept += c;
    // The name and ".flv" fill at most the field less its terminator.
    char cut[sizeof item.row.destination - 4];
    CopyTextField(cut, kept.c_str());
    // When nothing is left, the field keeps the stem that BeginDestinationEdit left in it, and the
    // caller sees false.
    if (!cut[0]) return false;
    // A group row's name follows its destination.
    if (IsGroupRow(item)) CopyTextField(item.name, cut);
    CopyTextField(item.row.destination, cut);
    return true;
}

void EndDestinationEdit(MediaItem& item, const CustomSetting* runSetting) {
    const std::string name = FieldText(item.row.destination);
    CopyTextField(item.row.destination, DestinationName(name, runSetting, sizeof item.row.destination - 1).c_str());
}

void EndDestinationEdit(MediaItem& item) { EndDestinationEdit(item, item.customSetting); }

void CancelDestinationEdit(MediaItem& item, const std::string& before) {
    CopyTextField(item.row.destination, before.c_str());
}

// ---- commands ----

namespace {

// Deletes rows while remembering which are gone, so one command never touches a row an
// earlier step of it removed.
class RowDeleter {
public:
    RowDeleter(JobRows& rows, std::unordered_set<Row>* alive) : rows_(rows), alive_(alive) {}

    // A deleter without a set treats every row as alive.
    bool Alive(Row row) const { return !alive_ || alive_->count(row); }

    void Delete(Row row) {
        // Forget has to run before the delete: afterwards the row's children can no longer be
        // walked.
        if (alive_) Forget(row);
        DeleteItemRow(rows_, row);
    }

    // A member: when its group is left empty the group goes too, else its lengths change.
    void Member(Row member) {
        Row group = rows_.Parent(member);
        Delete(member);
        if (!group) return;
        if (!rows_.FirstChild(group)) Delete(group);
        else RecomputeGroupLength(rows_, group);
    }

    void GroupCopies(const std::string& name) {
        // Only top-level rows are looked at as groups. The next group is taken before the current
        // one can be deleted.
        for (Row group = rows_.FirstChild(nullptr); group;) {
            Row nextGroup = rows_.NextSibling(group);
            const MediaItem* g = rows_.Item(group);
            if (g && (g->kind == mkMerge || g->kind == mkSlide)) {
                bool lost = false;
                for (Row member = rows_.FirstChild(group); member;) {
                    Row next = rows_.NextSibling(member);
                    if (FieldText(rows_.Item(member)->name) == name) {
                        Delete(member);
                        lost = true;
                    }
                    member = next;
                }
                if (lost && !rows_.FirstChild(group)) Delete(group);
                else if (lost) RecomputeGroupLength(rows_, group);
            }
            group = nextGroup;
        }
    }

private:
    void Forget(Row row) {
        alive_->erase(row);
        for (Row child = rows_.FirstChild(row); child; child = rows_.NextSibling(child)) Forget(child);
    }

    JobRows& rows_;
    std::unordered_set<Row>* alive_;
};

}  // namespace

void DeleteItemRow(JobRows& rows, Row row) {
    // The next sibling is read before its row goes, so the walk never steps from a deleted row.
    for (Row child = rows.FirstChild(row); child;) {
        Row next = rows.NextSibling(child);
        DeleteItemRow(rows, child);
        child = next;
    }
    if (MediaItem* item = rows.Item(row)) ReleaseMediaItem(*item);
    rows.Delete(row);
}

void RecomputeGroupLength(JobRows& rows, Row group) {
    MediaItem* g = rows.Item(group);
    if (!g) return;
    // Only members with a time range count. For example, members spanning 10–40 and 0–25 give 30 +
    // 25 = 55 seconds, written to both length fields.
    long long total = 0;
    for (Row member = rows.FirstChild(group); member; member = rows.NextSibling(member))
        if (const MediaItem* m = rows.Item(member); m && m->timeRange)
            total += m->timeRange->end - m->timeRange->start;
    const std::string length = FormatSeconds(static_cast<float>(total));
    CopyTextField(g->row.originalLength, length.c_str());
    CopyTextField(g->row.trimmedLength, length.c_str());
}

void DeleteGroupCopies(JobRows& rows, const std::string& name) { RowDeleter(rows, nullptr).GroupCopies(name); }

void RelinkGroupCopies(JobRows& rows, const MediaItem& segment) {
    const std::string name = FieldText(segment.name);
    for (Row group = rows.FirstChild(nullptr); group; group = rows.NextSibling(group)) {
        MediaItem* g = rows.Item(group);
        if (!g || (g->kind != mkMerge && g->kind != mkSlide)) continue;
        long long total = 0;
        for (Row row = rows.FirstChild(group); row; row = rows.NextSibling(row)) {
            MediaItem& member = *rows.Item(row);
            if (FieldText(member.name) == name) {
                // The destination is saved before InitGroupMember and put back afterwards, so a
                // relinked copy keeps its output name. Its lengths and check boxes are reset the
                // way a member shows them.
                const std::string destination = FieldText(member.row.destination);
                InitGroupMember(member, segment);
                member.kind = g->kind;
                CopyTextField(member.row.destination, destination.c_str());
                CopyTextField(member.row.originalLength, "--");
                CopyTextField(member.row.trimmedLength, "--");
                member.row.checkType = 0;
                member.row.checkState = 0;
            }
            // Every member counts towards the group's length, relinked or not.
            if (member.timeRange) total += member.timeRange->end - member.timeRange->start;
        }
        const std::string length = FormatSeconds(static_cast<float>(total));
        CopyTextField(g->row.originalLength, length.c_str());
        CopyTextField(g->row.trimmedLength, length.c_str());
    }
}

void DeleteSelectedRows(JobRows& rows) { DeleteRows(rows, rows.SelectedRows()); }

void DeleteRows(JobRows& rows, const std::vector<Row>& selected) {
    if (selected.empty()) return;
    std::unordered_set<Row> alive;
    // Every row is recorded before any deletion. A selected row that an earlier step removed, as a
    // member of a deleted group or a deleted copy, is then skipped instead of being touched.
    for (Row row = NextRowInOrder(rows, nullptr); row; row = NextRowInOrder(rows, row)) alive.insert(row);
    RowDeleter del(rows, &alive);
    for (Row row : selected) {
        if (!del.Alive(row)) continue;
        const MediaItem& item = *rows.Item(row);
        if (IsGroupRow(item)) {
            del.Delete(row);
        } else if (IsGroupMember(item)) {
            del.Member(row);
        } else if (item.kind == mkSegment) {
            del.GroupCopies(FieldText(item.name));
            del.Delete(row);
        } else {
            // For any other row, its child segments and the copies named after them go first. The
            // copies named after the row itself go next, and the row goes last.
            for (Row segment = rows.FirstChild(row); segment;) {
                Row next = rows.NextSibling(segment);
                del.GroupCopies(FieldText(rows.Item(segment)->name));
                del.Delete(segment);
                segment = next;
            }
            del.GroupCopies(FieldText(item.name));
            del.Delete(row);
        }
    }
}

void SetAllChecked(JobRows& rows, bool checked) {
    for (Row row = NextRowInOrder(rows, nullptr); row; row = NextRowInOrder(rows, row))
        SetRowCheckState(rows, row, checked);
}

bool MoveSelectedRow(JobRows& rows, bool up) {
    Row row = rows.FirstSelected();
    if (!row) return false;
    // A row moves only among its siblings. The first row moving up or the last row moving down
    // returns false and leaves the list unchanged.
    Row target = up ? rows.PreviousSibling(row) : rows.NextSibling(row);
    if (!target) return false;
    rows.Move(row, target, up);
    return true;
}

bool ClearAllRows(JobRows& rows) {
    // False on an empty list, so the caller can tell that nothing was cleared.
    if (!rows.FirstChild(nullptr)) return false;
    ClearItemTree(rows);
    return true;
}

// ---- copy marks ----

namespace {

template <class Visit>
void ForEachMember(JobRows& rows, Visit visit) {
    for (Row group = rows.FirstChild(nullptr); group; group = rows.NextSibling(group)) {
        const MediaItem* g = rows.Item(group);
        if (!g || (g->kind != mkMerge && g->kind != mkSlide)) continue;
        for (Row member = rows.FirstChild(group); member;) {
            // The next member is taken before the visit.
            Row next = rows.NextSibling(member);
            visit(member, *rows.Item(member));
            member = next;
        }
    }
}

}  // namespace

void MarkGroupCopies(JobRows& rows, const MediaItem& row) {
    const std::string name = FieldText(row.name);
    ForEachMember(rows, [&](Row, MediaItem& member) {
        if (FieldText(member.name) == name) member.copyMark = 1;
    });
}

void DeleteMarkedCopies(JobRows& rows) {
    std::vector<Row> marked;
    // Marked rows are collected first and deleted afterwards. Each goes through Member, so a group
    // is deleted once its last member has gone and is otherwise summed again.
    ForEachMember(rows, [&](Row row, MediaItem& member) {
        if (member.copyMark == 1) marked.push_back(row);
    });
    RowDeleter del(rows, nullptr);
    for (Row row : marked) del.Member(row);
}

void ClearCopyMarks(JobRows& rows) {
    ForEachMember(rows, [](Row, MediaItem& member) { member.copyMark = 0; });
}

}  // namespace jobmodel
