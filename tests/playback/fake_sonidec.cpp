// A stand-in for the decoder library with scripted behaviour: it exports the
// library's names (or all but one, see FAKE_OMIT) and keeps a log of the calls,
// so that tests can drive MAPlayer and the song player without decoding. The
// Fake* exports are the test's handle on it.
#include <cstdint>
#include <cstring>
#include <map>
#include <string>

#include "sonidec.h"

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct State {
  bool init_result = true;
  int32_t init_error = 0;
  std::map<std::string, int32_t> errors;  // export -> error code it leaves (and fails)
  int32_t pending = 0;
  int32_t mode = 0;
  int32_t forced_mode = -1;
  int32_t length = 3000;
  int32_t position = 0;
  int32_t deinit_false = 0;  // deinit answers false this many times
  uint8_t* finished = nullptr;
  std::string queued;  // the file QueueNext accepted, empty when none
  uint8_t* next_finished = nullptr;
  bool queue_refused = false;   // QueueNext answers as for a different format
  bool cancel_refused = false;  // CancelNext answers as for a stream being decoded
  int32_t volume = 100;
  std::string log;
};

State& S() {
  static State state;
  return state;
}

// Logs a call and leaves the scripted error; true when the call is to fail.
bool Enter(const std::string& name, const std::string& args = "") {
  S().log += name + (args.empty() ? "" : "(" + args + ")") + ";";
  auto it = S().errors.find(name);
  if (it == S().errors.end()) {
    if (name != "LastError" && name != "GetLength" && name != "Restart") S().pending = 0;
    return false;
  }
  S().pending = it->second;
  return true;
}

}  // namespace

// The library's exports.
#ifndef FAKE_OMIT_init
EXPORT bool init() {
  Enter("init");
  S().pending = S().init_error;
  return S().init_result;
}
#endif
EXPORT bool deinit() {
  Enter("deinit");
  if (S().deinit_false > 0) {
    --S().deinit_false;
    return false;
  }
  return true;
}
EXPORT bool UseScaleFactor(bool, float) {
  return !Enter("UseScaleFactor");
}
EXPORT bool SetSndDevice(int32_t device) {
  return !Enter("SetSndDevice", std::to_string(device));
}
EXPORT bool SetOutputDevice(int32_t kind, const char* file) {
  return !Enter("SetOutputDevice", std::to_string(kind) + "," + (file ? file : "null"));
}
EXPORT int32_t LastError() {
  const int32_t code = S().pending;
  S().pending = 0;
  return code;
}
EXPORT int32_t GetCurrentPos() {
  return Enter("GetCurrentPos") ? -1 : S().position;
}
EXPORT int32_t GetLength() {
  return Enter("GetLength") ? -1 : S().length;
}
#ifndef FAKE_OMIT_GetStereoMode
EXPORT int32_t GetStereoMode() {
  return Enter("GetStereoMode") ? -1 : 0;
}
#endif
EXPORT int32_t GetLayer() {
  return Enter("GetLayer") ? -1 : 3;
}
EXPORT int32_t GetBitrate() {
  return Enter("GetBitrate") ? -1 : 128000;
}
EXPORT int32_t GetFrequency() {
  return Enter("GetFrequency") ? -1 : 44100;
}
EXPORT int32_t Seekable() {
  return Enter("Seekable") ? 0 : 1;
}
EXPORT void ResetPlayerMode() {
  Enter("ResetPlayerMode");
  if (S().mode == 2) {
    S().mode = 1;
    if (S().finished) *S().finished = 0;
  }
}
EXPORT int32_t GetPlayerMode() {
  Enter("GetPlayerMode");
  return S().forced_mode >= 0 ? S().forced_mode : S().mode;
}
EXPORT bool SetPriority(int32_t priority) {
  return !Enter("SetPriority", std::to_string(priority));
}
#ifndef FAKE_OMIT_Seek
EXPORT bool Seek(uint32_t ms) {
  return !Enter("Seek", std::to_string(ms));
}
#endif
EXPORT bool Open(const char* file, bool, SonidecOpenProc, SonidecCloseProc, SonidecRewindProc,
                 SonidecReadProc, SonidecSeekProc, SonidecSizeProc, uint32_t) {
  if (Enter("Open", file ? file : "null")) return false;
  S().mode = 1;
  return true;
}
EXPORT int32_t Play(uint32_t from, uint32_t to, uint8_t* finished) {
  if (Enter("Play", std::to_string(from) + "," + std::to_string(to))) return 1;
  S().finished = finished;
  *finished = 0;
  S().mode = 3;
  return 0;
}
EXPORT bool Pause(bool resume) {
  if (Enter("Pause", resume ? "1" : "0")) return false;
  if (!resume && S().mode == 3) S().mode = 4;
  if (resume && S().mode == 4) S().mode = 3;
  return true;
}
EXPORT bool Restart() {
  if (Enter("Restart")) return false;
  if (S().finished) *S().finished = 0;
  S().mode = 3;
  return true;
}
EXPORT bool Stop() {
  if (Enter("Stop")) return false;
  S().mode = 1;
  S().queued.clear();
  if (S().finished) *S().finished = 0;
  return true;
}
EXPORT bool Close() {
  if (Enter("Close")) return false;
  S().mode = 0;
  S().queued.clear();
  return true;
}
EXPORT bool UseGapless(bool on) {
  return !Enter("UseGapless", on ? "1" : "0");
}
EXPORT bool QueueNext(const char* file, uint32_t, uint32_t, uint8_t* next_finished) {
  Enter("QueueNext", file ? file : "null");
  if (S().queue_refused) {
    S().pending = 6;
    return false;
  }
  if ((S().mode != 3 && S().mode != 4) || !S().queued.empty()) {
    S().pending = 2;
    return false;
  }
  S().queued = file;
  S().next_finished = next_finished;
  return true;
}
EXPORT bool CancelNext() {
  Enter("CancelNext");
  if (S().queued.empty()) return true;
  if (S().cancel_refused) {
    S().pending = 2;
    return false;
  }
  S().queued.clear();
  return true;
}
EXPORT bool SetVolume(uint32_t percent) {
  Enter("SetVolume", std::to_string(percent));
  S().volume = static_cast<int32_t>(percent);
  return true;
}

// The test's handle.
EXPORT void FakeReset() {
  S() = State{};
}
EXPORT void FakeSetInit(bool result, int32_t error) {
  S().init_result = result;
  S().init_error = error;
}
EXPORT void FakeSetError(const char* name, int32_t code) {
  if (code == 0)
    S().errors.erase(name);
  else
    S().errors[name] = code;
}
EXPORT void FakeSetMode(int32_t mode) {
  S().forced_mode = mode;
}
EXPORT void FakeSetDeinitFalse(int32_t times) {
  S().deinit_false = times;
}
EXPORT void FakeSetPosition(int32_t ms) {
  S().position = ms;
}
EXPORT void FakeSetLength(int32_t ms) {
  S().length = ms;
}
// The stream plays to its end, as the decoding thread would finish it; a
// queued stream then becomes the current one.
EXPORT void FakeFinish() {
  if (!S().queued.empty()) {
    S().log += "joined(" + S().queued + ");";
    S().queued.clear();
    uint8_t* ended = S().finished;
    S().finished = S().next_finished;
    if (ended) __atomic_store_n(ended, 1, __ATOMIC_SEQ_CST);
    return;
  }
  S().mode = 2;
  if (S().finished) __atomic_store_n(S().finished, 1, __ATOMIC_SEQ_CST);
}
EXPORT void FakeSetQueueing(bool refused, bool cancel_refused) {
  S().queue_refused = refused;
  S().cancel_refused = cancel_refused;
}
EXPORT int32_t FakeVolume() {
  return S().volume;
}
EXPORT const char* FakeLog() {
  return S().log.c_str();
}
EXPORT void FakeClearLog() {
  S().log.clear();
}
