// The numeric window messages and notification codes that pass between the
// player's windows. Their values are part of the program's interface (a second
// copy of the program and the MCI layer send some of them), so every id the
// program uses is named here and nowhere else.
#ifndef PLATFORM_WINDOW_MESSAGES_H
#define PLATFORM_WINDOW_MESSAGES_H

#include <cstdint>

namespace platform {

// System messages that the program's windows exchange as numeric messages.
inline constexpr uint32_t WM_COMMAND =
    0x111;  // wParam: command id (low word), notification (high word)
inline constexpr uint32_t WM_TIMER = 0x113;  // wParam: timer id
// Mouse messages, as the notification-area icon reports its clicks (lParam
// of its callback message).
inline constexpr uint32_t WM_LBUTTONUP = 0x202;
inline constexpr uint32_t WM_LBUTTONDBLCLK = 0x203;
inline constexpr uint32_t WM_RBUTTONUP = 0x205;
inline constexpr uint32_t WM_MBUTTONUP = 0x208;
inline constexpr uint32_t MM_MCINOTIFY = 0x3B9;  // wParam: MCI_NOTIFY_* code, lParam: MCI device id

// Codes of MM_MCINOTIFY (wParam).
inline constexpr uint32_t MCI_NOTIFY_SUCCESSFUL =
    0x1;  // the command completed (a play reached its end)
inline constexpr uint32_t MCI_NOTIFY_SUPERSEDED = 0x2;  // a later command with notify replaced it
inline constexpr uint32_t MCI_NOTIFY_ABORTED = 0x4;     // a stop, seek or close interrupted it
inline constexpr uint32_t MCI_NOTIFY_FAILURE = 0x8;     // the device failed while carrying it out

// The program's own messages.
inline constexpr uint32_t WM_USER = 0x400;
inline constexpr uint32_t WM_SHOWERROR =
    WM_USER;  // wParam: address of the error text (valid during the call)
inline constexpr uint32_t WM_SONGENDED =
    WM_USER + 1;  // posted by the song player; wParam 0, lParam 0
inline constexpr uint32_t WM_OPENFILE =
    WM_USER + 2;  // wParam: atom of the file name; lParam: 1 local atom, 0 global
inline constexpr uint32_t WM_TRAYNOTIFY =
    WM_USER + 3;  // notification-area callback and hide/show request
inline constexpr uint32_t WM_SONGCHANGED =
    WM_USER + 8;  // posted by the song player: the song it made ready is heard; wParam 0, lParam 0

}  // namespace platform

#endif  // PLATFORM_WINDOW_MESSAGES_H
