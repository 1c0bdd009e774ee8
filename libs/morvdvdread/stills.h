#pragma once
// A cell's still time: after its last picture a player keeps that picture on the screen for
// the seconds the cell playback table's still byte gives (slide shows of photographs hold
// each picture so), 255 meaning until the viewer goes on. Its length counts as the player
// counts it, in the reader's chapter lengths and in a conversion alike.

namespace morvdvd {

// How long a still "until the viewer goes on" is shown: no viewer presses a key in a
// conversion, so a fixed few seconds stand for it.
constexpr int kEndlessStillSeconds = 5;

// The seconds a cell's still byte keeps its last picture on the screen.
constexpr int StillSeconds(unsigned char still) { return still == 255 ? kEndlessStillSeconds : still; }

}  // namespace morvdvd
