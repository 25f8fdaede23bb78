#include "list_window.h"

#include <QImage>
#include <QItemSelection>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <algorithm>

// Draws each row as the type icon and the title, edits a title in place (at
// most kMaxTitleChars characters) and reports the result instead of writing
// it: the main window decides whether to store it.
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

 protected:
  // The icon is the view's (the model knows only the type), decorated as an
  // icon of the model's own would be.
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    const QIcon icon = list_->TypeIcon(index.data(SongsListModel::TypeRole).toInt());
    if (icon.isNull()) return;
    option->features |= QStyleOptionViewItem::HasDecoration;
    option->icon = icon;
    const QIcon::Mode mode = !(option->state & QStyle::State_Enabled)   ? QIcon::Disabled
                             : (option->state & QStyle::State_Selected) ? QIcon::Selected
                                                                        : QIcon::Normal;
    const QIcon::State state = option->state & QStyle::State_Open ? QIcon::On : QIcon::Off;
    const QSize actual = icon.actualSize(option->decorationSize, mode, state);
    option->decorationSize = option->decorationSize.boundedTo(actual);
  }

 private:
  ofListWindow* list_;
};

ofListWindow::ofListWindow(SongsListModel& songs, const QPixmap& typeIcons, QWidget* parent)
    : QListView(parent), songs_(songs) {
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
  // Rows take the width of their own title: with uniform sizes every title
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
  setModel(&songs_);
  connect(this, &QAbstractItemView::doubleClicked, this,
          [this](const QModelIndex& index) { emit SongActivated(index.row()); });
  // Loading thousands of entries repaints once, at the end.
  connect(&songs_, &SongsListModel::LoadStarted, this, [this] { setUpdatesEnabled(false); });
  connect(&songs_, &SongsListModel::LoadEnded, this, [this] { setUpdatesEnabled(true); });
}

ofListWindow::~ofListWindow() = default;

QIcon ofListWindow::TypeIcon(int type) const {
  if (type < 0 || type >= static_cast<int>(typeIcons_.size())) return QIcon();
  return typeIcons_[static_cast<std::size_t>(type)];
}

template <typename Change>
void ofListWindow::WithoutRepaints(Change change) {
  // The view repaints once instead of working out the area of every row
  // whose state changed.
  const bool updates = updatesEnabled();
  setUpdatesEnabled(false);
  change();
  setUpdatesEnabled(updates);
}

int ofListWindow::DeleteSelectedSongs() {
  const int focused = FocusedIndex();
  const SongsListItem* focusedSong = IsSongSelected(focused) ? nullptr : songs_.GetSong(focused);
  int removed = 0;
  WithoutRepaints([&] {
    removed = songs_.DeleteSongs(SelectedIndexes());
    if (removed == 0) return;
    // The focus stays with its entry when that stays, and is gone with it
    // otherwise, whether the model removed rows or was reset.
    int row = -1;
    for (int i = 0; i < songs_.SongCount() && focusedSong != nullptr && row < 0; ++i) {
      if (songs_.GetSong(i) == focusedSong) row = i;
    }
    selectionModel()->setCurrentIndex(row >= 0 ? songs_.index(row) : QModelIndex(),
                                      QItemSelectionModel::NoUpdate);
  });
  return removed;
}

void ofListWindow::MoveSelectedSongs(int delta) {
  // One layout change of the model: the view repaints once by itself.
  songs_.MoveSongs(SelectedIndexes(), delta);
}

int ofListWindow::GetInsertionPoint() const {
  const int focused = FocusedIndex();
  return (focused >= 0 && IsSongSelected(focused)) ? focused : -1;
}

void ofListWindow::InvertSelection() {
  const int n = songs_.SongCount();
  std::vector<bool> selected(static_cast<std::size_t>(n), false);
  for (int row : SelectedIndexes()) selected[static_cast<std::size_t>(row)] = true;
  QItemSelection selection;
  for (int i = 0; i < n;) {
    int end = i;
    while (end < n && !selected[static_cast<std::size_t>(end)]) ++end;
    if (end > i) selection.select(songs_.index(i), songs_.index(end - 1));
    i = end + 1;
  }
  WithoutRepaints(
      [&] { selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect); });
}

void ofListWindow::SelectAllSongs(bool select) {
  WithoutRepaints([&] {
    if (select) {
      selectAll();
    } else {
      clearSelection();
    }
  });
}

std::vector<int> ofListWindow::SelectedIndexes() const {
  const int n = songs_.SongCount();
  std::vector<int> rows;
  // The selection as ranges: a few steps for a whole selected block.
  for (const QItemSelectionRange& range : selectionModel()->selection()) {
    for (int i = range.top(); i <= range.bottom() && i < n; ++i) rows.push_back(i);
  }
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  return rows;
}

bool ofListWindow::IsSongSelected(int index) const {
  return index >= 0 && index < songs_.SongCount() &&
         selectionModel()->isSelected(songs_.index(index));
}

void ofListWindow::SetSongSelected(int index, bool selected) {
  if (index < 0 || index >= songs_.SongCount()) return;
  selectionModel()->select(songs_.index(index),
                           selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect);
}

int ofListWindow::FocusedIndex() const {
  const QModelIndex current = currentIndex();
  return current.isValid() ? current.row() : -1;
}

void ofListWindow::SetFocusedIndex(int index) {
  if (index < 0 || index >= songs_.SongCount()) return;
  selectionModel()->setCurrentIndex(songs_.index(index), QItemSelectionModel::NoUpdate);
}

void ofListWindow::EditTitle(int index) {
  if (index >= 0 && index < songs_.SongCount()) edit(songs_.index(index));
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
  QListView::keyPressEvent(event);
}
