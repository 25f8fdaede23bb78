#include "media_support.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

// In the sanitizer build, for every program that links these helpers: allocations that GStreamer,
// GLib and the plugins they load keep for the life of the process are none of ours.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libglib-2.0.so\n"
         "leak:libgobject-2.0.so\n"
         "leak:libgstreamer-1.0.so\n"
         "leak:/gstreamer-1.0/\n"
         "leak:libfluidsynth.so\n"
         "leak:libopenmpt.so\n"
         "leak:libdbus-1.so\n"
         "leak:libfontconfig.so\n";
}

namespace test {

int MessageLog::Count(uint32_t message) const {
  int n = 0;
  for (const Entry& e : entries) n += e.message == message;
  return n;
}

std::vector<platform::WPARAM> MessageLog::Codes(uint32_t message) const {
  std::vector<platform::WPARAM> codes;
  for (const Entry& e : entries)
    if (e.message == message) codes.push_back(e.wParam);
  return codes;
}

bool MessageLog::event(QEvent* event) {
  const auto* m = platform::AsWindowMessage(event);
  if (m == nullptr) return QWidget::event(event);
  Entry entry{m->message(), m->wParam(), m->lParam(), {}};
  if (m->message() == 0x400 && m->wParam() != 0)
    entry.text = reinterpret_cast<const char*>(m->wParam());
  entries.push_back(entry);
  return true;
}

bool WaitUntil(const std::function<bool()>& done, int timeout_ms) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > timeout_ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    usleep(2000);
  }
  return true;
}

void RunEvents(int ms) {
  WaitUntil([] { return false; }, ms);
}

std::string FixtureDir() {
  static const std::string dir = [] {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "orfeola-media-XXXXXX").string();
    const char* made = mkdtemp(pattern.data());
    return std::string(made != nullptr ? made : "/tmp");
  }();
  return dir;
}

namespace {

void WriteMidi(const std::string& path) {
  // Format 0, one track, 96 ticks a quarter at 120 bpm: one quarter note (0.5 s).
  const unsigned char track[] = {0x00, 0xC0, 0x00, 0x00, 0x90, 60,   100, 0x60,
                                 0x80, 60,   0,    0x00, 0xFF, 0x2F, 0x00};
  const unsigned char header[] = {'M', 'T', 'h', 'd', 0,   0,   0,   6, 0, 0, 0,
                                  1,   0,   96,  'M', 'T', 'r', 'k', 0, 0, 0, sizeof track};
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(header), sizeof header);
  out.write(reinterpret_cast<const char*>(track), sizeof track);
}

void WriteModule(const std::string& path) {
  // A four-channel "M.K." module: one sample (a square wave), one pattern
  // that plays it on row 0 and breaks to the end on row 7 (about 1 s).
  std::string mod(20, '\0');
  mod.replace(0, 4, "test");
  const uint16_t words = 256;  // sample length in words
  for (int i = 0; i < 31; ++i) {
    std::string sample(30, '\0');
    if (i == 0) {
      sample.replace(0, 2, "sq");
      sample[22] = static_cast<char>(words >> 8);
      sample[23] = static_cast<char>(words & 0xFF);
      sample[25] = 64;  // volume
      sample[29] = 1;   // repeat length 1 word: no loop
    } else {
      sample[29] = 1;
    }
    mod += sample;
  }
  mod += '\x01';  // song length: one position
  mod += '\x7F';
  std::string order(128, '\0');
  mod += order;
  mod += "M.K.";
  std::string pattern(1024, '\0');
  const unsigned char note[] = {0x01, 0xAC, 0x10, 0x00};  // sample 1, period 428
  pattern.replace(0, 4, reinterpret_cast<const char*>(note), 4);
  pattern[7 * 16 + 2] = 0x0D;  // pattern break
  mod += pattern;
  for (int i = 0; i < words * 2; ++i) mod += static_cast<char>((i / 16) % 2 ? 100 : -100);
  std::ofstream(path, std::ios::binary) << mod;
}

// The ffmpeg options that make the compressed fixture tone.<ext> or
// long.<ext>; null for any other name.
const char* StreamCodec(const std::string& name) {
  if (name.rfind("tone.", 0) != 0 && name.rfind("long.", 0) != 0) return nullptr;
  static const std::map<std::string, const char*> codecs = {
      {"flac", "-c:a flac"},        {"ogg", "-c:a libvorbis"},        {"opus", "-c:a libopus"},
      {"m4a", "-c:a aac -b:a 96k"}, {"wma", "-c:a wmav2 -b:a 96k"},   {"wv", "-c:a wavpack"},
      {"mka", "-c:a libvorbis"},    {"weba", "-c:a libopus -f webm"},
  };
  const auto it = codecs.find(name.substr(5));
  return it == codecs.end() ? nullptr : it->second;
}

bool Run(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace

std::string Fixture(const std::string& name) {
  static std::map<std::string, std::string> made;
  if (auto it = made.find(name); it != made.end()) return it->second;
  const std::string path = FixtureDir() + "/" + name;
  const std::string sine = " synth 1 sine 440 vol 0.5";
  bool ok = true;
  if (name == "tone.wav" || name == "tone.aiff" || name == "tone.au")
    ok = Run("sox -n -r 22050 -c 1 -b 16 '" + path + "'" + sine);
  else if (name == "long.wav")
    ok = Run("sox -n -r 22050 -c 1 -b 16 '" + path + "' synth 3 sine 440 vol 0.5");
  else if (name == "short.wav")
    ok = Run("sox -n -r 22050 -c 1 -b 16 '" + path + "' synth 0.3 sine 440 vol 0.5");
  else if (name == "tune.mid")
    WriteMidi(path);
  else if (name == "tune.mod")
    WriteModule(path);
  else if (name == "clip.mpg")
    ok =
        Run("ffmpeg -nostdin -y -f lavfi -i testsrc=size=64x48:rate=25 -f lavfi -i "
            "sine=f=440:sample_rate=44100 -t 1 -c:v mpeg1video -c:a mp2 '" +
            path + "'");
  else if (name == "tone.mp2")
    ok = Run("sox -n -r 44100 -c 2 -b 16 '" + path + ".wav' synth 1 sine 440 vol 0.5") &&
         Run("twolame -b 192 '" + path + ".wav' '" + path + "'");
  else if (name == "tone.mp3" || name == "short.mp3" || name == "song128.mp3") {
    const char* seconds = name == "tone.mp3" ? "1" : name == "short.mp3" ? "0.3" : "30";
    ok = Run(std::string("sox -n -r 44100 -c 2 -b 16 '") + path + ".wav' synth " + seconds +
             " sine 440 sine 660 vol 0.5") &&
         Run("lame --silent -b 128 '" + path + ".wav' '" + path + "'");
  } else if (name == "tone.mp1")
    ok = Run(std::string("'") + TESTENC +
             "' --layer 1 --rate 44100 --channels 2 --bitrate 384 "
             "--sine 440 --seconds 1 '" +
             path + "'");
  else if (const char* codec = StreamCodec(name))
    // Today's compressed formats, made by ffmpeg from a two-tone signal.
    ok = Run(std::string("ffmpeg -nostdin -y -f lavfi -i sine=f=440:sample_rate=44100 -t ") +
             (name.rfind("long.", 0) == 0 ? "3" : "1") + " -ac 2 " + codec + " '" + path + "'");
  else if (name == "bad.wav")
    std::ofstream(path) << "this is not a wave file, only text\n";
  else
    ok = false;
  made[name] = ok ? path : "";
  return made[name];
}

}  // namespace test
