// Helpers of the playback tests: a window that records the messages it gets,
// waiting on the event loop, fixtures made at test time, and the handle on the
// scripted decoder library.
#ifndef TESTS_PLAYBACK_TEST_SUPPORT_H
#define TESTS_PLAYBACK_TEST_SUPPORT_H

#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "messages.h"

namespace test {

// A window that keeps every numeric message it receives. For WM_SHOWERROR it
// copies the text, which is valid only during the call.
class MessageLog : public QWidget {
 public:
  struct Entry {
    uint32_t message;
    platform::WPARAM wParam;
    platform::LPARAM lParam;
    std::string text;
  };
  std::vector<Entry> entries;

  int Count(uint32_t message) const;
  // The wParams of the messages with this id, in order.
  std::vector<platform::WPARAM> Codes(uint32_t message) const;

 protected:
  bool event(QEvent* event) override;
};

// The text of the application error that call raises, or "(no error)".
std::string ErrorOf(const std::function<void()>& call);

// Runs the event loop until done() holds or timeout_ms pass; returns done().
bool WaitUntil(const std::function<bool()>& done, int timeout_ms);
// Runs the event loop for ms.
void RunEvents(int ms);

// A fixture file made at test time in a temporary folder, by name:
//   tone.wav, tone.aiff, tone.au   1 s, 440 Hz, 22.05 kHz mono (sox)
//   long.wav                       3 s
//   short.wav                      0.3 s
//   tune.mid                       a 0.5 s MIDI sequence
//   tune.mod                       a tracker module of one short pattern
//   clip.mpg                       1 s MPEG-1 video with MPEG audio (ffmpeg)
//   tone.mp2, tone.mp3             1 s, 44.1 kHz stereo (twolame, lame)
//   tone.mp1                       1 s, 44.1 kHz stereo Layer I (our test encoder)
//   short.mp3                      0.3 s
//   song128.mp3                    30 s at 128 kbit/s (lame)
//   bad.wav                        text that is not a wave file
// Empty when the tool that makes it failed.
std::string Fixture(const std::string& name);
// The folder that holds the fixtures.
std::string FixtureDir();

// The handle on the scripted decoder library at path (tests/playback/fake_sonidec.cpp).
struct FakeLibrary {
  explicit FakeLibrary(const char* path);
  ~FakeLibrary();
  void* handle = nullptr;
  void (*Reset)() = nullptr;
  void (*SetInit)(bool, int32_t) = nullptr;
  void (*SetError)(const char*, int32_t) = nullptr;
  void (*SetMode)(int32_t) = nullptr;
  void (*SetDeinitFalse)(int32_t) = nullptr;
  void (*SetPosition)(int32_t) = nullptr;
  void (*SetLength)(int32_t) = nullptr;
  void (*Finish)() = nullptr;
  const char* (*Log)() = nullptr;
  void (*ClearLog)() = nullptr;
};

}  // namespace test

#endif  // TESTS_PLAYBACK_TEST_SUPPORT_H
