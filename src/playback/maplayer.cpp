#include "maplayer.h"

#include <atomic>
#include <type_traits>

#include "app_error.h"

namespace {

constexpr char kNotLoaded[] = "MPEG library not loaded";
constexpr char kNotOpened[] = "MPEG stream is not opened!";
constexpr char kIncorrectMode[] = "Incorrect mode";

const char* ErrorTextOf(int32_t code) {
  switch (code) {
    case 1:
      return "Internal decoder error";
    case 2:
      return kIncorrectMode;
    case 3:
      return "Input stream error";
    case 4:
      return "Input stream is non-seekable";
    case 5:
      return "Output device failure";
    default:
      return code <= 0 ? nullptr : "Error performing MPEG operation!";
  }
}

}  // namespace

MAPlayer::MAPlayer(const char* libraryName) {
  Bind(libraryName);
}

MAPlayer::~MAPlayer() {
  if (Library == nullptr) return;
  try {
    Unbind();
  } catch (const AppError&) {
    // Nothing can be shown from here; Unbind has unloaded the library anyway.
  }
}

void MAPlayer::Bind(const char* libraryName) {
  const uint32_t previous =
      platform::SetErrorMode(platform::SEM_FAILCRITICALERRORS | platform::SEM_NOOPENFILEERRORBOX);
  Library = platform::LoadLibraryA(libraryName);
  platform::SetErrorMode(previous);
  if (Library == nullptr)
    throw AppError(std::string("Unable to load module ") + (libraryName ? libraryName : ""));

  bool complete = true;
  const auto bind = [&](auto& entry, const char* name) {
    using Pointer = std::remove_reference_t<decltype(entry)>;
    entry = reinterpret_cast<Pointer>(platform::GetProcAddress(Library, name));
    complete = complete && entry != nullptr;
  };
#define MAPLAYER_BIND(name, player) SONIDEC_FOR_PLAYER(player, bind(Entry.name, #name);)
  SONIDEC_EXPORTS(MAPLAYER_BIND)
#undef MAPLAYER_BIND
  if (!complete) {
    platform::FreeLibrary(Library);
    Library = nullptr;
    Entry = {};
    throw AppError("Invalid MPEG Library!");
  }

  if (!Entry.init()) {
    const char* text = LastErrorText();
    const std::string message = text != nullptr ? text : "MPEG Initialization Error!";
    platform::FreeLibrary(Library);
    Library = nullptr;
    Entry = {};
    throw AppError(message);
  }
}

void MAPlayer::Unbind() {
  RequireLibrary();
  std::string closeError;
  if (Opened) {
    try {
      Close();
    } catch (const AppError& error) {
      closeError = error.Message();
    }
  }
  if (!Entry.deinit()) Entry.deinit();
  platform::FreeLibrary(Library);
  Library = nullptr;
  Entry = {};
  if (!closeError.empty()) throw AppError(closeError);
}

const char* MAPlayer::LastErrorText() {
  if (Library == nullptr) return kNotLoaded;
  return ErrorTextOf(Entry.LastError());
}

void MAPlayer::RequireLibrary() const {
  if (Library == nullptr) throw AppError(kNotLoaded);
}

void MAPlayer::RaiseLastError() {
  if (const char* text = LastErrorText()) throw AppError(text);
}

template <typename Function, typename... Args>
auto MAPlayer::Guarded(Function entry, Args... args) {
  RequireLibrary();
  if constexpr (std::is_void_v<std::invoke_result_t<Function, Args...>>) {
    entry(args...);
    RaiseLastError();
  } else {
    const auto value = entry(args...);
    RaiseLastError();
    return value;
  }
}

bool MAPlayer::IsFinished() const {
  return std::atomic_ref<uint8_t>(*finished_).load() != 0;
}

void MAPlayer::SetFinished(bool finished) {
  // Every start, stop and close of the library forgets a queued stream: the
  // completion byte of the current one is Finished again.
  queued_ = joined_ = false;
  finished_ = &Finished;
  std::atomic_ref<uint8_t>(Finished).store(finished ? 1 : 0);
}

bool MAPlayer::QueueNext(const char* fileName) {
  if (Library == nullptr || !Opened || !Playing || queued_ || IsFinished() || fileName == nullptr ||
      *fileName == '\0')
    return false;
  uint8_t* next = finished_ == &Finished ? &NextFinished : &Finished;
  std::atomic_ref<uint8_t>(*next).store(0);
  const bool queued = Entry.QueueNext(fileName, 0, 0, next);
  // The refusal's code says why; none of them is an error for the user.
  Entry.LastError();
  queued_ = queued;
  return queued;
}

bool MAPlayer::CancelNext() {
  if (!queued_) return true;
  if (Library == nullptr) return false;
  const bool dropped = Entry.CancelNext();
  Entry.LastError();
  if (dropped) queued_ = false;
  return dropped;
}

bool MAPlayer::TakeJoined() {
  const bool joined = joined_;
  joined_ = false;
  return joined;
}

void MAPlayer::SetVolume(uint32_t percent) {
  if (Library == nullptr) return;
  Entry.SetVolume(percent > 100 ? 100 : percent);
  Entry.LastError();
}

void MAPlayer::Open(const char* fileName, bool playNow) {
  RequireLibrary();
  if (Opened) Close();
  Opened = false;
  if (fileName == nullptr || *fileName == '\0') throw AppError("Cannot play non-specified stream");
  const bool opened =
      Entry.Open(fileName, false, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
  RaiseLastError();
  // A refusal without an error code is still a refusal.
  if (!opened) throw AppError(ErrorTextOf(100));
  Opened = true;
  PlayCount = 1;
  Length = GetLength();
  if (playNow) Play(0, 0, nullptr);
}

void MAPlayer::Play(uint32_t from, uint32_t to, const char* waveFileName) {
  RequireLibrary();
  if (Paused) {
    Pause(false);
    return;
  }
  if (Playing) return;
  if (!Opened) throw AppError(kNotOpened);
  if (PlayCount >= 2) {
    Restart();
    return;
  }
  Entry.SetPriority(Priority);
  RaiseLastError();
  if (waveFileName == nullptr || *waveFileName == '\0')
    Entry.SetOutputDevice(0, nullptr);
  else
    Entry.SetOutputDevice(2, waveFileName);
  RaiseLastError();
  SetFinished(true);
  const int32_t result = Entry.Play(from, to, &Finished);
  const char* text = LastErrorText();
  if (result != 0 || text != nullptr) throw AppError(text != nullptr ? text : ErrorTextOf(100));
  Playing = true;
  ++PlayCount;
}

void MAPlayer::Restart() {
  RequireLibrary();
  if (!Opened) throw AppError(kNotOpened);
  SetFinished(false);
  Guarded(Entry.Restart);
  Playing = true;
  ++PlayCount;
}

void MAPlayer::Pause(bool pause) {
  RequireLibrary();
  if (!Playing || IsFinished()) {
    Paused = false;
    if (pause) throw AppError(kIncorrectMode);
    return;
  }
  Guarded(Entry.Pause, !pause);
  Paused = pause;
}

void MAPlayer::Stop() {
  if (!Playing || IsFinished()) throw AppError(kIncorrectMode);
  Guarded(Entry.Stop);
  Paused = Playing = false;
  SetFinished(true);
}

void MAPlayer::Close() {
  RequireLibrary();
  Opened = Paused = Playing = false;
  SetFinished(true);
  PlayCount = 0;
  Guarded(Entry.Close);
}

void MAPlayer::Seek(uint32_t ms) {
  Guarded(Entry.Seek, ms);
}

bool MAPlayer::IsPlaying() {
  RequireLibrary();
  if (!IsFinished()) return true;
  if (queued_) {
    // The current stream has been heard to its end and the library went on
    // with the queued one: that one is current now, with the other byte.
    queued_ = false;
    joined_ = true;
    finished_ = finished_ == &Finished ? &NextFinished : &Finished;
    Length = GetLength();
    // Its own end, should it be over already, is the next test's.
    return true;
  }
  // A decoding thread that failed (a wave file that could not be written)
  // leaves its error pending; the next call into the library would clear it.
  const char* ended = LastErrorText();
  const std::string endError = ended != nullptr ? ended : "";
  Entry.ResetPlayerMode();
  Paused = Playing = false;
  SetFinished(true);
  if (!endError.empty()) throw AppError(endError);
  RaiseLastError();
  return false;
}

bool MAPlayer::IsSeekable() {
  return Guarded(Entry.Seekable) != 0;
}

int32_t MAPlayer::GetLength() {
  return Guarded(Entry.GetLength);
}

int32_t MAPlayer::RefreshLength() {
  Length = GetLength();
  return Length;
}

int32_t MAPlayer::GetCurrentPos() {
  return Guarded(Entry.GetCurrentPos);
}

int32_t MAPlayer::GetLayer() {
  return Guarded(Entry.GetLayer);
}

int32_t MAPlayer::GetBitrate() {
  return Guarded(Entry.GetBitrate);
}

int32_t MAPlayer::GetFrequency() {
  return Guarded(Entry.GetFrequency);
}

int32_t MAPlayer::GetPlayerMode() {
  const int32_t mode = Guarded(Entry.GetPlayerMode);
  return mode >= 0 && mode <= 4 ? mode : 1;
}

void MAPlayer::SetSoundDevice(int32_t device) {
  Guarded(Entry.SetSndDevice, device);
}

void MAPlayer::SetPriorityLevel(int32_t level) {
  static constexpr int32_t kPriorities[] = {-15, -2, -1, 0, 1, 2, 15};
  Priority = level >= 0 && level <= 6 ? kPriorities[level] : 0;
  if (Library == nullptr) return;
  Entry.SetPriority(Priority);
  RaiseLastError();
}

int32_t MAPlayer::GetPriorityLevel() const {
  switch (Priority) {
    case -15:
      return 0;
    case -2:
      return 1;
    case -1:
      return 2;
    case 1:
      return 4;
    case 2:
      return 5;
    case 15:
      return 6;
    default:
      return 3;
  }
}

void MAPlayer::PlayFile(const char* fileName, uint32_t from, uint32_t to,
                        const char* waveFileName) {
  Open(fileName, false);
  Play(from, to, waveFileName);
}
