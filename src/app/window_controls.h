// The main window's controls, one row each: the control id, the kind of
// control, its place (from the skin layout, which the artwork generator
// shares) and the resource string of its help text. The window creates its
// children from these rows in this order, and finds their help texts and the
// logo's drag area here.
//
// Plain values: any thread.
#ifndef APP_WINDOW_CONTROLS_H
#define APP_WINDOW_CONTROLS_H

#include "command_ids.h"
#include "skin_layout.h"

namespace window_controls {

enum class Kind {
  Float,      // ofFloatButton
  Hold,       // ofHoldButton: posts its id while held, EndSeek on release
  More,       // ofMoreButton: the expand / collapse button
  Check,      // ofCheckBox
  Radio,      // ofRadioButton of the play-order group
  SongsList,  // ofListWindow in the strip's well
  Ticker,     // TickerTapeWindow
  Timer,      // TimerWindow
  Banner,     // BannerMessageWindow, showing the greeting at first
  DragArea,   // no child: the logo area that moves the window
};

struct Row {
  int id;  // control id; 0 for a part without one
  Kind kind;
  skin_layout::Place place;  // sx, sy: only for the controls drawn from the skin
  int help;                  // resource string of the help text; 0: none of its own
};

inline constexpr Row kRows[] = {
    {cmd::Play, Kind::Float, skin_layout::kPlay, 1202},
    {cmd::Stop, Kind::Float, skin_layout::kStop, 1203},
    {cmd::Pause, Kind::Float, skin_layout::kPause, 1204},
    {cmd::FastForward, Kind::Hold, skin_layout::kFastForward, 1205},
    {cmd::Rewind, Kind::Hold, skin_layout::kRewind, 1206},
    {cmd::NextSong, Kind::Float, skin_layout::kNextSong, 1207},
    {cmd::PreviousSong, Kind::Float, skin_layout::kPreviousSong, 1208},
    {cmd::AddSongs, Kind::Float, skin_layout::kAddSongs, 1209},
    {cmd::RemoveSongs, Kind::Float, skin_layout::kRemoveSongs, 1210},
    {cmd::MoveUp, Kind::Float, skin_layout::kMoveUp, 1211},
    {cmd::MoveDown, Kind::Float, skin_layout::kMoveDown, 1212},
    {cmd::NewList, Kind::Float, skin_layout::kNewList, 1213},
    {cmd::SaveList, Kind::Float, skin_layout::kSaveList, 1214},
    {cmd::OpenList, Kind::Float, skin_layout::kOpenList, 1215},
    {cmd::ExpandCollapse, Kind::More, skin_layout::kExpandCollapse, 1218},
    {cmd::Minimise, Kind::Float, skin_layout::kMinimise, 1216},
    {cmd::Close, Kind::Float, skin_layout::kClose, 1217},
    {cmd::RepeatList, Kind::Check, skin_layout::kRepeatList, 1219},
    {cmd::PlaySequential, Kind::Radio, skin_layout::kPlaySequential, 1220},
    {cmd::PlayRandom, Kind::Radio, skin_layout::kPlayRandom, 1221},
    {cmd::PlayRandomPick, Kind::Radio, skin_layout::kPlayRandomPick, 1222},
    {cmd::SongsListControl, Kind::SongsList, {12, 273, 325, 87, 0, 0}, 1223},
    {0, Kind::Ticker, {52, 82, 245, 45, 0, 0}, 1224},
    {0, Kind::Timer, {58, 138, 123, 27, 0, 0}, 1225},
    {0, Kind::Banner, {58, 165, 232, 14, 0, 0}, 1226},
    {0, Kind::DragArea, {6, 5, 311, 56, 0, 0}, 0},  // (6, 5) to (316, 60)
};

// The first row of a kind (every kind has one).
constexpr const Row& RowOf(Kind kind) {
  for (const Row& row : kRows)
    if (row.kind == kind) return row;
  return kRows[0];
}

}  // namespace window_controls

#endif  // APP_WINDOW_CONTROLS_H
