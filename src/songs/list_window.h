// ofListWindow: the songs list as the user sees it and as the rest of the
// program uses it. A Qt list view in list mode (small type icons in columns,
// the title as text) that owns its entries, keeps the Modified flag, enforces
// the 3000-entry limit, and offers the list operations and the
// list-file operations.
//
// User-interface thread only. The list-file operations block on the disk.
// Errors are raised as AppError carrying the message for the user.
#ifndef SONGS_LIST_WINDOW_H
#define SONGS_LIST_WINDOW_H

#include <QIcon>
#include <QListWidget>
#include <QPixmap>
#include <memory>
#include <string>
#include <vector>

#include "list_export.h"
#include "list_files.h"
#include "songs_list_item.h"

// What SortSongs sorts by. Any other value sorts by title.
enum SortKey : int {
  SortByTitle = 0,
  SortByFileName = 1,
  SortByRepeatCount = 2,
  SortByType = 3,
};

// Negative, zero or positive as a sorts before, with or after b by key. Titles
// and file names compare with the collation of the default QLocale, without
// regard to letter case or accents' case ("Árbol" with the A's, "éclair" equal
// to "Éclair"); a tie on any key but the title is broken by the title.
int CompareSongs(const SongsListItem& a, const SongsListItem& b, int key);

// The ordering that SortSongs uses: CompareSongs, negated when descending (so
// the title tie-break is reversed too).
class SongsListItemComparator {
 public:
  explicit SongsListItemComparator(bool isAscending) : ascending(isAscending) {}
  virtual ~SongsListItemComparator() = default;
  virtual int Compare(const SongsListItem& a, const SongsListItem& b, int key) const;

  bool ascending;
};

class ofListWindow : public QListWidget {
  Q_OBJECT

 public:
  // What a key typed in the list asks of the main window, which maps each
  // request to its command.
  enum class Request {
    AddSongs,        // Insert
    RemoveSongs,     // Delete
    MoveUp,          // Alt+Up
    MoveDown,        // Alt+Down
    SongProperties,  // Alt+Enter
  };
  Q_ENUM(Request)

  static constexpr int kMaxSongs = 3000;     // AddSong and InsertSong refuse more
  static constexpr int kMaxTitleChars = 50;  // in-place title editing
  static constexpr int kTypeIconSize = 16;   // width and height of each icon of the strip
  static constexpr int kLayoutBatch = 20;    // items laid out between two turns of the event loop

  // typeIcons: the list images, seven 16x16 icons side by side in SongType
  // order, magenta (255, 0, 255) transparent. A narrower strip leaves the
  // missing types without icon.
  explicit ofListWindow(const QPixmap& typeIcons, QWidget* parent = nullptr);
  ~ofListWindow() override;

  // True when the list has changed since it was created, loaded (replacing)
  // or saved. Set by every operation that adds, removes, moves, changes or
  // reorders an entry; the main window also clears it after emptying the
  // list for a new songs list.
  bool Modified = false;

  // Appends entry and returns its index. Raises "List items had reached
  // maximum limits!" (and destroys entry) when the list already holds
  // kMaxSongs entries or more.
  int AddSong(std::unique_ptr<SongsListItem> entry);
  // Inserts entry in front of the item at index (at the end when index is the
  // count or more, at the front when negative) and returns its index. Raises
  // the same error as AddSong when the list is full, so that no command (an
  // insert or a merge) makes a list that would not load back whole.
  int InsertSong(std::unique_ptr<SongsListItem> entry, int index);
  // Destroys the entry at index; false when index is out of range.
  bool DeleteSong(int index);
  // Destroys every entry.
  bool ClearSongs();
  // Destroys every selected entry in one step and returns how many there
  // were; sets Modified when there was any.
  int DeleteSelectedSongs();
  // Moves the item at from to to (clamped into the list), keeping its
  // selected and focused states; returns the new index, or -1 when from is
  // out of range.
  int MoveSong(int from, int to);
  // Moves the selected items delta places as a block; nothing moves when the
  // block would pass either end of the list. Like every reordering below, it
  // keeps each entry's object (GetSong returns the same pointer at its new
  // index), its selected state and the focus, and takes a few milliseconds
  // for 3000 entries whatever is selected.
  void MoveSelectedSongs(int delta);
  // Copies the three fields of values into the entry at index and refreshes its
  // text and icon; false when there is no entry at index.
  bool UpdateSong(const SongsListItem& values, int index);
  // The entry at index, owned by the list; null when out of range.
  SongsListItem* GetSong(int index) const;
  // The index of the focused item when it is also selected; -1 otherwise.
  int GetInsertionPoint() const;
  // Sorts by key (a SortKey; other values sort by title).
  void SortSongs(int key, bool ascending);
  // Reorders the list at random with rand(): item i moves to rand() % count.
  void ShuffleSongs();
  void InvertSelection();
  void SelectAllSongs(bool select);

  // Item count and selection, straight from the view.
  int SongCount() const { return count(); }
  bool IsSongSelected(int index) const;
  // The indexes of the selected items, ascending.
  std::vector<int> SelectedIndexes() const;
  void SetSongSelected(int index, bool selected);
  // The focused (current) item's index, or -1; setting it leaves the
  // selection alone.
  int FocusedIndex() const;
  void SetFocusedIndex(int index);
  // The entries in list order.
  std::vector<const SongsListItem*> Songs() const;

  // The list-file operations. OpenSongsList replaces the list (merge false)
  // or inserts at the insertion point (merge true); it returns false only
  // when the user declines to open an unsupported list, asked through the
  // message-box handler. SaveSongsList writes version 2.00 atomically and
  // clears Modified. ExportSongsList writes the list in format (a playlist
  // for other players) and leaves Modified as it is.
  ListFileKind DetectListFile(const std::string& path) const;
  bool OpenSongsList(const std::string& path, bool merge);
  void SaveSongsList(const std::string& path);
  void ExportSongsList(const std::string& path, ListFileFormat format) const;

  // The text shown for a title (8-bit text in the local encoding).
  static QString DisplayText(const std::string& text);

 signals:
  // A request for the main window, emitted from the event loop after the key
  // that asked for it (posted, not sent), so the key's own handling is over
  // before the command runs.
  void RequestPosted(ofListWindow::Request request);
  // An in-place edit of the title at index ended with text (at most
  // kMaxTitleChars characters). The list itself is unchanged: the main window
  // stores an accepted title with SetTitle and UpdateSong.
  void TitleEdited(int index, const std::string& title);

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  class SongItem;
  class TitleDelegate;
  class Loader;
  struct Row;

  SongItem* ItemAt(int index) const;
  SongItem* MakeItem(std::unique_ptr<SongsListItem> entry) const;
  // Every item in list order with its selected and focused states.
  std::vector<Row> SnapshotRows() const;
  // Puts the items of rows (all of this list's items, in a new order) in that
  // order, with their states, in one pass: the view and its selection are
  // updated once, not once for each item.
  void ApplyRows(const std::vector<Row>& rows);
  void PostRequest(Request request);
  void NotifyTitleEdited(int index, const QString& text);

  std::vector<QIcon> typeIcons_;
};

#endif  // SONGS_LIST_WINDOW_H
