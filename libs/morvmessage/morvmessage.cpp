/*
 * Turns a numeric result code into a fixed English message by searching one constant table. The
 * table holds the converter's named codes, the player maker's literal codes 601 to 617 and the
 * program's own 7xx codes. getErrorInfo scans it in order and returns the first matching text, or
 * a generic text when no entry matches. Every returned pointer is a string literal with static
 * storage.
 */
#include "libs/morvmessage/morvmessage.h"

#include "libs/morvconverter/morvconverter.h"

namespace {

// One row of the table, fixed at compile time: a result code and the text shown for it.
struct Entry {
    std::int32_t code;
    const char* text;
};

// Searched front to back. Order matters only if a code appeared twice, because the first row with
// that code wins.
constexpr Entry kTexts[] = {
    {crSuccess, "Convert Successful!"},
    {crCancelled, "Conversion cancelled."},
    {crIncompleteJob, "The conversion job has no input or no output file."},
    {crInputUnreadable, "The source file cannot be opened or read."},
    {crInputUnknownFormat, "The source file is not a known media format."},
    {crNoVideo, "The source has no video."},
    {crUnknownCodec, "The source's video codec is not supported."},
    {crDamagedInput, "The source is damaged: no picture could be decoded."},
    {crOutputUnwritable, "The output file cannot be written (check the output folder)."},
    {crUnknownOutputFormat, "The output format is not supported."},
    {crEncoderMissing, "The output's video or audio codec is not available."},
    {crEncoderRefused, "The output settings (frame size, frame rate or bit rate) are not valid for the codec."},
    {crTrimBeyondEnd, "The start time lies beyond the end of the source."},
    {crCropTooLarge, "The crop is larger than the picture."},
    {crDvdUnreadable, "The DVD chapter cannot be read."},
    {crAudioStreamMissing, "The chosen audio track is not in the source."},
    {crSubtitleStreamMissing, "The chosen subtitle is not in the source."},
    {crInternalError, "The conversion failed inside the media libraries."},
    {crNoWholePicture, "The source holds no whole picture (it may be cut short): nothing was converted."},
    {crConverterFault, "The conversion failed inside the program."},
    {601, "The video has no sound the player can carry."},
    {602, "The video has no picture the player can carry."},
    {603, "No font could be loaded for the player's text."},
    {604, "A player template could not be read (invalid file handle)."},
    {605, "A player template could not be read (invalid seek)."},
    {606, "A player template could not be read (seek failed)."},
    {607, "The size of a player template cannot be found."},
    {608, "A player script template cannot be read."},
    {609, "The player file cannot be written."},
    {610, "A picture of the player is neither a readable PNG nor JPEG."},
    {611, "The player's script could not be compiled."},
    {612, "A skin, effect or preloader clip of the player is missing or damaged."},
    {613, "The converted video cannot be read into the player."},
    {614, "The player settings cannot make a player."},
    {615, "Memory ran out while the player was built."},
    {616, "The head and tail credits are too long for the player's frame rate: a Flash player holds at most 65,535 frames."},
    {617, "The video with its credits is too long for an embedded player at this frame rate: a Flash player holds at most 65,535 frames."},
    {prJobFolderFailed, "The job folder cannot be created."},
    {prSegmentNotFound, "The clip segment of this item is gone."},
    {prTitleNotFound, "The DVD title of this item is not loaded."},
    {prNoInput, "The item has nothing to convert."},
    {prThumbnailFailed, "The video was converted, but its thumbnail could not be made."},
    {prPlayerFailed, "The video was converted, but its player could not be built."},
    {prPageFailed, "The video was converted, but its HTML page could not be written."},
    {prRowAborted, "An unexpected error stopped the conversion at this item."},
    {prDiscChanged, "The DVD this item was added from is no longer where it was read (or another disc is there now): load that DVD again."},
    {prScriptCopyFailed, "The video was converted, but the page script or its Flash player could not be copied beside the page."},
};

}  // namespace

// The reserved and language arguments are ignored, so the text is the same for any language. Each
// call is a linear scan of about fifty rows. For example, code 705 returns the thumbnail message.
const char* getErrorInfo(std::int32_t code, std::int32_t, std::int32_t) {
    for (const Entry& e : kTexts)
        if (e.code == code) return e.text;
    // Reached by any code that has no row, so the result is never null.
    return "Conversion failed (unknown error).";
}
