// ofListWindow: the songs list as the user sees it. A Qt list view in list
// mode (small type icons in columns, the title as text) over a
// SongsListModel, which holds the entries; the view keeps the selection and
// the focus, which follow their entries through every reordering, and offers
// the operations that work on the selection. Keys typed in the list become
// requests for the main window; a double click on a row, a SongActivated
// signal.
//
// User-interface thread only. Errors of the model's operations are raised as
// AppError carrying the message for the user.
#ifndef SONGS_LIST_WINDOW_H
#define SONGS_LIST_WINDOW_H

#include <QIcon>
#include <QListView>
#include <QPixmap>
#include <string>
#include <vector>

#include "songs_list_model.h"

class ofListWindow : public QListView {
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

  static constexpr int kMaxTitleChars = 50;  // in-place title editing
  static constexpr int kTypeIconSize = 16;   // width and height of each icon of the strip
  static constexpr int kLayoutBatch = 20;    // rows laid out between two turns of the event loop

  // Shows songs, which must outlive the view. typeIcons: the list images,
  // seven 16x16 icons side by side in SongType order, magenta (255, 0, 255)
  // transparent. A narrower strip leaves the missing types without icon.
  ofListWindow(SongsListModel& songs, const QPixmap& typeIcons, QWidget* parent = nullptr);
  ~ofListWindow() override;

  SongsListModel& Songs() const { return songs_; }
  int SongCount() const { return songs_.SongCount(); }
  // The icon shown for a SongType value; a null icon for any other value.
  QIcon TypeIcon(int type) const;

  // Destroys every selected entry in one step and returns how many there
  // were; sets Modified when there was any. The focus stays on its row's
  // entry when that stays.
  int DeleteSelectedSongs();
  // Moves the selected entries delta places as a block; nothing moves when
  // the block would pass either end of the list.
  void MoveSelectedSongs(int delta);
  // The index of the focused row when it is also selected; -1 otherwise.
  int GetInsertionPoint() const;
  void InvertSelection();
  void SelectAllSongs(bool select);

  bool IsSongSelected(int index) const;
  // The indexes of the selected rows, ascending.
  std::vector<int> SelectedIndexes() const;
  void SetSongSelected(int index, bool selected);
  // The focused (current) row's index, or -1; setting it leaves the
  // selection alone.
  int FocusedIndex() const;
  void SetFocusedIndex(int index);
  // Starts the in-place edit of the title at index.
  void EditTitle(int index);

 signals:
  // A request for the main window, emitted from the event loop after the key
  // that asked for it (posted, not sent), so the key's own handling is over
  // before the command runs.
  void RequestPosted(ofListWindow::Request request);
  // An in-place edit of the title at index ended with text (at most
  // kMaxTitleChars characters). The list itself is unchanged: the main window
  // stores an accepted title with SetTitle and UpdateSong.
  void TitleEdited(int index, const std::string& title);
  // The row at index was double-clicked (the main window plays the
  // selection).
  void SongActivated(int index);

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  class TitleDelegate;

  // Runs change with the view's repaints held, and repaints once after.
  template <typename Change>
  void WithoutRepaints(Change change);
  void PostRequest(Request request);
  void NotifyTitleEdited(int index, const QString& text);

  SongsListModel& songs_;
  std::vector<QIcon> typeIcons_;
};

#endif  // SONGS_LIST_WINDOW_H
