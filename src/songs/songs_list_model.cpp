#include "songs_list_model.h"

#include <QCollator>
#include <QElapsedTimer>
#include <QLocale>
#include <algorithm>
#include <optional>
#include <utility>

#include "app_error.h"
#include "list_order.h"
#include "msgbox.h"

namespace {

constexpr char kListFullMessage[] = "List items had reached maximum limits!";
// More separate runs of rows than this are removed by one reset.
constexpr std::size_t kMostRemovals = 16;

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
  fields.title = collator.sortKey(SongsListModel::DisplayText(song.Title));
  if (key == SortByFileName) {
    fields.fileName = collator.sortKey(SongsListModel::DisplayText(song.FileName));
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

// A row while the list is being reordered: where it was, and whether it is
// one of the rows being moved.
struct Place {
  int row;
  bool selected;
};

}  // namespace

int CompareSongs(const SongsListItem& a, const SongsListItem& b, int key) {
  return CompareFields(FieldsOf(a, key), FieldsOf(b, key), key);
}

int SongsListItemComparator::Compare(const SongsListItem& a, const SongsListItem& b,
                                     int key) const {
  const int result = CompareSongs(a, b, key);
  return ascending ? result : -result;
}

// Puts what a reader reads into the list: a replacing load empties the list
// and appends (with the limit); a merge inserts at its insertion point, or
// appends when there is none. The entries go in a millisecond's worth at a
// time, as one insertion each: a view and the model's watchers then hear of a
// few dozen insertions, not of thousands.
class SongsListModel::Loader : public SongsListSink {
 public:
  Loader(SongsListModel& list, bool merge, int insertAt)
      : list_(list), merge_(merge), insertAt_(merge ? insertAt : -1) {
    clock_.start();
  }

  void PrepareForLoading() override {
    if (!merge_) list_.ClearSongs();
  }

  void TakeEntry(std::unique_ptr<SongsListItem> entry) override {
    if (!entry) return;
    if (list_.SongCount() + static_cast<int>(pending_.size()) >= kMaxSongs) {
      throw AppError(kListFullMessage);
    }
    pending_.push_back(MakeRow(std::move(entry)));
    if (clock_.elapsed() >= kBatchMs) Flush();
  }

  // Puts the entries taken so far into the list.
  void Flush() {
    clock_.restart();
    if (pending_.empty()) return;
    const int count = static_cast<int>(pending_.size());
    const int at = insertAt_ < 0 ? list_.SongCount() : std::min(insertAt_, list_.SongCount());
    list_.InsertRows(at, std::exchange(pending_, {}));
    if (insertAt_ >= 0) insertAt_ = at + count;
  }

 private:
  static constexpr qint64 kBatchMs = 1;

  SongsListModel& list_;
  bool merge_;
  int insertAt_;
  std::vector<Row> pending_;
  QElapsedTimer clock_;
};

SongsListModel::SongsListModel(QObject* parent) : QAbstractListModel(parent) {}

SongsListModel::~SongsListModel() = default;

QString SongsListModel::DisplayText(const std::string& text) {
  return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}

SongsListModel::Row SongsListModel::MakeRow(std::unique_ptr<SongsListItem> entry) {
  Row row{std::move(entry), QString(), 0};
  row.text = DisplayText(row.entry->Title);
  row.type = row.entry->GetSongType();
  return row;
}

int SongsListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : SongCount();
}

QVariant SongsListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= SongCount()) return {};
  const Row& row = rows_[static_cast<std::size_t>(index.row())];
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
      return row.text;
    case TypeRole:
      return row.type;
    default:
      return {};
  }
}

Qt::ItemFlags SongsListModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable;
}

void SongsListModel::Changed() {
  Modified = true;
  emit ListChanged();
}

void SongsListModel::InsertRows(int index, std::vector<Row> rows) {
  if (rows.empty()) return;
  const int count = static_cast<int>(rows.size());
  beginInsertRows(QModelIndex(), index, index + count - 1);
  rows_.insert(rows_.begin() + index, std::make_move_iterator(rows.begin()),
               std::make_move_iterator(rows.end()));
  endInsertRows();
  Changed();
}

int SongsListModel::AddSong(std::unique_ptr<SongsListItem> entry) {
  return InsertSong(std::move(entry), SongCount());
}

int SongsListModel::InsertSong(std::unique_ptr<SongsListItem> entry, int index) {
  if (!entry) return -1;
  if (SongCount() >= kMaxSongs) throw AppError(kListFullMessage);
  index = std::clamp(index, 0, SongCount());
  std::vector<Row> rows;
  rows.push_back(MakeRow(std::move(entry)));
  InsertRows(index, std::move(rows));
  return index;
}

bool SongsListModel::DeleteSong(int index) {
  if (index < 0 || index >= SongCount()) return false;
  beginRemoveRows(QModelIndex(), index, index);
  rows_.erase(rows_.begin() + index);
  endRemoveRows();
  Changed();
  return true;
}

bool SongsListModel::ClearSongs() {
  beginResetModel();
  rows_.clear();
  endResetModel();
  Changed();
  return true;
}

int SongsListModel::DeleteSongs(std::vector<int> rows) {
  std::erase_if(rows, [this](int row) { return row < 0 || row >= SongCount(); });
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  if (rows.empty()) return 0;
  // The runs of neighbouring rows, as [first, last].
  std::vector<std::pair<int, int>> runs;
  for (int row : rows) {
    if (!runs.empty() && runs.back().second + 1 == row) {
      runs.back().second = row;
    } else {
      runs.emplace_back(row, row);
    }
  }
  const auto eraseRun = [this](const std::pair<int, int>& run) {
    rows_.erase(rows_.begin() + run.first, rows_.begin() + run.second + 1);
  };
  if (runs.size() > kMostRemovals) {
    // Each removal costs a view a pass over its selection; one reset costs
    // one pass over the rows that stay.
    beginResetModel();
    std::for_each(runs.rbegin(), runs.rend(), eraseRun);
    endResetModel();
  } else {
    for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
      beginRemoveRows(QModelIndex(), run->first, run->second);
      eraseRun(*run);
      endRemoveRows();
    }
  }
  Changed();
  return static_cast<int>(rows.size());
}

int SongsListModel::MoveSong(int from, int to) {
  if (from < 0 || from >= SongCount()) return -1;
  to = std::clamp(to, 0, SongCount() - 1);
  if (from != to) {
    // The destination counts in the rows before the move.
    beginMoveRows(QModelIndex(), from, from, QModelIndex(), to > from ? to + 1 : to);
    MoveRow(rows_, static_cast<std::size_t>(from), static_cast<std::size_t>(to));
    endMoveRows();
  }
  Changed();
  return to;
}

bool SongsListModel::MoveSongs(const std::vector<int>& rows, int delta) {
  std::vector<Place> places(rows_.size());
  for (std::size_t i = 0; i < places.size(); ++i) places[i] = {static_cast<int>(i), false};
  for (int row : rows) {
    if (row >= 0 && row < SongCount()) places[static_cast<std::size_t>(row)].selected = true;
  }
  if (!MoveSelectedRows(places, delta)) return false;
  std::vector<int> order;
  order.reserve(places.size());
  for (const Place& place : places) order.push_back(place.row);
  Reorder(order);
  return true;
}

bool SongsListModel::UpdateSong(const SongsListItem& values, int index) {
  if (index < 0 || index >= SongCount()) return false;
  Row& row = rows_[static_cast<std::size_t>(index)];
  row.entry->AssignFrom(values);
  row.text = DisplayText(values.Title);
  row.type = values.GetSongType();
  const QModelIndex changed = this->index(index);
  emit dataChanged(changed, changed);
  Changed();
  return true;
}

const SongsListItem* SongsListModel::GetSong(int index) const {
  if (index < 0 || index >= SongCount()) return nullptr;
  return rows_[static_cast<std::size_t>(index)].entry.get();
}

std::vector<const SongsListItem*> SongsListModel::Songs() const {
  std::vector<const SongsListItem*> songs;
  songs.reserve(rows_.size());
  for (const Row& row : rows_) songs.push_back(row.entry.get());
  return songs;
}

void SongsListModel::SortSongs(int key, bool ascending) {
  std::vector<std::pair<SortFields, int>> sorted;
  sorted.reserve(rows_.size());
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    sorted.emplace_back(FieldsOf(*rows_[i].entry, key), static_cast<int>(i));
  }
  // The same ordering as SongsListItemComparator, on prepared keys; a stable
  // sort leaves entries that compare equal in their order.
  std::stable_sort(sorted.begin(), sorted.end(), [&](const auto& a, const auto& b) {
    const int result = CompareFields(a.first, b.first, key);
    return (ascending ? result : -result) < 0;
  });
  std::vector<int> order;
  order.reserve(sorted.size());
  for (const auto& entry : sorted) order.push_back(entry.second);
  Reorder(order);
}

void SongsListModel::ShuffleSongs(const std::function<int()>& random) {
  if (rows_.empty()) return;
  std::vector<int> order(rows_.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
  ShuffleRows(order, random);
  Reorder(order);
}

void SongsListModel::Reorder(const std::vector<int>& order) {
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  std::vector<int> newRowOf(order.size());
  std::vector<Row> reordered;
  reordered.reserve(rows_.size());
  for (std::size_t i = 0; i < order.size(); ++i) {
    const auto old = static_cast<std::size_t>(order[i]);
    newRowOf[old] = static_cast<int>(i);
    reordered.push_back(std::move(rows_[old]));
  }
  rows_ = std::move(reordered);
  const QModelIndexList from = persistentIndexList();
  QModelIndexList to;
  to.reserve(from.size());
  for (const QModelIndex& index : from) {
    to.append(index.isValid() ? this->index(newRowOf[static_cast<std::size_t>(index.row())])
                              : index);
  }
  changePersistentIndexList(from, to);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
  Changed();
}

ListFileKind SongsListModel::DetectListFile(const std::string& path) const {
  return ::DetectListFile(path);
}

bool SongsListModel::OpenSongsList(const std::string& path, bool merge, int insertAt) {
  const ListFileKind kind = ::DetectListFile(path);
  if (kind == CannotOpen) throw AppError(UnableToOpenMessage(path));
  // The question comes before the load begins, so that a view paints as
  // usual while it is asked.
  if (kind == NotASongsList &&
      platform::AskYesNo(UnsupportedListQuestion(path)) != platform::MsgBoxAnswer::Yes) {
    return false;
  }
  Loader loader(*this, merge, insertAt);
  emit LoadStarted();
  struct Ended {
    SongsListModel* list;
    ~Ended() { emit list->LoadEnded(); }
  } ended{this};
  try {
    switch (kind) {
      case Version100List:
        ReadVersion100List(path, loader);
        break;
      case Version200List:
        ReadVersion200List(path, loader);
        break;
      case PlsPlaylist:
        ReadPlsPlaylist(path, loader);
        break;
      case XspfPlaylist:
        ReadXspfPlaylist(path, loader);
        break;
      default:  // M3U, or an unsupported list that the user agreed to open
        ReadM3uPlaylist(path, loader);
        break;
    }
  } catch (...) {
    // What was read before the error stays in the list.
    loader.Flush();
    throw;
  }
  loader.Flush();
  if (!merge) Modified = false;
  return true;
}

void SongsListModel::SaveSongsList(const std::string& path) {
  const std::vector<const SongsListItem*> songs = Songs();
  WriteVersion200List(path, songs);
  Modified = false;
}

void SongsListModel::ExportSongsList(const std::string& path, ListFileFormat format) const {
  const std::vector<const SongsListItem*> songs = Songs();
  WriteListFile(path, format, songs);
}
