#include "mpris.h"

#include <unistd.h>
#include <QDBusAbstractAdaptor>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QFileInfo>
#include <QShortcut>
#include <QUrl>
#include <QWidget>
#include <algorithm>
#include <cmath>

#include "app_info.h"
#include "check_boxes.h"
#include "command.h"
#include "command_ids.h"
#include "main_wndw.h"
#include "messages.h"
#include "orfeola_player.h"
#include "play_controller.h"
#include "window_messages.h"

namespace {

constexpr char kPlayerInterface[] = "org.mpris.MediaPlayer2.Player";
constexpr char kUnnamed[] = "unnamed song";

}  // namespace

// org.mpris.MediaPlayer2: the application.
class RootAdaptor : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
  Q_PROPERTY(bool CanQuit READ Yes)
  Q_PROPERTY(bool CanRaise READ Yes)
  Q_PROPERTY(bool HasTrackList READ No)
  Q_PROPERTY(QString Identity READ Identity)
  Q_PROPERTY(QString DesktopEntry READ DesktopEntry)
  Q_PROPERTY(QStringList SupportedUriSchemes READ SupportedUriSchemes)
  Q_PROPERTY(QStringList SupportedMimeTypes READ SupportedMimeTypes)

 public:
  explicit RootAdaptor(Mpris* mpris) : QDBusAbstractAdaptor(mpris), mpris_(mpris) {}
  bool Yes() const { return true; }
  bool No() const { return false; }
  QString Identity() const { return kAppName; }
  QString DesktopEntry() const { return kAppDesktopName; }
  QStringList SupportedUriSchemes() const { return {"file"}; }
  QStringList SupportedMimeTypes() const {
    return {"audio/mpeg",       "audio/x-wav", "audio/midi",         "audio/x-mod",
            "audio/flac",       "audio/ogg",   "audio/x-vorbis+ogg", "audio/x-opus+ogg",
            "audio/aac",        "audio/mp4",   "audio/x-ms-wma",     "audio/x-wavpack",
            "audio/x-matroska", "audio/webm",  "audio/x-mpegurl",    "audio/x-scpls"};
  }

 public slots:
  void Raise() { mpris_->Controls().Raise(); }
  void Quit() { mpris_->Controls().Quit(); }

 private:
  Mpris* mpris_;
};

// org.mpris.MediaPlayer2.Player: the transport.
class PlayerAdaptor : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
  Q_PROPERTY(QString PlaybackStatus READ PlaybackStatus)
  Q_PROPERTY(double Rate READ Rate WRITE SetRate)
  Q_PROPERTY(double MinimumRate READ Rate)
  Q_PROPERTY(double MaximumRate READ Rate)
  Q_PROPERTY(double Volume READ Volume WRITE SetVolume)
  Q_PROPERTY(QString LoopStatus READ LoopStatus WRITE SetLoopStatus)
  Q_PROPERTY(bool Shuffle READ Shuffle WRITE SetShuffle)
  Q_PROPERTY(QVariantMap Metadata READ Metadata)
  Q_PROPERTY(qlonglong Position READ Position)
  Q_PROPERTY(bool CanGoNext READ CanGoNext)
  Q_PROPERTY(bool CanGoPrevious READ CanGoPrevious)
  Q_PROPERTY(bool CanPlay READ CanPlay)
  Q_PROPERTY(bool CanPause READ CanPause)
  Q_PROPERTY(bool CanSeek READ CanSeek)
  Q_PROPERTY(bool CanControl READ CanControl)

 public:
  explicit PlayerAdaptor(Mpris* mpris) : QDBusAbstractAdaptor(mpris), mpris_(mpris) {}
  QString PlaybackStatus() const { return mpris_->PlaybackStatus(); }
  // One speed: the player offers none as a control.
  double Rate() const { return 1.0; }
  void SetRate(double) {}
  // The player's volume, 1.0 for 100 %; louder than full is full.
  double Volume() const { return mpris_->Controls().Volume() / 100.0; }
  void SetVolume(double volume) {
    mpris_->Controls().SetVolume(static_cast<int>(std::lround(std::clamp(volume, 0.0, 1.0) * 100)));
  }
  QString LoopStatus() const { return mpris_->LoopStatus(); }
  void SetLoopStatus(const QString& status) { mpris_->SetLoopStatus(status); }
  bool Shuffle() const { return mpris_->Shuffle(); }
  void SetShuffle(bool on) { mpris_->SetShuffle(on); }
  QVariantMap Metadata() const { return mpris_->Metadata(); }
  qlonglong Position() const { return mpris_->PositionUs(); }
  bool CanGoNext() const { return mpris_->CanGoNext(); }
  bool CanGoPrevious() const { return mpris_->CanGoPrevious(); }
  bool CanPlay() const { return mpris_->CanPlay(); }
  bool CanPause() const { return mpris_->CanPause(); }
  bool CanSeek() const { return mpris_->CanSeek(); }
  bool CanControl() const { return true; }

 public slots:
  void Next() { mpris_->Next(); }
  void Previous() { mpris_->Previous(); }
  void Pause() { mpris_->Pause(); }
  void PlayPause() { mpris_->PlayPause(); }
  void Stop() { mpris_->Stop(); }
  void Play() { mpris_->Play(); }
  void Seek(qlonglong Offset) { mpris_->Seek(Offset); }
  void SetPosition(const QDBusObjectPath& TrackId, qlonglong Position) {
    mpris_->SetPosition(TrackId.path(), Position);
  }
  void OpenUri(const QString& Uri) { mpris_->OpenUri(Uri); }

 signals:
  void Seeked(qlonglong Position);

 private:
  Mpris* mpris_;
};

// --- Mpris -------------------------------------------------------------------

Mpris::Mpris(MediaPlayerControls& controls, QDBusConnection bus)
    : controls_(controls), bus_(std::move(bus)) {
  tagReader_.setMaxThreadCount(1);
  if (!bus_.isConnected()) return;
  new RootAdaptor(this);
  player_ = new PlayerAdaptor(this);
  if (!bus_.registerObject(kObjectPath, this)) return;
  serviceName_ = kServiceName;
  if (!bus_.registerService(serviceName_)) {
    serviceName_ = QStringLiteral("%1.instance%2").arg(kServiceName).arg(getpid());
    if (!bus_.registerService(serviceName_)) {
      bus_.unregisterObject(kObjectPath);
      serviceName_.clear();
      return;
    }
  }
  registered_ = true;
  last_ = ChangingProperties();
}

Mpris::~Mpris() {
  // A read under way reports to this object: it ends first.
  tagReader_.waitForDone();
  if (!registered_) return;
  bus_.unregisterService(serviceName_);
  bus_.unregisterObject(kObjectPath);
}

void Mpris::AddMediaKeys(QWidget* window) {
  const struct {
    Qt::Key key;
    void (Mpris::*action)();
  } keys[] = {
      {Qt::Key_MediaTogglePlayPause, &Mpris::PlayPause},
      {Qt::Key_MediaPlay, &Mpris::Play},
      {Qt::Key_MediaPause, &Mpris::Pause},
      {Qt::Key_MediaStop, &Mpris::Stop},
      {Qt::Key_MediaNext, &Mpris::Next},
      {Qt::Key_MediaPrevious, &Mpris::Previous},
  };
  for (const auto& k : keys) {
    auto* shortcut = new QShortcut(QKeySequence(k.key), window);
    shortcut->setContext(Qt::ApplicationShortcut);
    connect(shortcut, &QShortcut::activated, this, k.action);
  }
}

void Mpris::Run(int id) {
  try {
    controls_.Command(id);
  } catch (const std::exception& error) {
    controls_.ReportError(QString::fromLocal8Bit(error.what()));
  }
}

void Mpris::Play() {
  // Starts, or resumes a paused song; a song that plays goes on.
  if (controls_.SongActive() && !controls_.SongPaused()) return;
  if (controls_.IsEnabled(cmd::Play)) Run(cmd::Play);
}

void Mpris::Pause() {
  // Never resumes.
  if (controls_.SongActive() && !controls_.SongPaused()) Run(cmd::Pause);
}

void Mpris::PlayPause() {
  if (controls_.SongActive())
    Run(cmd::Pause);
  else
    Play();
}

void Mpris::Stop() {
  if (controls_.SongActive()) Run(cmd::Stop);
}

void Mpris::Next() {
  if (CanGoNext()) Run(cmd::NextSong);
}

void Mpris::Previous() {
  if (CanGoPrevious()) Run(cmd::PreviousSong);
}

void Mpris::Seek(int64_t offsetUs) {
  if (!CanSeek()) return;
  const int64_t length = controls_.CurrentSong().lengthMs;
  const int64_t target = std::max<int64_t>(controls_.PositionMs() + offsetUs / 1000, 0);
  // Past the end is the next song.
  if (target >= length) {
    Next();
    return;
  }
  try {
    controls_.SeekTo(target);
  } catch (const std::exception& error) {
    controls_.ReportError(QString::fromLocal8Bit(error.what()));
    return;
  }
  emit player_->Seeked(static_cast<qlonglong>(controls_.PositionMs() * 1000));
}

void Mpris::SetPosition(const QString& trackId, int64_t positionUs) {
  // A request about a song that is no longer played, or outside the song,
  // is ignored.
  if (!CanSeek() || trackId != TrackId()) return;
  if (positionUs < 0 || positionUs / 1000 > controls_.CurrentSong().lengthMs) return;
  try {
    controls_.SeekTo(positionUs / 1000);
  } catch (const std::exception& error) {
    controls_.ReportError(QString::fromLocal8Bit(error.what()));
    return;
  }
  emit player_->Seeked(static_cast<qlonglong>(controls_.PositionMs() * 1000));
}

void Mpris::OpenUri(const QString& uri) {
  const QUrl url(uri);
  if (url.isLocalFile()) controls_.OpenFile(url.toLocalFile());
}

QString Mpris::LoopStatus() const {
  return controls_.RepeatList() ? QStringLiteral("Playlist") : QStringLiteral("None");
}

void Mpris::SetLoopStatus(const QString& status) {
  // "Track" (and anything else) is not a setting of this player.
  if (status != "None" && status != "Playlist") return;
  const bool on = status == "Playlist";
  if (controls_.RepeatList() != on) controls_.SetRepeatList(on);
  Refresh();
}

bool Mpris::Shuffle() const {
  return controls_.PlayOrder() != PlayController::PlaySequential;
}

void Mpris::SetShuffle(bool on) {
  if (on == Shuffle()) return;
  controls_.SetPlayOrder(on ? PlayController::PlayRandomPick : PlayController::PlaySequential);
  Refresh();
}

QString Mpris::PlaybackStatus() const {
  if (!controls_.SongActive()) return QStringLiteral("Stopped");
  return controls_.SongPaused() ? QStringLiteral("Paused") : QStringLiteral("Playing");
}

QString Mpris::TrackId() const {
  if (!controls_.SongActive()) return QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");
  return kTrackPathPrefix + QString::number(track_);
}

QVariantMap Mpris::Metadata() const {
  QVariantMap metadata;
  metadata["mpris:trackid"] = QVariant::fromValue(QDBusObjectPath(TrackId()));
  if (!controls_.SongActive()) return metadata;
  const MediaPlayerControls::Song song = controls_.CurrentSong();
  metadata["xesam:title"] = song.title;
  if (!song.fileName.isEmpty())
    metadata["xesam:url"] = QUrl::fromLocalFile(song.fileName).toString(QUrl::FullyEncoded);
  if (song.lengthMs > 0) metadata["mpris:length"] = static_cast<qlonglong>(song.lengthMs * 1000);
  if (tagsTrack_ == track_) {
    if (!tags_.artist.isEmpty()) metadata["xesam:artist"] = QStringList{tags_.artist};
    if (!tags_.album.isEmpty()) metadata["xesam:album"] = tags_.album;
    if (tags_.trackNumber > 0) metadata["xesam:trackNumber"] = tags_.trackNumber;
    if (!tags_.genre.isEmpty()) metadata["xesam:genre"] = QStringList{tags_.genre};
    if (!tags_.artPath.isEmpty())
      metadata["mpris:artUrl"] = QUrl::fromLocalFile(tags_.artPath).toString(QUrl::FullyEncoded);
  }
  return metadata;
}

void Mpris::ReadTags(const QString& fileName) {
  // Read on the worker, handed back on this thread; a song that has been
  // followed by another by then is dropped there.
  const uint64_t track = track_;
  const QString folder = ArtFolder;
  tagReader_.start([this, track, fileName, folder] {
    SongTags tags = ReadSongTags(fileName, folder);
    QMetaObject::invokeMethod(
        this,
        [this, track, tags = std::move(tags)] {
          if (track != track_) return;
          tags_ = tags;
          tagsTrack_ = track;
          Refresh();
        },
        Qt::QueuedConnection);
  });
}

int64_t Mpris::PositionUs() {
  return controls_.SongActive() ? controls_.PositionMs() * 1000 : 0;
}

bool Mpris::CanGoNext() const {
  return controls_.IsEnabled(cmd::NextSong);
}
bool Mpris::CanGoPrevious() const {
  return controls_.IsEnabled(cmd::PreviousSong);
}
bool Mpris::CanPlay() const {
  // The Play command's enabling, but true while a song plays: MPRIS ties
  // CanPlay to there being a song, and clients take false for "nothing to
  // show".
  return controls_.IsEnabled(cmd::Play) || controls_.SongActive();
}
bool Mpris::CanPause() const {
  return controls_.IsEnabled(cmd::Pause);
}
bool Mpris::CanSeek() {
  return controls_.SongActive() && controls_.Seekable();
}

QVariantMap Mpris::ChangingProperties() {
  // A new song is a new track, also when the same file plays again after
  // another one.
  const bool active = controls_.SongActive();
  if (active) {
    const MediaPlayerControls::Song song = controls_.CurrentSong();
    if (!lastActive_ || song.fileName != lastSong_.fileName || song.title != lastSong_.title) {
      ++track_;
      lastSong_ = song;
      if (!song.fileName.isEmpty()) ReadTags(song.fileName);
    }
  }
  lastActive_ = active;
  return {
      {"PlaybackStatus", PlaybackStatus()},
      {"Metadata", Metadata()},
      {"Volume", controls_.Volume() / 100.0},
      {"CanGoNext", CanGoNext()},
      {"CanGoPrevious", CanGoPrevious()},
      {"CanPlay", CanPlay()},
      {"CanPause", CanPause()},
      {"CanSeek", CanSeek()},
      {"LoopStatus", LoopStatus()},
      {"Shuffle", Shuffle()},
  };
}

void Mpris::Refresh() {
  if (!registered_) return;
  const QVariantMap now = ChangingProperties();
  QVariantMap changed;
  for (auto it = now.cbegin(); it != now.cend(); ++it)
    if (last_.value(it.key()) != it.value()) changed.insert(it.key(), it.value());
  last_ = now;
  if (changed.isEmpty()) return;
  QDBusMessage signal = QDBusMessage::createSignal(kObjectPath, "org.freedesktop.DBus.Properties",
                                                   "PropertiesChanged");
  signal << QString(kPlayerInterface) << changed << QStringList();
  bus_.send(signal);
}

// --- WindowMediaControls ------------------------------------------------------

bool WindowMediaControls::SongActive() const {
  return window_.Play().SongActive();
}
int WindowMediaControls::Volume() const {
  return window_.Volume();
}
void WindowMediaControls::SetVolume(int percent) {
  window_.SetVolume(percent, false);
}
bool WindowMediaControls::SongPaused() const {
  return window_.Play().SongPaused();
}
bool WindowMediaControls::IsEnabled(int id) const {
  return window_.Play().IsEnabled(id);
}
void WindowMediaControls::Command(int id) {
  // Through the window, so that a play command waits while a list command
  // changes the list.
  window_.Command(id);
}

MediaPlayerControls::Song WindowMediaControls::CurrentSong() const {
  const OrfeolaPlayer& player = window_.Player();
  const SongsListItem& item = player.GetCurrentSong();
  Song song;
  song.title = item.Title.empty() ? QString(kUnnamed) : QString::fromLocal8Bit(item.Title.c_str());
  const QString file = QString::fromLocal8Bit(item.FileName.c_str());
  if (!file.isEmpty()) song.fileName = QFileInfo(file).absoluteFilePath();
  song.lengthMs = player.Length;
  return song;
}

int64_t WindowMediaControls::PositionMs() {
  try {
    return window_.Player().GetPosition();
  } catch (const std::exception&) {
    return window_.Play().SeekPosition;  // as the time display shows it
  }
}

bool WindowMediaControls::Seekable() {
  // A conversion and a seek already under way (the hold buttons) are not
  // positioned from outside.
  const PlayController& play = window_.Play();
  if (play.Converting() || play.Seeking) return false;
  try {
    return window_.Player().IsSeekable();
  } catch (const std::exception&) {
    return false;
  }
}

void WindowMediaControls::SeekTo(int64_t ms) {
  // The seek of the hold buttons, with its target set: it pauses, moves,
  // and leaves the song paused or playing as it was.
  PlayController& play = window_.Play();
  play.Command(cmd::FastForward);
  if (!play.Seeking) return;
  play.SeekPosition = static_cast<int32_t>(ms);
  play.Command(cmd::EndSeek);
}

void WindowMediaControls::Raise() {
  platform::SendMessage(&window_, platform::WM_TRAYNOTIFY, 0, 0);
}

void WindowMediaControls::Quit() {
  PostCommand(&window_, cmd::Close, nullptr);
}

void WindowMediaControls::OpenFile(const QString& path) {
  window_.OpenFileRequest(path, true, [this](int row) {
    // A conversion under way goes on; the song waits in the list.
    PlayController& play = window_.Play();
    if (play.Converting()) return;
    try {
      play.PlaySong(row, std::nullopt);
    } catch (const std::exception& error) {
      ReportError(QString::fromLocal8Bit(error.what()));
    }
  });
}

bool WindowMediaControls::RepeatList() const {
  return window_.RepeatBox()->IsChecked();
}

void WindowMediaControls::SetRepeatList(bool on) {
  if (window_.RepeatBox()->IsChecked() != on) window_.RepeatBox()->Clicked();
}

int WindowMediaControls::PlayOrder() const {
  return PlayOrder::OfCommand(window_.PlayOrderGroup().GetSelectedId());
}

void WindowMediaControls::SetPlayOrder(int order) {
  window_.PlayOrderGroup().SelectById(PlayOrder::Command(order));
}

void WindowMediaControls::ReportError(const QString& text) {
  window_.PostError(text);
}

#include "mpris.moc"
