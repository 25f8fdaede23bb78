// testenc: makes MPEG-1 Layer I/II test streams and the demo stream, and
// compares a decoded stream with its input.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "encoder.h"
#include "signals.h"

namespace {

const char kUsage[] =
    "usage: testenc --layer 1|2 [--rate HZ] [--channels 1|2] --bitrate KBPS [--crc]\n"
    "               (IN.wav | --sine HZ --seconds S | --demo --seconds S)\n"
    "               [--write-input IN.wav] OUT.mp2\n"
    "       testenc --compare REF.wav DECODED.wav [--lag FRAMES] [--min-snr DB]\n"
    "\n"
    "Encodes 16-bit PCM into an MPEG-1 Layer I or II stream (stereo or single\n"
    "channel, no psychoacoustic model). --sine makes a sine at half full scale\n"
    "(the second channel a fifth above); --demo a piece of sine chords.\n"
    "--rate defaults to the input file's rate, else 44100; --channels to the\n"
    "input file's channels, else 2. --write-input saves the synthetic input.\n"
    "--compare aligns DECODED with REF (by correlation, or by the --lag the\n"
    "decoder delays it; a sine needs it) and prints the signal-to-difference\n"
    "ratio; with --min-snr it fails when the ratio is lower.\n";

int Fail(const std::string& text) {
  std::fprintf(stderr, "testenc: %s\n", text.c_str());
  return 1;
}

bool ParseNumber(const char* text, double* out) {
  char* end = nullptr;
  *out = std::strtod(text, &end);
  return end != text && *end == '\0';
}

int CompareFiles(const std::vector<std::string>& files, double min_snr, bool have_min, long lag) {
  if (files.size() != 2) return Fail("--compare needs two WAV files");
  testenc::Signal ref, test;
  for (auto [path, signal] : {std::pair{files[0], &ref}, std::pair{files[1], &test}}) {
    std::string error = testenc::ReadWav(path, signal);
    if (!error.empty()) return Fail(error);
  }
  if (ref.channels != test.channels) return Fail("the files have different channel counts");
  testenc::Comparison c =
      lag >= 0 ? testenc::Compare(ref, test, lag, lag) : testenc::Compare(ref, test, 0, 4000);
  std::printf("snr %.2f dB, lag %ld frames, %zu frames compared\n", c.snr_db, c.lag, c.compared);
  if (have_min && !(c.snr_db >= min_snr))
    return Fail("below the required signal-to-difference ratio");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  testenc::EncoderConfig config;
  bool have_rate = false, have_channels = false, have_bitrate = false, have_layer = false;
  bool compare = false, demo = false, have_min = false;
  double sine_hz = 0, seconds = 0, min_snr = 0, lag = -1;
  std::string write_input;
  std::vector<std::string> files;

  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](double* out) {
      if (i + 1 >= argc || !ParseNumber(argv[i + 1], out)) {
        std::fprintf(stderr, "testenc: %s needs a number\n", a.c_str());
        std::exit(2);
      }
      ++i;
    };
    double v;
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (a == "--layer") {
      value(&v);
      config.layer = static_cast<int>(v);
      have_layer = true;
    } else if (a == "--rate") {
      value(&v);
      config.rate = static_cast<uint32_t>(v);
      have_rate = true;
    } else if (a == "--channels") {
      value(&v);
      config.channels = static_cast<unsigned>(v);
      have_channels = true;
    } else if (a == "--bitrate") {
      value(&v);
      config.bitrate_kbps = static_cast<uint32_t>(v);
      have_bitrate = true;
    } else if (a == "--crc") {
      config.crc = true;
    } else if (a == "--sine") {
      value(&sine_hz);
    } else if (a == "--seconds") {
      value(&seconds);
    } else if (a == "--demo") {
      demo = true;
    } else if (a == "--write-input") {
      if (++i >= argc) return Fail("--write-input needs a file name");
      write_input = argv[i];
    } else if (a == "--compare") {
      compare = true;
    } else if (a == "--lag") {
      value(&lag);
    } else if (a == "--min-snr") {
      value(&min_snr);
      have_min = true;
    } else if (a.size() > 1 && a[0] == '-') {
      std::fprintf(stderr, "testenc: unknown option %s\n%s", a.c_str(), kUsage);
      return 2;
    } else {
      files.push_back(a);
    }
  }
  if (compare) return CompareFiles(files, min_snr, have_min, static_cast<long>(lag));

  if (!have_layer || !have_bitrate) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  bool synthetic = demo || sine_hz > 0;
  if (files.size() != (synthetic ? 1u : 2u)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (synthetic && !(seconds > 0 && seconds <= 3600)) return Fail("--seconds must be 0 ... 3600");

  testenc::Signal input;
  if (synthetic) {
    if (!have_channels) config.channels = 2;
    uint32_t rate = have_rate ? config.rate : 44100;
    input = demo ? testenc::Demo(rate, config.channels, seconds)
                 : testenc::Sine(rate, config.channels, sine_hz, seconds);
    config.rate = rate;
  } else {
    std::string error = testenc::ReadWav(files[0], &input);
    if (!error.empty()) return Fail(error);
    if (have_rate && config.rate != input.rate) {
      return Fail(files[0] + " has " + std::to_string(input.rate) + " Hz, not " +
                  std::to_string(config.rate));
    }
    config.rate = input.rate;
    if (!have_channels) config.channels = input.channels;
    if (config.channels == 1 || config.channels == 2) {
      input = testenc::WithChannels(input, config.channels);
    }
  }
  std::string problem = testenc::CheckConfig(config);
  if (!problem.empty()) return Fail(problem);
  if (!write_input.empty()) {
    std::string error = testenc::WriteWav(write_input, input);
    if (!error.empty()) return Fail(error);
  }

  std::vector<uint8_t> stream = testenc::Encode(config, input.samples);
  const std::string& out_path = files.back();
  FILE* out = std::fopen(out_path.c_str(), "wb");
  if (!out) return Fail("cannot create " + out_path);
  bool ok = std::fwrite(stream.data(), 1, stream.size(), out) == stream.size();
  ok = std::fclose(out) == 0 && ok;
  if (!ok) return Fail("cannot write " + out_path);
  return 0;
}
