#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <thread>
#include <utility>

#include "jobmodel/memoryrows.h"
#include "tests/jobmodel/itemlists.h"

namespace jobmodel {

namespace {

using itemlists::Lists;
using treeview::PVastNode;

// Trims of a title with three 300-second chapters, one after another in one run (the
// ranges a trim leaves behind must not leak into the next).
TEST(MapTrimToChapters, SpreadsTrimsOverChapters) {
    Lists lists;
    auto title = lists.AddDvdTitle("Title 1", {300, 300, 300});
    auto row = lists.Add(lists.jobs, nullptr, mkDvdTitle, "Title 1");
    const struct {
        int start, end;
        const char* ranges;
    } cases[] = {
        {100, 500, "100-300 0-200 0-0"},
        {300, 500, "0-0 0-200 0-0"},  // a start on a boundary starts the next chapter at 0
        {400, 500, "0-0 100-200 0-0"},
        {100, 800, "100-300 0-300 0-200"},
        {0, 300, "0-300 0-0 0-0"},
        {600, 1200, "0-0 0-0 0-300"},  // an end past the title keeps the last chapter whole
    };
    for (const auto& c : cases) {
        auto segment = lists.Add(lists.jobs, row.node, mkSegment, "Title 1 seg", c.start, c.end);
        EXPECT_EQ(MapTrimToChapters(lists.dvd, *row.item, *segment.item), title.node);
        EXPECT_EQ(lists.ChapterRanges(title.node), c.ranges) << c.start << ".." << c.end;
    }
    // The whole title gives every chapter its full length back.
    EXPECT_EQ(MapTrimToChapters(lists.dvd, *row.item, *row.item), title.node);
    EXPECT_EQ(lists.ChapterRanges(title.node), "0-300 0-300 0-300");
}

// Chapters of fractional lengths (1.5, 6.467, 11 and 2.233 s) are placed by their exact
// lengths: the parts to convert start and end at the asked seconds of the title, a chapter
// the trim passes whole is taken to its end, and the rows keep whole seconds.
TEST(MapTrimToChapters, PlacesChaptersByTheirExactLengths) {
    Lists lists;
    auto title = lists.AddDvdTitleMs("Title 1", {1500, 6467, 11000, 2233});
    auto row = lists.Add(lists.jobs, nullptr, mkDvdTitle, "Title 1");
    const struct {
        int start, end;  // 0, 0: the whole title
        const char* ranges;
        const char* parts;  // chapter:start+length, length 0 = to its end
    } cases[] = {
        {0, 0, "0-2 0-6 0-11 0-2", "0:0+0 1:0+0 2:0+0 3:0+0"},
        {1, 9, "1-2 0-6 0-1 0-0", "0:1+0 1:0+0 2:0+1.033"},
        {2, 8, "0-0 1-6 0-0 0-0", "1:0.5+0 2:0+0.033"},          // 33 ms into the third
        {8, 19, "0-0 0-0 0-11 0-0", "2:0.033+0 3:0+0.033"},      // the rounded row ranges lose these
        {19, 25, "0-0 0-0 0-0 0-2", "3:0.033+0"},                // past the title: to its end
        {5, 5, "0-0 4-4 0-0 0-0", ""},                            // ends where it starts: nothing
    };
    for (const auto& c : cases) {
        auto segment = lists.Add(lists.jobs, row.node, mkSegment, "Title 1 seg", c.start, c.end);
        std::vector<ChapterTrim> parts;
        const MediaItem& trimmed = c.end ? *segment.item : *row.item;
        EXPECT_EQ(MapTrimToChapters(lists.dvd, *row.item, trimmed, &parts), title.node);
        EXPECT_EQ(lists.ChapterRanges(title.node), c.ranges) << c.start << ".." << c.end;
        std::string text;
        char part[64];
        for (const ChapterTrim& p : parts) {
            int index = 0;
            for (auto r = lists.dvd.FirstChild(title.node); r != p.chapter; r = lists.dvd.NextSibling(r)) ++index;
            std::snprintf(part, sizeof part, "%s%d:%g+%g", text.empty() ? "" : " ", index, std::round(p.start * 1000) / 1000,
                          std::round(p.length * 1000) / 1000);
            text += part;
        }
        EXPECT_EQ(text, c.parts) << c.start << ".." << c.end;
    }
}

TEST(MapTrimToChapters, FindsTheTitleBySourceTextOnly) {
    Lists lists;
    lists.AddDvdTitle("Title 1", {300});
    auto second = lists.AddDvdTitle("Title 2", {60, 60});
    auto row = lists.Add(lists.jobs, nullptr, mkDvdTitle, "Title 2", 30, 90);
    EXPECT_EQ(MapTrimToChapters(lists.dvd, *row.item, *row.item), second.node);

    auto lost = lists.Add(lists.jobs, nullptr, mkDvdTitle, "Title 9", 30, 90);
    EXPECT_EQ(MapTrimToChapters(lists.dvd, *lost.item, *lost.item), nullptr);
    EXPECT_EQ(lists.ChapterRanges(second.node), "0-60 0-60");  // untouched
    Lists empty;
    EXPECT_EQ(MapTrimToChapters(empty.dvd, *row.item, *row.item), nullptr);
}

// A row that names its title record finds that title only: the list may show another
// disc read since, with a title of the same name whose chapters are not the row's. The
// row's own title, as a list of its own, spreads the trim over its own chapters.
TEST(MapTrimToChapters, ARowOfAnotherDiscFindsOnlyItsOwnTitle) {
    Lists lists;
    auto shown = lists.AddDvdTitle("title_01_01", {300, 300});
    DvdTitle other{}, mine{};
    DvdChapter chapters[3]{};
    for (int c = 0; c < 3; ++c) {  // 100, 200 and 300 s
        chapters[c].present = 1;
        chapters[c].number = c;
        chapters[c].lengthSeconds = 100 * (c + 1);
    }
    mine.chapterCount = 3;
    mine.chapters = chapters;
    lists.dvd.Item(shown.node)->dvdTitle = &other;
    auto row = lists.Add(lists.jobs, nullptr, mkDvdTitle, "title_01_01");
    row.item->dvdTitle = &mine;
    auto cut = lists.Add(lists.jobs, row.node, mkSegment, "cut", 50, 250);

    EXPECT_EQ(MapTrimToChapters(lists.dvd, *row.item, *cut.item), nullptr);
    EXPECT_EQ(lists.ChapterRanges(shown.node), "0-300 0-300");  // untouched

    MemoryRows own;
    BuildOwnTitleRows(own, *row.item);
    std::vector<ChapterTrim> parts;
    EXPECT_NE(MapTrimToChapters(own, *row.item, *cut.item, &parts), nullptr);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(own.Item(parts[0].chapter)->dvdChapter, &chapters[0]);
    EXPECT_EQ(parts[0].start, 50);
    EXPECT_EQ(own.Item(parts[1].chapter)->dvdChapter, &chapters[1]);
    EXPECT_EQ(parts[1].start, 0);
    EXPECT_EQ(parts[1].length, 150);
    ClearItemTree(own);

    // The list that shows the row's own title again is used as before.
    lists.dvd.Item(shown.node)->dvdTitle = &mine;
    EXPECT_EQ(MapTrimToChapters(lists.dvd, *row.item, *cut.item), shown.node);
}

// Clearing one list drops only that list's references: rows of the other list that share
// the records stay whole.
TEST(ClearItemTree, ReleasesOnlyItsOwnReferences) {
    Lists lists;
    auto title = lists.AddDvdTitle("Title 1", {10, 20});
    Row chapter = lists.dvd.FirstChild(title.node);
    auto taken = lists.Add(lists.jobs, nullptr, mkDvdChapter, "taken");
    MediaItem& job = *taken.item;
    const MediaItem& source = *lists.dvd.Item(chapter);
    Drop(job.timeRange);
    Drop(job.crop);
    job.timeRange = Share(source.timeRange);
    job.crop = Share(source.crop);
    ASSERT_EQ(ShareCount(job.timeRange), 2);

    ClearItemTree(lists.dvd);
    EXPECT_EQ(lists.dvd.TopCount(), 0);
    EXPECT_EQ(lists.dvdTree.GetFirst(), nullptr);
    EXPECT_EQ(ShareCount(job.timeRange), 1);
    EXPECT_EQ(ShareCount(job.crop), 1);
    EXPECT_EQ(job.timeRange->end, 10);
    ClearItemTree(lists.dvd);  // an empty tree is left alone
    EXPECT_EQ(lists.jobs.TopCount(), 1);
}

// A tree is changed only on the thread that made it: each change from another thread
// fails the check and leaves the tree as it was.
TEST(ItemTreeThread, AChangeFromAnotherThreadFailsTheCheck) {
    if (!treeview::kTreeThreadChecked) GTEST_SKIP() << "the thread check is built into debug and sanitizer builds";
    Lists lists;
    PVastNode row = TreeRows::NodeOf(lists.Add(lists.jobs, nullptr, mkFile, "one").node);
    treeview::TVastStringTree& tree = lists.jobTree;
    const std::pair<const char*, std::function<void()>> changes[] = {
        {"add", [&] { tree.AddChild(nullptr); }},
        {"delete", [&] { tree.DeleteNode(row); }},
        {"check", [&] { tree.SetCheckState(row, treeview::csCheckedNormal); }},
        {"clear", [&] { tree.Clear(); }},
    };
    for (const auto& [name, change] : changes) {
        bool refused = false;
        std::thread other([&, &change = change] {
            try {
                change();
            } catch (const platform::EAssertionFailed&) {
                refused = true;
            }
        });
        other.join();
        EXPECT_TRUE(refused) << name;
        EXPECT_EQ(tree.RootNodeCount(), 1u) << name;
        EXPECT_EQ(tree.RootNode()->FirstChild, row) << name;
        EXPECT_EQ(tree.GetCheckState(row), treeview::csUncheckedNormal) << name;
    }
    // Its own thread still changes it.
    tree.SetCheckState(row, treeview::csCheckedNormal);
    EXPECT_EQ(tree.GetCheckState(row), treeview::csCheckedNormal);
}

}  // namespace

}  // namespace jobmodel
