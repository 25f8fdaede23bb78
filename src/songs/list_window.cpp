#include "list_window.h"

#include <QCollator>
#include <QImage>
#include <QItemSelection>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <algorithm>
#include <cstdlib>
#include <optional>

#include "app_error.h"
#include "list_order.h"
#include "msgbox.h"

namespace {

constexpr char kListFullMessage[] = "List items had reached maximum limits!";

int Sign(int value) {
  return (value > 0) - (value < 0);
}

// The collation of titles and file names: the default locale's, letter case
// ignored. The C locale (no language chosen) would compare code points, so it
// takes the common collation of English instead. Built again only when the
// default locale changes.
const QCollator& SortCollator() {
  static thread_local QCollator collator;
  static thread_local QString locale;
  const QLocale current;
  if (locale.isEmpty() || current.name() != locale) {
    collator = QCollator(current.language() == QLocale::C
                             ? QLocale(QLocale::English, QLocale::UnitedStates)
                             : current);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    locale = current.name();
  }
  return collator;
}

// What the sort compares of one entry, worked out once per entry: a sort of
// 3000 entries then compares prepared collation keys instead of collating
// text for each of its tens of thousands of comparisons.
struct SortFields {
  std::optional<QCollatorSortKey> title;
  std::optional<QCollatorSortKey> fileName;  // only for the sort by file name
  int repeatCount = 0;
  int type = 0;
};

SortFields FieldsOf(const SongsListItem& song, int key) {
  const QCollator& collator = SortCollator();
  SortFields fields;
  fields.title = collator.sortKey(ofListWindow::DisplayText(song.Title));
  if (key == SortByFileName) {
    fields.fileName = collator.sortKey(ofListWindow::DisplayText(song.FileName));
  }
  fields.repeatCount = song.RepeatCount;
  fields.type = song.GetSongType();
  return fields;
}

int CompareFields(const SortFields& a, const SortFields& b, int key) {
  int result = 0;
  switch (key) {
    case SortByFileName:
      result = Sign(a.fileName->compare(*b.fileName));
      break;
    case SortByRepeatCount:
      result = a.repeatCount - b.repeatCount;
      break;
    case SortByType:
      result = a.type - b.type;
      break;
    default:
      key = SortByTitle;
      result = Sign(a.title->compare(*b.title));
      break;
  }
  if (result == 0 && key != SortByTitle) result = Sign(a.title->compare(*b.title));
  return result;
}

}  // namespace

int CompareSongs(const SongsListItem& a, const SongsListItem& b, int key) {
  return CompareFields(FieldsOf(a, key), FieldsOf(b, key), key);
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

// One item of the list with its states, while the list is being reordered.
struct ofListWindow::Row {
  SongItem* item;
  bool selected;
  bool focused;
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
  // Items take the width of their own title: with uniform sizes every title
  // would be cut to the width of one row's title.
  setUniformItemSizes(false);
  setIconSize(QSize(kTypeIconSize, kTypeIconSize));
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  // Double-clicking plays the song (the main window's business), so editing
  // starts by clicking a selected title or by F2.
  setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
  setItemDelegate(new TitleDelegate(this));
  // Thousands of titles are measured and placed a batch at a time, with the
  // event loop answering in between, not in one long step after a load.
  setLayoutMode(QListView::Batched);
  setBatchSize(kLayoutBatch);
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

int ofListWindow::DeleteSelectedSongs() {
  std::vector<Row> rows = SnapshotRows();
  std::vector<Row> kept;
  for (const Row& row : rows) {
    if (!row.selected) kept.push_back(row);
  }
  const int removed = static_cast<int>(rows.size() - kept.size());
  if (removed == 0) return 0;
  // The kept items are put back alone; the removed ones, out of the view by
  // then, are destroyed with their entries.
  ApplyRows(kept);
  for (const Row& row : rows) {
    if (row.selected) delete row.item;
  }
  Modified = true;
  return removed;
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
  std::vector<Row> rows = SnapshotRows();
  if (!MoveSelectedRows(rows, delta)) return;
  Modified = true;
  ApplyRows(rows);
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
  std::vector<Row> rows = SnapshotRows();
  std::vector<std::pair<SortFields, Row>> sorted;
  sorted.reserve(rows.size());
  for (const Row& row : rows) sorted.emplace_back(FieldsOf(*row.item->entry(), key), row);
  // The same ordering as SongsListItemComparator, on prepared keys; a stable
  // sort leaves entries that compare equal in their order.
  std::stable_sort(sorted.begin(), sorted.end(), [&](const auto& a, const auto& b) {
    const int result = CompareFields(a.first, b.first, key);
    return (ascending ? result : -result) < 0;
  });
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = sorted[i].second;
  ApplyRows(rows);
  Modified = true;
}

void ofListWindow::ShuffleSongs() {
  if (count() == 0) return;
  std::vector<Row> rows = SnapshotRows();
  ShuffleRows(rows, [] { return std::rand(); });
  Modified = true;
  ApplyRows(rows);
}

void ofListWindow::InvertSelection() {
  std::vector<Row> rows = SnapshotRows();
  for (Row& row : rows) row.selected = !row.selected;
  QItemSelection selection;
  for (std::size_t i = 0; i < rows.size();) {
    std::size_t end = i;
    while (end < rows.size() && rows[end].selected) ++end;
    if (end > i) {
      selection.select(model()->index(static_cast<int>(i), 0),
                       model()->index(static_cast<int>(end - 1), 0));
    }
    i = end + 1;
  }
  const bool updates = updatesEnabled();
  setUpdatesEnabled(false);
  selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
  setUpdatesEnabled(updates);
}

std::vector<ofListWindow::Row> ofListWindow::SnapshotRows() const {
  const int n = count();
  std::vector<Row> rows(static_cast<std::size_t>(n), Row{nullptr, false, false});
  for (int i = 0; i < n; ++i) rows[static_cast<std::size_t>(i)].item = ItemAt(i);
  // The selection as ranges: a few steps for a whole selected block.
  for (const QItemSelectionRange& range : selectionModel()->selection()) {
    for (int i = range.top(); i <= range.bottom() && i < n; ++i) {
      rows[static_cast<std::size_t>(i)].selected = true;
    }
  }
  const int focused = FocusedIndex();
  if (focused >= 0) rows[static_cast<std::size_t>(focused)].focused = true;
  return rows;
}

void ofListWindow::ApplyRows(const std::vector<Row>& rows) {
  // With the selection cleared first, taking the items out and putting them
  // back costs the view a constant step each.
  const bool updates = updatesEnabled();
  setUpdatesEnabled(false);
  clearSelection();
  for (int i = count() - 1; i >= 0; --i) takeItem(i);
  QItemSelection selection;
  int runStart = -1;
  int focused = -1;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    addItem(rows[i].item);
    const int row = static_cast<int>(i);
    if (rows[i].focused) focused = row;
    if (rows[i].selected && runStart < 0) runStart = row;
    if (runStart >= 0 && (!rows[i].selected || i + 1 == rows.size())) {
      const int last = rows[i].selected ? row : row - 1;
      selection.select(model()->index(runStart, 0), model()->index(last, 0));
      runStart = -1;
    }
  }
  selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
  if (focused >= 0) SetFocusedIndex(focused);
  setUpdatesEnabled(updates);
}

void ofListWindow::SelectAllSongs(bool select) {
  // The view repaints once instead of working out the area of every row whose
  // state changed.
  const bool updates = updatesEnabled();
  setUpdatesEnabled(false);
  if (select) {
    selectAll();
  } else {
    clearSelection();
  }
  setUpdatesEnabled(updates);
}

std::vector<int> ofListWindow::SelectedIndexes() const {
  const std::vector<Row> rows = SnapshotRows();
  std::vector<int> indexes;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].selected) indexes.push_back(static_cast<int>(i));
  }
  return indexes;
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
    case XspfPlaylist:
      ReadXspfPlaylist(path, loader);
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

void ofListWindow::ExportSongsList(const std::string& path, ListFileFormat format) const {
  const std::vector<const SongsListItem*> songs = Songs();
  WriteListFile(path, format, songs);
}

void ofListWindow::PostRequest(Request request) {
  QMetaObject::invokeMethod(
      this, [this, request] { emit RequestPosted(request); }, Qt::QueuedConnection);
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
        PostRequest(Request::SongProperties);
        event->accept();
        return;
      case Qt::Key_Up:
        PostRequest(Request::MoveUp);
        event->accept();
        return;
      case Qt::Key_Down:
        PostRequest(Request::MoveDown);
        event->accept();
        return;
      default:
        break;
    }
  } else if (event->key() == Qt::Key_A && (modifiers & Qt::ControlModifier)) {
    SelectAllSongs(true);
  } else if (event->key() == Qt::Key_Insert) {
    PostRequest(Request::AddSongs);
  } else if (event->key() == Qt::Key_Delete) {
    PostRequest(Request::RemoveSongs);
  }
  QListWidget::keyPressEvent(event);
}
