#include "test_support.h"
#include <algorithm>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace testing_support {

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

std::vector<int16_t> ReadPcm16(const std::string& path) {
  std::vector<uint8_t> bytes = ReadFileBytes(path);
  std::vector<int16_t> pcm(bytes.size() / 2);
  for (size_t i = 0; i < pcm.size(); ++i)
    pcm[i] = static_cast<int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  return pcm;
}

std::vector<int16_t> ReadFloatAsPcm(const std::string& path) {
  std::vector<uint8_t> bytes = ReadFileBytes(path);
  std::vector<int16_t> pcm(bytes.size() / 4);
  for (size_t i = 0; i < pcm.size(); ++i) {
    float f;
    std::memcpy(&f, bytes.data() + 4 * i, 4);
    double v = double(f) * 32768.0;
    pcm[i] = v > 32767.0 ? 32767 : v < -32768.0 ? -32768 : static_cast<int16_t>(v);
  }
  return pcm;
}

std::string ConformanceDir() {
#ifdef ORFEOLA_CONFORMANCE_DIR
  std::string dir = ORFEOLA_CONFORMANCE_DIR;
#else
  std::string dir = "../shared/conformance";
#endif
  if (const char* env = std::getenv("ORFEOLA_CONFORMANCE_DIR")) dir = env;
  std::error_code ec;
  return std::filesystem::is_directory(dir, ec) ? dir : std::string();
}

std::string TempDir() {
  static std::string dir = [] {
    std::string base = std::filesystem::temp_directory_path().string() + "/orfeola-test-XXXXXX";
    std::vector<char> name(base.begin(), base.end());
    name.push_back('\0');
    const char* made = ::mkdtemp(name.data());
    return std::string(made ? made : "/tmp");
  }();
  return dir;
}

int Run(const std::string& command) {
  int status = std::system(command.c_str());
  if (status == -1) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

bool HaveProgram(const std::string& name) {
  return Run("command -v " + name + " >/dev/null 2>&1") == 0;
}

PcmDifference Compare(const std::vector<int16_t>& a, const std::vector<int16_t>& b, long lag) {
  PcmDifference d;
  double sum = 0.0;
  for (size_t i = 0; i < a.size(); ++i) {
    long j = static_cast<long>(i) + lag;
    if (j < 0) continue;
    if (static_cast<size_t>(j) >= b.size()) break;
    int diff = std::abs(static_cast<int>(a[i]) - static_cast<int>(b[static_cast<size_t>(j)]));
    if (diff > d.max_abs) d.max_abs = diff;
    sum += static_cast<double>(diff) * diff;
    ++d.compared;
  }
  d.rms = d.compared ? std::sqrt(sum / static_cast<double>(d.compared)) : 0.0;
  return d;
}

long BestLag(const std::vector<int16_t>& a, const std::vector<int16_t>& b, unsigned channels,
             long max_lag, size_t window) {
  long best = 0;
  double best_score = -1e300;
  size_t n = std::min(window, a.size());
  for (long lag = -max_lag; lag <= max_lag; lag += static_cast<long>(channels)) {
    double score = 0.0;
    for (size_t i = 0; i < n; ++i) {
      long j = static_cast<long>(i) + lag;
      if (j < 0 || static_cast<size_t>(j) >= b.size()) continue;
      score += static_cast<double>(a[i]) * b[static_cast<size_t>(j)];
    }
    if (score > best_score) {
      best_score = score;
      best = lag;
    }
  }
  return best;
}

long SilentLead(const std::vector<int16_t>& ours, const std::vector<int16_t>& reference,
                size_t frame) {
  long best = 0;
  int best_diff = Compare(reference, ours, 0).max_abs;
  for (size_t lead = 0; ours.size() >= lead + frame && lead < 4 * frame; lead += frame) {
    if (!std::all_of(ours.begin() + static_cast<long>(lead),
                     ours.begin() + static_cast<long>(lead + frame),
                     [](int16_t v) { return v == 0; }))
      break;
    int diff = Compare(reference, ours, static_cast<long>(lead + frame)).max_abs;
    if (diff < best_diff) {
      best_diff = diff;
      best = static_cast<long>(lead + frame);
    }
  }
  return best;
}

}  // namespace testing_support
