// sonidec: stream information, conversion to WAV and playback on the sound
// device, through the exports of libsonidec loaded at run time.
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "library_binding.h"
#include "sonidec.h"

namespace {

sonidec_binding::Library lib;
std::atomic<bool> g_interrupted{false};

const char* ErrorText(int32_t code) {
  switch (code) {
    case SONIDEC_NO_ERROR:
      return "no error";
    case SONIDEC_INTERNAL_ERROR:
      return "Internal decoder error";
    case SONIDEC_INCORRECT_MODE:
      return "Incorrect mode";
    case SONIDEC_STREAM_ERROR:
      return "Input stream error";
    case SONIDEC_NOT_SEEKABLE:
      return "Input stream is non-seekable";
    case SONIDEC_OUTPUT_FAILURE:
      return "Output device failure";
    default:
      return "Error performing MPEG operation!";
  }
}

// The tool keeps to C strings and fixed buffers: it then needs nothing of the C++
// runtime library, which the process would otherwise map (or the tool carry).

// The folder of the program into directory (PATH_MAX bytes).
void ProgramDirectory(char* directory) {
  ssize_t n = ::readlink("/proc/self/exe", directory, PATH_MAX - 1);
  char* slash = nullptr;
  if (n > 0) {
    directory[n] = '\0';
    slash = std::strrchr(directory, '/');
  }
  if (slash == nullptr) {
    std::strcpy(directory, ".");
  } else {
    *slash = '\0';
  }
}

bool LoadLibrary() {
  char directory[PATH_MAX];
  ProgramDirectory(directory);
  for (const char* place : {"/libsonidec.so", "/../lib/orfeola/libsonidec.so"}) {
    char path[PATH_MAX + 64];
    std::snprintf(path, sizeof path, "%s%s", directory, place);
    if (::access(path, F_OK) == 0) return sonidec_binding::Load(path, lib);
  }
  std::fprintf(stderr, "sonidec: libsonidec.so is not beside the program\n");
  return false;
}

// Reports the library's pending error for what; returns true when there was one.
bool Failed(const char* what) {
  int32_t code = lib.LastError();
  if (code == SONIDEC_NO_ERROR) return false;
  std::fprintf(stderr, "sonidec: %s: %s\n", what, ErrorText(code));
  return true;
}

// m:ss.t of a time in milliseconds.
struct Clock {
  char text[32];
  explicit Clock(int32_t ms) {
    if (ms < 0) ms = 0;
    std::snprintf(text, sizeof text, "%d:%02d.%d", ms / 60000, (ms / 1000) % 60, (ms / 100) % 10);
  }
  const char* c_str() const { return text; }
};

bool OpenStream(const char* file) {
  if (!lib.Open(file, false, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0)) {
    int32_t code = lib.LastError();
    std::fprintf(stderr, "sonidec: cannot open %s: %s\n", file, ErrorText(code));
    return false;
  }
  return true;
}

// True when bits per second is a rate of the bit-rate table of the stream's layer and
// version: the library reports a variable rate as its average, which never is.
bool TableRate(int32_t layer, bool mpeg1, int32_t bitrate) {
  static const int32_t kRates[2][3][14] = {
      {{32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
       {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
       {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}},
      {{32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
       {32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
       {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}}};
  if (layer < 1 || layer > 3) return false;
  for (int32_t kbps : kRates[mpeg1 ? 1 : 0][layer - 1])
    if (kbps * 1000 == bitrate) return true;
  return false;
}

int Info(const char* file) {
  if (!OpenStream(file)) return 1;
  static const char* modes[] = {"stereo", "joint stereo", "dual channel", "single channel"};
  int32_t layer = lib.GetLayer();
  int32_t mode = lib.GetStereoMode();
  int32_t bitrate = lib.GetBitrate();
  int32_t frequency = lib.GetFrequency();
  int32_t length = lib.GetLength();
  int32_t seekable = lib.Seekable();
  const char* version = frequency < 16000   ? "MPEG-2.5 (8, 11.025, 12 kHz)"
                        : frequency < 32000 ? "MPEG-2 (low sampling frequencies)"
                                            : "MPEG-1";
  std::printf("file:          %s\n", file);
  std::printf("layer:         %s\n", layer == 1 ? "I" : layer == 2 ? "II" : "III");
  std::printf("version:       %s\n", version);
  std::printf("channel mode:  %s\n", mode >= 0 && mode < 4 ? modes[mode] : "unknown");
  // (A free-format stream's rate is no table rate either: it shows as its average.)
  if (TableRate(layer, frequency >= 32000, bitrate)) {
    std::printf("bit rate:      %d kbit/s\n", bitrate / 1000);
  } else {
    std::printf("bit rate:      variable, %d kbit/s average\n", (bitrate + 500) / 1000);
  }
  std::printf("frequency:     %d Hz\n", frequency);
  std::printf("length:        %s (%d ms)\n", Clock(length).c_str(), length);
  std::printf("seekable:      %s\n", seekable ? "yes" : "no");
  lib.Close();
  return 0;
}

// The file a conversion writes: a new file beside the target, which replaces the
// target only once the decoding has finished without error, so that a conversion
// that is killed, fails or runs out of room leaves the old file as it was.
class ConversionFile {
 public:
  // Creates the temporary file; false (with a message) when it cannot be made, or
  // when the target is the input itself.
  bool Create(const char* input, const char* target) {
    struct stat in {
    }, out{};
    if (::stat(input, &in) == 0 && ::stat(target, &out) == 0 && in.st_dev == out.st_dev &&
        in.st_ino == out.st_ino) {
      std::fprintf(stderr, "sonidec: cannot convert %s into itself\n", input);
      return false;
    }
    if (std::strlen(target) >= sizeof target_) {
      std::fprintf(stderr, "sonidec: cannot write beside %s: %s\n", target,
                   std::strerror(ENAMETOOLONG));
      return false;
    }
    std::strcpy(target_, target);
    const char* slash = std::strrchr(target, '/');
    const int dir_length = slash == nullptr ? 0 : static_cast<int>(slash + 1 - target);
    char pattern[sizeof temp_];
    std::snprintf(pattern, sizeof pattern, "%.*s.%s.XXXXXX", dir_length, target,
                  target + dir_length);
    const int fd = ::mkstemp(pattern);
    if (fd < 0) {
      std::fprintf(stderr, "sonidec: cannot write beside %s: %s\n", target, std::strerror(errno));
      return false;
    }
    // The finished file gets the target's permissions, or those of a new file.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, ::stat(target, &out) == 0 ? out.st_mode & 07777 : 0666 & ~mask);
    ::close(fd);
    std::strcpy(temp_, pattern);
    return true;
  }
  const char* name() const { return temp_; }
  // Replaces the target with the finished file. False with a message on failure.
  bool Commit() {
    if (::rename(temp_, target_) != 0) {
      std::fprintf(stderr, "sonidec: cannot replace %s: %s\n", target_, std::strerror(errno));
      Discard();
      return false;
    }
    temp_[0] = '\0';
    return true;
  }
  void Discard() {
    if (temp_[0] != '\0') ::unlink(temp_);
    temp_[0] = '\0';
  }
  ~ConversionFile() { Discard(); }

 private:
  char target_[PATH_MAX] = "";
  char temp_[PATH_MAX + 16] = "";  // the target's name with a dot before it and a suffix
};

void OnInterrupt(int) {
  g_interrupted = true;
}

// Plays or converts the open stream; shows progress on a terminal.
int Run(const char* file, const char* wave_file) {
  if (!OpenStream(file)) return 1;
  bool to_file = wave_file != nullptr;
  ConversionFile conversion;
  if (to_file && !conversion.Create(file, wave_file)) {
    lib.Close();
    return 1;
  }
  lib.SetPriority(0);
  if (to_file) {
    lib.SetOutputDevice(SONIDEC_OUTPUT_WAVE_FILE, conversion.name());
  } else {
    lib.SetSndDevice(-1);
    lib.SetOutputDevice(SONIDEC_OUTPUT_DEVICE, nullptr);
  }
  uint8_t finished = 0;
  int32_t result = lib.Play(0, 0, &finished);
  // Play refuses with 0 and "incorrect mode", or fails with 1. Any other code was
  // already left by the decoding thread: a short stream may have ended by now.
  int32_t code = lib.LastError();
  if (result != 0 || code == SONIDEC_INCORRECT_MODE) {
    std::fprintf(stderr, "sonidec: cannot %s %s: %s\n", to_file ? "convert" : "play", file,
                 ErrorText(code ? code : SONIDEC_OUTPUT_FAILURE));
    lib.Close();
    return 1;
  }
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);

  bool terminal = ::isatty(STDERR_FILENO);
  int32_t length = lib.GetLength();
  int32_t error = code;
  for (;;) {
    if (std::atomic_ref<uint8_t>(finished).load()) {
      if (int32_t last = lib.LastError(); last != SONIDEC_NO_ERROR) error = last;
      break;
    }
    if (g_interrupted) break;
    if (terminal) {
      int32_t pos = lib.GetCurrentPos();
      if (to_file && length > 0) {
        std::fprintf(stderr, "\rconverting %s  %3d%%", file,
                     static_cast<int>(100.0 * pos / length > 100 ? 100 : 100.0 * pos / length));
      } else {
        std::fprintf(stderr, "\rplaying %s  %s / %s", file, Clock(pos).c_str(),
                     Clock(length).c_str());
      }
    }
    const timespec turn{0, 50 * 1000 * 1000};
    ::nanosleep(&turn, nullptr);
  }
  if (terminal) std::fprintf(stderr, "\n");
  if (g_interrupted) {
    lib.Stop();
    lib.Close();
    std::fprintf(stderr, "sonidec: stopped\n");
    return 130;
  }
  lib.Close();
  // Only a failing output or decoder ends a playback with an error.
  if (error == SONIDEC_OUTPUT_FAILURE || error == SONIDEC_INTERNAL_ERROR) {
    std::fprintf(stderr, "sonidec: %s: %s\n", file, ErrorText(error));
    return 1;
  }
  if (to_file && !conversion.Commit()) return 1;
  if (to_file && terminal) std::fprintf(stderr, "wrote %s\n", wave_file);
  return 0;
}

void Usage(FILE* out) {
  std::fprintf(out,
               "usage: sonidec info FILE           layer, version, mode, bit rate, frequency, "
               "length\n"
               "       sonidec convert FILE OUT.wav  decode FILE into a 16-bit PCM WAV file\n"
               "       sonidec convert --no-gapless FILE OUT.wav\n"
               "                                   keep every frame, also what an info "
               "frame\n"
               "                                   records as the encoder's delay and padding\n"
               "       sonidec play FILE           play FILE on the sound device (Ctrl-C "
               "stops)\n"
               "       sonidec --help\n"
               "FILE is an MPEG audio stream: MPEG-1 Layer I, II or III, MPEG-2 low "
               "sampling frequencies, or MPEG-2.5 Layer III.\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    Usage(stdout);
    return 0;
  }
  const char* given = argc >= 2 ? argv[1] : "";
  auto command = [given](const char* name) { return std::strcmp(given, name) == 0; };
  // convert --no-gapless FILE OUT.wav: the option goes before the files.
  const bool no_gapless =
      command("convert") && argc == 5 && std::strcmp(argv[2], "--no-gapless") == 0;
  if (no_gapless) {
    argv[2] = argv[1];
    ++argv;
    --argc;
  }
  bool known = (command("info") && argc == 3) || (command("play") && argc == 3) ||
               (command("convert") && argc == 4);
  if (!known) {
    Usage(stderr);
    return 2;
  }
  if (!LoadLibrary()) return 1;
  if (!lib.init()) {
    Failed("cannot initialise the decoder");
    return 1;
  }
  if (no_gapless) lib.UseGapless(false);
  int status;
  if (command("info")) {
    status = Info(argv[2]);
  } else if (command("convert")) {
    status = Run(argv[2], argv[3]);
  } else {
    status = Run(argv[2], nullptr);
  }
  lib.deinit();
  return status;
}
