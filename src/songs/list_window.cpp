#include "list_window.h"

#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <algorithm>
#include <cstdlib>

#include "app_error.h"
#include "command_ids.h"
#include "msgbox.h"

namespace {

constexpr char kListFullMessage[] = "List items had reached maximum limits!";

std::string UpperCopy(const std::string& text) {
  std::string result = text;
  for (char& c : result) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return result;
}

int Sign(int value) {
  return (value > 0) - (value < 0);
}

}  // namespace

int CompareSongs(const SongsListItem& a, const SongsListItem& b, int key) {
  const std::string titleA = UpperCopy(a.Title);
  const std::string titleB = UpperCopy(b.Title);
  int result = 0;
  switch (key) {
    case SortByFileName:
      result = Sign(UpperCopy(a.FileName).compare(UpperCopy(b.FileName)));
      break;
    case SortByRepeatCount:
      result = static_cast<int>(a.RepeatCount) - static_cast<int>(b.RepeatCount);
      break;
    case SortByType:
      result = static_cast<int>(a.GetSongType()) - static_cast<int>(b.GetSongType());
      break;
    default:
      key = SortByTitle;
      result = Sign(titleA.compare(titleB));
      break;
  }
  if (result == 0 && key != SortByTitle) result = Sign(titleA.compare(titleB));
  return result;
}

int SongsListItemComparator::Compare(const SongsListItem& a, const SongsListItem& b,
                                     int key) const {
  const int result = CompareSongs(a, b, key);
  return ascending ? result : -result;
}

// A list item that owns its entry: deleting the item destroys the entry, and
// taking the item out of the view keeps it alive.
class ofListWindow::SongItem : public QListWidgetItem {
 public:
  explicit SongItem(std::unique_ptr<SongsListItem> entry) : entry_(std::move(entry)) {}
  SongsListItem* entry() const { return entry_.get(); }

 private:
  std::unique_ptr<SongsListItem> entry_;
};

// Edits a title in place, at most kMaxTitleChars characters, and reports the
// result instead of writing it: the main window decides whether to store it.
class ofListWindow::TitleDelegate : public QStyledItemDelegate {
 public:
  explicit TitleDelegate(ofListWindow* list) : QStyledItemDelegate(list), list_(list) {}

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override {
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    if (auto* line = qobject_cast<QLineEdit*>(editor)) line->setMaxLength(kMaxTitleChars);
    return editor;
  }

  void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override {
    if (auto* line = qobject_cast<QLineEdit*>(editor)) {
      list_->NotifyTitleEdited(index.row(), line->text().left(kMaxTitleChars));
    }
  }

 private:
  ofListWindow* list_;
};

// Puts what a reader reads into the list: a replacing load empties the list
// and appends (with the limit); a merge inserts at the insertion point, or
// appends when there is none.
class ofListWindow::Loader : public SongsListSink {
 public:
  Loader(ofListWindow& list, bool merge) : list_(list), merge_(merge) {}

  void PrepareForLoading() override {
    if (merge_) {
      insertAt_ = list_.GetInsertionPoint();
    } else {
      list_.ClearSongs();
    }
  }

  void TakeEntry(std::unique_ptr<SongsListItem> entry) override {
    if (insertAt_ < 0) {
      list_.AddSong(std::move(entry));
    } else {
      insertAt_ = list_.InsertSong(std::move(entry), insertAt_) + 1;
    }
  }

 private:
  ofListWindow& list_;
  bool merge_;
  int insertAt_ = -1;
};

ofListWindow::ofListWindow(const QPixmap& typeIcons, QWidget* parent) : QListWidget(parent) {
  QImage strip = typeIcons.toImage().convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < strip.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(strip.scanLine(y));
    for (int x = 0; x < strip.width(); ++x) {
      if ((line[x] & 0xFFFFFF) == 0xFF00FF) line[x] = 0;
    }
  }
  for (int i = 0; i < kSongTypeCount; ++i) {
    const int x = i * kTypeIconSize;
    typeIcons_.push_back(
        x + kTypeIconSize <= strip.width()
            ? QIcon(QPixmap::fromImage(strip.copy(x, 0, kTypeIconSize, kTypeIconSize)))
            : QIcon());
  }
  setViewMode(QListView::ListMode);
  setFlow(QListView::TopToBottom);
  setWrapping(true);
  setResizeMode(QListView::Adjust);
  setUniformItemSizes(true);
  setIconSize(QSize(kTypeIconSize, kTypeIconSize));
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  // Double-clicking plays the song (the main window's business), so editing
  // starts by clicking a selected title or by F2.
  setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
  setItemDelegate(new TitleDelegate(this));
}

// The items, and with them the entries, are destroyed by the view.
ofListWindow::~ofListWindow() = default;

QString ofListWindow::DisplayText(const std::string& text) {
  return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}

ofListWindow::SongItem* ofListWindow::ItemAt(int index) const {
  if (index < 0 || index >= count()) return nullptr;
  return static_cast<SongItem*>(item(index));
}

ofListWindow::SongItem* ofListWindow::MakeItem(std::unique_ptr<SongsListItem> entry) const {
  auto* song = new SongItem(std::move(entry));
  song->setText(DisplayText(song->entry()->Title));
  song->setIcon(typeIcons_[song->entry()->GetSongType()]);
  song->setFlags(song->flags() | Qt::ItemIsEditable);
  return song;
}

int ofListWindow::AddSong(std::unique_ptr<SongsListItem> entry) {
  if (!entry) return -1;
  if (count() >= kMaxSongs) throw AppError(kListFullMessage);
  addItem(MakeItem(std::move(entry)));
  Modified = true;
  return count() - 1;
}

int ofListWindow::InsertSong(std::unique_ptr<SongsListItem> entry, int index) {
  if (!entry) return -1;
  if (count() >= kMaxSongs) throw AppError(kListFullMessage);
  index = std::clamp(index, 0, count());
  insertItem(index, MakeItem(std::move(entry)));
  Modified = true;
  return index;
}

bool ofListWindow::DeleteSong(int index) {
  SongItem* song = ItemAt(index);
  if (song == nullptr) return false;
  delete takeItem(index);
  Modified = true;
  return true;
}

bool ofListWindow::ClearSongs() {
  clear();
  Modified = true;
  return true;
}

int ofListWindow::MoveSong(int from, int to) {
  if (ItemAt(from) == nullptr) return -1;
  to = std::clamp(to, 0, count() - 1);
  const bool selected = item(from)->isSelected();
  const bool focused = FocusedIndex() == from;
  Modified = true;
  QListWidgetItem* moving = takeItem(from);
  insertItem(to, moving);
  moving->setSelected(selected);
  if (focused) SetFocusedIndex(to);
  return to;
}

void ofListWindow::MoveSelectedSongs(int delta) {
  const int n = count();
  if (delta == 0 || n == 0) return;
  const int reach = std::min(delta < 0 ? -delta : delta, n);
  for (int k = 0; k < reach; ++k) {
    if (IsSongSelected(delta < 0 ? k : n - 1 - k)) return;
  }
  if (delta < 0) {
    for (int i = 0; i < n; ++i) {
      if (IsSongSelected(i)) MoveSong(i, i + delta);
    }
  } else {
    for (int i = n - 1; i >= 0; --i) {
      if (IsSongSelected(i)) MoveSong(i, i + delta);
    }
  }
}

bool ofListWindow::UpdateSong(const SongsListItem& values, int index) {
  SongItem* song = ItemAt(index);
  if (song == nullptr) return false;
  song->entry()->AssignFrom(values);
  song->setText(DisplayText(values.Title));
  song->setIcon(typeIcons_[values.GetSongType()]);
  Modified = true;
  return true;
}

SongsListItem* ofListWindow::GetSong(int index) const {
  SongItem* song = ItemAt(index);
  return song ? song->entry() : nullptr;
}

int ofListWindow::GetInsertionPoint() const {
  const int focused = FocusedIndex();
  return (focused >= 0 && IsSongSelected(focused)) ? focused : -1;
}

void ofListWindow::SortSongs(int key, bool ascending) {
  const int n = count();
  const int focused = FocusedIndex();
  QListWidgetItem* focusedItem = focused >= 0 ? item(focused) : nullptr;
  std::vector<std::pair<SongItem*, bool>> items;
  items.reserve(static_cast<std::size_t>(n));
  // Take the items from the back: the view's storage then never shifts.
  for (int i = n - 1; i >= 0; --i) {
    const bool selected = item(i)->isSelected();
    items.emplace_back(static_cast<SongItem*>(takeItem(i)), selected);
  }
  std::reverse(items.begin(), items.end());
  const SongsListItemComparator comparator(ascending);
  std::stable_sort(items.begin(), items.end(), [&](const auto& a, const auto& b) {
    return comparator.Compare(*a.first->entry(), *b.first->entry(), key) < 0;
  });
  for (const auto& [song, selected] : items) {
    addItem(song);
    song->setSelected(selected);
  }
  if (focusedItem != nullptr) SetFocusedIndex(row(focusedItem));
  Modified = true;
}

void ofListWindow::ShuffleSongs() {
  const int n = count();
  for (int i = 0; i < n; ++i) {
    const bool selected = IsSongSelected(i);
    const int j = std::rand() % n;
    const int at = MoveSong(i, j);
    if (at >= 0) SetSongSelected(at, selected);
  }
}

void ofListWindow::InvertSelection() {
  for (int i = 0; i < count(); ++i) item(i)->setSelected(!item(i)->isSelected());
}

void ofListWindow::SelectAllSongs(bool select) {
  if (select) {
    selectAll();
  } else {
    clearSelection();
  }
}

bool ofListWindow::IsSongSelected(int index) const {
  const SongItem* song = ItemAt(index);
  return song != nullptr && song->isSelected();
}

void ofListWindow::SetSongSelected(int index, bool selected) {
  if (SongItem* song = ItemAt(index)) song->setSelected(selected);
}

int ofListWindow::FocusedIndex() const {
  const QModelIndex current = currentIndex();
  return current.isValid() ? current.row() : -1;
}

void ofListWindow::SetFocusedIndex(int index) {
  if (ItemAt(index) == nullptr) return;
  selectionModel()->setCurrentIndex(model()->index(index, 0), QItemSelectionModel::NoUpdate);
}

std::vector<const SongsListItem*> ofListWindow::Songs() const {
  std::vector<const SongsListItem*> songs;
  songs.reserve(static_cast<std::size_t>(count()));
  for (int i = 0; i < count(); ++i) songs.push_back(ItemAt(i)->entry());
  return songs;
}

ListFileKind ofListWindow::DetectListFile(const std::string& path) const {
  return ::DetectListFile(path);
}

bool ofListWindow::OpenSongsList(const std::string& path, bool merge) {
  Loader loader(*this, merge);
  // Loading thousands of entries repaints once, at the end.
  setUpdatesEnabled(false);
  struct Repaint {
    ofListWindow* list;
    ~Repaint() { list->setUpdatesEnabled(true); }
  } repaint{this};
  switch (::DetectListFile(path)) {
    case Version100List:
      ReadVersion100List(path, loader);
      break;
    case Version200List:
      ReadVersion200List(path, loader);
      break;
    case M3uPlaylist:
      ReadM3uPlaylist(path, loader);
      break;
    case PlsPlaylist:
      ReadPlsPlaylist(path, loader);
      break;
    case CannotOpen:
      throw AppError(UnableToOpenMessage(path));
    case NotASongsList:
      setUpdatesEnabled(true);
      if (platform::AskYesNo(UnsupportedListQuestion(path)) != platform::MsgBoxAnswer::Yes) {
        return false;
      }
      setUpdatesEnabled(false);
      ReadM3uPlaylist(path, loader);
      break;
  }
  if (!merge) Modified = false;
  return true;
}

void ofListWindow::SaveSongsList(const std::string& path) {
  const std::vector<const SongsListItem*> songs = Songs();
  WriteVersion200List(path, songs);
  Modified = false;
}

void ofListWindow::PostCommand(int command) {
  QMetaObject::invokeMethod(
      this, [this, command] { emit CommandPosted(command); }, Qt::QueuedConnection);
}

void ofListWindow::NotifyTitleEdited(int index, const QString& text) {
  const QByteArray bytes = text.toLocal8Bit();
  emit TitleEdited(index, std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

void ofListWindow::keyPressEvent(QKeyEvent* event) {
  const Qt::KeyboardModifiers modifiers = event->modifiers();
  if (modifiers & Qt::AltModifier) {
    // With Alt held the keys are commands only: the view's own handling of
    // the arrows would move the focus and the selection that the command is
    // about to move.
    switch (event->key()) {
      case Qt::Key_Return:
      case Qt::Key_Enter:
        PostCommand(cmd::SongProperties);
        event->accept();
        return;
      case Qt::Key_Up:
        PostCommand(cmd::MoveUp);
        event->accept();
        return;
      case Qt::Key_Down:
        PostCommand(cmd::MoveDown);
        event->accept();
        return;
      default:
        break;
    }
  } else if (event->key() == Qt::Key_A && (modifiers & Qt::ControlModifier)) {
    SelectAllSongs(true);
  } else if (event->key() == Qt::Key_Insert) {
    PostCommand(cmd::AddSongs);
  } else if (event->key() == Qt::Key_Delete) {
    PostCommand(cmd::RemoveSongs);
  }
  QListWidget::keyPressEvent(event);
}
