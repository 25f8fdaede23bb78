#include "maplayer.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <type_traits>

#include "app_error.h"

namespace {

constexpr char kNotLoaded[] = "MPEG library not loaded";
constexpr char kNotOpened[] = "MPEG stream is not opened!";
constexpr char kIncorrectMode[] = "Incorrect mode";
// How long (ms) a pause or resume waits for the reverse request still under way.
constexpr int kModeWaitTurns = 1500;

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
  int index = 0;
  const auto bind = [&](auto& entry) {
    using Pointer = std::remove_reference_t<decltype(entry)>;
    entry = reinterpret_cast<Pointer>(platform::GetProcAddress(Library, kExportNames[index++]));
    complete = complete && entry != nullptr;
  };
  bind(Entry.init);
  bind(Entry.UseScaleFactor);
  bind(Entry.SetSndDevice);
  bind(Entry.SetOutputDevice);
  bind(Entry.LastError);
  bind(Entry.GetCurrentPos);
  bind(Entry.GetLength);
  bind(Entry.GetLayer);
  bind(Entry.GetBitrate);
  bind(Entry.GetFrequency);
  bind(Entry.Seekable);
  bind(Entry.ResetPlayerMode);
  bind(Entry.GetPlayerMode);
  bind(Entry.SetPriority);
  bind(Entry.Seek);
  bind(Entry.Open);
  bind(Entry.Play);
  bind(Entry.Pause);
  bind(Entry.Restart);
  bind(Entry.Stop);
  bind(Entry.Close);
  bind(Entry.deinit);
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

bool MAPlayer::IsFinished() const {
  return std::atomic_ref<uint8_t>(const_cast<uint8_t&>(Finished)).load() != 0;
}

void MAPlayer::SetFinished(bool finished) {
  std::atomic_ref<uint8_t>(Finished).store(finished ? 1 : 0);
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
  Entry.Restart();
  RaiseLastError();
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
  // The library flips between playing and paused at its decoding thread's next
  // turn and ignores a request that finds the mode not flipped yet: a resume
  // right after a pause would be lost and the song would stay paused. So a
  // request that reverses one still under way waits for it first.
  if (Paused != pause) {
    const int32_t underWay = Paused ? 3 : 4;
    for (int turn = 0; turn < kModeWaitTurns && Entry.GetPlayerMode() == underWay; ++turn)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  Entry.Pause(!pause);
  RaiseLastError();
  Paused = pause;
}

void MAPlayer::Stop() {
  if (!Playing || IsFinished()) throw AppError(kIncorrectMode);
  RequireLibrary();
  Entry.Stop();
  RaiseLastError();
  Paused = Playing = false;
  SetFinished(true);
}

void MAPlayer::Close() {
  RequireLibrary();
  Opened = Paused = Playing = false;
  SetFinished(true);
  PlayCount = 0;
  Entry.Close();
  RaiseLastError();
}

void MAPlayer::Seek(uint32_t ms) {
  RequireLibrary();
  Entry.Seek(ms);
  RaiseLastError();
}

bool MAPlayer::IsPlaying() {
  RequireLibrary();
  if (!IsFinished()) return true;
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
  RequireLibrary();
  const int32_t seekable = Entry.Seekable();
  RaiseLastError();
  return seekable != 0;
}

int32_t MAPlayer::GetLength() {
  RequireLibrary();
  const int32_t value = Entry.GetLength();
  RaiseLastError();
  return value;
}

int32_t MAPlayer::GetCurrentPos() {
  RequireLibrary();
  const int32_t value = Entry.GetCurrentPos();
  RaiseLastError();
  return value;
}

int32_t MAPlayer::GetLayer() {
  RequireLibrary();
  const int32_t value = Entry.GetLayer();
  RaiseLastError();
  return value;
}

int32_t MAPlayer::GetBitrate() {
  RequireLibrary();
  const int32_t value = Entry.GetBitrate();
  RaiseLastError();
  return value;
}

int32_t MAPlayer::GetFrequency() {
  RequireLibrary();
  const int32_t value = Entry.GetFrequency();
  RaiseLastError();
  return value;
}

int32_t MAPlayer::GetPlayerMode() {
  RequireLibrary();
  const int32_t mode = Entry.GetPlayerMode();
  RaiseLastError();
  return mode >= 0 && mode <= 4 ? mode : 1;
}

void MAPlayer::SetSoundDevice(int32_t device) {
  RequireLibrary();
  Entry.SetSndDevice(device);
  RaiseLastError();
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
