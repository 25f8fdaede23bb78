// Helpers of the tests that play media through the platform's stand-ins: a
// window that records the messages it gets, waiting on the event loop, and
// songs of every kind made at test time. Shared by the MCI tests and the
// playback tests.
#ifndef TESTS_PLATFORM_MEDIA_SUPPORT_H
#define TESTS_PLATFORM_MEDIA_SUPPORT_H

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
//   tone.<ext>, long.<ext>         1 s and 3 s, 44.1 kHz stereo (ffmpeg), for
//                                  ext flac, ogg, opus, m4a, wma, wv, mka, weba
//   bad.wav                        text that is not a wave file
// Empty when the tool that makes it failed.
std::string Fixture(const std::string& name);
// The folder that holds the fixtures.
std::string FixtureDir();

}  // namespace test

#endif  // TESTS_PLATFORM_MEDIA_SUPPORT_H
