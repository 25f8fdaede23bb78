#include "play_controller.h"

#include <sys/stat.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app_error.h"
#include "command_ids.h"

namespace {

const char kNoSong[] = "No song is currently playing!";
const char kStillPlaying[] =
    "The current song is still playing!\nPress stop to stop playing current song, or double "
    "click another song in the Songs List to play it.";
const char kListEmpty[] =
    "The Songs List is empty!\nPlease add some songs to the list and try again.";
const char kNotSeekable[] = "Current song is not seekable!";
const char kPlayError[] = "Error in playing the song, ";
const char kConvertError[] = "Error in converting the song file, ";
const char kUnnamed[] = "unnamed song";
const char kConversionStopped[] = "The conversion was stopped before the end of the song.";
const char kOntoItself[] =
    "The wave file would replace the song file itself. Please choose another name.";
const char kNotMpeg[] = "Only MPEG audio songs can be converted into a wave file.";

QString Local(const std::string& text) {
  return QString::fromLocal8Bit(text.c_str());
}

// Whether the two paths name one file (also through links); false when
// either does not exist.
bool SameFile(const QString& a, const QString& b) {
  struct stat sa {
  }, sb{};
  if (::stat(QFile::encodeName(a).constData(), &sa) != 0) return false;
  if (::stat(QFile::encodeName(b).constData(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// The name field's first proposal: the song's own path with ".wav".
QString WaveNameFor(const SongsListItem& song) {
  const QFileInfo info(Local(song.FileName));
  return QDir(info.path()).filePath(info.completeBaseName() + ".wav");
}

}  // namespace

PlayController::PlayController(SongPlayer& player, SongsSource& songs, PlayView& view,
                               Dialogs& dialogs, QString appName, std::function<unsigned()> random)
    : player_(player),
      songs_(songs),
      view_(view),
      dialogs_(dialogs),
      appName_(std::move(appName)),
      random_(std::move(random)) {
  PickList.reserve(11);
}

PlayController::~PlayController() {
  if (conversion_) QFile::remove(conversion_->temporary);
}

bool PlayController::SongActive() const {
  return player_.IsActive();
}

bool PlayController::SongPaused() const {
  return player_.IsActive() && player_.IsPaused();
}

bool PlayController::HandlesCommand(int id) {
  return (id >= cmd::Play && id <= cmd::EndSeek) ||
         (id >= cmd::RepeatList && id <= cmd::PlayRandomPick) || id == cmd::PlaySelectedSong ||
         id == cmd::OutputWaveFile;
}

int PlayController::Random() {
  return static_cast<int>((random_ ? random_() : static_cast<unsigned>(std::rand())) & 0x7fffffffu);
}

// --- commands --------------------------------------------------------------

void PlayController::Command(int id) {
  switch (id) {
    case cmd::Play:
      Play();
      break;
    case cmd::Stop:
      StopCommand();
      break;
    case cmd::Pause:
      PauseCommand();
      break;
    case cmd::FastForward:
    case cmd::Rewind:
      SeekCommand(id);
      break;
    case cmd::EndSeek:
      EndSeek();
      break;
    case cmd::NextSong:
      NextOrPrevious(+1);
      break;
    case cmd::PreviousSong:
      NextOrPrevious(-1);
      break;
    case cmd::RepeatList:
      view_.StoreRepeatSongsList(view_.RepeatSongsList());
      PrepareUpcoming();
      emit StateChanged();  // the media controls show the box
      break;
    case cmd::PlaySequential:
    case cmd::PlayRandom:
    case cmd::PlayRandomPick:
      view_.StorePlayOrder(PlayOrder::OfCommand(id));
      PrepareUpcoming();
      emit StateChanged();  // the media controls show the order
      break;
    case cmd::PlaySelectedSong:
      PlaySelectedSong(false);
      break;
    case cmd::OutputWaveFile:
      PlaySelectedSong(true);
      break;
    default:
      break;
  }
}

bool PlayController::IsEnabled(int id) const {
  switch (id) {
    case cmd::Play:
      return (!SongActive() && songs_.SongCount() > 0) || SongPaused();
    case cmd::Stop:
    case cmd::Pause:
    case cmd::NextSong:
    case cmd::PreviousSong:
      return SongActive();
    default:
      return true;
  }
}

void PlayController::Banner(const QString& text) {
  view_.ShowBanner(text, false, true, kBannerMs);
}

void PlayController::NoSongBanner() {
  Banner(kNoSong);
}

void PlayController::Play() {
  if (SongActive() && !SongPaused()) {
    Banner(kStillPlaying);
    return;
  }
  if (SongPaused()) {
    player_.Resume();
    UpdateTimeDisplay();
    return;
  }
  if (songs_.SongCount() == 0) {
    Banner(kListEmpty);
    return;
  }
  ChooseNextSong(0);
  PlaySong(CurrentIndex, std::nullopt);
}

void PlayController::StopCommand() {
  if (!SongActive()) {
    NoSongBanner();
    return;
  }
  StopPlayer();
  UpdateSongTitle(true, true);
  UpdateTimeDisplay();
}

void PlayController::PauseCommand() {
  if (SongPaused())
    player_.Resume();
  else if (SongActive())
    player_.Pause();
  else
    NoSongBanner();
  UpdateTimeDisplay();
}

void PlayController::NextOrPrevious(int direction) {
  if (!SongActive()) {
    NoSongBanner();
    return;
  }
  ChooseNextSong(direction);
  PlaySong(CurrentIndex, std::nullopt);
}

void PlayController::SeekCommand(int id) {
  if (!SongActive()) {
    NoSongBanner();
    return;
  }
  if (!Seeking) {
    // Moving the decoder while it writes a wave file would leave a jump in
    // the file: a conversion is not seekable.
    if (conversion_ || !player_.IsSeekable()) {
      Banner(kNotSeekable);
      return;
    }
    PausedBeforeSeek = player_.IsPaused();
    if (!PausedBeforeSeek) player_.Pause();
    Seeking = true;
  }
  if (id == cmd::FastForward) {
    SeekPosition = std::min(SeekPosition + kSeekStepMs, std::max(player_.SongLength(), 0));
    view_.SetTimeDisplay(4, SeekPosition);
  } else {
    SeekPosition = std::max(SeekPosition - kSeekStepMs, 0);
    view_.SetTimeDisplay(3, SeekPosition);
  }
}

void PlayController::EndSeek() {
  if (!Seeking || !SongActive()) return;
  Seeking = false;
  player_.Seek(SeekPosition);
  if (PausedBeforeSeek) player_.Pause();
  UpdateTimeDisplay();
}

// --- choosing and playing ----------------------------------------------------

void PlayController::ChooseNextSong(int direction) {
  const int order = view_.PlayOrder();
  const unsigned r = PlayOrder::IsRandom(order) ? PendingDraw() : 0;
  UsePosition(PlayOrder::Choose({CurrentIndex, PickList}, songs_.SongCount(), order, direction, r),
              PlayOrder::IsRandom(order));
}

unsigned PlayController::PendingDraw() {
  if (!pendingDraw_) pendingDraw_ = static_cast<unsigned>(Random());
  return *pendingDraw_;
}

void PlayController::UsePosition(const PlayOrder::Position& position, bool drawUsed) {
  CurrentIndex = position.CurrentIndex;
  PickList = position.PickList;
  if (drawUsed) pendingDraw_.reset();
}

PlayOrder::AfterEnd PlayController::Upcoming() {
  const int order = view_.PlayOrder();
  const bool repeat = view_.RepeatSongsList();
  const int count = songs_.SongCount();
  const PlayOrder::Position now{CurrentIndex, PickList};
  // The draw is made only where the rules will use it.
  const bool draws =
      PlayOrder::IsRandom(order) && PlayOrder::SongEnded(now, count, order, repeat, 0).plays;
  return PlayOrder::SongEnded(now, count, order, repeat, draws ? PendingDraw() : 0);
}

void PlayController::PrepareUpcoming() {
  const SongsListItem* next = nullptr;
  if (SongActive() && !conversion_) {
    const PlayOrder::AfterEnd after = Upcoming();
    if (after.plays) next = songs_.Song(after.position.CurrentIndex);
  }
  if (next != nullptr) prepared_.emplace_back(next, next->Title);
  player_.PrepareNext(next);
}

void PlayController::PlaySong(int row, const std::optional<QString>& waveFile) {
  const SongsListItem* entry = songs_.Song(row);
  if (entry == nullptr) return;
  const std::string title = entry->Title;
  const char* prefix = waveFile ? kConvertError : kPlayError;
  const auto fail = [&](const std::string& text) {
    return AppError(prefix + title + ".\n" + text);
  };

  // Everything that can refuse a conversion is checked before the song now
  // playing is stopped and before anything is opened for writing.
  SongsListItem item;
  item.AssignFrom(*entry);
  std::optional<Conversion> conversion;
  if (waveFile) {
    if (entry->GetSongType() != MpegAudio) throw fail(kNotMpeg);
    if (SameFile(*waveFile, Local(entry->FileName))) throw fail(kOntoItself);
    const QFileInfo target(*waveFile);
    QTemporaryFile temporary(
        QDir(target.absolutePath()).filePath("." + target.fileName() + ".XXXXXX"));
    temporary.setAutoRemove(false);
    if (!temporary.open())
      throw fail("The wave file cannot be written in " +
                 QDir::toNativeSeparators(target.absolutePath()).toStdString() + ".");
    conversion = Conversion{*waveFile, temporary.fileName(), title};
    temporary.close();
    // The finished file gets the permissions a new file gets (a temporary
    // file is private to its owner).
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(QFile::encodeName(conversion->temporary).constData(), 0666 & ~mask);
    // The conversion is one pass: no replay of the song (into the file or
    // aloud) and no next song after it.
    item.RepeatCount = 0;
  }

  Seeking = false;
  try {
    if (SongActive()) StopPlayer();
    positionFailed_ = false;
    SeekPosition = 0;
    player_.Play(
        item, conversion ? QFile::encodeName(conversion->temporary).toStdString() : std::string());
  } catch (const AppError& error) {
    if (conversion) QFile::remove(conversion->temporary);
    UpdateSongTitle(true, true);
    UpdateTimeDisplay();
    throw fail(error.Message());
  }
  playing_ = entry;
  playingTitle_ = title;
  conversion_ = std::move(conversion);
  prepared_.clear();
  UpdateSongTitle(true, true);
  UpdateTimeDisplay();
  PrepareUpcoming();
}

void PlayController::PlaySelectedSong(bool toWave) {
  if (!SongActive()) ChooseNextSong(0);
  const int row = songs_.FirstSelectedRow();
  if (row < 0 || songs_.Song(row) == nullptr) {
    CurrentIndex = 0;
    return;
  }
  CurrentIndex = row;
  std::optional<QString> waveFile;
  if (toWave) {
    waveFile = AskWaveFile(*songs_.Song(row));
    if (!waveFile) return;
  }
  PlaySong(CurrentIndex, waveFile);
}

std::optional<QString> PlayController::AskWaveFile(const SongsListItem& song) {
  WaveDialog.errorCode = 0;
  if (WaveDialog.fileName.isEmpty()) WaveDialog.fileName = WaveNameFor(song);
  FileDialogRequest request;
  request.title = "Output MPEG Audio file to PCM Wave file";
  request.filter = "PCM Wave Files|*.wav";
  request.defaultExtension = "wav";
  request.overwritePrompt = true;
  std::optional<QString> chosen = dialogs_.SaveFile(WaveDialog, request);
  if (!chosen && WaveDialog.errorCode != 0) {
    char text[64];
    std::snprintf(text, sizeof text, "Error %d occurred!", WaveDialog.errorCode);
    throw AppError(text);
  }
  return chosen;
}

void PlayController::StopPlayer() {
  Seeking = false;
  const bool converting = conversion_.has_value();
  try {
    player_.Stop();
  } catch (const AppError& error) {
    if (converting) EndConversion(false, error.Message());
    throw;
  }
  if (converting) EndConversion(false, kConversionStopped);
}

void PlayController::EndConversion(bool completed, const QString& failure) {
  const Conversion done = *conversion_;
  conversion_.reset();
  QString problem = failure;
  if (completed) {
    if (QFileInfo(done.temporary).size() < 44)
      problem = "The decoder wrote no wave file.";
    else if (std::rename(QFile::encodeName(done.temporary).constData(),
                         QFile::encodeName(done.target).constData()) != 0)
      problem = QString("The wave file cannot be written: ") + std::strerror(errno) + ".";
  }
  if (!problem.isEmpty()) {
    QFile::remove(done.temporary);
    ShowDeferred(kConvertError + Local(done.title) + ".\n" + problem);
    return;
  }
  Banner("The song file, " + Local(done.title) + ", was converted successfully into " +
         QFileInfo(done.target).fileName() + "!");
}

// --- reports from the player and the timer ---------------------------------

void PlayController::SongEnded() {
  // A report already on its way when another song started is stale.
  if (SongActive()) return;
  Seeking = false;
  if (conversion_) {
    EndConversion(true, QString());
    UpdateSongTitle(true, true);
    UpdateTimeDisplay();
    return;
  }
  const PlayOrder::AfterEnd after = Upcoming();
  UsePosition(after.position, after.plays && PlayOrder::IsRandom(view_.PlayOrder()));
  if (!after.plays) {
    UpdateSongTitle(true, true);
    UpdateTimeDisplay();
    return;
  }
  try {
    PlaySong(CurrentIndex, std::nullopt);
  } catch (const AppError& error) {
    // Outside a command: shown like any other deferred error, and playing
    // stops there rather than running through a list of broken files.
    ShowDeferred(Local(error.Message()));
  }
}

void PlayController::NextSongStarted() {
  if (!SongActive() || conversion_) return;
  const SongsListItem* heard = player_.StartedEntry();
  const PlayOrder::AfterEnd after = Upcoming();
  UsePosition(after.position, after.plays && PlayOrder::IsRandom(view_.PlayOrder()));
  // A song made ready before the list last changed may have been too far on
  // its way to be taken back: the play state follows the entry that is heard.
  if (heard != nullptr && (!after.plays || songs_.Song(CurrentIndex) != heard)) {
    for (int row = 0; row < songs_.SongCount(); ++row)
      if (songs_.Song(row) == heard) CurrentIndex = row;
  }
  std::string title;
  for (const auto& [entry, preparedTitle] : prepared_)
    if (entry == heard) title = preparedTitle;
  playing_ = heard;
  playingTitle_ = title;
  prepared_.clear();
  positionFailed_ = false;
  SeekPosition = 0;
  UpdateSongTitle(true, true);
  UpdateTimeDisplay();
  PrepareUpcoming();
}

void PlayController::ShowError(const QString& text) {
  if (conversion_) {
    // The conversion's end test failed with the decoder's error: the file is
    // not complete.
    if (SongActive()) {
      try {
        player_.Stop();
      } catch (const AppError&) {
      }
    }
    EndConversion(false, text);
    UpdateSongTitle(true, true);
    UpdateTimeDisplay();
    return;
  }
  ShowDeferred(text);
}

void PlayController::ShowDeferred(const QString& text) {
  view_.BringToFront();
  UpdateSongTitle(true, true);
  UpdateTimeDisplay();
  if (view_.IsWindowVisible() && !view_.IsWindowMinimized()) {
    view_.ShowBanner(text, true, true, kBannerMs);
    dialogs_.Beep();
  } else {
    dialogs_.Message(text.toLocal8Bit().toStdString(), platform::MsgBoxButtons::Ok,
                     platform::MsgBoxIcon::Error);
  }
}

void PlayController::PositionTick() {
  if (!Seeking) {
    if (SongActive()) {
      try {
        SeekPosition = player_.GetPosition();
      } catch (const AppError& error) {
        // Reported once: the song stops, so the next tick reads nothing.
        const QString text = Local(error.Message());
        positionFailed_ = true;
        const bool converting = conversion_.has_value();
        try {
          if (converting) {
            player_.Stop();
            EndConversion(false, text);
          } else {
            player_.Stop();
          }
        } catch (const AppError&) {
        }
        if (converting) {
          UpdateSongTitle(true, true);
          UpdateTimeDisplay();
        } else {
          ShowDeferred(text);
        }
        return;
      }
    } else {
      SeekPosition = 0;
    }
  }
  if (!SongPaused()) UpdateTimeDisplay();
}

// --- displays -----------------------------------------------------------------

void PlayController::UpdateTimeDisplay() {
  if (!SongActive() || Seeking)
    view_.SetTimeDisplay(1, 0);
  else if (SongPaused())
    view_.SetTimeDisplay(2, SeekPosition);
  else
    view_.SetTimeDisplay(0, SeekPosition);
  Changed();
}

void PlayController::UpdateSongTitle(bool ticker, bool caption) {
  const int count = songs_.SongCount();
  const bool active = SongActive();
  QString text;
  if (count > 0 && active && CurrentIndex >= 0) {
    // The row of the song that plays; its title as it started when that
    // entry has left the list.
    const SongsListItem* row = CurrentIndex < count ? songs_.Song(CurrentIndex) : nullptr;
    const std::string& title = row != nullptr && row == playing_ ? row->Title : playingTitle_;
    text = title.empty() ? QString(kUnnamed) : Local(title);
  } else if (!SongsListFileName.isEmpty()) {
    text = Local(BaseName(SongsListFileName.toLocal8Bit().toStdString()));
  } else {
    text = appName_;
  }
  if (caption) {
    caption_ = active || !SongsListFileName.isEmpty() ? text + " - " + appName_ : text;
    if (!view_.IsWindowVisible()) view_.SetTrayTip(caption_);
    view_.SetCaption(caption_);
  }
  if (ticker) view_.SetTickerText(text);
  Changed();
}

void PlayController::Changed() {
  const bool active = SongActive(), paused = SongPaused();
  if (active == lastActive_ && paused == lastPaused_ && caption_ == lastCaption_) return;
  lastActive_ = active;
  lastPaused_ = paused;
  lastCaption_ = caption_;
  emit StateChanged();
}

// --- the list changed under the play state ---------------------------------

void PlayController::FollowPlayedEntry(bool removed) {
  PickList.clear();
  const int count = songs_.SongCount();
  if (SongActive() && playing_ != nullptr) {
    for (int row = 0; row < count; ++row)
      if (songs_.Song(row) == playing_) {
        CurrentIndex = row;
        return;
      }
    if (removed) {
      playing_ = nullptr;
      CurrentIndex = 0;
      return;
    }
  }
  if (CurrentIndex < 0 || CurrentIndex >= count) CurrentIndex = 0;
}

void PlayController::SongsReordered() {
  FollowPlayedEntry(false);
  UpdateSongTitle(true, true);
  PrepareUpcoming();
}

void PlayController::SongsRemoved() {
  FollowPlayedEntry(true);
  UpdateSongTitle(true, true);
  PrepareUpcoming();
}

void PlayController::ListReplaced() {
  PickList.clear();
  CurrentIndex = 0;
  playing_ = nullptr;
  PrepareUpcoming();
}
