/*
 * Builds an SWF player movie from a group of options and writes it to the group's output path.
 * BuildPlayer checks and prepares the options, then runs a PlayerBuild, which picks the embedded
 * or progressive layout. Each layout step adds content to movie_ and advances frames. Every object
 * the SWF library creates is registered through Keep and destroyed when the PlayerBuild goes away.
 * The first error code is kept in error_, each later step tests Failed() before going on, and Run
 * returns that code.
 */
#include "playermaker/build.h"

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "playermaker/prepare.h"
#include "playermaker/script.h"
#include "playermaker/templates.h"
#include "swf/swf.h"

namespace morvbrindle {

namespace {

// AddText falls back to this font, resolved under the template root, when the requested font file
// cannot be loaded.
constexpr const char* kFallbackFont = "arial.ttf";
// The press handler of a video decoration opens this address in a new window.
constexpr const char* kVideoOverlayLink = "about:blank";

// Keeps only the low 8 bits, so 256 gives 0 and 300 gives 44.
byte Channel(int value) { return static_cast<byte>(value & 0xFF); }

// True when a file can be created in the folder of `path` (probed with a name of our own).
bool FolderWritable(const std::string& path) {
    // The probe goes in the folder part of `path`: for "out/a.swf" with pid 1234 it is
    // "out/.probe1234", and with no slash it is relative to the current folder.
    const auto slash = path.rfind('/');
    std::string probe = (slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1)) + ".probe" +
                        std::to_string(getpid());
    // O_EXCL means an existing file of that name is never opened or later unlinked. The pid keeps
    // the name distinct per process.
    int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    close(fd);
    unlink(probe.c_str());
    return true;
}

// The build context: the movie, what the build made (released newest first when the build
// ends, whatever its outcome) and the first error.
class PlayerBuild {
public:
    // The group's player is dereferenced here, so group.player must be set before construction.
    explicit PlayerBuild(KbnUIGroupOption& group) : group_(group), player_(*group.player) {}
    ~PlayerBuild() {
        // Objects registered later, such as a fill added to a shape, are destroyed before the
        // objects they were made from.
        for (auto it = cleanup_.rbegin(); it != cleanup_.rend(); ++it) (*it)();
    }
    // Copying would run the cleanup list twice.
    PlayerBuild(const PlayerBuild&) = delete;
    PlayerBuild& operator=(const PlayerBuild&) = delete;

    // Returns 0 on success, otherwise the first error code recorded by any step.
    int Run() {
        if (group_.generate->swfType == stProgressive) {
            BuildProgressive();
        } else {
            BuildEmbedded();
        }
        return error_;
    }

private:
    // Records the first failure; returns false so callers can `return Fail(...)`.
    bool Fail(int error) {
        // Later failures never overwrite the first code, so Run reports the root cause.
        if (error_ == 0) error_ = error;
        return false;
    }
    bool Failed() const { return error_ != 0; }

    // Registers `destroy` only for a non-null object and hands the object back unchanged, so a
    // create call can be wrapped inline and the caller still tests for null.
    template <typename T>
    T Keep(T object, void (*destroy)(T)) {
        if (object) cleanup_.push_back([object, destroy] { destroy(object); });
        return object;
    }

    // --- frame steps -------------------------------------------------------------------

    bool CreateMovie() {
        // Version 8 is set both as the library default and on the movie itself.
        Ming_useSWFVersion(8);
        movie_ = Keep(newSWFMovieWithVersion(8), destroySWFMovie);
        if (!movie_) return Fail(kbnErrNoMemory);
        SWFMovie_setRate(movie_, player_.frameRate);
        float height = static_cast<float>(player_.height);
        // An embedded movie whose controls are shown gets room for the control bar below the
        // picture: a height of 240 with a bar of 30 gives 270.
        if (group_.generate->swfType == stEmbedded && player_.hideAll == 0) height += player_.controlBarHeight;
        SWFMovie_setDimension(movie_, static_cast<float>(player_.width), height);
        SWFMovie_setBackground(movie_, Channel(player_.backgroundRed), Channel(player_.backgroundGreen),
                               Channel(player_.backgroundBlue));
        return true;
    }

    SWFPrebuiltClip ReadClip(const std::string& path) {
        SWFPrebuiltClip clip = Keep(newSWFPrebuiltClip_fromFile(path.c_str()), destroySWFPrebuiltClip);
        // The error is recorded, but null is still returned, so callers test the clip.
        if (!clip) Fail(kbnErrBadClip);
        return clip;
    }

    // Places the template clip `rest` (below the template root) and names it; null on failure.
    SWFDisplayItem LoadClip(const std::string& rest, const char* name) {
        SWFPrebuiltClip clip = ReadClip(TemplatePath(rest));
        if (!clip) return nullptr;
        SWFDisplayItem item = SWFMovie_add(movie_, clip);
        // The name lets the movie's scripts address the placed clip.
        if (item) SWFDisplayItem_setName(item, name);
        return item;
    }

    bool AddSkin() { return LoadClip("Players/" + std::string(FieldText(player_.skinFile)), "play_layer") != nullptr; }

    SWFDisplayItem AddEffect() {
        // No effect configured is not an error: null comes back without Fail, so callers tell
        // absence from failure with Failed().
        if (FieldText(player_.effectFile).empty()) return nullptr;
        return LoadClip("Effect/" + std::string(FieldText(player_.effectFile)), "effect_mc");
    }

    bool ReadScriptTemplate(const char* rest, std::string& text) {
        CipherFileResult result = ReadTemplate(rest);
        // The template reader's own error code is passed on.
        if (result.error != 0) return Fail(result.error);
        text = std::move(result.text);
        return true;
    }

    SWFAction Compile(const std::string& source) {
        SWFAction action = Keep(newSWFAction(source.c_str()), destroySWFAction);
        // A compile error counts as failure even when an action object was made; that object is
        // already registered, so it is still destroyed.
        if (!action || SWFAction_getError(action)) {
            Fail(kbnErrBadScript);
            return nullptr;
        }
        return action;
    }

    bool AddScript(const std::string& source) {
        SWFAction action = Compile(source);
        if (!action) return false;
        SWFMovie_add(movie_, action);
        return true;
    }

    bool AddPlayerScript(const std::string& playlist) {
        std::string playerTemplate, callerTemplate;
        if (!ReadScriptTemplate("Players/templete.dat", playerTemplate)) return false;
        if (!ReadScriptTemplate("Players/caller.dat", callerTemplate)) return false;
        // The player template, the playlist, the setup script and the caller template are joined
        // into one script and added to the current frame.
        return AddScript(AssemblePlayerScript(playerTemplate, playlist, PlayerSetupScript(group_), callerTemplate));
    }

    // The preloader clip with its script in a frame of their own; null when there is none.
    SWFPrebuiltClip AddPreloaderFrame(SWFDisplayItem* item) {
        *item = nullptr;
        // Without a preloader file this returns null with no error recorded. `*item` was cleared
        // first, so the caller never sees a stale item.
        if (FieldText(player_.preloaderFile).empty()) return nullptr;
        SWFPrebuiltClip clip = ReadClip(TemplatePath("Preloader/" + std::string(FieldText(player_.preloaderFile))));
        if (!clip) return nullptr;
        *item = SWFMovie_add(movie_, clip);
        if (*item) SWFDisplayItem_setName(*item, "loading");
        std::string script;
        if (!ReadScriptTemplate("Preloader/templete.dat", script) || !AddScript(script)) return nullptr;
        // Closing the frame keeps the preloader clip and its script alone in the first frame.
        SWFMovie_nextFrame(movie_);
        return clip;
    }

    bool Save() {
        // Closes the last open frame so that content added since the previous nextFrame is
        // written.
        SWFMovie_nextFrame(movie_);
        const std::string path(FieldText(group_.outputPath));
        // A negative result from the save means it failed.
        if (SWFMovie_save(movie_, path.c_str()) >= 0) return true;
        // Stream data is read from the FLV while saving: when the folder takes files, the
        // movie's content failed.
        return Fail(FolderWritable(path) ? kbnErrBadFlv : kbnErrCannotWrite);
    }

    // --- display items -----------------------------------------------------------------

    SWFDisplayItem AddText(std::string_view fontFile, std::string_view text, int x, int y, int height, int red,
                           int green, int blue) {
        // The requested font is tried first and then kFallbackFont. kbnErrNoFont is recorded only
        // when both fail or the text object was not made.
        SWFText swfText = Keep(newSWFText(), destroySWFText);
        SWFFont font = Keep(newSWFFont_fromFile(std::string(fontFile).c_str()), destroySWFFont);
        if (!font) font = Keep(newSWFFont_fromFile(TemplatePath(kFallbackFont).c_str()), destroySWFFont);
        if (!swfText || !font) {
            Fail(kbnErrNoFont);
            return nullptr;
        }
        SWFText_setFont(swfText, font);
        // Alpha 255 makes the text fully opaque.
        SWFText_setColor(swfText, Channel(red), Channel(green), Channel(blue), 255);
        SWFText_setHeight(swfText, static_cast<float>(height));
        SWFText_addString(swfText, std::string(text).c_str());
        SWFDisplayItem item = SWFMovie_add(movie_, swfText);
        if (item) SWFDisplayItem_moveTo(item, x, y);
        return item;
    }

    // A button showing the picture (PNG or JPEG, told by its content) at x, y, scaled to the
    // target size, with an optional press action.
    SWFDisplayItem AddPictureButton(std::string_view file, int x, int y, int width, int height,
                                    const std::string& pressAction) {
        SWFInput input = Keep(newSWFInput_filename(std::string(file).c_str()), destroySWFInput);
        // A bitmap is attempted only when the file opened. Either failure gives kbnErrBadPicture.
        SWFBitmap bitmap = input ? Keep(newSWFBitmap_fromInput(input), destroySWFBitmap) : nullptr;
        if (!bitmap) {
            Fail(kbnErrBadPicture);
            return nullptr;
        }
        const int pictureWidth = SWFBitmap_getWidth(bitmap);
        const int pictureHeight = SWFBitmap_getHeight(bitmap);
        SWFShape shape = Keep(newSWFShape(), destroySWFShape);
        SWFButton button = Keep(newSWFButton(), destroySWFButton);
        // The bitmap fill is drawn at the picture's own size. Fitting to the target size is done
        // later by scaling the placed item.
        SWFFill fill = Keep(SWFShape_addBitmapFill(shape, bitmap, SWFFILL_TILED_BITMAP), destroySWFFill);
        SWFShape_setLeftFill(shape, fill);
        SWFShape_setLine(shape, 0, 0, 0, 0, 0);
        DrawRectangle(shape, pictureWidth, pictureHeight);
        // The same shape serves as all four button states, including the hit area, so the whole
        // picture is clickable and does not change on hover or press.
        SWFButton_addCharacter(button, shape, SWFBUTTON_UP | SWFBUTTON_OVER | SWFBUTTON_DOWN | SWFBUTTON_HIT);
        if (!pressAction.empty()) {
            SWFAction action = Compile(pressAction);
            // A compile failure leaves the button unplaced, and the error is already recorded.
            if (!action) return nullptr;
            SWFButton_addAction(button, action, SWFBUTTON_MOUSEDOWN);
        }
        SWFDisplayItem item = SWFMovie_add(movie_, button);
        if (!item) return nullptr;
        SWFDisplayItem_moveTo(item, x, y);
        // Scaling only happens when the sizes differ: a 320x240 picture shown at 640x480 is scaled
        // 2.0 by 2.0.
        if (width != pictureWidth || height != pictureHeight) {
            SWFDisplayItem_scaleTo(item, static_cast<double>(width) / pictureWidth,
                                   static_cast<double>(height) / pictureHeight);
        }
        return item;
    }

    SWFDisplayItem AddColourCard(int width, int height, int red, int green, int blue) {
        SWFShape shape = Keep(newSWFShape(), destroySWFShape);
        SWFButton button = Keep(newSWFButton(), destroySWFButton);
        SWFFill fill = Keep(SWFShape_addSolidFill(shape, Channel(red), Channel(green), Channel(blue), 255),
                            destroySWFFill);
        SWFShape_setLeftFill(shape, fill);
        // The outline has the fill's colour, so the edge does not show.
        SWFShape_setLine(shape, 0, Channel(red), Channel(green), Channel(blue), 255);
        DrawRectangle(shape, width, height);
        SWFButton_addCharacter(button, shape, SWFBUTTON_UP | SWFBUTTON_OVER | SWFBUTTON_DOWN | SWFBUTTON_HIT);
        return SWFMovie_add(movie_, button);
    }

    // Each drawLine is relative to the pen. Right, down, left and up bring it back to the start,
    // closing the filled region at width by height.
    static void DrawRectangle(SWFShape shape, int width, int height) {
        SWFShape_drawLine(shape, width, 0);
        SWFShape_drawLine(shape, 0, height);
        SWFShape_drawLine(shape, -width, 0);
        SWFShape_drawLine(shape, 0, -height);
    }

    static void Remove(SWFDisplayItem item) {
        // Accepts null, so items that were never created can be passed straight through.
        if (item) SWFDisplayItem_remove(item);
    }

    // --- credits and decoration --------------------------------------------------------

    // The credit's card or picture, its text and the effect for its duration; the items
    // are removed at the end (gone from the frame the caller closes next).
    bool AddCreditFrames(const KbnUIInsertAdOption& credit) {
        const std::string_view image = FieldText(credit.image);
        const std::string_view text = FieldText(credit.text);
        // A credit with neither image nor text adds no frames and succeeds.
        if (image.empty() && text.empty()) return true;
        // Without an image, a colour card of player size is used. With an image, the picture is
        // stretched to player size with no press action.
        SWFDisplayItem background =
            image.empty() ? AddColourCard(player_.width, player_.height, credit.cardRed, credit.cardGreen, credit.cardBlue)
                          : AddPictureButton(image, 0, 0, player_.width, player_.height, {});
        // Tests the recorded error rather than the item, so an item the movie did not place, with
        // no error, does not stop the credit.
        if (Failed()) return false;
        SWFDisplayItem textItem = nullptr;
        if (!text.empty()) {
            textItem = AddText(FieldText(credit.fontFile), text, credit.x, credit.y, credit.fontSize, credit.textRed,
                               credit.textGreen, credit.textBlue);
            if (Failed()) return false;
        }
        SWFDisplayItem effect = AddEffect();
        if (Failed()) return false;
        // The credit stays on screen for CreditFrames frames, derived from the frame rate and the
        // credit's duration.
        const int frames = CreditFrames(player_.frameRate, credit.duration);
        for (int i = 0; i < frames; ++i) SWFMovie_nextFrame(movie_);
        Remove(background);
        Remove(textItem);
        Remove(effect);
        return true;
    }

    // The decoration of an embedded player; null when there is none (or on failure).
    SWFDisplayItem AddOverlay(const KbnUIOverlayADOption& overlay) {
        // The kind selects an image button, a text or a video clip. Any other kind gives null with
        // no error.
        switch (overlay.kind) {
            case okImage:
                if (FieldText(overlay.file).empty()) return nullptr;
                // The image's press action opens the overlay's click address in its target window.
                return AddPictureButton(FieldText(overlay.file), overlay.x, overlay.y, overlay.width, overlay.height,
                                        OpenLinkAction(FieldText(overlay.clickUrl), FieldText(overlay.target)));
            case okText:
                if (FieldText(overlay.text).empty()) return nullptr;
                return AddText(FieldText(overlay.fontFile), FieldText(overlay.text), overlay.x, overlay.y,
                               overlay.fontSize, overlay.red, overlay.green, overlay.blue);
            case okVideo:
                return AddVideoOverlay(FieldText(overlay.file));
            default:
                return nullptr;
        }
    }

    SWFDisplayItem AddVideoOverlay(std::string_view file) {
        SWFVideoStream stream = OpenVideo(file);
        if (!stream) return nullptr;
        SWFMovieClip clip = Keep(newSWFMovieClip(), destroySWFMovieClip);
        SWFMovieClip_add(clip, stream);
        SWFAction press = Compile(std::string("this.onPress = function() {\n\tgetURL(\"") + kVideoOverlayLink +
                                  "\", \"_blank\");\n};\n");
        if (!press) return nullptr;
        SWFMovieClip_add(clip, press);
        // One clip frame per video frame lets the whole stream play inside the clip.
        for (int i = SWFVideoStream_getNumFrames(stream); i > 0; --i) SWFMovieClip_nextFrame(clip);
        SWFDisplayItem item = SWFMovie_add(movie_, clip);
        if (!item) return nullptr;
        // The video decoration always gets scale 0.1 and position 200,200, whatever the overlay
        // record holds.
        SWFDisplayItem_scaleTo(item, 0.1, 0.1);
        SWFDisplayItem_moveTo(item, 200, 200);
        return item;
    }

    SWFVideoStream OpenVideo(std::string_view file) {
        SWFInput input = Keep(newSWFInput_filename(std::string(file).c_str()), destroySWFInput);
        SWFVideoStream stream = input ? Keep(newSWFVideoStream_fromInput(input), destroySWFVideoStream) : nullptr;
        if (!stream) {
            // The message goes to stdout as well as recording kbnErrNoVideoStream.
            std::fputs("Could not create SWFVideoStream from file\n", stdout);
            std::fflush(stdout);
            Fail(kbnErrNoVideoStream);
        }
        return stream;
    }

    // --- the two players ---------------------------------------------------------------

    // The video of the first media record with its sound, fitted into the player, under the
    // decoration and the effect; one movie frame per video frame.
    bool AddEmbeddedVideo(const KbnUIMediaOption& media) {
        const std::string flv(FieldText(media.flvPath));
        // The sound is read from the same FLV as the video, through a separate input.
        SWFInput soundInput = Keep(newSWFInput_filename(flv.c_str()), destroySWFInput);
        SWFSoundStream sound = soundInput ? Keep(newSWFSoundStream_fromInput(soundInput), destroySWFSoundStream) : nullptr;
        if (!sound) {
            std::fputs("Could not create SWFSoundStream\n", stderr);
            return Fail(kbnErrNoSoundStream);
        }
        SWFMovie_setSoundStream(movie_, sound);
        SWFVideoStream video = OpenVideo(flv);
        if (!video) return false;

        // The record's video size is used only when both sides are positive; otherwise the video
        // takes the player's size.
        const bool sized = media.videoWidth > 0 && media.videoHeight > 0;
        SWFVideoStream_setDimension(video, sized ? media.videoWidth : player_.width,
                                    sized ? media.videoHeight : player_.height);
        int frames = SWFVideoStream_getNumFrames(video);
        // A preview keeps at most four seconds: at 25 fps that is 100 frames.
        if (group_.isPreview) frames = std::min(frames, TruncToInt(player_.frameRate * 4.0));
        const KbnUIInsertAdOption* head = group_.headCredit;
        const KbnUIInsertAdOption* tail = group_.tailCredit;
        // The video frames plus the preloader and credit frames counted by FramesBesideVideo must
        // not exceed KBN_MAX_FRAMES. A missing credit passes a null duration.
        if (frames + FramesBesideVideo(player_.frameRate, !FieldText(player_.preloaderFile).empty(),
                                       head ? &head->duration : nullptr, tail ? &tail->duration : nullptr) >
            KBN_MAX_FRAMES)
            return Fail(kbnErrVideoTooLong);
        SWFDisplayItem videoItem = SWFMovie_add(movie_, video);
        // Letterboxing is only needed when the record's size differs from the player's.
        if (videoItem && sized && (media.videoWidth != player_.width || media.videoHeight != player_.height)) {
            FitVideo(videoItem, media.videoWidth, media.videoHeight);
        }

        SWFDisplayItem overlayItem = nullptr;
        int removeAfter = 0;
        if (group_.overlay) {
            overlayItem = AddOverlay(*group_.overlay);
            if (Failed()) return false;
            // The overlay end time in seconds becomes a frame count: 3 s at 25 fps gives 75. A
            // value of 0 keeps the overlay for the whole video.
            removeAfter = TruncToInt(static_cast<float>(group_.overlay->endTime) * player_.frameRate);
        }
        SWFDisplayItem effect = AddEffect();
        if (Failed()) return false;
        for (int i = 0; i < frames; ++i) {
            // The overlay stays through frame index removeAfter and goes at the next one (76 for
            // 75). Clearing overlayItem stops a second removal after the loop.
            if (removeAfter > 0 && overlayItem && i > removeAfter) {
                SWFDisplayItem_remove(overlayItem);
                overlayItem = nullptr;
            }
            SWFMovie_nextFrame(movie_);
        }
        // These removals take effect in the frame the caller closes next.
        Remove(videoItem);
        Remove(overlayItem);
        Remove(effect);
        return true;
    }

    // Letterbox: the whole picture visible, centred on the axis with room to spare.
    void FitVideo(SWFDisplayItem item, int videoWidth, int videoHeight) {
        // With player 640x480 and video 640x360, sx is 1 and sy is 1.33, so the scale is 1 and the
        // y offset is (480-360)/2 = 60. With a 480x480 video, sx is 1.33 and sy is 1, so the x
        // offset is (640-480)/2 = 80.
        const double sx = static_cast<double>(player_.width) / videoWidth;
        const double sy = static_cast<double>(player_.height) / videoHeight;
        if (sx <= sy) {
            SWFDisplayItem_scaleTo(item, sx, sx);
            // Equal scales fill the player exactly, so no move is needed.
            if (sx != sy) SWFDisplayItem_moveTo(item, 0, std::fabs(player_.height - sx * videoHeight) / 2);
        } else {
            SWFDisplayItem_scaleTo(item, sy, sy);
            SWFDisplayItem_moveTo(item, std::fabs(player_.width - sy * videoWidth) / 2, 0);
        }
    }

    void BuildEmbedded() {
        if (!CreateMovie()) return;
        SWFDisplayItem preloader;
        // The returned clip is not needed here; a preloader failure is seen through Failed().
        AddPreloaderFrame(&preloader);
        if (Failed() || !AddSkin()) return;
        if (!AddPlayerScript(EmbeddedPlaylistScript(player_.frameRate))) return;
        if (group_.headCredit) {
            if (!AddCreditFrames(*group_.headCredit)) return;
            // Closes the frame in which the credit items are removed, so the video starts in a
            // fresh frame.
            SWFMovie_nextFrame(movie_);
        }
        // Only the first media record is used, so media[0] must be present.
        if (!AddEmbeddedVideo(*group_.media[0])) return;
        // Closes the frame in which the video items are removed, before any tail credit.
        SWFMovie_nextFrame(movie_);
        if (group_.tailCredit && !AddCreditFrames(*group_.tailCredit)) return;
        // Save closes the final frame. Its result needs no check because a failure is already
        // recorded in error_.
        Save();
    }

    void BuildProgressive() {
        if (!CreateMovie()) return;
        SWFDisplayItem preloaderItem;
        SWFPrebuiltClip preloader = AddPreloaderFrame(&preloaderItem);
        if (Failed()) return;
        // The progressive movie drops the preloader item after the first frame but keeps the clip
        // so it can be placed again later.
        Remove(preloaderItem);
        // Two empty clips, named movie_mc and slider_mc, are placed before the skin.
        for (const char* name : {"movie_mc", "slider_mc"}) {
            SWFMovieClip clip = Keep(newSWFMovieClip(), destroySWFMovieClip);
            SWFDisplayItem item = SWFMovie_add(movie_, clip);
            if (item) SWFDisplayItem_setName(item, name);
        }
        if (!AddSkin()) return;
        if (!AddPlayerScript(ProgressivePlaylistScript(group_))) return;
        // Only a failure matters here; the effect item itself is not removed.
        AddEffect();
        if (Failed()) return;
        if (preloader) {
            // The kept preloader clip is placed again in this last frame under the same name,
            // "loading".
            SWFDisplayItem again = SWFMovie_add(movie_, preloader);
            if (again) SWFDisplayItem_setName(again, "loading");
        }
        Save();
    }

    // The group and player are held by reference and must outlive the build.
    KbnUIGroupOption& group_;
    KbnUIPlayerOption& player_;
    SWFMovie movie_ = nullptr;
    // Run newest first by the destructor.
    std::vector<std::function<void()>> cleanup_;
    // 0 means no failure so far.
    int error_ = 0;
};

}  // namespace

int BuildPlayer(KbnUIGroupOption* group) {
    // A null group or failed checks return before anything is prepared or built. The temporary
    // PlayerBuild is destroyed right after Run, after the save, freeing every kept object.
    if (!group) return kbnErrBadOptions;
    if (const int error = CheckOptions(*group)) return error;
    PrepareOptions(*group);
    return PlayerBuild(*group).Run();
}

}  // namespace morvbrindle
