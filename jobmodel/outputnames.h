#pragma once
// Job folders, output names and the converter's job and input records of one row.
#include <cstdint>
#include <string>

#include "jobmodel/mediaitem.h"

namespace jobmodel {

// The job's name: the row's destination name without its extension (up to its last
// "."); the item name when that leaves nothing.
std::string JobName(const MediaItem& item);

// A name as one component of a path: every "/" and a leading "." become "_", so that
// no name given by the user (an item, a destination, a slide show) can leave its folder
// or hide in it.
std::string PathPart(const std::string& name);

// Local year, month, day, hour, minute and second without leading zeros, joined by "-",
// all from one reading of the clock (2010-2-9-8-5-3).
std::string TimeText();

// Makes a new job folder in ConvertOutputDir named PathPart(name) + "-" + time text, and stores it
// with a trailing "/" in ConvertJobDir. A folder of that name that already exists is
// never reused: "(1)", "(2)", ... are appended until a new folder is made. Returns false
// (ConvertJobDir empty) when no folder can be made, for example when the path is too long.
bool MakeJobFolder(const std::string& name);

// The extension of the file a run writes with this option record (the row's own, or a
// slide member's show's): the profile's file extension as a path part, or "flv", the
// program's own kind, when the record names none. The run names its output by it and the
// job list's destinations show it, so the name shown is the file written.
std::string OutputExtension(const CustomSetting* setting);

// A destination name: `stem`, ".", and OutputExtension(setting); the stem is cut between
// characters so that the whole keeps to `limit` characters (code points, not bytes) and to
// the bytes of a row's destination field, with its extension whole.
std::string DestinationName(const std::string& stem, const CustomSetting* setting, std::size_t limit);

// `path` when it names no existing file; otherwise job folder + PathPart(item name) + "(n)" + "."
// + the extension of `path`, for the first n = 1, 2, ... that names no existing file.
std::string UniqueOutputPath(const MediaItem& item, const std::string& path);

// The output path without its extension; the thumbnail beside it; the page of a job
// (named by PathPart(name)).
std::string BasePath(const std::string& outputPath);
std::string ThumbnailPath(const std::string& outputPath);
std::string PagePath(const std::string& jobFolder, const std::string& name);

// Copies the option record's format, codec values and frame size into the group
// (texts as heap copies that the converter frees). Returns 0.
int FillConvertGroupOption(const CustomSetting& setting, GroupMediaUIOption& group);
int SetMediaTrim(const TimeRange& range, MediaUIOption& input);
// The trim to the picture, in seconds, beside the whole seconds of SetMediaTrim: the
// converter takes it when either is above 0 (length 0 = to the end).
void SetMediaTrimExact(double start, double length, MediaUIOption& input);
// A whole chapter row's trim: a DVD chapter from 0 to its last picture (no length: the
// length its disc lists may be short of its pictures, or missing), any other row from 0
// over its media information's whole seconds.
void SetWholeChapterTrim(const MediaItem& item, MediaUIOption& input);
int SetMediaCrop(const CropSetting& crop, MediaUIOption& input);
int SetMediaEffect(const EffectSetting& effect, MediaUIOption& input);

// Result of preparing a job: 0, or the program's result code for the row.
// A new job folder for the row, its unique output path, the group's values, volume and
// prepared flag. On failure nothing is set in the group.
int PrepareGroupOutput(const MediaItem& item, GroupMediaUIOption& group);
// For a DVD chapter row: as above (in the current job folder when keepFolder is true),
// plus the input's trim (the row's time range when useTrim, else the whole chapter),
// crop, effect and streams.
int PrepareChapterOutput(const MediaItem& item, GroupMediaUIOption& group, MediaUIOption& input, bool keepFolder,
                         bool useTrim);
// For one member of a slide show: its output in the current job folder (no new folder).
int PrepareMemberOutput(const MediaItem& item, GroupMediaUIOption& group);

}  // namespace jobmodel
