#include "list_commands.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTimer>
#include <algorithm>
#include <cstdlib>

#include "app_error.h"
#include "app_info.h"
#include "command_ids.h"
#include "list_window.h"
#include "mci_types.h"
#include "settings.h"
#include "songs_list_item.h"

using platform::MsgBoxAnswer;
using platform::MsgBoxButtons;
using platform::MsgBoxIcon;

namespace {

// The add dialog's filter; %1 stands for the patterns of the compressed audio
// formats that the MCI extension table sends to GStreamer's stream device.
constexpr char kAddSongsFilter[] =
    "All Supported "
    "Types|*.mid;*.rmi;*.wav;*.snd;*.au;*.aif;*.aiff;*.aifc;*.mp;*.mp1;*.mp2;*.mp3;*.mod;*.nst;*."
    "wow;*.okt;*.str;*.s3m;*.669;*.far;*.mtm;*.xm;*.cda;*.avi;*.qt;*.qtw;*.mov;*.mpg;*.dat;*.enc;"
    "*.m1v;*.mpe;%1;*.ofl;*.lst;*.m3u;*.pls|MIDI Sequencer|*.mid;*.rmi|Wave "
    "Audio|*.wav;*.snd;*.au;*.aif;*.aiff;*.aifc|MPEG Audio|*.mp;*.mp1;*.mp2;*.mp3|Module "
    "Audio|*.mod;*.nst;*.wow;*.okt;*.str;*.s3m;*.669;*.far;*.mtm;*.xm|CD Audio "
    "Tracks|*.cda|Digital "
    "Video|*.avi;*.qt;*.qtw;*.mov;*.mpg;*.dat;*.enc;*.m1v;*.mpe|Compressed Audio|%1|ZOLV Orfeola "
    "Songs List|*.ofl;*.lst|M3U Playlists|*.m3u|PLS Playlists|*.pls|All files|*.*";
constexpr char kOpenListFilter[] =
    "All Supported Songs List|*.ofl;*.lst;*.m3u;*.m3u8;*.pls;*.xspf|ZOLV Orfeola Songs "
    "List|*.ofl;*.lst|M3U Playlists|*.m3u;*.m3u8|PLS Playlists|*.pls|XSPF Playlists|*.xspf|All "
    "files|*.*";
// Our own file, then the playlists that other players read (an export).
constexpr char kSaveListFilter[] =
    "ZOLV Orfeola Songs List|*.ofl|M3U Playlists|*.m3u;*.m3u8|PLS Playlists|*.pls|XSPF "
    "Playlists|*.xspf";

constexpr char kListFull[] = "List items had reached maximum limits!";
constexpr char kNotFound[] = "Unable to find specified file!";
constexpr char kAdding[] = "Adding Songs to List, please standby ...";
constexpr char kAdded[] = "Songs successfully added!";
constexpr char kLoading[] = "Loading Songs List, please standby ...";
constexpr int kBlockedRetryMs = 200;

// The hourglass for as long as it lives.
class WaitCursor {
 public:
  WaitCursor() {
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) {
      QApplication::setOverrideCursor(Qt::WaitCursor);
      shown_ = true;
    }
  }
  ~WaitCursor() {
    if (shown_) QApplication::restoreOverrideCursor();
  }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;

 private:
  bool shown_ = false;
};

QString BaseNameText(const QString& path) {
  return PathText(BaseName(PathBytes(path)));
}

bool IsFolder(const QString& path) {
  return QFileInfo(path).isDir();
}

// "*.flac;*.ogg;..." for the compressed formats of the MCI extension table.
QString StreamPatterns() {
  QStringList patterns;
  if (const auto* type = platform::mcitypes::TypeByName("streamaudio"))
    for (const QString& extension :
         QString::fromLatin1(type->extensions).split(' ', Qt::SkipEmptyParts))
      patterns << '*' + extension.toLower();
  return patterns.join(';');
}

// A file that a folder's songs are: one whose extension the song types or
// the MCI extension table know. Songs-list files are not among them.
bool IsSongFile(const QFileInfo& file) {
  if (!file.isFile()) return false;  // pipes, sockets and devices are no songs
  const std::string bytes = PathBytes(file.filePath());
  return SongsListItem("", bytes, 0).GetSongType() != UnknownType ||
         platform::mcitypes::TypeByExtension(bytes) != nullptr;
}

// Calls visit for every song file under folder in path order: the entries of
// each folder by name (letter case aside, as file managers show them), a
// sub-folder's songs where its name falls. A folder
// reached again through a link is walked once. Stops, returning false, as
// soon as visit returns false.
bool WalkSongFolder(const QString& folder, QSet<QString>& walked,
                    const std::function<bool(const QString&)>& visit) {
  const QString canonical = QFileInfo(folder).canonicalFilePath();
  if (canonical.isEmpty() || walked.contains(canonical)) return true;
  walked.insert(canonical);
  QFileInfoList entries = QDir(folder).entryInfoList(
      QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::NoSort);
  std::sort(entries.begin(), entries.end(), [](const QFileInfo& a, const QFileInfo& b) {
    const int folded = a.fileName().compare(b.fileName(), Qt::CaseInsensitive);
    return folded != 0 ? folded < 0 : a.fileName() < b.fileName();
  });
  for (const QFileInfo& entry : entries) {
    if (entry.isDir()) {
      if (!WalkSongFolder(entry.filePath(), walked, visit)) return false;
    } else if (IsSongFile(entry) && !visit(entry.filePath())) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::string PathBytes(const QString& path) {
  return QFile::encodeName(path).toStdString();
}

QString PathText(const std::string& bytes) {
  return QFile::decodeName(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

QString ResolveHandedOverPath(const QString& path) {
  if (QFileInfo::exists(path)) return path;
  const QString withExtension = path + ".ofl";
  return QFileInfo::exists(withExtension) ? withExtension : path;
}

// --- busy and queued work --------------------------------------------------

// Marks a command of this object (count busy_) or a piece of queued work
// (count pieces_) as running; when the last of both ends, work that waited
// is run from the event loop.
class ListCommands::BusyScope {
 public:
  explicit BusyScope(ListCommands& owner, int ListCommands::*count = &ListCommands::busy_)
      : owner_(owner), count_(count) {
    ++(owner_.*count_);
  }
  ~BusyScope() {
    --(owner_.*count_);
    if (owner_.busy_ == 0 && owner_.pieces_ == 0 && !owner_.pending_.empty())
      owner_.ScheduleDrain(0);
  }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  ListCommands& owner_;
  int ListCommands::*count_;
};

// Watches the list during a load: whether it changed at all (a replacing load
// that fails after emptying the list), and the entries it has so far, for the
// progress shown in the banner.
class ListCommands::ProgressWatch {
 public:
  ProgressWatch(ListCommands& owner, const QString& text) {
    owner.progressClock_.start();
    owner.answerClock_.start();
    SongsListModel* songs = &owner.songs_;
    const auto changed = [this] { changed_ = true; };
    connections_[0] = QObject::connect(songs, &SongsListModel::modelAboutToBeReset, changed);
    connections_[1] = QObject::connect(songs, &SongsListModel::rowsAboutToBeRemoved, changed);
    connections_[2] =
        QObject::connect(songs, &SongsListModel::rowsInserted, [this, &owner, text, songs] {
          changed_ = true;
          owner.Progress(text, songs->SongCount(), 0);
        });
  }
  ~ProgressWatch() {
    for (const auto& connection : connections_) QObject::disconnect(connection);
  }
  ProgressWatch(const ProgressWatch&) = delete;
  ProgressWatch& operator=(const ProgressWatch&) = delete;

  bool Changed() const { return changed_; }

 private:
  bool changed_ = false;
  QMetaObject::Connection connections_[3];
};

ListCommands::ListCommands(ofListWindow& list, ofSettings& settings, Dialogs& dialogs, Host& host)
    : list_(list), songs_(list.Songs()), settings_(settings), dialogs_(dialogs), host_(host) {}

ListCommands::~ListCommands() = default;

bool ListCommands::Busy() const {
  return busy_ > 0 || pieces_ > 0 || host_.WindowBlocked();
}

void ListCommands::WhenFree(std::function<void()> work) {
  if (!Busy() && pending_.empty()) {
    BusyScope piece(*this, &ListCommands::pieces_);
    work();
    return;
  }
  pending_.push_back(std::move(work));
  ScheduleDrain(busy_ > 0 || pieces_ > 0 ? 0 : kBlockedRetryMs);
}

void ListCommands::ScheduleDrain(int delayMs) {
  if (drainScheduled_) return;
  drainScheduled_ = true;
  QTimer::singleShot(delayMs, this, [this] { Drain(); });
}

void ListCommands::Drain() {
  drainScheduled_ = false;
  if (pending_.empty()) return;
  if (Busy()) {
    // Work of ours reschedules when it ends; a dialog of someone else's is
    // looked at again shortly.
    if (busy_ == 0 && pieces_ == 0) ScheduleDrain(kBlockedRetryMs);
    return;
  }
  // A piece counts as running, so that nothing else runs inside it, but not
  // as a command: a close or a play command that waited for the list
  // commands goes on when its turn comes.
  BusyScope piece(*this, &ListCommands::pieces_);
  // The window paints and answers before each piece: pieces that wait
  // behind long work (a load, the icon) would otherwise run back to back
  // before the window has taken its input.
  host_.KeepPainting();
  if (pending_.empty()) return;
  std::function<void()> work = std::move(pending_.front());
  pending_.pop_front();
  work();
}

// --- dispatch and menu states ------------------------------------------------

bool ListCommands::Handles(int id) {
  return (id >= cmd::AddSongs && id <= cmd::OpenList) ||
         (id >= cmd::SortByColumn0 && id <= cmd::SongProperties) || id == cmd::StartupList ||
         (id >= cmd::RecentFileFirst && id <= cmd::RecentFileLast);
}

void ListCommands::Command(int id) {
  if (!Handles(id)) return;
  WhenFree([this, id] {
    BusyScope busy(*this);
    Run(id);
  });
}

void ListCommands::Run(int id) {
  switch (id) {
    case cmd::AddSongs:
      AddSongs();
      break;
    case cmd::RemoveSongs:
      RemoveSongs();
      break;
    case cmd::MoveUp:
      MoveSongs(-1);
      break;
    case cmd::MoveDown:
      MoveSongs(+1);
      break;
    case cmd::NewList:
      NewList();
      break;
    case cmd::SaveList:
      Save();
      break;
    case cmd::SaveListAs:
      SaveAs();
      break;
    case cmd::OpenList:
      OpenList();
      break;
    case cmd::StartupList:
      StartupList();
      break;
    case cmd::SongProperties:
      SongProperties();
      break;
    case cmd::SortAscending:
    case cmd::SortDescending:
      settings_.SetAscendingSort(id == cmd::SortAscending);
      break;
    case cmd::InvertSelection:
      list_.InvertSelection();
      break;
    case cmd::SelectAll:
      list_.SelectAllSongs(true);
      break;
    default:
      if (id >= cmd::SortByColumn0 && id <= cmd::ShuffleList)
        SortOrShuffle(id);
      else if (id >= cmd::RecentFileFirst && id <= cmd::RecentFileLast)
        OpenRecentFile(id);
      break;
  }
}

std::optional<bool> ListCommands::IsEnabled(int id) const {
  if (id == cmd::IdleOnlyItem || id == cmd::ShuffleList) return !host_.SongActive();
  return std::nullopt;
}

std::optional<bool> ListCommands::IsChecked(int id) const {
  if (id == cmd::SortAscending) return settings_.AscendingSort;
  if (id == cmd::SortDescending) return !settings_.AscendingSort;
  if (id == cmd::StartupList) return settings_.GetStartupPlayFile().has_value();
  return std::nullopt;
}

// --- helpers ----------------------------------------------------------------

void ListCommands::Banner(const QString& text) {
  host_.ShowBanner(text);
}

void ListCommands::StopIfActive() {
  if (host_.SongActive()) host_.StopSong();
}

void ListCommands::StopUnlessConverting() {
  // Adding songs changes nothing a conversion uses (it works on its own copy
  // of the entry), and stopping it would throw away its file: a song that
  // plays stops, a conversion goes on.
  if (!host_.Converting()) StopIfActive();
}

void ListCommands::Progress(const QString& text, int done, int total) {
  // The window answers every few milliseconds, so that long work never
  // holds a click or a key for long; the banner's count is renewed less
  // often.
  if (answerClock_.elapsed() < std::min(kAnswerMs, ProgressIntervalMs)) return;
  answerClock_.restart();
  if (progressClock_.elapsed() >= ProgressIntervalMs) {
    progressClock_.restart();
    Banner(total > 0 ? QStringLiteral("%1 %2 of %3").arg(text).arg(done).arg(total)
                     : QStringLiteral("%1 %2").arg(text).arg(done));
  }
  host_.KeepPainting();
}

void ListCommands::DialogFailed(int code) {
  throw AppError("Error " + std::to_string(code) + " occurred!");
}

const FileDialogRequest& ListCommands::OpenListRequest() {
  static const FileDialogRequest request{
      "Open Songs List", kOpenListFilter, QString(), false, true, false};
  return request;
}

const FileDialogRequest& ListCommands::StartupListRequest() {
  static const FileDialogRequest request{
      "Select Songs List for Startup Play", kOpenListFilter, QString(), false, true, false};
  return request;
}

const FileDialogRequest& ListCommands::SaveListRequest() {
  static const FileDialogRequest request{
      "Save Songs List As", kSaveListFilter, "ofl", false, false, true};
  return request;
}

const FileDialogRequest& ListCommands::AddSongsRequest() {
  static const FileDialogRequest request{"Add Songs to List",
                                         QString(kAddSongsFilter).arg(StreamPatterns()),
                                         QString(),
                                         true,
                                         true,
                                         false};
  return request;
}

// --- adding -----------------------------------------------------------------

bool ListCommands::AddSongFile(const QString& path, int& insertAt) {
  const std::string bytes = PathBytes(path);
  switch (songs_.DetectListFile(bytes)) {
    case CannotOpen:
      return false;
    case NotASongsList: {
      auto song = std::make_unique<SongsListItem>(SongsListItem::FromPath(bytes));
      if (song->GetSongType() == CdAudioTrack)
        song->SetTitle(CdTrackTitle(song->GetCdTrackNumber()));
      // Neither an append nor an insert lets the list grow past its limit, so
      // that a saved list always loads back whole.
      if (songs_.SongCount() >= SongsListModel::kMaxSongs) throw AppError(kListFull);
      if (insertAt < 0) {
        songs_.AddSong(std::move(song));
      } else {
        const int row = songs_.InsertSong(std::move(song), insertAt);
        if (row >= 0) insertAt = row + 1;
      }
      return true;
    }
    default: {
      ProgressWatch watch(*this, kAdding);
      const int before = songs_.SongCount();
      songs_.OpenSongsList(bytes, true, list_.GetInsertionPoint());
      // The songs added after the list follow its entries.
      if (insertAt >= 0) insertAt += songs_.SongCount() - before;
      return true;
    }
  }
}

void ListCommands::AddFiles(const QStringList& paths) {
  StopUnlessConverting();
  Banner(kAdding);
  WaitCursor wait;
  progressClock_.start();
  answerClock_.start();
  int insertAt = list_.GetInsertionPoint();
  int skipped = 0;
  int done = 0;  // files tried
  struct Reorder {
    Host& host;
    ~Reorder() { host.SongsReordered(); }
  } reorder{host_};
  // Folders add their songs; how many there are is known only once they
  // are walked, so their progress counts without a total.
  const bool folders = std::any_of(paths.begin(), paths.end(), IsFolder);
  const int total = folders ? 0 : static_cast<int>(paths.size());
  const auto add = [&](const QString& path) {
    if (!AddSongFile(path, insertAt)) ++skipped;  // throws at the list's limit
    Progress(kAdding, ++done, total);
    return true;
  };
  QString songless;  // the last folder that held no songs
  for (const QString& path : paths) {
    if (!IsFolder(path)) {
      add(path);
      continue;
    }
    const int before = done;
    QSet<QString> walked;
    WalkSongFolder(path, walked, add);
    if (done == before) songless = path;
  }
  if (done == 0 && !songless.isEmpty()) {
    Banner(QStringLiteral("No songs found in the folder %1!").arg(QFileInfo(songless).fileName()));
  } else if (skipped == 0) {
    Banner(kAdded);
  } else {
    Banner(QStringLiteral("Songs added, but %1 of %2 files could not be opened and were skipped!")
               .arg(skipped)
               .arg(done));
  }
}

void ListCommands::AddSongs() {
  AddSongsDialogData.errorCode = 0;
  AddSongsDialogData.fileName.clear();
  const QStringList chosen = dialogs_.OpenFiles(AddSongsDialogData, AddSongsRequest());
  if (chosen.isEmpty()) {
    if (AddSongsDialogData.errorCode != 0) DialogFailed(AddSongsDialogData.errorCode);
    return;
  }
  AddFiles(chosen);
}

void ListCommands::FilesDropped(const QStringList& paths) {
  if (paths.isEmpty()) return;
  // The drop event returns first; the work, with its prompts, comes after.
  pending_.push_back([this, paths] {
    BusyScope busy(*this);
    DroppedFiles(paths);
  });
  ScheduleDrain(0);
}

void ListCommands::DroppedFiles(const QStringList& paths) {
  const QString& first = paths.first();
  const ListFileKind kind =
      IsFolder(first) ? NotASongsList : songs_.DetectListFile(PathBytes(first));
  if (paths.size() == 1 && kind != NotASongsList) {
    if (kind == CannotOpen) throw AppError(kNotFound);
    LoadSongsListFile(first);
    return;
  }
  AddFiles(paths);
}

// --- the open-file request ---------------------------------------------------

void ListCommands::OpenFileRequest(const QString& text, bool fromOtherCopy,
                                   std::function<void(int)> opened) {
  if (fromOtherCopy) host_.BringToFront();
  // The paths are opened from the event loop: the caller (for a second copy,
  // the channel that answers it) returns at once, also when opening asks a
  // question or fails.
  for (const QString& path : CommandLinePaths(text)) {
    // "/STARTUP" handed over only brings the window to the front (a file
    // whose path happens to begin so is still opened).
    if (IsStartupPlayMode(path) && !QFileInfo::exists(path)) continue;
    pending_.push_back([this, path, opened] {
      BusyScope busy(*this);
      const int row = OpenPath(path);
      if (row >= 0 && opened) opened(row);
    });
  }
  if (!pending_.empty()) ScheduleDrain(0);
}

int ListCommands::OpenPath(const QString& given) {
  const QString path = ResolveHandedOverPath(given);
  const int before = songs_.SongCount();
  const int insertAt = list_.GetInsertionPoint();
  // Added songs begin at the insertion point, or after the old last row.
  const auto firstAdded = [&] {
    return songs_.SongCount() > before ? (insertAt >= 0 ? insertAt : before) : -1;
  };
  if (IsFolder(path)) {
    AddFiles({path});
    return firstAdded();
  }
  switch (songs_.DetectListFile(PathBytes(path))) {
    case NotASongsList: {
      StopUnlessConverting();
      int at = insertAt;
      AddSongFile(path, at);
      host_.SongsReordered();
      return firstAdded();
    }
    case CannotOpen:
      throw AppError(kNotFound);
    default:
      return LoadSongsListFile(path) && songs_.SongCount() > 0 ? 0 : -1;
  }
}

// --- removing and moving -------------------------------------------------------

void ListCommands::RemoveSongs() {
  if (songs_.SongCount() == 0 || list_.SelectedIndexes().empty()) return;
  if (dialogs_.Ask("Remove selected songs from the list?", MsgBoxButtons::YesNo,
                   MsgBoxAnswer::No) != MsgBoxAnswer::Yes)
    return;
  StopIfActive();
  Banner("Removing Songs from List, please standby ...");
  WaitCursor wait;
  if (list_.SelectedIndexes().size() == static_cast<size_t>(songs_.SongCount()))
    songs_.ClearSongs();
  else
    list_.DeleteSelectedSongs();  // from the last row to the first, in one step
  host_.SongsRemoved();
  Banner("All selected songs had been successfully removed from Songs List!");
}

void ListCommands::MoveSongs(int delta) {
  if (host_.SongActive()) {
    Banner(
        "You are not allowed to alter the Songs List while the song is playing!\nPlease hit the "
        "Stop button and try again.");
    return;
  }
  list_.setFocus();
  WaitCursor wait;
  list_.MoveSelectedSongs(delta);
  host_.SongsReordered();
}

// --- new, open, save -----------------------------------------------------------

void ListCommands::NewList() {
  if (!CanClose()) return;
  StopIfActive();
  Banner("Clearing Songs List, please standby ...");
  WaitCursor wait;
  songs_.ClearSongs();
  songs_.Modified = false;
  host_.SetSongsListFileName(QString());
  host_.ListReplaced();
  host_.UpdateSongTitle(true, true);
  Banner("New Songs List successfully created!");
}

bool ListCommands::LoadSongsListFile(const QString& path) {
  if (!CanClose()) return false;
  StopIfActive();
  Banner(kLoading);
  WaitCursor wait;
  // The banner and the hourglass show, and the window answers, before the
  // reading begins: the first hourglass of a run costs milliseconds of its
  // own. Not for the start-up list, which the window's set-up loads before
  // the window is shown (no command runs then).
  if (Running()) host_.KeepPainting();
  bool loaded = false;
  {
    ProgressWatch watch(*this, kLoading);
    try {
      loaded = songs_.OpenSongsList(PathBytes(path), false);
    } catch (...) {
      if (watch.Changed()) {
        // The old list is gone: a Save must not write what was read over the
        // old file.
        host_.SetSongsListFileName(QString());
        host_.ListReplaced();
        host_.UpdateSongTitle(true, true);
      }
      throw;
    }
  }
  if (!loaded) {
    Banner(QString());
    return false;
  }
  host_.SetSongsListFileName(path);
  settings_.AddRecentFile(PathBytes(path));
  host_.ListReplaced();
  host_.UpdateSongTitle(true, true);
  Banner("Songs List successfully loaded!");
  return true;
}

void ListCommands::OpenList() {
  OpenListDialogData.errorCode = 0;
  OpenListDialogData.fileName.clear();
  const QStringList chosen = dialogs_.OpenFiles(OpenListDialogData, OpenListRequest());
  if (chosen.isEmpty()) {
    if (OpenListDialogData.errorCode != 0) DialogFailed(OpenListDialogData.errorCode);
    return;
  }
  LoadSongsListFile(chosen.first());
}

void ListCommands::OpenRecentFile(int id) {
  if (const auto path = settings_.GetRecentFile(cmd::RecentFileFirst, id))
    LoadSongsListFile(PathText(*path));
}

void ListCommands::SaveSongsListFile(const QString& path, bool addToRecent, bool keepTitle) {
  Banner("Saving Songs List, please standby ...");
  WaitCursor wait;
  songs_.SaveSongsList(PathBytes(path));
  host_.SetSongsListFileName(path);
  if (addToRecent) settings_.AddRecentFile(PathBytes(path));
  if (!host_.SongActive() && !keepTitle) host_.UpdateSongTitle(true, true);
  Banner("Songs List successfully saved!");
}

bool ListCommands::Save() {
  const QString name = host_.SongsListFileName();
  if (name.isEmpty() || songs_.DetectListFile(PathBytes(name)) != Version200List) return SaveAs();
  const std::string question = "Save Songs List as " + BaseName(PathBytes(name)) + " ?";
  if (dialogs_.Ask(question, MsgBoxButtons::YesNo, MsgBoxAnswer::No) != MsgBoxAnswer::Yes)
    return SaveAs();
  SaveSongsListFile(name, false, true);
  return true;
}

bool ListCommands::SaveAs() {
  SaveListDialogData.errorCode = 0;
  const QString name = host_.SongsListFileName();
  if (name.isEmpty()) {
    SaveListDialogData.fileName = "Untitled";
  } else {
    const QFileInfo info(name);
    SaveListDialogData.fileName = info.path() + '/' + BaseNameText(name) + ".ofl";
  }
  const std::optional<QString> chosen = dialogs_.SaveFile(SaveListDialogData, SaveListRequest());
  if (!chosen) {
    if (SaveListDialogData.errorCode != 0) DialogFailed(SaveListDialogData.errorCode);
    return false;
  }
  const ListFileFormat format =
      SaveFormatOf(*chosen, SaveListDialogData.selectedFilter.section('|', 1, 1));
  if (format == ListFileFormat::SongsList)
    SaveSongsListFile(*chosen, true, false);
  else
    ExportSongsListFile(*chosen, format);
  return true;
}

void ListCommands::ExportSongsListFile(const QString& path, ListFileFormat format) {
  Banner("Exporting Songs List, please standby ...");
  WaitCursor wait;
  songs_.ExportSongsList(PathBytes(path), format);
  // The name with its extension: the format is what the user chose.
  Banner("Songs List successfully exported to " + QFileInfo(path).fileName() + "!");
}

ListFileFormat SaveFormatOf(const QString& path, const QString& patterns) {
  if (const auto byName = ListFormatOfName(PathBytes(path))) return *byName;
  return ListFormatOfName(PathBytes(patterns.section(';', 0, 0)))
      .value_or(ListFileFormat::SongsList);
}

bool ListCommands::CanClose() {
  if (!songs_.Modified) return true;
  BusyScope busy(*this);
  const QString name = host_.SongsListFileName();
  std::string text = "The Songs List";
  if (!name.isEmpty()) text.append(1, ' ').append(BaseName(PathBytes(name)));
  text += " has been modified!\n\nDo you want to save the changes?";
  switch (dialogs_.Message(text, MsgBoxButtons::YesNoCancel, MsgBoxIcon::Question)) {
    case MsgBoxAnswer::Yes:
      try {
        return Save();
      } catch (const std::exception& error) {
        // The list was not saved: the caller must not go on and lose it.
        dialogs_.Message(error.what(), MsgBoxButtons::Ok, MsgBoxIcon::Error);
        return false;
      }
    case MsgBoxAnswer::No:
      return true;
    default:
      return false;
  }
}

// --- start-up list, properties, titles, sorting ----------------------------------

void ListCommands::StartupList() {
  if (settings_.GetStartupPlayFile()) {
    settings_.SetStartupPlayFile(std::string());
    return;
  }
  OpenListDialogData.errorCode = 0;
  OpenListDialogData.fileName.clear();
  const QStringList chosen = dialogs_.OpenFiles(OpenListDialogData, StartupListRequest());
  if (chosen.isEmpty()) {
    if (OpenListDialogData.errorCode != 0) DialogFailed(OpenListDialogData.errorCode);
    return;
  }
  settings_.SetStartupPlayFile(PathBytes(chosen.first()));
}

void ListCommands::SongProperties() {
  const std::vector<int> selected = list_.SelectedIndexes();
  if (selected.empty()) return;
  int row = selected.front();
  const SongsListItem* entry = songs_.GetSong(row);
  SongsListItem copy(*entry);
  if (!host_.EditSongProperties(copy)) return;
  // Work waits while the dialog is open, so the row still holds its entry;
  // should it not, the entry is looked up again rather than another one
  // overwritten.
  if (songs_.GetSong(row) != entry) {
    row = -1;
    for (int i = 0; i < songs_.SongCount() && row < 0; ++i)
      if (songs_.GetSong(i) == entry) row = i;
    if (row < 0) return;
  }
  songs_.UpdateSong(copy, row);
}

void ListCommands::TitleEdited(int index, const std::string& title) {
  const SongsListItem* entry = songs_.GetSong(index);
  if (entry == nullptr) return;
  SongsListItem edited(*entry);
  edited.SetTitle(title);
  songs_.UpdateSong(edited, index);
}

void ListCommands::SortOrShuffle(int id) {
  Banner("Please wait ...");
  {
    WaitCursor wait;
    if (id == cmd::ShuffleList)
      songs_.ShuffleSongs([] { return std::rand(); });
    else
      songs_.SortSongs(id - cmd::SortByColumn0, settings_.AscendingSort);
  }
  host_.SongsReordered();
  Banner("Done!");
}
