// The skin layout: where the main window's skinned controls sit and where their
// images lie in the skin bitmap (2500). The window and the controls take their
// places from here and the artwork generator draws the images at the same
// places, so the two cannot drift apart. Plain numbers only, so that the
// generator includes it without the controls library.
#ifndef CONTROLS_SKIN_LAYOUT_H
#define CONTROLS_SKIN_LAYOUT_H

namespace skin_layout {

// A rectangle in pixels.
struct Rect {
  int x, y, w, h;
};

// A control in the window and the origin of its first image in the skin. The
// images of one control follow each other downwards one pixel apart (normal,
// hot, pressed for buttons; checked, unchecked for the check and radio boxes),
// and a second column (the expand button's expanded state) one pixel to the right.
struct Place {
  int x, y, w, h;  // in the window
  int sx, sy;      // first image in the skin
};

// The bitmap: the collapsed face at (0, 0), the strip that the expanded window
// shows below it at (kStripX, 0), the control images below the strip.
constexpr int kSkinWidth = 701;
constexpr int kSkinHeight = 349;
constexpr int kFaceWidth = 350;   // the window's width
constexpr int kFaceHeight = 256;  // the collapsed window's height
constexpr int kStripX = 351;
constexpr int kStripHeight = 150;
constexpr int kStripTop = 249;  // where the strip goes in the expanded window

// The transport buttons.
constexpr Place kPlay{157, 195, 51, 51, 351, 151};
constexpr Place kStop{70, 200, 43, 43, 403, 151};
constexpr Place kPause{240, 200, 43, 43, 447, 151};
constexpr Place kFastForward{311, 143, 32, 32, 590, 151};
constexpr Place kRewind{12, 143, 32, 32, 557, 151};
constexpr Place kNextSong{311, 92, 32, 32, 524, 151};
constexpr Place kPreviousSong{12, 92, 32, 32, 491, 151};
// The songs-list buttons on the strip.
constexpr Place kAddSongs{12, 363, 32, 32, 524, 250};
constexpr Place kRemoveSongs{47, 363, 32, 32, 557, 250};
constexpr Place kMoveUp{90, 363, 32, 32, 590, 250};
constexpr Place kMoveDown{125, 363, 32, 32, 623, 250};
constexpr Place kNewList{237, 363, 32, 32, 656, 250};
constexpr Place kSaveList{272, 363, 32, 32, 491, 250};
constexpr Place kOpenList{307, 363, 32, 32, 623, 151};
// The small buttons: expand / collapse (two columns), minimise, close.
constexpr Place kExpandCollapse{12, 225, 18, 18, 403, 283};
constexpr Place kMinimise{304, 9, 18, 18, 441, 283};
constexpr Place kClose{324, 9, 18, 18, 460, 283};
// The repeat check box and the three play-order radio buttons.
constexpr Place kRepeatList{188, 138, 25, 24, 1, 257};
constexpr Place kPlaySequential{224, 138, 13, 24, 27, 257};
constexpr Place kPlayRandom{243, 138, 21, 24, 41, 257};
constexpr Place kPlayRandomPick{270, 138, 21, 24, 63, 257};

// The device pixels of a logical rectangle of the skin when the skin is drawn
// for a device pixel ratio: each edge is rounded to the nearest pixel, so that
// rectangles that meet in the layout meet on the device too, and at a whole
// ratio every number is simply multiplied.
inline Rect DeviceRect(int x, int y, int w, int h, double ratio) {
  const auto at = [ratio](int v) { return static_cast<int>(v * ratio + 0.5); };
  return {at(x), at(y), at(x + w) - at(x), at(y + h) - at(y)};
}

// The time display's state glyphs in the skin, by state: playing, stopped,
// paused, rewinding, fast forwarding.
constexpr Rect kStateGlyphs[5] = {
    {85, 257, 25, 25},  {111, 257, 25, 25}, {137, 257, 25, 25},
    {163, 257, 26, 25}, {190, 257, 26, 25},
};

}  // namespace skin_layout

#endif  // CONTROLS_SKIN_LAYOUT_H
