#pragma once
// Operations over a whole list of item rows: the job list, the DVD window's title list
// and the clip dialog's segment list all keep one MediaItem in each row.
#include "jobmodel/mediaitem.h"
#include "jobmodel/rows.h"

#include <vector>

namespace jobmodel {

// Releases and deletes every row of the list: children before their parents, so every
// shared sub-record loses exactly the references this list held.
void ClearItemTree(JobRows& rows);

// The part of one chapter that a title's trim takes, to the picture: from `start`
// seconds of the chapter for `length` seconds (0 = to the chapter's end).
struct ChapterTrim {
    Row chapter = nullptr;
    double start = 0, length = 0;
};

// Spreads a trimmed part of a DVD title over the chapter rows of the DVD window's list
// (the disc row first, its children the titles, theirs the chapters), writing each
// chapter's time range (whole seconds, as the rows show them; a chapter whose range ends
// at 0 lies outside the trim).
//  - The title is the first whose source text equals `item`'s and, when `item` names its
//    title record, that holds the same record (never another disc's title of that name).
//  - When `trimmed` is `item` itself, every chapter gets its whole length.
//  - Otherwise `trimmed`'s time range, in seconds of the title, is cut at the chapter
//    boundaries: a range that starts on a boundary starts in the next chapter at 0.
// The chapters are placed in the title by their exact lengths (the disc's cell times), not
// by the whole seconds their rows show: `parts`, when given, receives what the trim takes
// of each chapter it reaches, to the picture, in order; these are the inputs to convert.
// Returns the title's row, or null when no title has the item's source text (nothing
// is written then).
Row MapTrimToChapters(JobRows& dvdRows, const MediaItem& item, const MediaItem& trimmed,
                      std::vector<ChapterTrim>* parts = nullptr);

// The DVD title `item` names, as a list of its own: a disc row, the title row (the item's
// source text) and a row per present chapter with a time range of its own. For a row
// whose title the DVD window no longer shows (another disc was read since); the trim is
// spread over it as over the window's list. Empty when the item names no title. The
// caller releases the rows (ClearItemTree).
void BuildOwnTitleRows(JobRows& rows, const MediaItem& item);

// A chapter row's length in whole seconds: its DVD record's, else its media information's.
int ChapterSeconds(const MediaItem& chapter);
// The same to the picture (the DVD record's milliseconds, else the media information's).
double ChapterLength(const MediaItem& chapter);

}  // namespace jobmodel
