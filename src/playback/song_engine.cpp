#include "song_engine.h"

#include "app_error.h"
#include "mci.h"
#include "window_messages.h"

using namespace platform;

namespace {

// MPEG audio through the decoder library.
class MpegEngine final : public SongEngine {
 public:
  explicit MpegEngine(MAPlayer& mpeg) : mpeg_(mpeg) {}
  ~MpegEngine() override {
    try {
      Close();
    } catch (const AppError&) {
    }
  }

  void Open(const SongsListItem& song) override {
    mpeg_.Open(song.FileName.c_str(), false);
    opened_ = true;
    mpeg_.RefreshLength();
  }
  void Start(const char* waveFile) override { mpeg_.Play(0, 0, waveFile); }
  void Close() override {
    if (!opened_) return;
    opened_ = false;
    if (!mpeg_.Opened) return;
    if (mpeg_.IsPlaying()) mpeg_.Stop();
    mpeg_.Close();
  }
  void Pause() override { mpeg_.Pause(true); }
  void Resume() override { mpeg_.Pause(false); }
  void Seek(int32_t ms, bool paused) override {
    // The decoder repositions while it plays; pausing it around the seek would
    // only hold the window until its thread has taken the pause up.
    mpeg_.Seek(static_cast<uint32_t>(ms));
    if (paused) mpeg_.Pause(false);
  }
  int32_t Position() override {
    // A finished song is at its end; asking the library would also clear the
    // error its decoding thread may have ended with.
    if (mpeg_.IsFinished()) return mpeg_.Length;
    // The length of a stream that the library could not measure at Open grows
    // as it plays: the window's clamp and time display follow it from here.
    mpeg_.RefreshLength();
    return mpeg_.GetCurrentPos();
  }
  int32_t Length() const override { return mpeg_.Length; }
  bool Seekable() override { return mpeg_.IsSeekable(); }

  bool Polled() const override { return true; }
  Progress Poll() override {
    if (!mpeg_.IsPlaying()) {
      // At its end the stream's length is exact (the end has been
      // acknowledged, so asking no longer takes the thread's error).
      mpeg_.RefreshLength();
      return Progress::Ended;
    }
    return mpeg_.TakeJoined() ? Progress::Joined : Progress::Playing;
  }
  bool Queue(const SongsListItem& song) override {
    return song.GetSongType() == MpegAudio && mpeg_.QueueNext(song.FileName.c_str());
  }
  bool CancelQueued() override { return mpeg_.CancelNext(); }

 private:
  MAPlayer& mpeg_;
  bool opened_ = false;  // this engine opened the library's stream
};

// A file on the MCI device that its extension picks.
class MciEngine : public SongEngine {
 public:
  explicit MciEngine(QWidget* notifyWindow)
      : mci_(std::make_unique<ZOLVMMPlayer>(notifyWindow, nullptr, true)) {}
  ~MciEngine() override {
    try {
      Close();
    } catch (const AppError&) {
    }
  }

  void Open(const SongsListItem& song) override {
    mci_->Open(song.FileName.c_str(), nullptr);
    mci_->Set(MCI_SET_TIME_FORMAT, MCI_FORMAT_MILLISECONDS);
    length_ = static_cast<int32_t>(mci_->Status(MCI_STATUS_LENGTH));
  }
  void Start(const char*) override { mci_->Play(MCI_NOTIFY); }
  void Close() override {
    if (!mci_->IsOpen) return;
    if (mci_->IsPlaying()) mci_->Stop();
    mci_->Close();
  }
  void Pause() override { mci_->Pause(MCI_WAIT); }
  void Resume() override { mci_->Play(MCI_NOTIFY); }
  void Seek(int32_t ms, bool paused) override {
    if (!paused) Pause();
    MoveTo(ms);
    Resume();
  }
  int32_t Position() override {
    mci_->Set(MCI_SET_TIME_FORMAT, MCI_FORMAT_MILLISECONDS);
    return static_cast<int32_t>(mci_->Status(MCI_STATUS_POSITION));
  }
  int32_t Length() const override { return length_; }
  bool Seekable() override { return true; }
  bool IsEndNotice(uintptr_t code, intptr_t device) const override {
    // Only the end of this device's play counts: a notification on its way
    // from a device that an earlier song had open must not end this one.
    return code == MCI_NOTIFY_SUCCESSFUL && mci_->IsOpen &&
           static_cast<MCIDEVICEID>(device) == mci_->DeviceId;
  }

 protected:
  virtual void MoveTo(int32_t ms) {
    mci_->Set(MCI_SET_TIME_FORMAT, MCI_FORMAT_MILLISECONDS);
    mci_->Seek(static_cast<uint32_t>(ms), MCI_TO);
  }

  std::unique_ptr<ZOLVMMPlayer> mci_;
  int32_t length_ = 0;
};

uint32_t MsfSeconds(uint32_t msf) {
  return MCI_MSF_MINUTE(msf) * 60 + MCI_MSF_SECOND(msf);
}

// A CD track on the "cdaudio" device, played to its exact end in TMSF.
class CdEngine final : public MciEngine {
 public:
  using MciEngine::MciEngine;

  void Open(const SongsListItem& song) override {
    track_ = song.GetCdTrackNumber();
    mci_->Open(nullptr, "cdaudio");
    mci_->Set(MCI_SET_TIME_FORMAT, MCI_FORMAT_MSF);
    trackLength_ = mci_->TrackStatus(MCI_STATUS_LENGTH, track_);
    length_ = static_cast<int32_t>(MsfSeconds(trackLength_) * 1000);
    mci_->Set(MCI_SET_TIME_FORMAT, MCI_FORMAT_TMSF);
  }
  void Start(const char*) override {
    mci_->PlayRange(MCI_MAKE_TMSF(track_, 0, 0, 0), TrackEnd(), MCI_NOTIFY, false);
  }
  void Resume() override {
    mci_->Set(MCI_SET_TIME_FORMAT, MCI_FORMAT_TMSF);
    mci_->PlayRange(0, TrackEnd(), MCI_NOTIFY, true);
  }
  int32_t Position() override {
    mci_->Set(MCI_SET_TIME_FORMAT, MCI_FORMAT_TMSF);
    const uint32_t tmsf = mci_->Status(MCI_STATUS_POSITION);
    return static_cast<int32_t>((MCI_TMSF_MINUTE(tmsf) * 60 + MCI_TMSF_SECOND(tmsf)) * 1000);
  }
  int32_t CdTrack() const override { return static_cast<int32_t>(track_); }

 private:
  void MoveTo(int32_t ms) override {
    const uint32_t seconds = static_cast<uint32_t>(ms) / 1000;
    mci_->Set(MCI_SET_TIME_FORMAT, MCI_FORMAT_TMSF);
    mci_->Seek(MCI_MAKE_TMSF(track_, seconds / 60, seconds % 60, 0), MCI_TO);
  }
  uint32_t TrackEnd() const {
    return MCI_MAKE_TMSF(track_, MCI_MSF_MINUTE(trackLength_), MCI_MSF_SECOND(trackLength_),
                         MCI_MSF_FRAME(trackLength_));
  }

  uint32_t track_ = 0;
  uint32_t trackLength_ = 0;  // MSF
};

}  // namespace

std::unique_ptr<SongEngine> MakeSongEngine(const SongsListItem& song, MAPlayer& mpeg,
                                           QWidget* notifyWindow) {
  switch (song.GetSongType()) {
    case MpegAudio:
      return std::make_unique<MpegEngine>(mpeg);
    case CdAudioTrack:
      return std::make_unique<CdEngine>(notifyWindow);
    default:
      return std::make_unique<MciEngine>(notifyWindow);
  }
}
