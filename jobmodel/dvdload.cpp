/*
 * Loads a DVD folder or IFO file into the DVD window's tree and keeps that tree, the job list and
 * the drive menu in step with it. Each call reaches the disc reader through the swappable
 * DvdLibrary table. A load first asks before the job list's rows are put at risk, then Parse
 * builds disc, title and chapter rows; BuildDvdTree probes one chapter per title set and gives the
 * set's other rows copies of it. DvdLoadState carries the loaded path and disc, the current drive
 * and the removal flags between a load, device-change events and RunPendingDvdRemoval. The
 * remaining functions serve the DVD window: stream menus, previous and next, and copying its
 * checked rows to the job list.
 */
#include "jobmodel/dvdload.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include "jobmodel/joblist.h"
#include "jobmodel/jobrows.h"
#include "jobmodel/outputnames.h"
#include "platform/windows/devicemonitor.h"

namespace jobmodel {


namespace {

// The table in use when none is installed, and the one SetDvdLibrary(nullptr) restores.
const DvdLibrary kRealDvdLibrary{};
// Atomic so that a table swapped in is seen whole by whichever thread calls ActiveDvdLibrary.
std::atomic<const DvdLibrary*> g_library{&kRealDvdLibrary};

// The disc row is the tree's first top-level row; null while the tree is empty.
Row DiscRow(const JobRows& rows) { return rows.FirstChild(nullptr); }

// Mount-table fields escape blanks, tabs, newlines and backslashes as \ooo.
std::string UnescapeMountField(const std::string& field) {
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        // i + 3 < size makes sure all three digits exist before any of them is read.
        if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '7' &&
            field[i + 2] >= '0' && field[i + 2] <= '7' && field[i + 3] >= '0' && field[i + 3] <= '7') {
            out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

std::string Normal(const std::string& path) {
    // The slashes are stripped so that "/media/cdrom/" and "/media/cdrom" compare equal; "/" alone
    // keeps its slash.
    std::string p = std::filesystem::path(path).lexically_normal().string();
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

// The converter's media information for one chapter of the row's disc.
MediaInfo* ProbeDvdChapter(const DvdDisc* disc, const DvdChapter* chapter) {
    const DvdLibrary& lib = ActiveDvdLibrary();
    MediaInfo* info = NewMediaInfo();
    GroupMediaUIOption* group = nullptr;
    if (!lib.createGroupForDvd(&group, disc, nullptr, 0) || !group) return info;
    if (MediaUIOption* input = lib.createDvdInput(group, chapter)) {
        // The probe reads the chapter with stream ids 0; the row's own choices are set later, in
        // SetUpDvdRow.
        input->subtitleId = 0;
        input->audioId = 0;
    }
    info->group = group;
    lib.getDVDProperties(info);
    // Cleared before freeGroup so that the returned record never points at a freed group.
    info->group = nullptr;  // the group lives only for this query
    lib.freeGroup(&group);
    return info;
}

// A chapter row's own chapter, otherwise its title's first chapter, or null when the title has
// none.
const DvdChapter* FirstChapter(const MediaItem& row) {
    if (row.dvdChapter) return row.dvdChapter;
    return row.dvdTitle && row.dvdTitle->chapterCount > 0 ? row.dvdTitle->chapters : nullptr;
}

// The lengths the reader knows, written over a probe's.
void SetDvdDuration(MediaInfo& info, const MediaItem& row) {
    if (row.dvdChapter) {
        // A chapter keeps millisecond precision in duration: 83500 ms gives 83 seconds whole and
        // 83.5.
        info.durationSeconds = row.dvdChapter->lengthSeconds;
        info.duration = row.dvdChapter->lengthMs / 1000.0;
    } else if (row.dvdTitle) {
        // A title has only whole seconds, so both fields take lengthSeconds; a row with neither
        // keeps the probe's lengths.
        info.durationSeconds = row.dvdTitle->lengthSeconds;
        info.duration = row.dvdTitle->lengthSeconds;
    }
}

// Rows of one title set share the set's stream attributes: the first row of a set is
// probed, the others take a copy with their own lengths.
struct MediaInfoCache {
    // Keyed by title set; each entry is the record of the first row of that set that was filled.
    std::map<const DvdTitleSet*, MediaInfo*> bySet;
    ~MediaInfoCache() {
        for (auto& [set, info] : bySet) Drop(info);
    }
    // A row that already has media information is left alone and is not cached.
    void Fill(MediaItem& row) {
        if (row.mediaInfo) return;
        auto it = bySet.find(row.dvdTitleSet);
        if (it == bySet.end()) {
            // In BuildDvdTree a title is filled before its chapters, so the probed row is the
            // set's first present title.
            CreateDvdMediaInfo(row);
            bySet[row.dvdTitleSet] = Share(row.mediaInfo);
            return;
        }
        MediaInfo* info = NewMediaInfo();
        // A byte copy of the cached record, after which the row's own lengths are written over it.
        std::memcpy(static_cast<void*>(info), it->second, sizeof(MediaInfo));
        SetDvdDuration(*info, row);
        row.mediaInfo = info;
    }
};

// Requires row.dvdTitle to be set, since it is dereferenced below.
void SetUpDvdRow(MediaItem& row, MediaItemKind kind, const std::string& name, const char* length,
                 std::uint8_t checkState, MediaInfoCache& cache) {
    row.kind = kind;
    row.dvdKind = kind;
    SetRowRole(row, kind == mkDvdTitle ? rrDvdTitle : rrDvdChapter);
    // The media information has to exist before CreateItemSettings, which is handed it.
    cache.Fill(row);
    CreateItemSettings(row, row.mediaInfo);
    const DvdTitle& t = *row.dvdTitle;
    // The first listed subtitle and audio stream are chosen, or -1 (the "No Subtitle" or "No
    // Audio" entry) when the title has none.
    row.subtitleId = t.subtitleCount > 0 ? t.subtitles[0].id : -1;
    row.audioId = t.audioCount > 0 ? t.audio[0].id : -1;
    CopyTextField(row.name, name.c_str());
    SetItemRow(row.row, name.c_str(), length, length, name.c_str(), 2, checkState);
}

// With loadedPath empty, the next LoadDvd treats the disc as not loaded and parses it again.
void ForgetLoadedDvd(DvdLoadState& state) {
    state.loadedPath.clear();
    state.loadedDisc = nullptr;
}

void Parse(DvdLoadState& state, JobRows& dvdTree, const std::string& path, bool ifo, JobHost& host) {
    const DvdLibrary& lib = ActiveDvdLibrary();
    // The tree is cleared before parsing, so a failed parse leaves the DVD window empty.
    ClearItemTree(dvdTree);
    DvdDisc* disc = nullptr;
    const std::int32_t r = ifo ? lib.parseIFO(&disc, path.c_str(), 0) : lib.parseDVD(&disc, path.c_str(), 0);
    if (r != 0 || !disc) {
        // The tree was cleared: the same path must parse again next time.
        ForgetLoadedDvd(state);
        // A zero result with no disc is reported as DVD_ERR_NOT_A_DVD, so the message always names
        // a reason.
        host.ShowMessage("Can't load the DVD (" + std::string(dvdReadErrorText(r ? r : DVD_ERR_NOT_A_DVD)) +
                         "): " + path);
        return;
    }
    BuildDvdTree(dvdTree, disc, host);
    state.reopen = false;
    state.loadedPath = path;
    state.loadedDisc = disc;
    host.ShowDvdWindow();
}

// The question before a DVD takes the job list's place. Rows the DVD window made can be
// had again from the disc, and the DVD's own words fit them; rows of files (with their
// edits, segments and groups) are the user's work, so the question says that they go, and
// when (only OK in the DVD window replaces them; Cancel there keeps them), names the first
// few and counts the rest, and Return keeps them.
struct ReplaceQuestion {
    std::string text;
    bool filesGo = false;
};

// again: the loaded DVD itself, shown again.
ReplaceQuestion ReplaceDvdQuestion(const JobRows& jobTree, bool dvdLoaded, bool again) {
    std::vector<std::string> named;
    int fileRows = 0;
    bool dvdRows = false;
    // Only top-level rows are counted. A row without a record counts as a file and is listed with
    // an empty name.
    for (Row row = jobTree.FirstChild(nullptr); row; row = jobTree.NextSibling(row)) {
        const MediaItem* item = jobTree.Item(row);
        const bool fromDvd = item && (item->kind == mkDvdTitle || item->kind == mkDvdChapter);
        dvdRows = dvdRows || fromDvd;
        if (fromDvd) continue;
        if (++fileRows <= kReplaceFilesNamed) named.push_back(item ? FieldText(item->row.source) : "");
    }
    if (fileRows == 0) return {kReplaceDvdText, false};
    const std::string rows = fileRows == 1 ? "1 row, with its" : std::to_string(fileRows) + " rows, with their";
    std::string list;
    for (const std::string& name : named) list += "\n    " + name;
    // For example, if kReplaceFilesNamed were 3 and there were 5 file rows, three names would be
    // listed and then "and 2 more".
    if (fileRows > kReplaceFilesNamed) list += "\n    and " + std::to_string(fileRows - kReplaceFilesNamed) + " more";
    const std::string files = "the files in the job list (" + rows + " edits, segments and groups) when you press OK in "
                              "the DVD window:" + list + "\n\n";
    // Three wordings: the loaded DVD again, a DVD replacing a loaded one or DVD rows already in
    // the list, or a first DVD.
    if (dvdLoaded && again) return {"Loading this DVD again will remove " + files + "Do you want to load it again?", true};
    if (dvdLoaded || dvdRows)
        return {"Loading a new DVD will clear the last one and remove " + files + "Do you want to load a new one?", true};
    return {"Loading a DVD will remove " + files + "Do you want to load the DVD?", true};
}

bool AskToReplace(const JobRows& jobTree, bool dvdLoaded, bool again, JobHost& host) {
    const ReplaceQuestion question = ReplaceDvdQuestion(jobTree, dvdLoaded, again);
    return question.filesGo ? host.AskYesNo(question.text, kReplaceFilesCaption, true)
                            : host.AskYesNo(question.text, kReplaceDvdCaption);
}

void LoadDvd(DvdLoadState& state, JobRows& jobTree, JobRows& dvdTree, const std::string& path, bool ifo,
             JobHost& host) {
    // Nothing loaded: a question only when the job list has rows, then a fresh parse.
    if (state.loadedPath.empty()) {
        // The DVD window replaces the job list's rows (files too): never without a word.
        if (jobTree.FirstChild(nullptr) && !AskToReplace(jobTree, false, false, host)) return;
        Parse(state, dvdTree, path, ifo, host);
        return;
    }
    const bool same = path == state.loadedPath;
    // With a DVD loaded: same path and No does nothing; another path and Yes parses the new one;
    // the other two cases fall through and show the loaded DVD's window again, marked reopen,
    // without parsing.
    const bool yes = AskToReplace(jobTree, true, same, host);
    if (same && !yes) return;
    if (!same && yes) {
        Parse(state, dvdTree, path, ifo, host);
        return;
    }
    state.reopen = true;
    host.ShowDvdWindow();
}

}  // namespace

const DvdLibrary& ActiveDvdLibrary() { return *g_library.load(); }
// A null argument reinstalls the real table.
void SetDvdLibrary(const DvdLibrary* library) { g_library.store(library ? library : &kRealDvdLibrary); }

// ---- drives ----

bool BuildDriveMenu(DvdLoadState& state, std::vector<DriveMenuEntry>& entries) {
    entries.clear();
    DvdDriveList list{};
    // When the library fails, false is returned with entries already cleared and the counts in
    // state unchanged.
    if (ActiveDvdLibrary().getAllDVDRomInfo(&list) != 0) return false;
    // driveCount is the library's full count, drives it does not list included; the loop below
    // stops at DVD_MAX_DRIVES as well.
    state.driveCount = list.count;
    state.nonDvdDriveCount = 0;
    for (int i = 0; i < list.count && i < DVD_MAX_DRIVES; ++i) {
        const DvdDriveEntry& e = list.entries[i];
        if (!e.listed) {
            ++state.nonDvdDriveCount;
            continue;
        }
        // Entry text is the root and the library's label, for example "E:\" followed by the label.
        entries.push_back({std::string(1, e.driveId) + ":\\" + FieldText(e.text), e.driveId});
    }
    return true;
}

std::string DriveRootOf(char driveId) { return std::string(1, driveId) + ":\\"; }

char DriveIdOfPath(const std::string& path, const std::string& systemRoot) {
    // "d:", "d:\" and "d:/" are taken as drive letters and upper-cased to 'D'; anything but a
    // letter gives 0.
    if (path.size() >= 2 && path.size() <= 3 && path[1] == ':' && (path.size() == 2 || path[2] == '\\' || path[2] == '/')) {
        const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])));
        return c >= 'A' && c <= 'Z' ? c : 0;
    }
    // Besides drive letters, only absolute paths are looked up, in the mount table under
    // systemRoot; an unreadable table yields 0.
    if (path.empty() || path[0] != '/') return 0;
    const std::string target = Normal(path);
    std::ifstream mounts(std::filesystem::path(systemRoot) / "proc/self/mounts");
    char best = 0;
    size_t bestLength = 0;
    for (std::string line; std::getline(mounts, line);) {
        const size_t space1 = line.find(' ');
        if (space1 == std::string::npos) continue;
        const size_t space2 = line.find(' ', space1 + 1);
        // Only mounts whose device OpticalDriveId recognises are considered; the first field is
        // the device and the second the mount point.
        const char id = platform::OpticalDriveId(UnescapeMountField(line.substr(0, space1)));
        if (!id) continue;
        const std::string mount = Normal(UnescapeMountField(line.substr(space1 + 1, space2 - space1 - 1)));
        // A path is inside a mount when the next character after the mount's text is '/':
        // "/media/cdrom/VIDEO_TS" is inside "/media/cdrom", but "/media/cdrom2" is not.
        const bool inside = target == mount || (target.rfind(mount, 0) == 0 && (mount == "/" || target[mount.size()] == '/'));
        // The longest containing mount wins; with ">=" a later line of the same length replaces an
        // earlier one.
        if (inside && mount.size() >= bestLength) {
            best = id;
            bestLength = mount.size();
        }
    }
    return best;
}

// ---- the DVD tree ----

std::string DvdRowName(const DvdTitle& title, const DvdChapter* chapter) {
    const std::string ifo = title.ifoPath ? title.ifoPath : "";
    const size_t slash = ifo.find_last_of("/\\");
    const std::string file = slash == std::string::npos ? ifo : ifo.substr(slash + 1);
    const size_t underscore = file.find('_');
    // The volume is the two characters after the first '_' of the IFO file name: "VTS_03_0.IFO"
    // gives "03".
    const std::string volume = underscore == std::string::npos ? "" : file.substr(underscore + 1, 2);
    char number[32];
    // Numbers are shown from 1: title 0 of that file is "title_03_01", and its chapter 4 is
    // "chapter_03_01_05".
    std::snprintf(number, sizeof number, "_%02d", title.titleNumber + 1);
    if (!chapter) return "title_" + volume + number;
    char chapterNumber[16];
    std::snprintf(chapterNumber, sizeof chapterNumber, "_%02d", chapter->number + 1);
    return "chapter_" + volume + number + chapterNumber;
}

void CreateDvdMediaInfo(MediaItem& row) {
    if (row.mediaInfo) return;
    row.mediaInfo = ProbeDvdChapter(row.dvdDisc, FirstChapter(row));
    // A title row's length comes from the title; a chapter keeps the probe's length here, unlike
    // the copies SetDvdDuration makes.
    if (row.kind == mkDvdTitle && row.dvdTitle) row.mediaInfo->durationSeconds = row.dvdTitle->lengthSeconds;
}

void BuildDvdTree(JobRows& dvdTree, DvdDisc* disc, JobHost& host) {
    // The option record is loaded before any row is set up.
    host.LoadOptionRecord();
    ClearItemTree(dvdTree);
    Row root = dvdTree.Add(nullptr);
    MediaItem& discRow = *dvdTree.Item(root);
    InitMediaItem(discRow);
    SetRowRole(discRow, rrDisc);
    discRow.dvdDisc = disc;
    SetItemRow(discRow.row, FieldText(disc->path).c_str(), nullptr, nullptr, nullptr, 0, 2);
    dvdTree.TakeCheckFromItem(root);

    MediaInfoCache cache;
    std::vector<Row> titles;
    for (int s = 0; s < disc->titleSetCount; ++s) {
        DvdTitleSet& set = disc->titleSets[s];
        for (int t = 0; t < set.titleCount; ++t) {
            DvdTitle& title = set.titles[t];
            if (!title.present) continue;
            // Titles and chapters not marked present get no row; title rows start checked (2) and
            // chapter rows unchecked (0).
            Row titleNode = dvdTree.Add(root);
            titles.push_back(titleNode);
            MediaItem& titleRow = *dvdTree.Item(titleNode);
            // The title number is written straight after Add, before InitMediaItem.
            titleRow.dvdTitleNumber = title.titleNumber;
            // InitMediaItem clears the DVD pointers: set them again after it.
            const auto keep = [&](MediaItem& row, DvdChapter* chapter) {
                row.dvdDisc = disc;
                row.dvdTitleSet = &set;
                row.dvdTitle = &title;
                row.dvdChapter = chapter;
            };
            InitMediaItem(titleRow);
            keep(titleRow, nullptr);
            SetUpDvdRow(titleRow, mkDvdTitle, DvdRowName(title, nullptr), FieldText(title.lengthText).c_str(), 2, cache);
            dvdTree.TakeCheckFromItem(titleNode);
            for (int c = 0; c < title.chapterCount; ++c) {
                DvdChapter& chapter = title.chapters[c];
                if (!chapter.present) continue;
                Row chapterNode = dvdTree.Add(titleNode);
                MediaItem& chapterRow = *dvdTree.Item(chapterNode);
                InitMediaItem(chapterRow);
                keep(chapterRow, &chapter);
                chapterRow.dvdTitleNumber = title.titleNumber;
                chapterRow.dvdChapterNumber = chapter.number;
                SetUpDvdRow(chapterRow, mkDvdChapter, DvdRowName(title, &chapter),
                            FieldText(chapter.lengthText).c_str(), 0, cache);
                dvdTree.TakeCheckFromItem(chapterNode);
            }
        }
    }
    // The disc and every title are shown expanded, and the first title is selected and focused
    // when there is one.
    dvdTree.SetExpanded(root, true);
    for (Row t : titles) dvdTree.SetExpanded(t, true);
    dvdTree.ClearSelection();
    if (!titles.empty()) {
        dvdTree.SetSelected(titles.front(), true);
        dvdTree.Focus(titles.front());
    }
}

void LoadDvdFolder(DvdLoadState& state, JobRows& jobTree, JobRows& dvdTree, const std::string& path, JobHost& host) {
    // The drive is found before the question, so it is kept even if the user then declines the
    // load.
    state.currentDrive = DriveIdOfPath(path, state.systemRoot);
    host.StopPreview();
    // An empty job list has nothing to lose, so the path is forgotten and the load always parses
    // without a question.
    if (!jobTree.FirstChild(nullptr)) state.loadedPath.clear();
    LoadDvd(state, jobTree, dvdTree, path, false, host);
}

// An IFO file does not change currentDrive.
void LoadIfoFile(DvdLoadState& state, JobRows& jobTree, JobRows& dvdTree, const std::string& path, JobHost& host) {
    host.StopPreview();
    LoadDvd(state, jobTree, dvdTree, path, true, host);
}

bool DiscStillThere(const DvdDisc* disc) {
    if (!disc) return false;
    DvdDisc* now = nullptr;
    // True only when the reader parses the path again without error and returns the very same disc
    // record.
    return ActiveDvdLibrary().parseDVD(&now, FieldText(disc->path).c_str(), 0) == DVD_OK && now == disc;
}

// ---- device changes ----

int RemoveDiscRows(JobRows& jobTree, const DvdDisc* disc) {
    if (!disc) return 0;
    std::vector<Row> rows;
    int top = 0;
    // The whole tree is walked; rows are collected and deleted in one call after the walk, so the
    // walk never meets a deleted row.
    for (Row row = NextRowInOrder(jobTree, nullptr); row; row = NextRowInOrder(jobTree, row)) {
        const MediaItem* item = jobTree.Item(row);
        if (!item || item->dvdDisc != disc) continue;
        // Only top-level title and chapter rows are counted, since the count decides whether the
        // user is told.
        const bool dvdRow = !jobTree.Parent(row) && (item->kind == mkDvdTitle || item->kind == mkDvdChapter);
        if (dvdRow || IsGroupMember(*item)) {
            rows.push_back(row);
            if (dvdRow) ++top;
        }
    }
    DeleteRows(jobTree, rows);
    return top;
}

void RunPendingDvdRemoval(DvdLoadState& state, JobRows& jobTree, JobHost& host) {
    // Deferred while a modal window is open; the flag stays set so a later call can finish the
    // removal.
    if (!state.removalPending || host.ModalOpen()) return;
    state.removalPending = false;
    // The drive is read before currentDrive is reset, because the message names it.
    const char drive = state.currentDrive;
    const int removed = RemoveDiscRows(jobTree, state.loadedDisc);
    ForgetLoadedDvd(state);
    state.currentDrive = 0;
    if (removed > 0)
        host.ShowMessage("The DVD in drive " + std::string(1, drive) +
                         ": was removed; its titles and chapters were taken off the list.");
}

std::intptr_t OnDeviceChange(DvdLoadState& state, JobRows& jobTree, std::uintptr_t event, std::intptr_t driveId,
                             JobHost& host) {
    // Set at entry and cleared below when the current drive is still listed, so after the rebuild
    // it means the drive is gone.
    state.deviceChangeSeen = true;
    // Only arrival and removal-complete events rebuild the menu; every path returns 0.
    if (event != platform::DBT_DEVICEARRIVAL && event != platform::DBT_DEVICEREMOVECOMPLETE) return 0;
    std::vector<DriveMenuEntry> entries;
    BuildDriveMenu(state, entries);
    host.DriveMenuChanged(entries);
    for (const auto& e : entries)
        if (e.driveId == state.currentDrive) state.deviceChangeSeen = false;
    if (event != platform::DBT_DEVICEREMOVECOMPLETE || !state.currentDrive || !state.loadedDisc) return 0;
    // The event names its drive when it knows it; else the drive went when it is no
    // longer listed. A removal elsewhere leaves the list alone.
    const bool went = driveId ? driveId == state.currentDrive : state.deviceChangeSeen;
    if (!went) return 0;
    state.removalPending = true;
    RunPendingDvdRemoval(state, jobTree, host);
    return 0;
}

// ---- the player's title record, time ranges, stream menus ----

bool FillDvdPlaybackInfo(DvdPlaybackInfo& info, const MediaItem& row) {
    // Without a title, false is returned and info is left untouched.
    if (!row.dvdTitle) return false;
    const DvdTitle& t = *row.dvdTitle;
    info = DvdPlaybackInfo{};
    info.titleNumberPlus1 = t.titleNumber + 1;
    // The IFO path and chapter array are pointers into the loaded disc's records, not copies.
    info.ifoPath = t.ifoPath;
    info.titleSetNumber = t.titleSetNumber;
    info.titleSetTitle = t.titleSetTitle;
    info.chapterCount = t.chapterCount;
    info.chapters = t.chapters;
    info.subtitleId = row.subtitleId;
    info.audioId = row.audioId;
    std::memcpy(info.palette, t.palette, sizeof info.palette);
    return true;
}

bool FillSelectedDvdPlaybackInfo(DvdPlaybackInfo& info, JobRows& rows, bool skipRoot) {
    Row row = rows.FirstSelected();
    // With no selection, the first top-level row is used, which in the DVD tree is the disc row
    // that skipRoot refuses.
    if (!row) row = rows.FirstChild(nullptr);
    if (!row || (skipRoot && row == rows.FirstChild(nullptr))) return false;
    return FillDvdPlaybackInfo(info, *rows.Item(row));
}

void ResetDvdTimeRanges(JobRows& dvdTree) {
    Row disc = DiscRow(dvdTree);
    if (!disc) return;
    auto reset = [&](Row node) {
        MediaItem* row = dvdTree.Item(node);
        // Rows without a time range are skipped; the others are set to {0, their durationSeconds},
        // or {0, 0} when there is no media information.
        if (row && row->timeRange) *row->timeRange = {0, row->mediaInfo ? row->mediaInfo->durationSeconds : 0};
    };
    for (Row title = dvdTree.FirstChild(disc); title; title = dvdTree.NextSibling(title)) {
        for (Row chapter = dvdTree.FirstChild(title); chapter; chapter = dvdTree.NextSibling(chapter)) reset(chapter);
        reset(title);
    }
}

StreamMenus ItemStreamMenus(const MediaItem& row) {
    StreamMenus menus;
    // Groups get no stream choices; moving is offered only when the row does not have a group
    // role.
    if (row.kind == mkMerge || row.kind == mkSlide) {
        menus.moveEnabled = !IsGroupRole(row.role);
        return menus;
    }
    menus.streamsEnabled = true;
    if (const DvdTitle* t = row.dvdTitle) {
        for (int i = 0; i < t->audioCount && i < DVD_MAX_AUDIO_STREAMS; ++i)
            menus.audio.emplace_back(FieldText(t->audio[i].name), t->audio[i].id);
        for (int i = 0; i < t->subtitleCount && i < DVD_MAX_SUBTITLE_STREAMS; ++i)
            menus.subtitles.emplace_back(FieldText(t->subtitles[i].name), t->subtitles[i].id);
    }
    // "No Audio" appears only when no audio stream is listed; "No Subtitle" is always the last
    // subtitle entry. Both carry -1.
    if (menus.audio.empty()) menus.audio.emplace_back("No Audio", -1);
    menus.subtitles.emplace_back("No Subtitle", -1);
    return menus;
}

void PropagateTrackChoice(JobRows& jobTree, const MediaItem& row) {
    const std::string name = FieldText(row.name);
    // Only members of top-level merge and slide groups are reached, matched by name; the row
    // itself is skipped.
    for (Row group = jobTree.FirstChild(nullptr); group; group = jobTree.NextSibling(group)) {
        const MediaItem* g = jobTree.Item(group);
        if (!g || (g->kind != mkMerge && g->kind != mkSlide)) continue;
        for (Row node = jobTree.FirstChild(group); node; node = jobTree.NextSibling(node)) {
            MediaItem& member = *jobTree.Item(node);
            if (&member == &row || FieldText(member.name) != name) continue;
            member.subtitleId = row.subtitleId;
            member.audioId = row.audioId;
        }
    }
}

void ApplyStreamChoice(JobRows& jobTree, bool audio, int tag) {
    Row node = jobTree.FirstSelected();
    if (!node) return;
    MediaItem& row = *jobTree.Item(node);
    (audio ? row.audioId : row.subtitleId) = tag;
    PropagateTrackChoice(jobTree, row);
}

// ---- the DVD window's records ----

std::vector<std::string> DvdAudioEntries(const MediaItem& row) {
    std::vector<std::string> entries;
    if (const DvdTitle* t = row.dvdTitle)
        for (int i = 0; i < t->audioCount && i < DVD_MAX_AUDIO_STREAMS; ++i) entries.push_back(FieldText(t->audio[i].name));
    // Entries are in the same order as ItemStreamMenus, so an entry's index matches its menu
    // position.
    if (entries.empty()) entries.push_back("No Audio");
    return entries;
}

std::vector<std::string> DvdSubtitleEntries(const MediaItem& row) {
    std::vector<std::string> entries;
    if (const DvdTitle* t = row.dvdTitle)
        for (int i = 0; i < t->subtitleCount && i < DVD_MAX_SUBTITLE_STREAMS; ++i)
            entries.push_back(FieldText(t->subtitles[i].name));
    entries.push_back("No Subtitle");
    return entries;
}

int SelectedAudioEntry(const MediaItem& row) {
    if (const DvdTitle* t = row.dvdTitle; t && row.audioId != -1)
        for (int i = 0; i < t->audioCount && i < DVD_MAX_AUDIO_STREAMS; ++i)
            if (t->audio[i].id == row.audioId) return i;
    // An unmatched id gives 0, the first stream or "No Audio".
    return 0;
}

int SelectedSubtitleEntry(const MediaItem& row) {
    // The last index is "No Subtitle": with two subtitle streams the entries are 0, 1 and 2, and 2
    // is returned for -1 or an unmatched id.
    const int none = static_cast<int>(DvdSubtitleEntries(row).size()) - 1;
    if (const DvdTitle* t = row.dvdTitle; t && row.subtitleId != -1)
        for (int i = 0; i < t->subtitleCount && i < DVD_MAX_SUBTITLE_STREAMS; ++i)
            if (t->subtitles[i].id == row.subtitleId) return i;
    return none;
}

namespace {

void ChooseStream(JobRows& dvdTree, Row node, bool audio, int index) {
    MediaItem* row = dvdTree.Item(node);
    if (!row || !row->dvdTitle || index < 0) return;
    const DvdTitle& t = *row->dvdTitle;
    // Stream counts are capped at 32 here.
    const int count = std::min(audio ? t.audioCount : t.subtitleCount, 32);
    // Entry i is stream i; after them the subtitles' "No Subtitle", or "No Audio" alone.
    const int entries = audio ? std::max(count, 1) : count + 1;
    // A negative or out-of-range index changes nothing.
    if (index >= entries) return;
    const int id = index < count ? (audio ? t.audio[index].id : t.subtitles[index].id) : -1;
    (audio ? row->audioId : row->subtitleId) = id;
    // A title's choice is also copied to every chapter row under it.
    if (row->kind == mkDvdTitle)
        for (Row chapter = dvdTree.FirstChild(node); chapter; chapter = dvdTree.NextSibling(chapter))
            (audio ? dvdTree.Item(chapter)->audioId : dvdTree.Item(chapter)->subtitleId) = id;
}

}  // namespace

void ChooseAudioEntry(JobRows& dvdTree, Row node, int index) { ChooseStream(dvdTree, node, true, index); }
void ChooseSubtitleEntry(JobRows& dvdTree, Row node, int index) { ChooseStream(dvdTree, node, false, index); }

DvdNavButtons DvdNavigation(const JobRows& dvdTree, Row sel) {
    DvdNavButtons b;
    Row disc = DiscRow(dvdTree);
    // With no selection, the buttons are left as DvdNavButtons starts them.
    if (!sel) return b;
    if (sel == disc) {
        b.previous = b.next = NavButton::Disabled;
        return b;
    }
    b.play = true;
    Row parent = dvdTree.Parent(sel);
    // First title: previous is disabled and next is enabled.
    if (disc && sel == dvdTree.FirstChild(disc)) {
        b.previous = NavButton::Disabled;
        b.next = NavButton::Enabled;
    } else if (dvdTree.NextSibling(sel)) {
        b.previous = b.next = NavButton::Enabled;
    } else if (dvdTree.FirstChild(sel)) {
        b.next = NavButton::Enabled;
    } else if (parent && dvdTree.NextSibling(parent)) {
        // the last chapter of a title that is not the last: both stay
    } else {
        b.previous = NavButton::Enabled;
        b.next = NavButton::Disabled;
    }
    return b;
}

Row PreviousDvdRow(const JobRows& dvdTree, Row sel) {
    Row disc = DiscRow(dvdTree);
    // There is nothing before the disc row or the first title.
    if (!sel || sel == disc || (disc && sel == dvdTree.FirstChild(disc))) return nullptr;
    if (Row before = dvdTree.PreviousSibling(sel))
        return dvdTree.Expanded(before) && dvdTree.LastChild(before) ? dvdTree.LastChild(before) : before;
    return dvdTree.Parent(sel);
}

Row NextDvdRow(const JobRows& dvdTree, Row sel) {
    if (!sel) return nullptr;
    // Goes into an expanded row first, then to the next sibling, then to the parent's next
    // sibling; the last chapter of the last title gives null.
    if (dvdTree.Expanded(sel) && dvdTree.FirstChild(sel)) return dvdTree.FirstChild(sel);
    if (Row next = dvdTree.NextSibling(sel)) return next;
    Row parent = dvdTree.Parent(sel);
    return parent ? dvdTree.NextSibling(parent) : nullptr;
}

void CopyCheckedToJobList(JobRows& dvdTree, JobRows& jobTree) {
    // The job list is emptied first, so it ends up holding exactly the checked DVD rows.
    ClearItemTree(jobTree);
    Row disc = DiscRow(dvdTree);
    for (Row node : dvdTree.CheckedRows()) {
        if (node == disc) continue;
        MediaItem& from = *dvdTree.Item(node);
        // The name without its extension and the extension of the file its run writes: a
        // second OK gives the same name.
        std::string destination = FieldText(from.row.destination);
        // The extension is cut at the last '.', or nothing is cut when there is none. The new name
        // is written back to the DVD row as well.
        destination = DestinationName(destination.substr(0, destination.find_last_of('.')), from.customSetting,
                                      sizeof from.row.destination - 1);
        CopyTextField(from.row.destination, destination.c_str());

        // Each copy is a top-level file row sharing the DVD row's records, with segmentCounter 1,
        // and is checked.
        Row added = jobTree.Add(nullptr);
        MediaItem& to = *jobTree.Item(added);
        to.kind = from.kind;
        CopyTextField(to.name, from.name);
        CopyDvdFields(to, from);
        SetRowRole(to, rrFile);
        to.segmentCounter = 1;
        to.mediaInfo = Share(from.mediaInfo);
        to.timeRange = Share(from.timeRange);
        to.crop = Share(from.crop);
        to.effect = Share(from.effect);
        to.customSetting = Share(from.customSetting);
        CopyItemRowTexts(to.row, from.row);
        to.row.checkType = from.row.checkType;
        to.row.checkState = 2;
        jobTree.TakeCheckFromItem(added);
    }
    jobTree.ClearSelection();
    // The first copied row is selected and focused.
    if (Row first = jobTree.FirstChild(nullptr)) {
        jobTree.SetSelected(first, true);
        jobTree.Focus(first);
    }
}

}  // namespace jobmodel
