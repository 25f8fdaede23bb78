// ListCommands: every command that changes or stores the songs list.
//
// Adding songs (the add dialog, dropped files, a file named on the command
// line or handed over by a second copy), removing and moving songs, a new
// list, opening and saving songs-list files, the recent files, the start-up
// songs list, song properties, in-place title editing, sorting, shuffling and
// selecting; the modified-list prompt (CanClose) and the menu states of these
// commands.
//
// It owns no widget. It works on the songs list (the entries through the
// model, the selection through the list window), asks the user through
// Dialogs, keeps the file dialogs' data blocks for its own life (the window's),
// and reaches the play state and the rest of the window only through Host, so
// tests drive it with a fake host and scripted dialogs.
//
// A NOTE ON RE-ENTRY: a command may open a dialog or a prompt (a nested event
// loop) or, during a long add or load, let the window paint. Work that arrives
// meanwhile (commands, drops, hand-overs) must not run inside it: it waits in
// a queue and runs when the window is free, one piece at a time, from the
// event loop.
//
// Errors: a command that fails throws AppError with the complete text for the
// user; MainWndw lets it reach the application's top-level handler.
//
// User-interface thread only.
#ifndef APP_LIST_COMMANDS_H
#define APP_LIST_COMMANDS_H

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <optional>
#include <string>

#include "dialogs.h"
#include "list_export.h"

class ofListWindow;
class SongsListModel;
class ofSettings;
class SongsListItem;

class ListCommands : public QObject {
 public:
  // What the commands need of the play state and the window. MainWndw
  // forwards the play calls to the play controller.
  class Host {
   public:
    virtual ~Host() = default;
    virtual bool SongActive() const = 0;
    // Runs the Stop command of the play controls.
    virtual void StopSong() = 0;
    // True while the active song is being converted into a wave file.
    virtual bool Converting() const { return false; }
    virtual QString SongsListFileName() const = 0;
    virtual void SetSongsListFileName(const QString& path) = 0;
    virtual void UpdateSongTitle(bool ticker, bool caption) = 0;
    // After a sort, shuffle, move or insert: the play state follows its entry.
    virtual void SongsReordered() = 0;
    // After a removal.
    virtual void SongsRemoved() = 0;
    // After a load that replaced the list, or New: CurrentIndex 0.
    virtual void ListReplaced() = 0;
    // A banner message (not highlighted, auto timing, 2500 ms); an empty text
    // clears the banner.
    virtual void ShowBanner(const QString& text) = 0;
    // Restores the window (from minimised or the notification area) and
    // brings it to the front.
    virtual void BringToFront() = 0;
    // Runs the song properties dialog modally on song; true on OK.
    virtual bool EditSongProperties(SongsListItem& song) = 0;
    // True while the window cannot take new work: a modal dialog or a popup
    // menu is showing.
    virtual bool WindowBlocked() const = 0;
    // Lets the window paint (and timers run) during long work; user input
    // waits until the work is done.
    virtual void KeepPainting() = 0;
  };

  static constexpr int kBannerMs = 2500;
  static constexpr int kProgressMs = 100;
  static constexpr int kAnswerMs = 2;

  // Long work shows its progress this often, and lets the window paint and
  // answer every kAnswerMs (or this often, when shorter).
  int ProgressIntervalMs = kProgressMs;

  ListCommands(ofListWindow& list, ofSettings& settings, Dialogs& dialogs, Host& host);
  ~ListCommands() override;

  // True for the ids this object handles: 1009-1016, 1103-1112, 1118 and
  // 2000-2009.
  static bool Handles(int id);
  // Runs command id, or queues it while the window is busy.
  void Command(int id);
  // The menu state of id: whether it is enabled (1102 and 1109 only while no
  // song is active) and whether it carries a check mark (1107 while
  // "Ascending Sort" is on, 1108 while it is off, 1118 while a start-up list
  // is set); nothing for the ids this object does not decide.
  std::optional<bool> IsEnabled(int id) const;
  std::optional<bool> IsChecked(int id) const;

  // A command, a prompt, long work or a queued piece of work of this object
  // is running, or the window is blocked by another modal dialog.
  bool Busy() const;
  // A command, a prompt or long work of this object is running (work queued
  // by others with WhenFree does not count while it runs).
  bool Running() const { return busy_ > 0; }
  // Runs work now when the window is free, else once it is; queued pieces run
  // one at a time, in order, from the event loop, each after the window has
  // painted and answered.
  void WhenFree(std::function<void()> work);

  // Adds one file at insertAt (appends when negative; moved past what was
  // added). A songs-list file is merged by its own rule (in front of the
  // focused and selected row, else at the end). Returns false when the file
  // cannot be opened (nothing is added).
  bool AddSongFile(const QString& path, int& insertAt);
  // Replaces the list by a songs-list file, after the modified prompt. True
  // when it was loaded.
  bool LoadSongsListFile(const QString& path);
  // Writes the list to path as a version 2.00 file.
  void SaveSongsListFile(const QString& path, bool addToRecent, bool keepTitle);
  // Writes the list to path as a playlist in format, for other players: the
  // list's file name, the recent files and the modified flag stay as they
  // were.
  void ExportSongsListFile(const QString& path, ListFileFormat format);
  // The modified-list prompt; true when the caller may go on: the list was
  // not modified, it was saved, or the user chose No.
  bool CanClose();

  // Files dropped on the window: the paths are copied and handled once the
  // window is free (the drop has returned to the file manager by then).
  void FilesDropped(const QStringList& paths);
  // The open-file request: the program's own command line (fromOtherCopy
  // false) or a second copy's hand-over (the window comes to the front
  // first), as paths separated by NUL (CommandLineText). Returns at once:
  // each path is opened from the event loop once the window is free, so a
  // second copy is answered at once, also when opening a path asks a
  // question or fails (its error reaches the top-level handler). opened,
  // when given, is called with the first row that a path added (a songs
  // list loaded: row 0), once it is in the list.
  void OpenFileRequest(const QString& text, bool fromOtherCopy,
                       std::function<void(int)> opened = {});
  // An in-place edit of the title of row index ended with title.
  void TitleEdited(int index, const std::string& title);

  // The dialogs' data blocks, kept for the window's life. Open shares its
  // block with the choice of the start-up songs list.
  FileDialogData OpenListDialogData;
  FileDialogData SaveListDialogData;
  FileDialogData AddSongsDialogData;

  // The requests of the three dialogs.
  static const FileDialogRequest& OpenListRequest();
  static const FileDialogRequest& StartupListRequest();
  static const FileDialogRequest& SaveListRequest();
  static const FileDialogRequest& AddSongsRequest();

 private:
  class BusyScope;
  class ProgressWatch;

  void Run(int id);
  void AddSongs();
  void AddFiles(const QStringList& paths);
  void RemoveSongs();
  void MoveSongs(int delta);
  void NewList();
  bool Save();
  bool SaveAs();
  void OpenList();
  void OpenRecentFile(int id);
  void StartupList();
  void SongProperties();
  void SortOrShuffle(int id);
  void DroppedFiles(const QStringList& paths);
  // The first row the path added (a list loaded: 0); -1 when none.
  int OpenPath(const QString& path);

  void Banner(const QString& text);
  void StopIfActive();
  // As StopIfActive, but a conversion under way goes on.
  void StopUnlessConverting();
  void Progress(const QString& text, int done, int total);
  void Drain();
  void ScheduleDrain(int delayMs);
  [[noreturn]] static void DialogFailed(int code);

  ofListWindow& list_;
  SongsListModel& songs_;  // the list's model
  ofSettings& settings_;
  Dialogs& dialogs_;
  Host& host_;
  int busy_ = 0;    // commands, prompts and long work running
  int pieces_ = 0;  // pieces of work given to WhenFree running
  bool drainScheduled_ = false;
  std::deque<std::function<void()>> pending_;
  QElapsedTimer progressClock_;
  QElapsedTimer answerClock_;
};

// The path that a handed-over name opens: the name as given when it exists;
// else the name with ".ofl" when that exists; else the name as given.
QString ResolveHandedOverPath(const QString& path);

// The format Save As writes to path: the one its extension names, else the
// one of the file type chosen in the dialog (its patterns, "*.m3u;*.m3u8"),
// else our own songs-list file.
ListFileFormat SaveFormatOf(const QString& path, const QString& patterns);

// Paths of the file system as the songs list stores them (bytes, UTF-8 on
// Linux) and back.
std::string PathBytes(const QString& path);
QString PathText(const std::string& bytes);

#endif  // APP_LIST_COMMANDS_H
