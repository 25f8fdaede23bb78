// SongsListModel: the songs list's entries and what is done to them, apart
// from any view. It owns the entries, keeps the Modified flag, enforces the
// 3000-entry limit, sorts, shuffles and moves, and reads and writes the
// list files. ofListWindow shows it; the list commands and the play
// controller work on it.
//
// As an item model it has one row per entry: the display role is the title
// (8-bit text in the local encoding), TypeRole the entry's SongType. The
// entries move with their rows: a reordering is a layout change that carries
// every persistent index (and so a view's selection and focus) with its entry,
// and a pointer from GetSong stays valid until its entry is removed.
//
// User-interface thread only (it is a QObject of that thread). The list-file
// operations block on the disk. Errors are raised as AppError carrying the
// message for the user; an operation that raises leaves the list as it was,
// except a load, which keeps what it read before the error.
#ifndef SONGS_SONGS_LIST_MODEL_H
#define SONGS_SONGS_LIST_MODEL_H

#include <QAbstractListModel>
#include <functional>
#include <memory>
#include <span>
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

class SongsListModel : public QAbstractListModel {
  Q_OBJECT

 public:
  enum Role {
    TypeRole = Qt::UserRole,  // int: the SongType of the entry
  };

  static constexpr int kMaxSongs = 3000;  // AddSong and InsertSong refuse more

  explicit SongsListModel(QObject* parent = nullptr);
  ~SongsListModel() override;

  // True when the list has changed since it was created, loaded (replacing)
  // or saved. Set by every operation that adds, removes, moves, changes or
  // reorders an entry; the main window also clears it after emptying the
  // list for a new songs list.
  bool Modified = false;

  int SongCount() const { return static_cast<int>(rows_.size()); }

  // Appends entry and returns its index. Raises "List items had reached
  // maximum limits!" (and destroys entry) when the list already holds
  // kMaxSongs entries or more.
  int AddSong(std::unique_ptr<SongsListItem> entry);
  // Inserts entry in front of the entry at index (at the end when index is
  // the count or more, at the front when negative) and returns its index.
  // Raises the same error as AddSong when the list is full, so that no
  // command (an insert or a merge) makes a list that would not load back
  // whole.
  int InsertSong(std::unique_ptr<SongsListItem> entry, int index);
  // Destroys the entry at index; false when index is out of range.
  bool DeleteSong(int index);
  // Destroys every entry (a model reset).
  bool ClearSongs();
  // Destroys the entries at rows (any order; out-of-range rows and repeats
  // count once or not at all) and returns how many went. Each run of
  // neighbouring rows is one removal, from the last run to the first; many
  // runs at once are one reset instead.
  int DeleteSongs(std::vector<int> rows);
  // Moves the entry at from to to (clamped into the list); returns the new
  // index, or -1 when from is out of range.
  int MoveSong(int from, int to);
  // Moves the entries at rows (ascending) delta places as a block; nothing
  // moves when the block would pass either end of the list. True when
  // anything moved.
  bool MoveSongs(const std::vector<int>& rows, int delta);
  // Copies the three fields of values into the entry at index; false when
  // there is no entry at index.
  bool UpdateSong(const SongsListItem& values, int index);
  // The entry at index, owned by the list; null when out of range.
  const SongsListItem* GetSong(int index) const;
  // The entries in list order.
  std::vector<const SongsListItem*> Songs() const;
  // Sorts by key (a SortKey; other values sort by title); entries that
  // compare equal keep their order.
  void SortSongs(int key, bool ascending);
  // Reorders the list at random: for i = 0 .. count - 1, the entry at i moves
  // to random() % count. The program's generator is rand().
  void ShuffleSongs(const std::function<int()>& random);

  // The list-file operations. OpenSongsList replaces the list (merge false)
  // or inserts the entries read in front of the entry at insertAt (merge
  // true; appended when insertAt is negative); it returns false only when
  // the user declines to open an unsupported list, asked through the
  // message-box handler. Entries read before an error stay. SaveSongsList
  // writes version 2.00 atomically and clears Modified. ExportSongsList
  // writes the list in format (a playlist for other players) and leaves
  // Modified as it is.
  ListFileKind DetectListFile(const std::string& path) const;
  bool OpenSongsList(const std::string& path, bool merge, int insertAt = -1);
  void SaveSongsList(const std::string& path);
  void ExportSongsList(const std::string& path, ListFileFormat format) const;

  // The text shown for a title (8-bit text in the local encoding).
  static QString DisplayText(const std::string& text);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 signals:
  // The entries changed: added, removed, reordered or edited. Emitted after
  // the model's own signals for the change.
  void ListChanged();
  // A load began (before the list is emptied or the first entry read) and
  // ended (also when it failed); a view may hold its repaints meanwhile.
  void LoadStarted();
  void LoadEnded();

 private:
  class Loader;
  struct Row {
    std::unique_ptr<SongsListItem> entry;
    QString text;  // DisplayText of the title, made once
    int type;      // SongType of the file name, worked out once
  };

  static Row MakeRow(std::unique_ptr<SongsListItem> entry);
  // Inserts rows at index, which must be within 0..count, as one insertion.
  void InsertRows(int index, std::vector<Row> rows);
  // Puts the rows in order (order[i] is the old index of the row that goes
  // to i; a permutation of all rows) as one layout change that carries the
  // persistent indexes along.
  void Reorder(const std::vector<int>& order);
  void Changed();

  std::vector<Row> rows_;
};

#endif  // SONGS_SONGS_LIST_MODEL_H
