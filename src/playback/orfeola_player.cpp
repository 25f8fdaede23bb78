#include "orfeola_player.h"

#include <QTimerEvent>
#include <algorithm>

#include "app_error.h"
#include "mci.h"
#include "messages.h"
#include "msgbox.h"
#include "window_messages.h"

using namespace platform;

namespace {

bool SameSong(const SongsListItem& a, const SongsListItem& b) {
  return a.FileName == b.FileName && a.Title == b.Title && a.RepeatCount == b.RepeatCount;
}

}  // namespace

OrfeolaPlayer::OrfeolaPlayer(QWidget* parent, const char* libraryName)
    : QWidget(parent, Qt::Popup) {
  setObjectName(kWindowClassName);
  setAttribute(Qt::WA_DontShowOnScreen);
  MpegPlayer = std::make_unique<MAPlayer>(libraryName);
}

OrfeolaPlayer::~OrfeolaPlayer() {
  std::string error;
  try {
    StopInternal();
  } catch (const AppError& e) {
    error = e.Message();
  }
  engine_.reset();
  upcoming_.reset();
  if (MpegPlayer != nullptr) {
    try {
      MpegPlayer->Unbind();
    } catch (const AppError& e) {
      if (error.empty()) error = e.Message();
    }
    MpegPlayer.reset();
  }
  if (!error.empty()) ShowErrorMessage(error);
}

void OrfeolaPlayer::Play(const SongsListItem& entry, const char* waveFileName) {
  if (state_ == State::Idle) {
    StopInternal();
    CurrentSong.AssignFrom(entry);
    Start(waveFileName);
  } else if (state_ == State::Paused) {
    Resume();
  }
}

void OrfeolaPlayer::Start(const char* waveFileName) {
  if (!CurrentSong.SongFileExists())
    throw AppError("The song, " + CurrentSong.Title + " does not exist!");
  engine_ = MakeSongEngine(CurrentSong, *MpegPlayer, this);
  engine_->Open(CurrentSong);
  Length = engine_->Length();
  engine_->Start(waveFileName);
  converting_ = waveFileName != nullptr && *waveFileName != '\0';
  state_ = State::Playing;
  StartEndTest();
  ArrangeUpcoming();
}

void OrfeolaPlayer::StopInternal() {
  endTest_.stop();
  next_.reset();
  nextKey_ = nullptr;
  // The current engine first: its stop also drops what was queued on its
  // stream, so nothing of it is heard.
  std::unique_ptr<SongEngine> engine = std::move(engine_);
  std::unique_ptr<Upcoming> upcoming = std::move(upcoming_);
  state_ = State::Idle;
  converting_ = false;
  if (engine != nullptr) engine->Close();
  if (upcoming && upcoming->engine != nullptr) upcoming->engine->Close();
}

void OrfeolaPlayer::Stop() {
  if (state_ != State::Idle) StopInternal();
}

void OrfeolaPlayer::Pause() {
  if (state_ != State::Playing) return;
  engine_->Pause();
  // A paused song cannot end: the end test rests until the song resumes.
  endTest_.stop();
  state_ = State::Paused;
}

void OrfeolaPlayer::Resume() {
  if (state_ != State::Paused) return;
  engine_->Resume();
  state_ = State::Playing;
  StartEndTest();
}

void OrfeolaPlayer::Seek(int32_t milliseconds) {
  if (state_ == State::Idle) return;
  const int32_t position = std::clamp(milliseconds, 0, std::max(Length, 0));
  engine_->Seek(position, state_ == State::Paused);
  state_ = State::Playing;
  StartEndTest();
}

int32_t OrfeolaPlayer::GetPosition() {
  if (state_ == State::Idle) return 0;
  const int32_t position = engine_->Position();
  Length = engine_->Length();
  return position;
}

bool OrfeolaPlayer::IsSeekable() {
  return state_ != State::Idle && engine_->Seekable();
}

int32_t OrfeolaPlayer::GetCdTrack() const {
  return engine_ != nullptr ? engine_->CdTrack() : -1;
}

void OrfeolaPlayer::SetVolume(int percent) {
  volume_ = std::clamp(percent, 0, 100);
  MpegPlayer->SetVolume(static_cast<uint32_t>(volume_));
  // The MCI levels act on the open devices and on those opened later.
  const uint32_t level = static_cast<uint32_t>(volume_) * 0xFFFF / 100;
  const uint32_t word = level | level << 16;
  media::waveOutSetVolume(0, word);
  media::midiOutSetVolume(0, word);
  media::auxSetVolume(0, word);
}

// --- what follows the current song -------------------------------------------

void OrfeolaPlayer::PrepareNext(const SongsListItem* next, const void* key) {
  if (next != nullptr) {
    next_.emplace();
    next_->AssignFrom(*next);
  } else {
    next_.reset();
  }
  nextKey_ = next != nullptr ? key : nullptr;
  if (state_ != State::Idle) ArrangeUpcoming();
}

void OrfeolaPlayer::ArrangeUpcoming() {
  // What should follow: the song again while its repeat count lasts, then
  // the song made ready by the window.
  std::optional<SongsListItem> song;
  bool repeat = false;
  if (CurrentSong.RepeatCount > 0) {
    song.emplace();
    song->AssignFrom(CurrentSong);
    --song->RepeatCount;
    repeat = true;
  } else if (next_) {
    song.emplace();
    song->AssignFrom(*next_);
  }
  const void* key = repeat ? nullptr : nextKey_;
  if (upcoming_ && song && upcoming_->repeat == repeat && upcoming_->key == key &&
      SameSong(upcoming_->song, *song))
    return;
  if (upcoming_ && !DropUpcoming()) return;
  if (!song) return;

  upcoming_ = std::make_unique<Upcoming>();
  upcoming_->song.AssignFrom(*song);
  upcoming_->key = key;
  upcoming_->repeat = repeat;
  // A song that cannot be played is found out when it is due, with its
  // message; a conversion's repeat is played to the device, from its end.
  if (converting_ || !song->SongFileExists()) return;
  if (engine_->Queue(*song)) {
    upcoming_->queued = true;
    return;
  }
  // The decoder library has one stream: the next MPEG song after an MPEG
  // song that cannot be joined is opened when the current one has ended.
  if (song->GetSongType() == MpegAudio && engine_->Polled()) return;
  std::unique_ptr<SongEngine> engine = MakeSongEngine(*song, *MpegPlayer, this);
  try {
    engine->Open(*song);
    upcoming_->engine = std::move(engine);
  } catch (const AppError&) {
    // Tried again, and reported, when it is due.
    try {
      engine->Close();
    } catch (const AppError&) {
    }
  }
}

bool OrfeolaPlayer::DropUpcoming() {
  if (!upcoming_) return true;
  if (upcoming_->queued && !engine_->CancelQueued()) return false;
  std::unique_ptr<Upcoming> dropped = std::move(upcoming_);
  if (dropped->engine != nullptr) dropped->engine->Close();
  return true;
}

void OrfeolaPlayer::SongOver(bool joined) {
  std::unique_ptr<Upcoming> upcoming = std::move(upcoming_);
  if (joined && upcoming && upcoming->queued) {
    // Same engine, same stream: the queued song plays already.
    Length = engine_->Length();
    BecomeCurrent(std::move(upcoming));
    return;
  }
  endTest_.stop();
  // At its end the song's length is exact: it stays shown until another starts.
  Length = engine_->Length();
  std::unique_ptr<SongEngine> ended = std::move(engine_);
  state_ = State::Idle;
  converting_ = false;
  ended->Close();
  ended.reset();
  if (!upcoming) {
    next_.reset();
    PostMessage(parentWidget(), WM_SONGENDED, 0, 0);
    return;
  }
  // A song queued on a stream that has ended without the join (the library
  // refused it late) is played the ordinary way.
  if (upcoming->queued) upcoming->engine.reset();
  try {
    if (!upcoming->song.SongFileExists())
      throw AppError("The song, " + upcoming->song.Title + " does not exist!");
    std::unique_ptr<SongEngine> engine = std::move(upcoming->engine);
    if (engine == nullptr) {
      engine = MakeSongEngine(upcoming->song, *MpegPlayer, this);
      engine_ = std::move(engine);
      engine_->Open(upcoming->song);
    } else {
      engine_ = std::move(engine);
    }
    engine_->Start(nullptr);
    Length = engine_->Length();
  } catch (const AppError& error) {
    if (engine_ != nullptr) {
      try {
        engine_->Close();
      } catch (const AppError&) {
      }
      engine_.reset();
    }
    if (upcoming->repeat) {
      SendError(error.Message());
    } else {
      // The window plays that song itself now, and says why it cannot.
      next_.reset();
      PostMessage(parentWidget(), WM_SONGENDED, 0, 0);
    }
    return;
  }
  state_ = State::Playing;
  BecomeCurrent(std::move(upcoming));
  StartEndTest();
}

void OrfeolaPlayer::BecomeCurrent(std::unique_ptr<Upcoming> upcoming) {
  CurrentSong.AssignFrom(upcoming->song);
  if (!upcoming->repeat) {
    // The window made this one ready: it is told, and says what follows.
    next_.reset();
    nextKey_ = nullptr;
    startedKey_ = upcoming->key;
    PostMessage(parentWidget(), WM_SONGCHANGED, 0, 0);
  }
  ArrangeUpcoming();
}

// --- the end test ---------------------------------------------------------------

void OrfeolaPlayer::StartEndTest() {
  if (state_ != State::Playing || engine_ == nullptr || !engine_->Polled()) {
    endTest_.stop();
    return;
  }
  endTestInterval_ = kEndTestIntervalMs;
  endTest_.start(endTestInterval_, this);
}

void OrfeolaPlayer::SendError(const char* text) {
  SendMessage(parentWidget(), WM_SHOWERROR, reinterpret_cast<WPARAM>(text), 0);
}

void OrfeolaPlayer::timerEvent(QTimerEvent* event) {
  if (event->timerId() != endTest_.timerId()) {
    QWidget::timerEvent(event);
    return;
  }
  // The end-of-song test for polled songs. Qt must not see an exception, so a
  // failing test goes to the parent like a failed replay.
  try {
    if (state_ != State::Playing || engine_ == nullptr) {
      endTest_.stop();
      return;
    }
    const SongEngine::Progress progress = engine_->Poll();
    if (progress != SongEngine::Progress::Playing) {
      SongOver(progress == SongEngine::Progress::Joined);
      return;
    }
    // A successor that is started by hand starts as soon as the end is
    // seen: near the end the test runs more often.
    const bool byHand = upcoming_ && !upcoming_->queued;
    int interval = kEndTestIntervalMs;
    if (byHand && Length - engine_->Position() < kNearEndMs) interval = kCloseEndTestIntervalMs;
    if (interval != endTestInterval_) {
      endTestInterval_ = interval;
      endTest_.start(interval, this);
    }
  } catch (const AppError& error) {
    // The song ended with an error: it is over, and the parent is told.
    endTest_.stop();
    const std::string text = error.Message();
    try {
      StopInternal();
    } catch (const AppError&) {
    }
    SendError(text.c_str());
  }
}

bool OrfeolaPlayer::event(QEvent* event) {
  const WindowMessageEvent* message = AsWindowMessage(event);
  if (message == nullptr) return QWidget::event(event);
  if (message->message() == MM_MCINOTIFY) OnMciNotify(message->wParam(), message->lParam());
  return true;
}

void OrfeolaPlayer::OnMciNotify(uintptr_t code, intptr_t device) {
  if (state_ == State::Idle || engine_ == nullptr || !engine_->IsEndNotice(code, device)) return;
  try {
    SongOver(false);
  } catch (const AppError& error) {
    SendError(error.Message());
  }
}
