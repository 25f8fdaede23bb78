#include "orfeola_player.h"

#include <QTimerEvent>
#include <algorithm>

#include "app_error.h"
#include "messages.h"
#include "msgbox.h"
#include "window_messages.h"

using namespace platform;

namespace {

uint32_t MsfSeconds(uint32_t msf) {
  return MCI_MSF_MINUTE(msf) * 60 + MCI_MSF_SECOND(msf);
}

}  // namespace

OrfeolaPlayer::OrfeolaPlayer(QWidget* parent, const char* libraryName)
    : QWidget(parent, Qt::Popup) {
  setObjectName(kWindowClassName);
  setAttribute(Qt::WA_DontShowOnScreen);
  MciPlayer = std::make_unique<ZOLVMMPlayer>(this, nullptr, true);
  MpegPlayer = std::make_unique<MAPlayer>(libraryName);
}

OrfeolaPlayer::~OrfeolaPlayer() {
  std::string error;
  try {
    StopInternal();
  } catch (const AppError& e) {
    error = e.Message();
  }
  MciPlayer.reset();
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
  if (!Playing) {
    StopInternal();
    CurrentSong.AssignFrom(entry);
    Start(waveFileName);
  } else if (Paused) {
    Resume();
  }
}

void OrfeolaPlayer::Start(const char* waveFileName) {
  if (!CurrentSong.SongFileExists())
    throw AppError("The song, " + CurrentSong.Title + " does not exist!");
  endPosted_ = false;
  if (IsMpeg()) {
    MpegPlayer->Open(CurrentSong.FileName.c_str(), false);
    Length = MpegPlayer->GetLength();
    MpegPlayer->Play(0, 0, waveFileName);
    endTest_.start(kEndTestIntervalMs, this);
  } else if (IsCd()) {
    CdTrack = CurrentSong.GetCdTrackNumber();
    MciPlayer->Open(nullptr, "cdaudio");
    MciPlayer->Set(MCI_SET_TIME_FORMAT, MCI_FORMAT_MSF);
    CdTrackLength = MciPlayer->TrackStatus(MCI_STATUS_LENGTH, CdTrack);
    Length = static_cast<int32_t>(MsfSeconds(CdTrackLength) * 1000);
    MciPlayer->Set(MCI_SET_TIME_FORMAT, MCI_FORMAT_TMSF);
    MciPlayer->PlayRange(MCI_MAKE_TMSF(CdTrack, 0, 0, 0),
                         MCI_MAKE_TMSF(CdTrack, MCI_MSF_MINUTE(CdTrackLength),
                                       MCI_MSF_SECOND(CdTrackLength), MCI_MSF_FRAME(CdTrackLength)),
                         MCI_NOTIFY, false);
  } else {
    MciPlayer->Open(CurrentSong.FileName.c_str(), nullptr);
    MciPlayer->Set(MCI_SET_TIME_FORMAT, MCI_FORMAT_MILLISECONDS);
    Length = static_cast<int32_t>(MciPlayer->Status(MCI_STATUS_LENGTH));
    MciPlayer->Play(MCI_NOTIFY);
  }
  Playing = true;
  Paused = false;
}

void OrfeolaPlayer::StopInternal() {
  endTest_.stop();
  endPosted_ = false;
  if (MpegPlayer != nullptr && MpegPlayer->Opened) {
    if (MpegPlayer->IsPlaying()) MpegPlayer->Stop();
    MpegPlayer->Close();
  }
  if (MciPlayer != nullptr && MciPlayer->IsOpen) {
    if (MciPlayer->IsPlaying()) MciPlayer->Stop();
    MciPlayer->Close();
  }
  Playing = false;
  Paused = false;
}

void OrfeolaPlayer::Stop() {
  if (Playing) StopInternal();
}

void OrfeolaPlayer::Pause() {
  if (!Playing || Paused) return;
  if (IsMpeg()) {
    MpegPlayer->Pause(true);
    // A paused song cannot end: the end test rests until the song resumes.
    endTest_.stop();
  } else {
    MciPlayer->Pause(MCI_WAIT);
  }
  Paused = true;
}

void OrfeolaPlayer::Resume() {
  if (!Playing || !Paused) return;
  if (IsMpeg()) {
    MpegPlayer->Pause(false);
    endTest_.start(kEndTestIntervalMs, this);
  } else if (IsCd()) {
    MciPlayer->Set(MCI_SET_TIME_FORMAT, MCI_FORMAT_TMSF);
    MciPlayer->PlayRange(0,
                         MCI_MAKE_TMSF(CdTrack, MCI_MSF_MINUTE(CdTrackLength),
                                       MCI_MSF_SECOND(CdTrackLength), MCI_MSF_FRAME(CdTrackLength)),
                         MCI_NOTIFY, true);
  } else {
    MciPlayer->Play(MCI_NOTIFY);
  }
  Paused = false;
}

void OrfeolaPlayer::Seek(int32_t milliseconds) {
  if (!Playing) return;
  const int32_t position = std::clamp(milliseconds, 0, std::max(Length, 0));
  if (IsMpeg()) {
    // The decoder repositions while it plays; pausing it around the seek would
    // only hold the window until its thread has taken the pause up.
    MpegPlayer->Seek(static_cast<uint32_t>(position));
    Resume();
    return;
  }
  Pause();
  if (IsCd()) {
    const uint32_t seconds = static_cast<uint32_t>(position) / 1000;
    MciPlayer->Set(MCI_SET_TIME_FORMAT, MCI_FORMAT_TMSF);
    MciPlayer->Seek(MCI_MAKE_TMSF(CdTrack, seconds / 60, seconds % 60, 0), MCI_TO);
  } else {
    MciPlayer->Set(MCI_SET_TIME_FORMAT, MCI_FORMAT_MILLISECONDS);
    MciPlayer->Seek(static_cast<uint32_t>(position), MCI_TO);
  }
  Resume();
}

int32_t OrfeolaPlayer::GetPosition() {
  if (!Playing) return 0;
  // A finished MPEG song is at its end; asking the library would also clear
  // the error its decoding thread may have ended with.
  if (IsMpeg()) {
    if (MpegPlayer->IsFinished()) return Length;
    // The length of a stream that the library could not measure at Open grows as
    // it plays: the window's clamp and time display follow it from here.
    Length = MpegPlayer->RefreshLength();
    return MpegPlayer->GetCurrentPos();
  }
  if (IsCd()) {
    MciPlayer->Set(MCI_SET_TIME_FORMAT, MCI_FORMAT_TMSF);
    const uint32_t tmsf = MciPlayer->Status(MCI_STATUS_POSITION);
    return static_cast<int32_t>((MCI_TMSF_MINUTE(tmsf) * 60 + MCI_TMSF_SECOND(tmsf)) * 1000);
  }
  MciPlayer->Set(MCI_SET_TIME_FORMAT, MCI_FORMAT_MILLISECONDS);
  return static_cast<int32_t>(MciPlayer->Status(MCI_STATUS_POSITION));
}

bool OrfeolaPlayer::IsSeekable() {
  if (!Playing) return false;
  if (IsMpeg()) return MpegPlayer->IsSeekable();
  return true;
}

int32_t OrfeolaPlayer::GetCdTrack() const {
  return IsCd() ? static_cast<int32_t>(CdTrack) : -1;
}

void OrfeolaPlayer::SendError(const char* text) {
  SendMessage(parentWidget(), WM_SHOWERROR, reinterpret_cast<WPARAM>(text), 0);
}

void OrfeolaPlayer::timerEvent(QTimerEvent* event) {
  if (event->timerId() != endTest_.timerId()) {
    QWidget::timerEvent(event);
    return;
  }
  // The end-of-song test for MPEG songs. Qt must not see an exception, so a
  // failing test goes to the parent like a failed replay.
  try {
    if (Playing && IsMpeg() && !endPosted_ && !MpegPlayer->IsPlaying()) {
      endPosted_ = true;
      endTest_.stop();
      // At its end the stream's length is exact (the end has been acknowledged,
      // so asking the library no longer takes the decoding thread's error).
      Length = MpegPlayer->RefreshLength();
      PostMessage(this, MM_MCINOTIFY, MPEG_NOTIFY_FINISHED, 0);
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
  // Only the end of the song now playing counts: a notification that was on
  // its way while the user started another song must not end that one.
  if (code == MCI_NOTIFY_SUCCESSFUL) {
    if (!Playing || IsMpeg() || !MciPlayer->IsOpen ||
        static_cast<MCIDEVICEID>(device) != MciPlayer->DeviceId)
      return;
  } else if (code == MPEG_NOTIFY_FINISHED) {
    if (!Playing || !IsMpeg() || !endPosted_) return;
  } else {
    return;
  }
  try {
    StopInternal();
    if (CurrentSong.RepeatCount > 0) {
      --CurrentSong.RepeatCount;
      Start(nullptr);
    } else {
      PostMessage(parentWidget(), WM_SONGENDED, 0, 0);
    }
  } catch (const AppError& error) {
    SendError(error.Message());
  }
}
