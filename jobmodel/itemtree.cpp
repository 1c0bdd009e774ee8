#include "jobmodel/itemtree.h"

#include <cmath>
#include <cstring>

namespace jobmodel {

namespace {

void ReleaseSubtree(JobRows& rows, Row row) {
    // Children first, the last one first: a row that leaves from the end of its siblings
    // renumbers none of them, so clearing takes time in proportion to the rows. The walk
    // takes the previous sibling before the row goes.
    for (Row child = rows.LastChild(row); child;) {
        Row previous = rows.PreviousSibling(child);
        ReleaseSubtree(rows, child);
        child = previous;
    }
    if (MediaItem* item = rows.Item(row)) ReleaseMediaItem(*item);
    rows.Delete(row);
}

bool SameText(const char* a, const char* b, std::size_t width) { return std::strncmp(a, b, width) == 0; }

}  // namespace

void ClearItemTree(JobRows& rows) {
    // Rows that were never shown still hold records that must be released.
    for (Row top = rows.LastChild(nullptr); top;) {
        Row previous = rows.PreviousSibling(top);
        ReleaseSubtree(rows, top);
        top = previous;
    }
}

int ChapterSeconds(const MediaItem& chapter) {
    if (chapter.dvdChapter) return chapter.dvdChapter->lengthSeconds;
    return chapter.mediaInfo ? chapter.mediaInfo->durationSeconds : 0;
}

double ChapterLength(const MediaItem& chapter) {
    if (chapter.dvdChapter && chapter.dvdChapter->lengthMs > 0) return chapter.dvdChapter->lengthMs / 1000.0;
    if (!chapter.dvdChapter && chapter.mediaInfo && chapter.mediaInfo->duration > 0) return chapter.mediaInfo->duration;
    return ChapterSeconds(chapter);
}

Row MapTrimToChapters(JobRows& dvdRows, const MediaItem& item, const MediaItem& trimmed,
                      std::vector<ChapterTrim>* parts) {
    Row disc = dvdRows.FirstChild(nullptr);
    Row title = disc ? dvdRows.FirstChild(disc) : nullptr;
    for (; title; title = dvdRows.NextSibling(title)) {
        const MediaItem* t = dvdRows.Item(title);
        // A row that names its title record takes that very title: a disc read after the
        // row was added has titles of the same names.
        if (t && SameText(t->row.source, item.row.source, sizeof item.row.source) &&
            (!item.dvdTitle || t->dvdTitle == item.dvdTitle))
            break;
    }
    if (!title) return nullptr;

    // Positions closer than this are one: the reader gives cell times to the millisecond
    // (a frame is 33 or 40), so a trim that ends on a chapter's boundary must not reach a
    // sliver of the next chapter.
    constexpr double kSame = 0.002;
    const bool whole = &item == &trimmed || !trimmed.timeRange;
    const double a = whole ? 0 : trimmed.timeRange->start;
    const double b = whole ? 0 : trimmed.timeRange->end;
    double d = 0;        // where this chapter starts in the title
    bool ended = false;  // the chapter holding the range's end has been passed
    for (Row row = dvdRows.FirstChild(title); row; row = dvdRows.NextSibling(row)) {
        MediaItem* chapter = dvdRows.Item(row);
        if (!chapter || !chapter->timeRange) continue;
        TimeRange& range = *chapter->timeRange;
        // The reader's start of the chapter is summed from the cells' times without rounding.
        if (chapter->dvdChapter && chapter->dvdChapter->lengthMs > 0) d = chapter->dvdChapter->startMs / 1000.0;
        const double length = ChapterLength(*chapter), e = d + length;
        if (whole) {
            range = {0, ChapterSeconds(*chapter)};
            if (parts) parts->push_back({row, 0, 0});
        } else if (ended || a >= e - kSame) {
            range = {0, 0};
        } else {
            const double from = a > d ? a - d : 0;
            ended = b <= e + kSame;
            const double to = ended ? b - d : length;
            range = {int(std::lround(from)), ended ? int(std::lround(to)) : ChapterSeconds(*chapter)};
            // Up to the chapter's end is "to the end": its last picture, whatever the rounding.
            // A range that ends where it starts takes nothing.
            if (parts && (!ended || to - from >= kSame)) parts->push_back({row, from, ended ? to - from : 0});
        }
        d = e;
    }
    return title;
}

void BuildOwnTitleRows(JobRows& rows, const MediaItem& item) {
    ClearItemTree(rows);
    const DvdTitle* t = item.dvdTitle;
    if (!t) return;
    MediaItem& disc = *rows.Item(rows.Add(nullptr));
    disc.dvdDisc = item.dvdDisc;
    const Row titleRow = rows.Add(rows.FirstChild(nullptr));
    MediaItem& title = *rows.Item(titleRow);
    title.kind = title.dvdKind = mkDvdTitle;
    std::memcpy(title.row.source, item.row.source, sizeof title.row.source);
    title.dvdDisc = item.dvdDisc;
    title.dvdTitle = item.dvdTitle;
    for (int c = 0; c < t->chapterCount; ++c) {
        if (!t->chapters[c].present) continue;
        MediaItem& chapter = *rows.Item(rows.Add(titleRow));
        chapter.kind = chapter.dvdKind = mkDvdChapter;
        chapter.dvdDisc = item.dvdDisc;
        chapter.dvdTitle = item.dvdTitle;
        chapter.dvdChapter = &t->chapters[c];
        chapter.timeRange = NewTimeRange();
        *chapter.timeRange = {0, chapter.dvdChapter->lengthSeconds};
    }
}

}  // namespace jobmodel
