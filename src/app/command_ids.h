// Command ids of the main window. Ids 1001-1024 are also the control ids of
// the main window's children; 1101-1119 are menu commands; 2000-2009 open a
// recent songs-list file. The same numbers are used by menu 1100 of the
// resource library and by the tooltip (same id) and help strings.
#ifndef APP_COMMAND_IDS_H
#define APP_COMMAND_IDS_H

namespace cmd {

inline constexpr int Play = 1001;              // play, or resume a paused song
inline constexpr int Stop = 1002;              // stop the current song
inline constexpr int Pause = 1003;             // pause / resume
inline constexpr int FastForward = 1004;       // hold button: seek +1000 ms per repeat
inline constexpr int Rewind = 1005;            // hold button: seek -1000 ms per repeat
inline constexpr int NextSong = 1006;          // play the next song by the play order
inline constexpr int PreviousSong = 1007;      // play the previous song by the play order
inline constexpr int EndSeek = 1008;           // sent by the hold buttons when released
inline constexpr int AddSongs = 1009;          // add songs through the file dialog
inline constexpr int RemoveSongs = 1010;       // remove the selected songs
inline constexpr int MoveUp = 1011;            // move the selected songs up
inline constexpr int MoveDown = 1012;          // move the selected songs down
inline constexpr int NewList = 1013;           // start a new songs list
inline constexpr int SaveList = 1014;          // save the songs list
inline constexpr int SaveListAs = 1015;        // save the songs list under a new name
inline constexpr int OpenList = 1016;          // open a songs-list file
inline constexpr int ExpandCollapse = 1017;    // show or hide the songs list
inline constexpr int Minimise = 1018;          // minimise the window (or hide it to the tray)
inline constexpr int Close = 1019;             // close the window
inline constexpr int SongsListControl = 1020;  // the songs list (notifications only)
inline constexpr int RepeatList = 1021;        // the repeat-list check box
inline constexpr int PlaySequential = 1022;    // play-order radio: sequential
inline constexpr int PlayRandom = 1023;        // play-order radio: random
inline constexpr int PlayRandomPick = 1024;    // play-order radio: random pick
inline constexpr int HelpText = 1101;          // help text of the window under the mouse
inline constexpr int IdleOnlyItem = 1102;      // a menu item enabled only while no song is active
inline constexpr int SortByColumn0 = 1103;     // sort by title
inline constexpr int SortByColumn1 = 1104;     // sort by file name
inline constexpr int SortByColumn2 = 1105;     // sort by repeat count
inline constexpr int SortByColumn3 = 1106;     // sort by type
inline constexpr int SortAscending = 1107;     // sort ascending
inline constexpr int SortDescending = 1108;    // sort descending
inline constexpr int ShuffleList = 1109;       // shuffle the songs list
inline constexpr int InvertSelection = 1110;   // invert the selection
inline constexpr int SelectAll = 1111;         // select every song
inline constexpr int SongProperties = 1112;    // the song properties dialog
inline constexpr int MinimiseNormal = 1113;    // minimise, "Minimize To Tray" off
inline constexpr int MinimiseToTray = 1114;    // hide to the tray, "Minimize To Tray" on
inline constexpr int RestoreFromTray = 1115;   // restore from the tray
inline constexpr int PlaySelectedSong = 1116;  // play the first selected song
inline constexpr int OutputWaveFile = 1117;    // convert the selected MPEG audio song to WAV
inline constexpr int StartupList = 1118;       // choose or clear the start-up songs list
inline constexpr int About = 1119;             // the about box
inline constexpr int RecentFileFirst = 2000;   // open recent songs-list file 1
inline constexpr int RecentFileLast = 2009;    // open recent songs-list file 10

}  // namespace cmd

#endif  // APP_COMMAND_IDS_H
