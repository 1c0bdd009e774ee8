// One DVD chapter as a byte stream: the sectors of its cells (of a drive or an image read
// through libdvdread, of a folder through descriptors of our own), handed to libavformat's
// program-stream demuxer through a custom AVIOContext.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <vector>

extern "C" {
#include <dvdread/dvd_reader.h>
#include <dvdread/ifo_read.h>
#include <dvdread/ifo_types.h>
#include <libavutil/mem.h>
}

#include "libs/morvconverter/internal.h"
#include "libs/morvdvdread/discfiles.h"
#include "libs/morvdvdread/stills.h"
#include "platform/core/regularfile.h"

namespace morvconv {

namespace {

// A run of sectors the chapter's stream reads. The chapter's own sectors are read whole;
// a window beside them (the sectors before or after a run of its cells in the same video
// object) is read for its sound alone. With a time range, only the sound whose packets are
// stamped within it is kept: a multiplexer stores a cell's first sound in the sectors of the
// cell before it, and the end of its sound in those of the cell after it.
struct SectorRange {
    std::uint32_t first, last;  // inclusive
    bool own = true;
    bool timed = false;
    std::int64_t from = 0, to = 0;  // the sound kept, on the video object's 90 kHz clock
    // A window that keeps its pictures too: the group of pictures before the chapter, from
    // which the B pictures that open the chapter's first group (an open group) decode.
    bool pictures = false;
    // Added to every stamp read here: a stretch of cells that does not go on from the one
    // before it on the disc is stamped on from where that one's pictures end, so that the
    // chapter is one time line and its sound stays with its pictures across the jump.
    std::int64_t shift = 0;
};

constexpr int kBlocksPerRead = 32;
constexpr int kBlocksGoingBack = 512;
// How far back from a cell's end its last video object unit is searched for when the title
// set has no unit map (a unit holds about half a second).
constexpr std::int64_t kUnitSearchBlocks = 1024;
// A cell's time past its last whole picture counts as a field when it is within this many
// ticks of one (the clock's own rounding).
constexpr double kFieldSlackTicks = 2;
// A measured cell longer than this is taken as no measure at all.
constexpr double kLongestCellSeconds = 12 * 3600.0;
// The sectors of a second at a disc's highest rate (10.08 Mbit/s), for a chapter whose
// length is not known.
constexpr double kMostBlocksPerSecond = 10080000.0 / 8 / DVD_VIDEO_LB_LEN;
// A DVD sub-picture is at most 64 KB; packets that never make one are let go.
constexpr std::size_t kLargestDvdSubPicture = 0x10000;
// A measured cell is trusted where it lies within this many pictures of the time the disc
// lists for it.
constexpr int kAgreeingPictures = 4;
// What the backward walks of a process remember: the discs' title sets and streams, and
// the bytes of the packets found in each (a walk stops at the sub-picture that decides what
// shows, so a title's walks find few).
constexpr std::size_t kWalkMemories = 8;
constexpr std::size_t kWalkMemoryBytes = std::size_t(8) << 20;

int FromBcd(std::uint8_t v) { return (v >> 4) * 10 + (v & 15); }

// How much sound of a cell's first and last moments a multiplexer may store beside it: a
// window of the sectors of this many seconds at the chapter's rate is read before and after
// each run of the chapter's cells.
constexpr double kSoundWindowSeconds = 3.0;
// Sound kept from before the chapter's first picture and after its last, on the 90 kHz
// clock (longer than any sound frame): the converter cuts it at the pictures, so a frame
// that spans the chapter's start or end is there whole.
constexpr std::int64_t kSoundMarginTicks = 9000;
constexpr std::int64_t kClockWrap = std::int64_t(1) << 33;
// A range of the clock open on one side: half of it.
constexpr std::int64_t kOpenTicks = std::int64_t(1) << 31;

// A cell's playback time in seconds. An NTSC time counts 30 frames to its time-code
// second while 29.97 pictures play in a real one: the whole count of frames lasts
// 1001/30000 s each. A PAL time is real time.
double CellSeconds(const dvd_time_t& t) {
    const int seconds = (FromBcd(t.hour) * 60 + FromBcd(t.minute)) * 60 + FromBcd(t.second);
    const int frames = FromBcd(t.frame_u & 0x3f);
    if (((t.frame_u >> 6) & 3) == 1) return seconds + frames / 25.0;
    return (seconds * 30.0 + frames) * 1001.0 / 30000.0;
}

// A navigation pack (the first sector of every video object unit): a pack header, the
// system header and the presentation control packet.
bool IsNavPack(const std::uint8_t* b) {
    static const std::uint8_t pack[] = {0, 0, 1, 0xBA}, system[] = {0, 0, 1, 0xBB}, pci[] = {0, 0, 1, 0xBF};
    return std::memcmp(b, pack, 4) == 0 && std::memcmp(b + 0x0E, system, 4) == 0 &&
           std::memcmp(b + 0x26, pci, 4) == 0 && b[0x2C] == 0;
}

std::uint32_t BigEndian32(const std::uint8_t* b) {
    return std::uint32_t(b[0]) << 24 | std::uint32_t(b[1]) << 16 | std::uint32_t(b[2]) << 8 | b[3];
}

unsigned Be16(const std::uint8_t* b);
std::int64_t PesStamp(const std::uint8_t* b);

// Moves a PES header's stamp (five bytes, marker bits kept) by `shift` on the 33-bit clock.
void Restamp(std::uint8_t* b, std::int64_t shift) {
    const std::int64_t v = ((PesStamp(b) + shift) % kClockWrap + kClockWrap) % kClockWrap;
    b[0] = std::uint8_t((b[0] & 0xF1) | ((v >> 29) & 0x0E));
    b[1] = std::uint8_t(v >> 22);
    b[2] = std::uint8_t(((v >> 14) & 0xFE) | 1);
    b[3] = std::uint8_t(v >> 7);
    b[4] = std::uint8_t(((v << 1) & 0xFE) | 1);
}

// Whether a packet of stream `id` (and sub-stream `substream` of the first private stream)
// is sound: MPEG audio, or AC-3, DTS or LPCM.
bool IsSound(int id, int substream) {
    return (id >= 0xC0 && id <= 0xDF) ||
           (id == 0xBD && ((substream >= 0x80 && substream <= 0x8F) || (substream >= 0xA0 && substream <= 0xAF)));
}

// Whether `stamp` lies in [from, to) of the 90 kHz clock, which wraps at 2^33.
bool Within(std::int64_t stamp, std::int64_t from, std::int64_t to) {
    auto ahead = [](std::int64_t d) { return (d % kClockWrap + kClockWrap) % kClockWrap; };
    return ahead(stamp - from) < ahead(to - from);
}

// The sectors of video object `vob` of the title set, by its cell address table.
bool VobSectors(const c_adt_t* table, int vob, std::uint32_t& first, std::uint32_t& last) {
    if (!table || !table->cell_adr_table || table->last_byte + 1 < C_ADT_SIZE) return false;
    const std::size_t count = (table->last_byte + 1 - C_ADT_SIZE) / sizeof(cell_adr_t);
    bool found = false;
    for (std::size_t i = 0; i < count; ++i) {
        const cell_adr_t& cell = table->cell_adr_table[i];
        if (cell.vob_id != vob || cell.start_sector > cell.last_sector) continue;
        first = found ? std::min(first, cell.start_sector) : cell.start_sector;
        last = found ? std::max(last, cell.last_sector) : cell.last_sector;
        found = true;
    }
    return found;
}

// Where a unit's pictures begin and end on its clock (90 kHz), from its navigation pack.
std::uint32_t UnitStart(const std::uint8_t* nav) { return BigEndian32(nav + 0x2D + 12); }
std::uint32_t UnitEnd(const std::uint8_t* nav) { return BigEndian32(nav + 0x2D + 16); }

// The first sector of the cell's last video object unit by the title set's unit map, or -1
// when the map does not tell.
std::int64_t LastUnitByMap(const vobu_admap_t* map, const cell_playback_t& cell) {
    if (!map || !map->vobu_start_sectors || map->last_byte < VOBU_ADMAP_SIZE) return -1;
    const std::uint32_t* first = map->vobu_start_sectors;
    const std::uint32_t* end = first + (map->last_byte + 1 - VOBU_ADMAP_SIZE) / 4;
    const std::uint32_t* after = std::upper_bound(first, end, cell.last_sector);
    if (after == first || after[-1] < cell.first_sector) return -1;
    return after[-1];
}

// The first sector of the video object unit that ends right before sector `first`, by the
// title set's unit map, when it lies at or after `floor`; -1 when the map does not tell.
std::int64_t UnitBefore(const vobu_admap_t* map, std::uint32_t first, std::uint32_t floor) {
    if (!map || !map->vobu_start_sectors || map->last_byte < VOBU_ADMAP_SIZE || first == 0) return -1;
    const std::uint32_t* begin = map->vobu_start_sectors;
    const std::uint32_t* end = begin + (map->last_byte + 1 - VOBU_ADMAP_SIZE) / 4;
    const std::uint32_t* at = std::lower_bound(begin, end, first);  // the first unit at or after `first`
    if (at == begin || at[-1] < floor) return -1;
    return at[-1];
}

// Ticks of the 90 kHz clock (one that wrapped still counts forward) in whole pictures, as
// seconds; negative when none, or longer than any cell. What lies past the last whole
// picture counts where it is a field to the tick: film on an NTSC disc shows its pictures
// for 3 and 2 fields in turn, so a cell of it may end half-way through a picture's time
// (a cell of 75 film pictures shows 187 or 188 fields: 93.5 pictures of the video format,
// which as 93 lost the film's last picture at its own rate). A unit's end that runs past its last picture by
// anything else (the sound it holds) is not counted. A count of ticks short of a whole
// picture by no more than the clock's rounding is that picture: the stamps of film round
// its half fields (1501.5 ticks) to the tick, so a group of film reckoned from a stamped
// picture may end half a tick short (mpeg2enc's 720 film pictures measured 899 pictures of
// the video format where they show 900, and their last picture was lost).
double WholePictureSeconds(double ticks, bool pal) {
    const double wrap = double(std::int64_t(1) << 33), picture = pal ? 3600 : 3003;
    ticks = std::fmod(std::fmod(ticks, wrap) + wrap, wrap);
    const double whole = std::floor((ticks + kFieldSlackTicks) / picture), rest = ticks - whole * picture;
    const double seconds = (whole + (std::abs(rest - picture / 2) <= kFieldSlackTicks ? 0.5 : 0)) * picture / 90000;
    return seconds > 0 && seconds < kLongestCellSeconds ? seconds : -1;
}

unsigned Be16(const std::uint8_t* b) { return unsigned(b[0]) << 8 | b[1]; }

// The 33-bit stamp of a PES header's five bytes.
std::int64_t PesStamp(const std::uint8_t* b) {
    return std::int64_t((b[0] >> 1) & 7) << 30 | std::int64_t(b[1]) << 22 | std::int64_t(b[2] >> 1) << 15 |
           std::int64_t(b[3]) << 7 | b[4] >> 1;
}

// The picture groups of a run of sectors and when they show, from the video stream's own
// headers: each picture's place in its group (temporal reference) and how many fields it
// shows (its coding extension), and the stamp of a video packet, which belongs to the
// first picture that begins in that packet. A group shows from its stamped picture's time
// less what shows before that picture, for as long as all its pictures show; a group with
// no stamped picture tells nothing. Only groups whose header lies in the run are counted.
class PictureGroups {
public:
    explicit PictureGroups(bool pal) : frame_(pal ? 3600 : 3003) {}

    // Takes the next sector of the run.
    void Pack(const std::uint8_t* pack) {
        if (Be16(pack) != 0 || Be16(pack + 2) != 0x01BA || (pack[4] & 0xC0) != 0x40) return;  // an MPEG-2 pack
        std::size_t at = 14 + (pack[13] & 7);
        while (at + 6 <= DVD_VIDEO_LB_LEN && Be16(pack + at) == 0 && pack[at + 2] == 1) {
            const std::size_t end = at + 6 + Be16(pack + at + 4);
            if (end > DVD_VIDEO_LB_LEN) break;
            if ((pack[at + 3] & 0xF0) == 0xE0 && at + 9 <= end) {
                const std::size_t payload = at + 9 + pack[at + 8];
                if (payload <= end) {
                    stamp_ = (pack[at + 7] & 0x80) && at + 14 <= payload ? PesStamp(pack + at + 9) : -1;
                    intoPayload_ = 0;
                    for (std::size_t i = payload; i < end; ++i) Byte(pack[i]);
                }
            }
            at = end;
        }
    }
    // The run has ended: its last group is complete.
    void End() { CloseGroup(); }

    // The groups completed so far: from when their first picture shows to when their last
    // one ends, on the 90 kHz clock (not wrapped).
    const std::vector<std::pair<double, double>>& Spans() const { return spans_; }

private:
    struct Picture {
        int order = 0;         // temporal reference
        double frames = 1;     // how long it shows, in pictures
        std::int64_t stamp = -1;
    };

    void Byte(std::uint8_t b) {
        ++intoPayload_;
        if (need_ > 0) {
            header_[sizeof header_ - need_] = b;
            if (--need_ == 0) Header();
        }
        window_ = window_ << 8 | b;
        if ((window_ & 0xFFFFFF00u) != 0x100u) return;
        code_ = b;
        // The start code began in this packet when its four bytes all came in it.
        codeHere_ = intoPayload_ >= 4;
        if (code_ == 0xB8 || code_ == 0xB7) {  // a group's header, or the sequence's end
            CloseGroup();
            inGroup_ = code_ == 0xB8;
        } else if (code_ == 0x00 || code_ == 0xB5) {
            need_ = code_ == 0x00 ? 2 : 5;
        }
        // The first picture to begin in a stamped packet carries its stamp.
        if (code_ == 0x00) {
            pictureStamp_ = codeHere_ ? stamp_ : -1;
            if (codeHere_) stamp_ = -1;
        }
    }

    void Header() {
        const std::uint8_t* h = header_ + sizeof header_ - (code_ == 0x00 ? 2 : 5);
        if (code_ == 0x00) {
            if (!inGroup_) return;
            Picture p;
            p.order = h[0] << 2 | h[1] >> 6;
            p.stamp = pictureStamp_;
            pictures_.push_back(p);
        } else if ((h[0] >> 4) == 1) {  // the sequence extension
            progressive_ = (h[1] >> 3) & 1;
        } else if ((h[0] >> 4) == 8 && inGroup_ && !pictures_.empty()) {  // the picture's coding extension
            const int structure = h[2] & 3;
            const bool topFirst = h[3] >> 7, repeat = (h[3] >> 1) & 1;
            double& frames = pictures_.back().frames;
            if (structure != 3) frames = 0.5;  // one field of a picture coded as two
            else if (progressive_) frames = repeat ? (topFirst ? 3 : 2) : 1;
            else frames = repeat ? 1.5 : 1;
        }
    }

    void CloseGroup() {
        if (inGroup_ && !pictures_.empty()) {
            const auto stamped = std::find_if(pictures_.begin(), pictures_.end(), [](const Picture& p) { return p.stamp >= 0; });
            if (stamped != pictures_.end()) {
                double before = 0, all = 0;
                for (const Picture& p : pictures_) {
                    all += p.frames;
                    if (p.order < stamped->order) before += p.frames;
                }
                const double start = double(stamped->stamp) - before * frame_;
                spans_.emplace_back(start, start + all * frame_);
            }
        }
        pictures_.clear();
        inGroup_ = false;
    }

    const double frame_;  // 90 kHz ticks of a picture
    std::uint32_t window_ = 0xFFFFFFFFu;
    std::uint8_t code_ = 0;
    bool codeHere_ = false;
    std::uint8_t header_[5] = {};
    int need_ = 0;
    std::int64_t stamp_ = -1;         // of the packet being read, while no picture began in it
    std::int64_t pictureStamp_ = -1;  // of the picture whose header is being read
    std::size_t intoPayload_ = 0;
    bool progressive_ = false;
    bool inGroup_ = false;
    std::vector<Picture> pictures_;
    std::vector<std::pair<double, double>> spans_;
};

}  // namespace

// One part of a disc folder's title video objects (VTS_xx_1.VOB ... VTS_xx_9.VOB), opened
// once by the rule for named files and read through its descriptor.
struct VobPart {
    int fd;
    std::int64_t blocks;
};

struct DvdStream {
    dvd_reader_t* dvd = nullptr;
    dvd_file_t* file = nullptr;   // a drive or an image: libdvdread reads the video objects
    std::vector<VobPart> parts;   // a folder: they are read here, as one run of sectors
    std::vector<SectorRange> ranges;
    std::int64_t totalBlocks = 0;
    std::int64_t chapterBlocks = 0;  // up to the end of the chapter's last own sectors; a window for sound may follow
    double lengthSeconds = 0;
    std::int64_t firstPicture = -1;  // when the chapter's first picture shows (90 kHz, its first unit's clock); -1 unknown
    std::int64_t position = 0;  // bytes from the chapter's start
    std::vector<std::uint8_t> cache = std::vector<std::uint8_t>(kBlocksPerRead * DVD_VIDEO_LB_LEN);
    std::int64_t cacheBlock = -1;  // first logical block held in cache
    int cacheBlocks = 0;
    bool failed = false;
    // Whether the unit read before the chapter for its pictures (SectorRange::pictures) has a
    // sector that is no pack: a damaged disc, or a copy of one that wrote zeros where it could
    // not read. Its pictures are then left out, so that the chapter's leading B pictures find
    // nothing to decode from and are dropped, rather than shown made of broken pictures of
    // the chapter before. -1: not yet read.
    int leadDamaged = -1;
    bool severalObjects = false;  // the chapter's cells lie in more than one video object
    // Seconds: the longest its stamps step forward past a picture (a still, or a stretch of
    // cells that plays on past its last picture), and its last cell's still.
    double longestStep = 0, endStill = 0;
    std::vector<double> joins;  // where its stretches meet, on its clock (seconds)
    // What the disc and title set are known by to the walks' memory (empty: not kept).
    std::string walkKey;
    AVIOContext* avio = nullptr;

    // What became of the last packet of each sound stream read in order: 1 kept, 0
    // dropped, -1 not known. A packet without a stamp goes as the one before it went.
    std::int8_t soundKept[256] = {};
    std::uint32_t nextSector = 0;  // the sector after those read last

    // Maps a logical block of the chapter to a sector of the title set's VOBs, the number of
    // blocks that follow it contiguously and its range.
    const SectorRange* Locate(std::int64_t block, std::uint32_t& sector, std::int64_t& run) const {
        for (const SectorRange& r : ranges) {
            std::int64_t n = std::int64_t(r.last) - r.first + 1;
            if (block < n) {
                sector = std::uint32_t(r.first + block);
                run = n - block;
                return &r;
            }
            block -= n;
        }
        return nullptr;
    }

    // The sector of `block` and the first sector of its run (what lies below that run on the
    // disc is not the block before it).
    bool LocateGoingBack(std::int64_t block, std::uint32_t& sector, std::uint32_t& floor) const {
        for (const SectorRange& r : ranges) {
            const std::int64_t n = std::int64_t(r.last) - r.first + 1;
            if (block < n) {
                sector = std::uint32_t(r.first + block);
                floor = r.first;
                return true;
            }
            block -= n;
        }
        return false;
    }

    bool Fill(std::int64_t block, int most = kBlocksPerRead) {
        std::uint32_t sector;
        std::int64_t run;
        const SectorRange* range = Locate(block, sector, run);
        if (!range) return false;
        // The unit read before the chapter for its pictures is read whole at once, so that
        // a sector of it that is lost is known before any of its pictures go on.
        const bool checking = range->pictures && leadDamaged < 0;
        const int count = int(checking ? run : std::min<std::int64_t>(run, most));
        if (cache.size() < std::size_t(count) * DVD_VIDEO_LB_LEN) cache.resize(std::size_t(count) * DVD_VIDEO_LB_LEN);
        ssize_t got = 0;
        do {
            std::uint8_t* to = cache.data() + std::size_t(got) * DVD_VIDEO_LB_LEN;
            const ssize_t n = file ? DVDReadBlocks(file, int(sector + got), size_t(count - got), to)
                                   : ReadParts(sector + got, int(count - got), to);
            if (n <= 0) break;
            got += n;
        } while (checking && got < count);
        if (checking) {
            // Its first sector, the navigation pack, holds no pictures.
            const int skip = sector == range->first ? 1 : 0;
            leadDamaged = got == count && AllPacks(cache.data() + skip * DVD_VIDEO_LB_LEN, count - skip) ? 0 : 1;
        }
        if (got <= 0) {
            // A window read for its sound only loses that sound.
            if (range->own) failed = true;
            return false;
        }
        // Where the sectors do not follow those read last on the disc, no packet goes on from
        // one before.
        if (block != cacheBlock + cacheBlocks || sector != nextSector) std::fill(std::begin(soundKept), std::end(soundKept), -1);
        nextSector = sector + std::uint32_t(got);
        cacheBlock = block;
        cacheBlocks = int(got);
        Sift(*range, cache.data(), cacheBlocks);
        return true;
    }

    // Whether `block` is read already.
    bool Holds(std::int64_t block) const { return block >= cacheBlock && block < cacheBlock + cacheBlocks; }


    // Takes out of packs just read what the chapter does not take there: in a window all but
    // the sound, and in a timed range the sound stamped outside its time. A packet taken out
    // becomes padding, which the demuxer skips; what a window holds that is no pack at all
    // becomes zeros.
    void Sift(const SectorRange& range, std::uint8_t* packs, int count) {
        if (range.own && !range.timed) return;
        for (int k = 0; k < count; ++k) {
            std::uint8_t* pack = packs + std::size_t(k) * DVD_VIDEO_LB_LEN;
            std::size_t at = 14 + (pack[13] & 7);
            if (Be16(pack) != 0 || Be16(pack + 2) != 0x01BA || (pack[4] & 0xC0) != 0x40) at = 0;  // no MPEG-2 pack
            while (at >= 14 && at + 6 <= DVD_VIDEO_LB_LEN && Be16(pack + at) == 0 && pack[at + 2] == 1) {
                const int id = pack[at + 3];
                const std::size_t end = at + 6 + Be16(pack + at + 4);
                if (end > DVD_VIDEO_LB_LEN) break;
                const bool mpeg2 = at + 9 <= end && (pack[at + 6] & 0xC0) == 0x80;
                const std::size_t header = mpeg2 ? at + 9 + pack[at + 8] : end;
                const int substream = id == 0xBD && header < end ? pack[header] : -1;
                bool keep = range.own || (range.pictures && leadDamaged == 0 && (id & 0xF0) == 0xE0);
                if (IsSound(id, substream)) {
                    std::int8_t& kept = soundKept[id == 0xBD ? substream : id];
                    const std::int8_t before = kept;
                    if (mpeg2 && (pack[at + 7] & 0x80) && at + 14 <= header)
                        kept = !range.timed || Within(PesStamp(pack + at + 9), range.from, range.to);
                    keep = kept < 0 ? range.own : kept == 1;
                    if (keep && before != 1 && mpeg2) {
                        const std::size_t moved = DropPartialFrame(pack, at, header, end);
                        if (moved) at = moved;
                        else keep = false, kept = 0;
                    } else if (!keep && before == 1 && mpeg2) {
                        keep = KeepPartialFrame(pack, at, header, end);
                    }
                }
                if (!keep) {
                    pack[at + 3] = 0xBE;
                } else if (range.shift && mpeg2 && (pack[at + 7] & 0x80) && at + 14 <= at + 9 + pack[at + 8]) {
                    Restamp(pack + at + 9, range.shift);
                    if ((pack[at + 7] & 0x40) && at + 19 <= at + 9 + pack[at + 8]) Restamp(pack + at + 14, range.shift);
                }
                at = end;
            }
            if (!range.own && at < DVD_VIDEO_LB_LEN) std::memset(pack + at, 0, DVD_VIDEO_LB_LEN - at);
        }
    }

    // The sound packet at `at` of a pack (its header data ending at `header`, the packet at
    // `end`) is the first taken of its stream after some left out, and its first bytes may be
    // the end of a frame whose start was left out: the parser would take them for a frame of
    // their own, with the packet's stamp, which belongs to the packet's first whole frame, and
    // the sound after it would come a frame late. Those bytes are made padding: a padding
    // packet before the packet's header, moved up, or stuffing in its header when too few for
    // one. Where the packet now starts; 0 when no frame starts in it (nor is one found: MPEG
    // audio's start is searched for), or it is no packet to take apart.
    static std::size_t DropPartialFrame(std::uint8_t* pack, std::size_t at, std::size_t header, std::size_t end) {
        const bool privateStream = pack[at + 3] == 0xBD;
        if (privateStream && pack[header] >= 0xA0) return at;  // LPCM: samples, not frames
        std::size_t payload = privateStream ? header + 4 : header, partial = 0;
        if (payload > end) return 0;
        if (privateStream) {
            const unsigned pointer = Be16(pack + header + 2);  // from its last byte to the first frame's first
            if (pointer == 0 || payload + pointer - 1 >= end) return 0;
            partial = pointer - 1;
        } else {
            while (payload + partial + 1 < end && !(pack[payload + partial] == 0xFF && (pack[payload + partial + 1] & 0xE0) == 0xE0))
                ++partial;
            if (payload + partial + 1 >= end) return 0;
        }
        if (partial == 0) return at;
        const std::size_t head = payload - at;  // the packet's header and its sub-stream's
        if (partial >= 6) {
            std::memmove(pack + at + partial, pack + at, head);
            pack[at] = 0, pack[at + 1] = 0, pack[at + 2] = 1, pack[at + 3] = 0xBE;
            pack[at + 4] = std::uint8_t((partial - 6) >> 8), pack[at + 5] = std::uint8_t(partial - 6);
            std::memset(pack + at + 6, 0xFF, partial - 6);
            at += partial;
            const std::size_t length = end - at - 6;
            pack[at + 4] = std::uint8_t(length >> 8), pack[at + 5] = std::uint8_t(length);
        } else {
            if (pack[at + 8] + partial > 0xFF) return 0;
            std::memmove(pack + header + partial, pack + header, payload - header);
            std::memset(pack + header, 0xFF, partial);
            pack[at + 8] = std::uint8_t(pack[at + 8] + partial);
        }
        if (privateStream) {
            const std::size_t sub = at + 9 + pack[at + 8];
            pack[sub + 2] = 0, pack[sub + 3] = 1;
        }
        return at;
    }

    // The sound packet at `at` of a pack (as DropPartialFrame's) is the first left out of its
    // stream after some taken, and its first bytes may be the end of the last frame taken:
    // without them the parser would join that frame's start to the next frame taken, a frame
    // of neither (one frame lost, and one broken, silence, at every join of stretches). The
    // packet keeps those bytes alone, without its stamp (it belongs to a frame left out);
    // the rest becomes padding. Whether anything of it is kept.
    static bool KeepPartialFrame(std::uint8_t* pack, std::size_t at, std::size_t header, std::size_t end) {
        const bool privateStream = pack[at + 3] == 0xBD;
        if (privateStream && pack[header] >= 0xA0) return false;  // LPCM: samples, not frames
        const std::size_t payload = privateStream ? header + 4 : header;
        if (payload >= end) return false;
        std::size_t partial = 0;
        if (privateStream) {
            const unsigned pointer = Be16(pack + header + 2);  // from its last byte to the first frame's first
            partial = pointer == 0 ? end - payload : std::min<std::size_t>(pointer - 1, end - payload);
        } else {
            while (payload + partial + 1 < end && !(pack[payload + partial] == 0xFF && (pack[payload + partial + 1] & 0xE0) == 0xE0))
                ++partial;
            if (payload + partial + 1 >= end) partial = end - payload;
        }
        const std::size_t cut = payload + partial;
        if (partial == 0 || (cut < end && end - cut < 6)) return false;
        if (cut < end) {  // the rest: a padding packet
            pack[cut] = 0, pack[cut + 1] = 0, pack[cut + 2] = 1, pack[cut + 3] = 0xBE;
            pack[cut + 4] = std::uint8_t((end - cut - 6) >> 8), pack[cut + 5] = std::uint8_t(end - cut - 6);
            const std::size_t length = cut - at - 6;
            pack[at + 4] = std::uint8_t(length >> 8), pack[at + 5] = std::uint8_t(length);
        }
        pack[at + 7] &= 0x3F;  // no stamp: its header's stamp bytes are stuffing now
        if (privateStream) pack[header + 1] = 0, pack[header + 2] = 0, pack[header + 3] = 0;  // no frame starts in it
        return true;
    }

    // The sector of `block`, read together with those before it in its run of sectors, a
    // megabyte at a time (for a reader going backwards: a drive reads ahead, never back, so
    // each read going back costs a search of the disc); null when it cannot be read.
    const std::uint8_t* SectorGoingBack(std::int64_t block) {
        if (!Holds(block)) {
            std::int64_t runStart = 0;
            for (const SectorRange& r : ranges) {
                const std::int64_t n = std::int64_t(r.last) - r.first + 1;
                if (block < runStart + n) break;
                runStart += n;
            }
            if (!Fill(std::max(runStart, block - (kBlocksGoingBack - 1)), kBlocksGoingBack) || block >= cacheBlock + cacheBlocks)
                return nullptr;
        }
        return cache.data() + (block - cacheBlock) * DVD_VIDEO_LB_LEN;
    }

    // Reads up to `count` blocks from `sector` of the folder's parts (fewer at the end of a
    // part) into `out`; the number of blocks read, or -1.
    ssize_t ReadParts(std::int64_t sector, int count, std::uint8_t* out) {
        for (const VobPart& part : parts) {
            if (sector >= part.blocks) {
                sector -= part.blocks;
                continue;
            }
            const size_t bytes = size_t(std::min<std::int64_t>(count, part.blocks - sector)) * DVD_VIDEO_LB_LEN;
            size_t done = 0;
            while (done < bytes) {
                ssize_t n = pread(part.fd, out + done, bytes - done,
                                  off_t(sector * DVD_VIDEO_LB_LEN + std::int64_t(done)));
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) break;
                done += size_t(n);
            }
            return done >= DVD_VIDEO_LB_LEN ? ssize_t(done / DVD_VIDEO_LB_LEN) : -1;
        }
        return -1;
    }

    // One sector of the title set's video objects.
    bool ReadSector(std::uint32_t sector, std::uint8_t* out) {
        return (file ? DVDReadBlocks(file, int(sector), 1, out) : ReadParts(sector, 1, out)) == 1;
    }

    // Whether each of `count` sectors read begins as an MPEG-2 pack does (a sector lost on
    // the disc is lost whole).
    static bool AllPacks(const std::uint8_t* sectors, int count) {
        for (int i = 0; i < count; ++i) {
            const std::uint8_t* pack = sectors + std::size_t(i) * DVD_VIDEO_LB_LEN;
            if (Be16(pack) != 0 || Be16(pack + 2) != 0x01BA || (pack[4] & 0xC0) != 0x40) return false;
        }
        return true;
    }

    // Reads sectors `first` to `last` of the title set in order into `groups`, until
    // `enough` says so; false when a sector cannot be read.
    bool ScanPictures(std::int64_t first, std::int64_t last, PictureGroups& groups, const std::function<bool()>& enough) {
        std::vector<std::uint8_t> run(kBlocksPerRead * DVD_VIDEO_LB_LEN);
        for (std::int64_t at = first; at <= last;) {
            const int want = int(std::min<std::int64_t>(kBlocksPerRead, last - at + 1));
            const ssize_t got = file ? DVDReadBlocks(file, int(at), size_t(want), run.data()) : ReadParts(at, want, run.data());
            if (got <= 0) return false;
            for (ssize_t i = 0; i < got; ++i) groups.Pack(run.data() + i * DVD_VIDEO_LB_LEN);
            at += got;
            if (enough && enough()) return true;
        }
        groups.End();
        return true;
    }

    // How long the cell's pictures last by the pictures themselves: from when the first
    // group of its first sectors shows to when the last group up to its last sector ends,
    // that group found from its last unit (`lastUnit`; not known: -1) on. Negative when
    // they do not tell.
    double PictureSeconds(const cell_playback_t& cell, std::int64_t lastUnit, bool pal) {
        const std::int64_t first = cell.first_sector, last = cell.last_sector;
        PictureGroups head(pal), tail(pal);
        if (!ScanPictures(first, std::min(last, first + kUnitSearchBlocks), head, [&] { return !head.Spans().empty(); }) ||
            head.Spans().empty())
            return -1;
        const std::int64_t from = lastUnit >= first ? lastUnit : std::max(first, last - kUnitSearchBlocks);
        if (!ScanPictures(from, last, tail, nullptr) || tail.Spans().empty()) return -1;
        return WholePictureSeconds(tail.Spans().back().second - head.Spans().front().first, pal);
    }

    // How long the cell's pictures last, in whole pictures; negative when it cannot be told.
    // The navigation packs of its first and last video object units tell it from two
    // sectors (the last one's presentation end less the first one's start; a cell is one
    // piece of one clock): they are taken where they agree with the time the disc lists
    // (`listed`, within a few pictures). A damaged or lying pack, or a disc that lists
    // nothing or the wrong time, leaves it to the pictures up to the cell's last sector
    // (PictureSeconds). The last unit is where the cell says, else where the title set's
    // unit map says, else searched back from the cell's end. The end a unit states may run a
    // little past its last picture (where a program's sound outlasts it): what is less than
    // a picture is not counted. `start` gets where the cell's pictures begin on its clock, by
    // its first unit's pack (-1: not told).
    double MeasuredSeconds(const cell_playback_t& cell, const vobu_admap_t* map, bool pal, double listed,
                           std::int64_t& start) {
        std::uint8_t first[DVD_VIDEO_LB_LEN], last[DVD_VIDEO_LB_LEN];
        auto nav = [&](std::int64_t sector) {
            return sector >= cell.first_sector && sector <= cell.last_sector &&
                   ReadSector(std::uint32_t(sector), last) && IsNavPack(last);
        };
        std::int64_t at = cell.last_vobu_start_sector;
        if (!nav(at)) at = LastUnitByMap(map, cell);
        if (at >= 0 && !nav(at)) at = -1;
        const std::int64_t lowest = std::max<std::int64_t>(cell.first_sector, std::int64_t(cell.last_sector) - kUnitSearchBlocks);
        for (std::int64_t back = cell.last_sector; at < 0 && back >= lowest; --back)
            if (nav(back)) at = back;
        double packs = -1;
        bool agreeing = false;
        start = -1;
        if (ReadSector(cell.first_sector, first) && IsNavPack(first)) start = UnitStart(first);
        if (at >= 0 && start >= 0) {
            // A clock that wrapped within the cell still counts forward.
            const std::uint32_t picture = pal ? 3600 : 3003;  // 90 kHz ticks
            const std::uint32_t ticks = UnitEnd(last) - UnitStart(first);
            packs = WholePictureSeconds(double(ticks), pal);
            // An end a field or more past the last whole picture may be half a picture of film
            // and a little sound past it, or a picture and the sound past it (ffmpeg's clips
            // carry 18 to 25 ms): there the pictures tell.
            const double rest = double(ticks % picture), field = picture / 2.0;
            const bool unsure = rest >= field - kFieldSlackTicks && std::abs(rest - field) > kFieldSlackTicks;
            agreeing = packs > 0 && listed > 0 && std::abs(packs - listed) <= kAgreeingPictures * picture / 90000.0;
            if (agreeing && !unsure) return packs;
        }
        const double pictures = PictureSeconds(cell, at, pal);
        // A disc that lists nothing, whose pictures do not tell either, has its packs' word.
        return pictures > 0 ? pictures : agreeing || listed <= 0 ? packs : -1;
    }

    static int Read(void* opaque, std::uint8_t* buf, int size) {
        auto* s = static_cast<DvdStream*>(opaque);
        int done = 0;
        while (done < size) {
            std::int64_t block = s->position / DVD_VIDEO_LB_LEN;
            if (block >= s->totalBlocks) break;
            if ((block < s->cacheBlock || block >= s->cacheBlock + s->cacheBlocks) && !s->Fill(block)) {
                // A window that cannot be read is passed over: its sound is lost, not the rest.
                std::uint32_t sector;
                std::int64_t run;
                const SectorRange* range = s->Locate(block, sector, run);
                if (!range || range->own) break;
                s->position = (block + run) * DVD_VIDEO_LB_LEN;
                continue;
            }
            std::int64_t offset = s->position - s->cacheBlock * DVD_VIDEO_LB_LEN;
            std::int64_t avail = std::int64_t(s->cacheBlocks) * DVD_VIDEO_LB_LEN - offset;
            int n = int(std::min<std::int64_t>(avail, size - done));
            std::memcpy(buf + done, s->cache.data() + offset, size_t(n));
            done += n;
            s->position += n;
        }
        if (done > 0) return done;
        return s->failed ? AVERROR(EIO) : AVERROR_EOF;
    }

    static std::int64_t Seek(void* opaque, std::int64_t offset, int whence) {
        auto* s = static_cast<DvdStream*>(opaque);
        std::int64_t to = SeekTarget(offset, whence, s->position, s->totalBlocks * DVD_VIDEO_LB_LEN);
        if (to >= 0 && !(whence & AVSEEK_SIZE)) s->position = to;
        return to;
    }
};

namespace {

// What a disc's title set is known by to the walks' memory, so that a disc changed or put
// in its place is walked anew: a folder by the path, size and time of change of its
// information file and video objects, a drive or an image by its disc id (a hash of its
// information files). Empty when it cannot be told.
std::string WalkKey(const DvdStream& s, const DvdLocation& where) {
    std::string key = where.discRoot + "|" + std::to_string(where.titleSet);
    auto add = [&key](const struct stat& st) {
        key += "|" + std::to_string(st.st_size) + "," + std::to_string(st.st_mtim.tv_sec) + "." +
               std::to_string(st.st_mtim.tv_nsec);
    };
    struct stat st {};
    if (s.parts.empty()) {
        unsigned char id[16];
        if (DVDDiscID(s.dvd, id) != 0) return {};
        for (unsigned char b : id) key += "0123456789abcdef"[b >> 4], key += "0123456789abcdef"[b & 15];
        return key;
    }
    char name[16];
    std::snprintf(name, sizeof name, "VTS_%02d_0.IFO", where.titleSet);
    const std::string info = morvdvd::DiscFilePath(where.discRoot, name);
    if (info.empty() || stat(info.c_str(), &st) != 0) return {};
    add(st);
    for (const VobPart& part : s.parts) {
        if (fstat(part.fd, &st) != 0) return {};
        add(st);
    }
    return key;
}

}  // namespace

void CloseDvdStream(DvdStream* s) {
    if (!s) return;
    if (s->avio) {
        av_freep(&s->avio->buffer);
        avio_context_free(&s->avio);
    }
    if (s->file) DVDCloseFile(s->file);
    for (const VobPart& part : s->parts) close(part.fd);
    if (s->dvd) DVDClose(s->dvd);
    delete s;
}

int OpenDvdStream(const DvdLocation& where, DvdStreamPtr& out) {
    // The reader's notes (no decryption library, device lookups) are not for the user's
    // terminal: failures come back as result codes.
    static const dvd_logger_cb quiet{[](void*, dvd_logger_level_t, const char*, va_list) {}};
    // libdvdread opens the disc's files by name, and an open of a named pipe waits for a
    // writer that may never come: the title set's files must be regular ones (a drive or an
    // image is read whole). It tries the backup itself when the information file fails.
    auto allowed = [&](const char* pattern, int part) {
        char name[16];
        std::snprintf(name, sizeof name, pattern, where.titleSet, part);
        return morvdvd::DiscFileAllowed(where.discRoot, name);
    };
    if (!morvdvd::DiscRootAllowed(where.discRoot) || !allowed("VTS_%02d_%d.IFO", 0) || !allowed("VTS_%02d_%d.BUP", 0))
        return crDvdUnreadable;
    DvdStreamPtr s(new DvdStream);
    s->dvd = DVDOpen2(nullptr, &quiet, where.discRoot.c_str());
    if (!s->dvd) return crDvdUnreadable;
    struct stat root {};
    if (stat(where.discRoot.c_str(), &root) == 0 && S_ISDIR(root.st_mode)) {
        // A folder's video objects are opened here, once each, and checked on the open file:
        // a part swapped for a named pipe after any look at the folder is refused, never
        // waited on. The parts follow each other without a gap, as libdvdread reads them.
        for (int part = 1; part <= 9; ++part) {
            char name[16];
            std::snprintf(name, sizeof name, "VTS_%02d_%d.VOB", where.titleSet, part);
            const std::string path = morvdvd::DiscFilePath(where.discRoot, name);
            if (path.empty()) break;
            std::uint64_t size = 0;
            const int fd = platform::OpenRegularFile(path, size);
            if (fd < 0) return crDvdUnreadable;
            s->parts.push_back({fd, std::int64_t(size / DVD_VIDEO_LB_LEN)});
        }
        if (s->parts.empty()) return crDvdUnreadable;
    } else {
        s->file = DVDOpenFile(s->dvd, where.titleSet, DVD_READ_TITLE_VOBS);
        if (!s->file) return crDvdUnreadable;
    }
    if (where.leadIn) s->walkKey = WalkKey(*s, where);
    ifo_handle_t* ifo = ifoOpen(s->dvd, where.titleSet);
    if (!ifo) return crDvdUnreadable;
    int result = crDvdUnreadable;
    do {
        const vts_ptt_srpt_t* ptt = ifo->vts_ptt_srpt;
        const pgcit_t* pgcit = ifo->vts_pgcit;
        if (!ptt || !pgcit || where.titleSetTitle < 1 || where.titleSetTitle > ptt->nr_of_srpts) break;
        const ttu_t& title = ptt->title[where.titleSetTitle - 1];
        if (where.chapter < 0 || where.chapter >= title.nr_of_ptts) break;
        int pgcn = title.ptt[where.chapter].pgcn, pgn = title.ptt[where.chapter].pgn;
        if (pgcn < 1 || pgcn > pgcit->nr_of_pgci_srp) break;
        const pgc_t* pgc = pgcit->pgci_srp[pgcn - 1].pgc;
        if (!pgc || !pgc->program_map || !pgc->cell_playback || pgn < 1 || pgn > pgc->nr_of_programs) break;
        // A chapter holds its programs up to the next chapter's first one when that chapter
        // goes on in the same program chain, else up to the chain's end.
        int lastPgn = pgc->nr_of_programs;
        if (where.chapter + 1 < title.nr_of_ptts && title.ptt[where.chapter + 1].pgcn == pgcn) {
            const int next = title.ptt[where.chapter + 1].pgn;
            lastPgn = next <= pgn ? pgn : std::min(next - 1, int(pgc->nr_of_programs));  // out of order: its own
        }
        int firstCell = pgc->program_map[pgn - 1];
        int lastCell = lastPgn < pgc->nr_of_programs ? pgc->program_map[lastPgn] - 1 : pgc->nr_of_cells;
        if (firstCell < 1 || lastCell > pgc->nr_of_cells || firstCell > lastCell) break;
        // Of an angle block only the first angle is played.
        auto played = [](const cell_playback_t& cell) {
            return !(cell.block_type == BLOCK_TYPE_ANGLE_BLOCK && cell.block_mode != BLOCK_MODE_FIRST_CELL) &&
                   cell.last_sector >= cell.first_sector;
        };
        const bool pal = ifo->vtsi_mat && ifo->vtsi_mat->vts_video_attr.video_format == 1;
        int firstVob = -1;
        // The chapter's cells as stretches of one clock: cells that follow each other on the
        // disc in one video object, with where their pictures begin and end (when told).
        struct Run {
            std::uint32_t first, last;
            int vob;
            bool timed;
            std::int64_t start, length;  // where its pictures begin, and how long they last (ticks)
            std::int64_t still;          // how long its last picture stays after them (ticks)
        };
        std::vector<Run> runs;
        double stillSeconds = 0;
        for (int c = firstCell; c <= lastCell; ++c) {
            const cell_playback_t& cell = pgc->cell_playback[c - 1];
            if (!played(cell)) continue;
            // Each video object was multiplexed on its own, so its clock may start anew.
            const int vob = pgc->cell_position ? pgc->cell_position[c - 1].vob_id_nr : -1;
            if (pgc->cell_position) {
                if (firstVob < 0) firstVob = vob;
                else if (vob != firstVob) s->severalObjects = true;
            }
            s->ranges.push_back({cell.first_sector, cell.last_sector});
            s->totalBlocks += std::int64_t(cell.last_sector) - cell.first_sector + 1;
            // The chapter lasts as long as its pictures do: the time the disc lists for a
            // cell may be wrong or missing, and the chapter's input ends where its cells end.
            // Only the lead-in, which is read for sub-pictures alone, needs no length.
            const double listed = CellSeconds(cell.playback_time);
            std::int64_t start = -1;
            const double measured = where.leadIn ? -1 : s->MeasuredSeconds(cell, ifo->vts_vobu_admap, pal, listed, start);
            s->lengthSeconds += measured > 0 ? measured : listed;
            // A player keeps the cell's last picture on the screen for its still time: the
            // stamps of what follows are moved on by it (below), so the pictures' time line
            // holds that picture and the sound a silence there.
            const int still = where.leadIn ? 0 : morvdvd::StillSeconds(cell.still_time);
            s->lengthSeconds += still;
            stillSeconds += still;
            s->longestStep = std::max(s->longestStep, double(still));
            s->endStill = still;
            // Sound is told by its stamps only where the cell's clock is known.
            const bool timed = measured > 0 && start >= 0;
            const std::int64_t ticks = timed ? std::llround(measured * 90000) : 0;
            if (!runs.empty() && vob >= 0 && runs.back().vob == vob && runs.back().last + 1 == cell.first_sector &&
                runs.back().still == 0) {
                Run& run = runs.back();
                run.last = cell.last_sector;
                run.timed = run.timed && timed;
                run.length += ticks;
                run.still = std::int64_t(still) * 90000;
            } else {
                runs.push_back({cell.first_sector, cell.last_sector, vob, timed, start, ticks, std::int64_t(still) * 90000});
            }
        }
        if (s->totalBlocks == 0) break;
        s->chapterBlocks = s->totalBlocks;
        if (where.leadIn) {
            // The cells played before the chapter in its title: those of the chapters before
            // it in the same program chain, back to the title's first one there, as long as
            // they belong to the chapter's first video object (whose clock the chapter's
            // times follow). Read for sub-pictures only, so a failed read just ends early.
            int first = where.chapter;
            while (first > 0 && title.ptt[first - 1].pgcn == pgcn && title.ptt[first - 1].pgn >= 1 &&
                   title.ptt[first - 1].pgn < title.ptt[first].pgn)
                --first;
            const int fromCell = first < where.chapter && firstVob >= 0 ? pgc->program_map[title.ptt[first].pgn - 1]
                                                                        : firstCell;
            std::vector<SectorRange> before;
            std::int64_t blocks = 0;
            for (int c = firstCell - 1; c >= std::max(fromCell, 1); --c) {
                const cell_playback_t& cell = pgc->cell_playback[c - 1];
                if (!played(cell)) continue;
                if (pgc->cell_position[c - 1].vob_id_nr != firstVob) break;
                before.insert(before.begin(), {cell.first_sector, cell.last_sector});
                blocks += std::int64_t(cell.last_sector) - cell.first_sector + 1;
            }
            if (blocks == 0) break;
            s->ranges = std::move(before);
            s->totalBlocks = blocks;
            s->chapterBlocks = 0;
            result = 0;
            break;
        }
        // A multiplexer stores sound apart from the pictures of its time: the first packets
        // of a cell's sound may lie in the sectors before it (so that a player's buffer is
        // full at the join), the end of its sound in the sectors after it. Each run of the
        // chapter's cells is read with a window of a few seconds' sectors at the chapter's
        // rate on either side, in its video object, for its sound alone; the sound is told
        // by its stamps, wherever it lies, so none of a cell the chapter does not play comes
        // in (a chain may play cells in any order). A cell whose units do not tell its time
        // keeps all the sound of its own sectors; the last of the chapter then reads on into
        // the cells the chain plays next, for their sound.
        const double playing = s->lengthSeconds - stillSeconds;  // a still's time holds no sectors
        const double blocksPerSecond = playing > 0 ? double(s->totalBlocks) / playing : kMostBlocksPerSecond;
        const std::int64_t window = std::int64_t(kSoundWindowSeconds * blocksPerSecond) + kBlocksPerRead;
        // Runs out of the disc's order or apart on it, or parted by a still, are stretches of
        // the clock apart.
        if (runs.size() > 1) s->severalObjects = true;
        s->ranges.clear();
        s->totalBlocks = 0;
        auto add = [&](const SectorRange& r) {
            s->ranges.push_back(r);
            s->totalBlocks += std::int64_t(r.last) - r.first + 1;
        };
        bool lastTimed = false;
        std::int64_t shift = 0;
        for (std::size_t i = 0; i < runs.size(); ++i) {
            const Run& run = runs[i];
            // The chapter's sound runs on past its last picture (the converter cuts it at the
            // chapter's end), but a still is silent from the end of its cell's last picture:
            // the sound after it (of the cell that follows on the disc) is not the still's.
            const bool end = i + 1 == runs.size() && run.still == 0;
            std::uint32_t vobFirst = 0, vobLast = 0;
            const bool timedBefore = lastTimed;
            lastTimed = run.timed && VobSectors(ifo->vts_c_adt, run.vob, vobFirst, vobLast) && vobFirst <= run.first &&
                        run.last <= vobLast;
            SectorRange own{run.first, run.last};
            if (lastTimed) {
                own.timed = true;
                // The chapter's own sectors keep all the sound before its first picture and after
                // its last, which the converter cuts at the pictures; between two stretches each
                // keeps its own and the frame that spans its first picture (a packet's stamp is
                // that of the first frame that begins in it), which the converter cuts where the
                // stretches meet (DvdStreamJoins).
                own.from = (run.start - (i == 0 ? kOpenTicks : kSoundMarginTicks) + kClockWrap) % kClockWrap;
                own.to = (run.start + run.length + (end ? kOpenTicks : 0)) % kClockWrap;
                if (i > 0 && timedBefore) {
                    shift += runs[i - 1].start + runs[i - 1].length + runs[i - 1].still - run.start;
                    // The stretch before may play on past its last picture (a slide of one
                    // picture with seconds of sound under it), then its still: the step
                    // from its last picture to this stretch's first is at most all of it.
                    s->longestStep = std::max(s->longestStep, double(runs[i - 1].length + runs[i - 1].still) / 90000);
                }
                own.shift = i > 0 && timedBefore ? shift : (shift = 0);
                if (i > 0) s->joins.push_back(double((run.start + own.shift) % kClockWrap) / 90000);
                SectorRange before = own;
                before.own = false;
                before.from = (run.start - kSoundMarginTicks + kClockWrap) % kClockWrap;
                before.to = (run.start + run.length + (end ? kSoundMarginTicks : 0)) % kClockWrap;
                before.first = std::uint32_t(std::max<std::int64_t>(vobFirst, std::int64_t(run.first) - window));
                before.last = run.first - 1;
                // The chapter's first group may be open: its first B pictures, shown before
                // its first key picture, refer to the last pictures of the group before, in
                // the sectors before the chapter. That group (the video object unit before
                // the chapter, in the same video object: one stream, so they decode as a
                // player's continuous decode does) is read with its pictures, which the
                // converter drops as shown before the chapter's start.
                // The unit is read whole, however large: a window of the chapter's own rate
                // (a still lowers it) may hold less than a unit of a high rate before it.
                const std::int64_t lead = i == 0 ? UnitBefore(ifo->vts_vobu_admap, run.first, vobFirst) : -1;
                if (lead >= 0) {
                    before.first = std::min(before.first, std::uint32_t(lead));
                    SectorRange pictures = before;
                    pictures.pictures = true;
                    pictures.first = std::uint32_t(lead);
                    before.last = pictures.first - 1;
                    if (before.first <= before.last) add(before);
                    add(pictures);
                } else if (run.first > vobFirst) {
                    add(before);
                }
                if (i == 0) s->firstPicture = run.start;
            }
            add(own);
            s->chapterBlocks = s->totalBlocks;
            if (lastTimed && run.last < vobLast) {
                SectorRange after = own;
                after.own = false;
                after.from = (run.start - kSoundMarginTicks + kClockWrap) % kClockWrap;
                after.to = (run.start + run.length + (end ? kSoundMarginTicks : 0)) % kClockWrap;
                after.first = run.last + 1;
                after.last = std::uint32_t(std::min<std::int64_t>(vobLast, std::int64_t(run.last) + window));
                add(after);
            }
        }
        for (int c = lastCell + 1; !lastTimed && s->endStill == 0 && c <= pgc->nr_of_cells && s->totalBlocks - s->chapterBlocks < window; ++c) {
            const cell_playback_t& cell = pgc->cell_playback[c - 1];
            if (!played(cell)) continue;
            std::int64_t n = std::min<std::int64_t>(std::int64_t(cell.last_sector) - cell.first_sector + 1,
                                                    window - (s->totalBlocks - s->chapterBlocks));
            SectorRange after{cell.first_sector, std::uint32_t(cell.first_sector + n - 1)};
            after.own = false;
            add(after);
        }
        result = 0;
    } while (false);
    ifoClose(ifo);
    if (result) return result;
    auto* buffer = static_cast<unsigned char*>(av_malloc(kBlocksPerRead * DVD_VIDEO_LB_LEN));
    if (!buffer) return crInternalError;
    s->avio = avio_alloc_context(buffer, kBlocksPerRead * DVD_VIDEO_LB_LEN, 0, s.get(), &DvdStream::Read,
                                 nullptr, &DvdStream::Seek);
    if (!s->avio) {
        av_free(buffer);
        return crInternalError;
    }
    out = std::move(s);
    return 0;
}

namespace {

// The packets of sub-picture stream `substream` in one 2048-byte pack, in their order:
// their bytes and stamp (-1: none).
void SubPicturePackets(const std::uint8_t* pack, int substream, std::vector<std::pair<std::string, std::int64_t>>& out) {
    out.clear();
    if (Be16(pack) != 0 || Be16(pack + 2) != 0x01BA || (pack[4] & 0xC0) != 0x40) return;  // an MPEG-2 pack
    std::size_t at = 14 + (pack[13] & 7);
    while (at + 6 <= DVD_VIDEO_LB_LEN && Be16(pack + at) == 0 && pack[at + 2] == 1) {
        const int id = pack[at + 3];
        const std::size_t end = at + 6 + Be16(pack + at + 4);
        if (end > DVD_VIDEO_LB_LEN) break;
        if (id == 0xBD && at + 9 <= end) {
            const std::size_t header = at + 9 + pack[at + 8];
            if (header < end && pack[header] == substream) {
                const bool stamped = (pack[at + 7] & 0x80) && at + 14 <= header;
                out.emplace_back(std::string(reinterpret_cast<const char*>(pack) + header + 1, end - header - 1),
                                 stamped ? PesStamp(pack + at + 9) : -1);
            }
        }
        at = end;
    }
}

// A packet of a walked sub-picture stream and the sector it lies in.
struct WalkedPacket {
    std::uint32_t sector = 0;
    std::string bytes;
    std::int64_t stamp = -1;
};

// What the backward walks of the process learnt, so that each sector of a title set is
// walked once for a stream, however many chapters (of the converter's inputs, or opened in
// the preview) walk back over it: runs of sectors walked, each with the stream's packets
// found there. Kept per disc, title set and stream, for the last few of them.
class WalkMemory {
public:
    // The run of walked sectors that holds `sector`, from `sector` down to its first one
    // (not below `floor`): `low`, and its packets, by sector and in their packs' order.
    bool Recall(const std::string& key, std::uint32_t sector, std::uint32_t floor, std::uint32_t& low,
                std::vector<WalkedPacket>& packets) {
        std::lock_guard lock(mu_);
        Memory* m = Find(key);
        if (!m) return false;
        auto run = m->runs.upper_bound(sector);
        if (run == m->runs.begin() || (--run)->second.last < sector) return false;
        low = std::max(run->first, floor);
        const std::vector<WalkedPacket>& all = run->second.packets;
        auto from = std::lower_bound(all.begin(), all.end(), low, [](const WalkedPacket& p, std::uint32_t v) { return p.sector < v; });
        auto to = std::upper_bound(all.begin(), all.end(), sector, [](std::uint32_t v, const WalkedPacket& p) { return v < p.sector; });
        packets.assign(from, to);
        return true;
    }

    // Keeps sectors `first` to `last` as walked, with their packets (by sector, in their
    // packs' order), joined to the runs they touch. Sectors another walk kept meanwhile
    // keep what it found.
    void Learn(const std::string& key, std::uint32_t first, std::uint32_t last, std::vector<WalkedPacket> packets) {
        std::lock_guard lock(mu_);
        Memory* m = Find(key);
        if (!m) {
            memories_.push_front({key, {}, 0});
            if (memories_.size() > kWalkMemories) memories_.pop_back();
            m = &memories_.front();
        }
        std::vector<WalkedPacket> joined;
        auto known = [&](std::uint32_t sector) {
            auto run = m->runs.upper_bound(sector);
            return run != m->runs.begin() && (--run)->second.last >= sector;
        };
        for (WalkedPacket& p : packets)
            if (!known(p.sector)) joined.push_back(std::move(p));
        // The runs it overlaps or adjoins.
        auto run = m->runs.upper_bound(last == UINT32_MAX ? last : last + 1);
        while (run != m->runs.begin()) {
            auto before = std::prev(run);
            if (std::uint64_t(before->second.last) + 1 < first) break;
            first = std::min(first, before->first);
            last = std::max(last, before->second.last);
            for (WalkedPacket& p : before->second.packets) {
                m->bytes -= p.bytes.size();
                joined.push_back(std::move(p));
            }
            run = m->runs.erase(before);
        }
        std::stable_sort(joined.begin(), joined.end(), [](const WalkedPacket& a, const WalkedPacket& b) { return a.sector < b.sector; });
        std::size_t bytes = 0;
        for (const WalkedPacket& p : joined) bytes += p.bytes.size();
        // A stream whose walks found more than is worth keeping is walked again instead.
        if (m->bytes + bytes > kWalkMemoryBytes) {
            m->runs.clear();
            m->bytes = 0;
            if (bytes > kWalkMemoryBytes) return;
        }
        m->bytes += bytes;
        m->runs[first] = {last, std::move(joined)};
    }

private:
    struct Run {
        std::uint32_t last = 0;
        std::vector<WalkedPacket> packets;
    };
    struct Memory {
        std::string key;
        std::map<std::uint32_t, Run> runs;  // by first sector
        std::size_t bytes = 0;
    };
    Memory* Find(const std::string& key) {
        for (auto m = memories_.begin(); m != memories_.end(); ++m)
            if (m->key == key) {
                memories_.splice(memories_.begin(), memories_, m);
                return &memories_.front();
            }
        return nullptr;
    }

    std::mutex mu_;
    std::list<Memory> memories_;  // the latest used first
};

WalkMemory& Walked() {
    static auto* memory = new WalkMemory;  // lives as long as the process: walks may outlive statics
    return *memory;
}

}  // namespace

bool DvdStreamSubPicturesBackwards(DvdStream& s, int stream, const AVIOInterruptCB* interrupt,
                                   const std::function<bool(std::string spu, std::int64_t stamp)>& take) {
    const int substream = 0x20 + stream;
    const std::string key = s.walkKey.empty() ? std::string() : s.walkKey + "|" + std::to_string(stream);
    // The stream's packets met since the last stamped one (the first of each sub-picture
    // is stamped), latest first, and their bytes.
    std::vector<std::string> rest;
    std::size_t restBytes = 0;
    // Takes the packets going back, latest first; false once `take` said no.
    auto back = [&](std::string bytes, std::int64_t stamp) {
        if (stamp < 0) {
            restBytes += bytes.size();
            rest.push_back(std::move(bytes));
            if (restBytes > kLargestDvdSubPicture) rest.clear(), restBytes = 0;
            return true;
        }
        std::string spu = std::move(bytes);
        for (auto r = rest.rbegin(); r != rest.rend(); ++r) spu += *r;
        rest.clear(), restBytes = 0;
        // Its size leads it: 16 bits, or 0 and then 32 bits.
        std::size_t whole = spu.size() >= 2 ? Be16(reinterpret_cast<const std::uint8_t*>(spu.data())) : 0;
        if (whole == 0 && spu.size() >= 6)
            whole = std::size_t(Be16(reinterpret_cast<const std::uint8_t*>(spu.data()) + 2)) << 16 |
                    Be16(reinterpret_cast<const std::uint8_t*>(spu.data()) + 4);
        if (whole == 0 || whole > kLargestDvdSubPicture || spu.size() < whole) return true;
        spu.resize(whole);
        return take(std::move(spu), stamp);
    };
    // The run of sectors this walk read since it last met what an earlier walk had read,
    // with their packets, latest first.
    std::uint32_t freshFirst = 0, freshLast = 0;
    std::vector<WalkedPacket> fresh;
    bool reading = false;
    auto keep = [&] {
        if (reading && !key.empty()) Walked().Learn(key, freshFirst, freshLast, {fresh.rbegin(), fresh.rend()});
        fresh.clear();
        reading = false;
    };
    std::vector<std::pair<std::string, std::int64_t>> packets;
    bool ok = true, taking = true;
    for (std::int64_t block = s.totalBlocks - 1; block >= 0 && taking;) {
        std::uint32_t sector = 0, floor = 0;
        if (!s.LocateGoingBack(block, sector, floor)) break;
        std::uint32_t low = 0;
        std::vector<WalkedPacket> known;
        if (!key.empty() && Walked().Recall(key, sector, floor, low, known)) {
            keep();
            for (auto p = known.rbegin(); p != known.rend() && taking; ++p) taking = back(std::move(p->bytes), p->stamp);
            block -= std::int64_t(sector - low) + 1;
            continue;
        }
        // The caller's cancel is asked before each read of the disc.
        if (interrupt && interrupt->callback && !s.Holds(block) && interrupt->callback(interrupt->opaque)) {
            ok = false;
            break;
        }
        const std::uint8_t* pack = s.SectorGoingBack(block);
        if (!pack) {
            ok = false;
            break;
        }
        SubPicturePackets(pack, substream, packets);
        if (reading && sector + 1 != freshFirst) keep();
        if (!reading) freshLast = sector, reading = true;
        freshFirst = sector;
        for (auto p = packets.rbegin(); p != packets.rend(); ++p) fresh.push_back({sector, p->first, p->second});
        for (auto p = packets.rbegin(); p != packets.rend() && taking; ++p) taking = back(std::move(p->first), p->second);
        --block;
    }
    keep();
    return ok;
}

AVIOContext* DvdStreamContext(DvdStream& s) { return s.avio; }
double DvdStreamLength(const DvdStream& s) { return s.lengthSeconds; }
bool DvdStreamFailed(const DvdStream& s) { return s.failed; }
std::int64_t DvdStreamChapterBytes(const DvdStream& s) { return s.chapterBlocks * DVD_VIDEO_LB_LEN; }
bool DvdStreamMayRestartClock(const DvdStream& s) { return s.severalObjects; }
std::int64_t DvdStreamFirstPicture(const DvdStream& s) { return s.firstPicture; }
double DvdStreamLongestStep(const DvdStream& s) { return s.longestStep; }
double DvdStreamEndStill(const DvdStream& s) { return s.endStill; }
const std::vector<double>& DvdStreamJoins(const DvdStream& s) { return s.joins; }

}  // namespace morvconv
