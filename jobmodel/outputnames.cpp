/*
 * Makes the folders and file names a conversion writes, and fills the converter's group and input
 * records from a row's MediaItem. MakeJobFolder sets the thread-local ConvertJobDir.
 * SetOutputPath, UniqueOutputPath and PrepareMemberOutput all build paths under it, and the
 * prepare functions fail when it is empty. A folder must therefore be made on the same thread
 * first, either by PrepareGroupOutput, by PrepareChapterOutput without keepFolder, or by calling
 * MakeJobFolder directly. Names from the user pass through PathPart before they join a path, and
 * the record's text fields are replaced by heap copies through SetText.
 */
#include "jobmodel/outputnames.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "jobmodel/convertstate.h"
#include "libs/morvmessage/morvmessage.h"
#include "platform/core/clock.h"

namespace jobmodel {

// The job name is appended to this with nothing in between.
std::string ConvertOutputDir;
// Each thread has its own job folder; a thread that has made none sees an empty string.
thread_local std::string ConvertJobDir;
std::atomic<int> CancelState{0};
std::atomic<int> TotalConvertedSeconds{0};

namespace {

// lstat is used so that a symbolic link, even a dangling one, counts as taken.
bool Exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// The record's fixed-width fields may fill their whole width without a terminating zero, so
// strnlen stops at the width: a width of 4 holding "abcd" gives "abcd".
std::string Field(const char* text, std::size_t width) { return std::string(text, strnlen(text, width)); }

// Replaces a text the converter will free with a heap copy of `value`.
void SetText(char*& field, const std::string& value) {
    // The old text must be a heap block or null; if strdup fails, the field is left null.
    std::free(field);
    field = strdup(value.c_str());
}

// The output path of a row in the current job folder, if it fits the group's record.
bool SetOutputPath(const MediaItem& item, const std::string& name, GroupMediaUIOption& group) {
    std::string path = UniqueOutputPath(item, ConvertJobDir + PathPart(name) + "." + OutputExtension(item.customSetting));
    // The path needs room for its terminating zero, so a path exactly as long as the field is
    // refused, and the group is left untouched. The memset that follows zero-fills the rest of the
    // field.
    if (path.size() >= sizeof group.outputPath) return false;
    std::memset(group.outputPath, 0, sizeof group.outputPath);
    std::memcpy(group.outputPath, path.data(), path.size());
    return true;
}

void FinishGroup(const MediaItem& item, GroupMediaUIOption& group) {
    // With no effect record the volume is set to 255.
    if (item.customSetting) FillConvertGroupOption(*item.customSetting, group);
    group.volume = item.effect ? item.effect->volume : 255;
    group.prepared = 1;
}

}  // namespace

// "a/b" becomes "a_b" and ".x" becomes "_x"; only the first character is checked for a dot, so
// ".." becomes "_.", and an empty name stays empty.
std::string PathPart(const std::string& name) {
    std::string part = name;
    for (char& c : part)
        if (c == '/') c = '_';
    if (!part.empty() && part.front() == '.') part.front() = '_';
    return part;
}

std::string OutputExtension(const CustomSetting* setting) {
    const std::string ext = setting ? Field(setting->FileExtension, sizeof setting->FileExtension) : "";
    return ext.empty() ? "flv" : PathPart(ext);
}

std::string DestinationName(const std::string& stem, const CustomSetting* setting, std::size_t limit) {
    const std::string ext = "." + OutputExtension(setting);
    // Characters are counted as bytes that are not UTF-8 continuation bytes (10xxxxxx).
    const auto extCharacters = std::size_t(
        std::count_if(ext.begin(), ext.end(), [](unsigned char c) { return (c & 0xC0) != 0x80; }));
    // Counted in characters, and always within the bytes of a row's destination field.
    constexpr std::size_t kField = sizeof(ItemRow::destination) - 1;
    // room is the number of bytes left for the stem; it is 0 when the extension alone fills the
    // field.
    const std::size_t room = kField > ext.size() ? kField - ext.size() : 0;
    // With limit 10 and ".mp4" (4 characters), the stem keeps at most 6 characters; with limit 4
    // or less, only ".mp4" is returned.
    const std::size_t keep = limit > extCharacters ? CharacterCut(stem, limit - extCharacters, room) : 0;
    return stem.substr(0, keep) + ext;
}

std::string JobName(const MediaItem& item) {
    // A destination with no "." makes find_last_of return npos, and substr then keeps the whole
    // name.
    std::string destination = Field(item.row.destination, sizeof item.row.destination);
    // Only the extension goes: "my.movie.flv" is written as "my.movie.<ext>", the file
    // the row names.
    std::string name = destination.substr(0, destination.find_last_of('.'));
    // A name made of nothing would give a folder named only by the time and a file named
    // only by its extension; the item name says what the row is.
    return name.empty() ? Field(item.name, sizeof item.name) : name;
}

std::string TimeText() {
    platform::SYSTEMTIME t;
    platform::GetLocalTime(&t);
    return std::to_string(t.wYear) + "-" + std::to_string(t.wMonth) + "-" + std::to_string(t.wDay) + "-" +
           std::to_string(t.wHour) + "-" + std::to_string(t.wMinute) + "-" + std::to_string(t.wSecond);
}

bool MakeJobFolder(const std::string& name) {
    // Cleared first, so that every failure leaves it empty for the prepare functions to detect.
    ConvertJobDir.clear();
    const std::string base = ConvertOutputDir + PathPart(name) + "-" + TimeText();
    // Tries "base", then "base(1)", "base(2)" and so on; mkdir fails with EEXIST on any existing
    // name, so no folder is ever shared, even with a concurrent run.
    for (int n = 0; n < 10000; ++n) {
        std::string folder = n == 0 ? base : base + "(" + std::to_string(n) + ")";
        if (::mkdir(folder.c_str(), 0777) == 0) {
            ConvertJobDir = folder + "/";
            return true;
        }
        if (errno != EEXIST) return false;  // too long, no permission, no parent...
    }
    return false;
}

std::string UniqueOutputPath(const MediaItem& item, const std::string& path) {
    if (!Exists(path)) return path;
    size_t dot = path.find_last_of('.');
    size_t slash = path.find_last_of('/');
    // A dot counts only after the last "/", so a dot in a folder name is never taken as the
    // extension.
    std::string ext = dot != std::string::npos && (slash == std::string::npos || dot > slash) ? path.substr(dot + 1) : "";
    std::string name = PathPart(Field(item.name, sizeof item.name));
    // The candidate lies in ConvertJobDir and is named from the item, whatever folder `path` was
    // in; n grows until a name is free, with no upper bound.
    for (int n = 1;; ++n) {
        std::string candidate = ConvertJobDir + name + "(" + std::to_string(n) + ")." + ext;
        if (!Exists(candidate)) return candidate;
    }
}

std::string BasePath(const std::string& outputPath) {
    size_t dot = outputPath.find_last_of('.');
    return dot == std::string::npos ? outputPath : outputPath.substr(0, dot);
}

std::string ThumbnailPath(const std::string& outputPath) { return BasePath(outputPath) + ".jpg"; }

std::string PagePath(const std::string& jobFolder, const std::string& name) {
    return jobFolder + PathPart(name) + ".html";
}

int FillConvertGroupOption(const CustomSetting& s, GroupMediaUIOption& group) {
    SetText(group.formatName, Field(s.FormatName, sizeof s.FormatName));
    group.formatNumber = s.FormatNumber;
    SetText(group.videoEncoder, Field(s.VideoEncoder, sizeof s.VideoEncoder));
    group.videoBitrate = s.VideoBitRate;
    // Width and Height of 640 and 480 give "640x480".
    SetText(group.frameSize, std::to_string(s.Width) + "x" + std::to_string(s.Height));
    group.frameRate = s.FrameRate;
    SetText(group.audioEncoder, Field(s.AudioEncoder, sizeof s.AudioEncoder));
    group.audioBitrate = s.AudioBitrate;
    group.audioChannels = s.Channel;
    group.audioSampleRate = s.SimpleRate;
    return 0;
}

int SetMediaTrim(const TimeRange& range, MediaUIOption& input) {
    input.trimStart = range.start;
    // A range from 30 to 90 gives a start of 30 and a length of 60.
    input.trimLength = range.end - range.start;
    return 0;
}

void SetMediaTrimExact(double start, double length, MediaUIOption& input) {
    input.trimStartExact = start;
    input.trimLengthExact = length;
}

void SetWholeChapterTrim(const MediaItem& item, MediaUIOption& input) {
    // A DVD chapter runs to its last picture: the time its disc lists may be short of it.
    input.trimStart = 0;
    // A DVD chapter, or a row without media information, gets length 0, which runs to the end; the
    // exact trim is zeroed so the whole seconds apply.
    input.trimLength = item.dvdChapter || !item.mediaInfo ? 0 : item.mediaInfo->durationSeconds;
    SetMediaTrimExact(0, 0, input);
}

int SetMediaCrop(const CropSetting& crop, MediaUIOption& input) {
    input.cropTop = crop.top;
    input.cropBottom = crop.bottom;
    input.cropLeft = crop.left;
    input.cropRight = crop.right;
    SetText(input.aspect, Field(crop.aspect, sizeof crop.aspect));
    return 0;
}

int SetMediaEffect(const EffectSetting& effect, MediaUIOption& input) {
    input.brightness = effect.brightness;
    input.contrast = effect.contrast;
    input.saturation = effect.saturation;
    input.verticalFlip = effect.verticalFlip;
    input.horizontalFlip = effect.horizontalFlip;
    input.effect = effect.effect;
    return 0;
}

int PrepareGroupOutput(const MediaItem& item, GroupMediaUIOption& group) {
    const std::string name = JobName(item);
    // When the folder is made but the path does not fit, ConvertJobDir stays set to the new folder
    // while the group is left unchanged.
    if (!MakeJobFolder(name) || !SetOutputPath(item, name, group)) return prJobFolderFailed;
    FinishGroup(item, group);
    return 0;
}

int PrepareChapterOutput(const MediaItem& item, GroupMediaUIOption& group, MediaUIOption& input, bool keepFolder,
                         bool useTrim) {
    const std::string name = JobName(item);
    if (!keepFolder && !MakeJobFolder(name)) return prJobFolderFailed;
    // The empty check also covers keepFolder when no folder has been made on this thread.
    if (ConvertJobDir.empty() || !SetOutputPath(item, name, group)) return prJobFolderFailed;
    if (useTrim && item.timeRange) {
        SetMediaTrim(*item.timeRange, input);
    } else {
        SetWholeChapterTrim(item, input);
    }
    // Without crop or effect records, the input keeps whatever crop and effect values it already
    // held.
    if (item.crop) SetMediaCrop(*item.crop, input);
    if (item.effect) SetMediaEffect(*item.effect, input);
    input.audioId = item.audioId;
    input.subtitleId = BurnedSubtitle(item);
    FinishGroup(item, group);
    return 0;
}

int PrepareMemberOutput(const MediaItem& item, GroupMediaUIOption& group) {
    // This uses the folder made earlier on this thread, for example by PrepareGroupOutput for the
    // show.
    if (ConvertJobDir.empty() || !SetOutputPath(item, JobName(item), group)) return prJobFolderFailed;
    FinishGroup(item, group);
    return 0;
}

}  // namespace jobmodel
