// The wave device on a sound server: a private PulseAudio daemon with a null
// sink, started by the test in a folder of its own, and recorded from the
// sink's monitor with parec. The signal played is noise whose every sample
// frame is known, so the recording tells which frames were heard, in which
// order, and where silence fell: nothing lost, nothing added, a pause and a
// reset heard at once, the position reported being the one heard.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "child_process.h"
#include "test_files.h"
#include "waveout.h"

extern char** environ;

namespace {

using namespace platform;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr uint32_t kRate = 44100;
constexpr size_t kFramesPerMs = kRate / 1000;
constexpr size_t kBlockFrames = kRate / 4;  // blocks of 250 ms, three in turn

bool OnPath(const char* tool) {
  std::string command = std::string("command -v ") + tool + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

// Starts argv with the environment of this process, changed by env; stdout to
// out when given, else (and stderr) to /dev/null. Returns the process id, or 0.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
            const std::string& out = {}) {
  std::vector<std::string> vars;
  for (char** e = environ; *e; ++e) {
    std::string v = *e;
    bool replaced = false;
    for (const std::string& n : env)
      replaced |= v.compare(0, n.find('=') + 1, n, 0, n.find('=') + 1) == 0;
    if (!replaced) vars.push_back(v);
  }
  vars.insert(vars.end(), env.begin(), env.end());
  std::vector<char*> envp, args;
  for (std::string& v : vars) envp.push_back(v.data());
  envp.push_back(nullptr);
  std::vector<std::string> copy = argv;
  for (std::string& a : copy) args.push_back(a.data());
  args.push_back(nullptr);
  const char* out_path = out.empty() ? "/dev/null" : out.c_str();
  pid_t pid = ::fork();
  if (pid == 0) {
    // Only async-signal-safe calls here. The helper ends with this process,
    // even when it dies without its clean-up; none writes into our output.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    int fd = ::open(out_path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int null = ::open("/dev/null", O_WRONLY);
    if (fd < 0 || null < 0) ::_exit(127);
    ::dup2(fd, 1);
    ::dup2(null, 2);
    ::execvpe(args[0], args.data(), envp.data());
    ::_exit(127);
  }
  return pid > 0 ? pid : 0;
}

void End(pid_t pid, int signal_number) {
  if (pid <= 0) return;
  kill(pid, signal_number);
  int status;
  waitpid(pid, &status, 0);
}

bool Answers(const std::string& socket_path) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return ok;
}

template <typename Done>
bool WaitFor(Done done, milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  while (!done()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(milliseconds(5));
  }
  return true;
}

// The signal: noise with no zero sample, different on each channel, whose
// frames are found again by their value.
int16_t Sample(size_t frame, unsigned channel) {
  uint64_t x = frame * 2 + channel + 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  x ^= x >> 31;
  auto v = static_cast<int16_t>(static_cast<int64_t>(x % 16001) - 8000);
  return v == 0 ? 1 : v;
}

uint64_t Key(int16_t l0, int16_t r0, int16_t l1, int16_t r1) {
  return (uint64_t{static_cast<uint16_t>(l0)} << 48) | (uint64_t{static_cast<uint16_t>(r0)} << 32) |
         (uint64_t{static_cast<uint16_t>(l1)} << 16) | uint64_t{static_cast<uint16_t>(r1)};
}

// A stretch of the recording: silence, or frames start ... start+length-1 of
// the signal in order (start is SIZE_MAX for sound that is not the signal).
struct Stretch {
  bool silent;
  size_t start;
  size_t length;
};

std::string Describe(const std::vector<Stretch>& runs) {
  std::ostringstream out;
  for (const Stretch& r : runs) {
    if (r.silent) {
      out << "[silence " << r.length / kFramesPerMs << " ms]";
    } else if (r.start == SIZE_MAX) {
      out << "[other " << r.length << " frames]";
    } else {
      out << "[signal " << r.start << "+" << r.length << "]";
    }
  }
  return out.str();
}

class Analysis {
 public:
  explicit Analysis(size_t frames) {
    for (size_t f = 0; f + 1 < frames; ++f)
      index_[Key(Sample(f, 0), Sample(f, 1), Sample(f + 1, 0), Sample(f + 1, 1))] = f;
  }

  // The recording's runs, without the silence before the first sound and after
  // the last.
  std::vector<Stretch> Runs(const std::vector<int16_t>& rec) const {
    std::vector<Stretch> runs;
    const size_t frames = rec.size() / 2;
    size_t i = 0;
    auto silent = [&](size_t f) { return rec[2 * f] == 0 && rec[2 * f + 1] == 0; };
    while (i < frames) {
      if (silent(i)) {
        size_t n = 0;
        while (i + n < frames && silent(i + n)) ++n;
        runs.push_back({true, 0, n});
        i += n;
        continue;
      }
      auto found =
          i + 1 < frames
              ? index_.find(Key(rec[2 * i], rec[2 * i + 1], rec[2 * i + 2], rec[2 * i + 3]))
              : index_.end();
      if (found == index_.end()) {
        if (!runs.empty() && !runs.back().silent && runs.back().start == SIZE_MAX) {
          runs.back().length++;
        } else {
          runs.push_back({false, SIZE_MAX, 1});
        }
        ++i;
        continue;
      }
      size_t start = found->second, n = 0;
      while (i + n < frames && rec[2 * (i + n)] == Sample(start + n, 0) &&
             rec[2 * (i + n) + 1] == Sample(start + n, 1)) {
        ++n;
      }
      runs.push_back({false, start, n});
      i += n;
    }
    if (!runs.empty() && runs.front().silent) runs.erase(runs.begin());
    if (!runs.empty() && runs.back().silent) runs.pop_back();
    return runs;
  }

 private:
  std::unordered_map<uint64_t, size_t> index_;
};

// The private server, one for the whole suite, and parec on its null sink.
class SoundServer {
 public:
  bool Start(std::string* why) {
    for (const char* tool : {"pulseaudio", "parec"}) {
      if (!OnPath(tool)) {
        *why = std::string(tool) + " is not installed (scripts/setup installs it)";
        return false;
      }
    }
    for (const char* sub : {"/home", "/runtime"}) ::mkdir((dir_.path() + sub).c_str(), 0700);
    socket_ = dir_.File("native");
    server_ = Spawn(
        {"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
         "--realtime=no", "--high-priority=no", "--log-target=stderr", "-L",
         "module-null-sink sink_name=test rate=44100", "-L",
         "module-native-protocol-unix auth-anonymous=1 socket=" + socket_},
        {"HOME=" + dir_.File("home"), "XDG_RUNTIME_DIR=" + dir_.File("runtime"), "PULSE_SERVER="});
    if (server_ == 0 || !WaitFor([&] { return Answers(socket_); }, milliseconds(10000))) {
      *why = "the private sound server did not start";
      return false;
    }
    return true;
  }
  ~SoundServer() {
    End(recorder_, SIGINT);
    End(server_, SIGTERM);
  }
  std::string Address() const { return "unix:" + socket_; }

  // Records the null sink from now on; returns once the recording runs.
  bool StartRecording() {
    record_ = dir_.File("record.raw");
    recorder_ = Spawn({"parec", "-s", Address(), "-d", "test.monitor", "--format=s16le",
                       "--rate=44100", "--channels=2", "--raw", "--latency-msec=20"},
                      {}, record_);
    return recorder_ != 0 && WaitFor([&] { return Recording().size() > 4096; }, milliseconds(5000));
  }
  std::vector<int16_t> Recording() const {
    std::ifstream in(record_, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> pcm(bytes.size() / 4 * 2);
    if (!pcm.empty()) std::memcpy(pcm.data(), bytes.data(), pcm.size() * 2);
    return pcm;
  }
  void StopRecording() {
    End(recorder_, SIGINT);
    recorder_ = 0;
  }

 private:
  test_files::TempDir dir_;
  std::string socket_, record_;
  pid_t server_ = 0, recorder_ = 0;
};

WAVEFORMATEX Stereo() {
  WAVEFORMATEX f{};
  f.wFormatTag = WAVE_FORMAT_PCM;
  f.nChannels = 2;
  f.nSamplesPerSec = kRate;
  f.nAvgBytesPerSec = kRate * 4;
  f.nBlockAlign = 4;
  f.wBitsPerSample = 16;
  return f;
}

// The null sink's monitor cannot take back what it has passed on when the
// server rewinds the sink (to start a new stream at once, or to take back
// what a corked stream had not played yet): the first milliseconds of a
// stream are missing from the recording, and around a pause a few are
// recorded twice or not at all. A stream therefore starts with this much
// silence as long as the most the sink holds ahead of the listener (our
// stream asks for 300 ms), and the checks allow a little at a pause.
constexpr size_t kLeadIn = 400 * kFramesPerMs;
constexpr size_t kRewound = 30 * kFramesPerMs;

// Plays kLeadIn frames of silence and then frames [from, to) of the signal as
// the decoder does: three blocks in turn, each refilled once the device has
// finished it. On request it resets the device and goes on from another frame.
class Player {
 public:
  explicit Player(size_t from, size_t to) : next_(from), end_(to) {
    WAVEFORMATEX f = Stereo();
    opened_ = waveOutOpen(&device_, WAVE_MAPPER, &f, reinterpret_cast<uintptr_t>(&Done),
                          reinterpret_cast<uintptr_t>(this), CALLBACK_FUNCTION);
    for (auto& b : blocks_) {
      b.data.resize(kBlockFrames * 2);
      b.header.lpData = reinterpret_cast<char*>(b.data.data());
    }
  }
  ~Player() {
    quit_ = true;
    if (thread_.joinable()) thread_.join();
    if (device_) {
      waveOutReset(device_);
      waveOutClose(device_);
    }
  }
  MMRESULT opened() const { return opened_; }
  HWAVEOUT device() const { return device_; }

  void Start() {
    thread_ = std::thread([this] { Run(); });
  }
  // Waits until the device has taken every block.
  bool WaitFinished() {
    if (!WaitFor([&] { return finished_.load(); }, milliseconds(15000))) return false;
    if (thread_.joinable()) thread_.join();
    return true;
  }
  // Waits until every block was taken, then closes the device.
  bool FinishAndClose() {
    if (!WaitFinished()) return false;
    bool closed = waveOutClose(device_) == MMSYSERR_NOERROR;
    device_ = nullptr;
    return closed;
  }
  // Resets the device from the feeding thread and goes on with frame from;
  // returns the position heard just before the reset, in frames.
  uint32_t ResetTo(size_t from) {
    reset_to_ = from;
    reset_requested_ = true;
    WaitFor([&] { return !reset_requested_.load(); }, milliseconds(5000));
    return heard_at_reset_;
  }
  uint32_t HeardFrames() const {
    MMTIME t;
    t.wType = TIME_SAMPLES;
    waveOutGetPosition(device_, &t, sizeof t);
    return t.u.sample;
  }
  uint32_t blocks_done() const { return done_.load(); }
  uint32_t position_after_reset = 0;

 private:
  struct Block {
    WAVEHDR header;
    std::vector<int16_t> data;
  };

  static void Done(HWAVEOUT, uint32_t message, uintptr_t self, uintptr_t, uintptr_t) {
    if (message == WOM_DONE) reinterpret_cast<Player*>(self)->done_++;
  }

  void Run() {
    while (!quit_) {
      if (reset_requested_) {
        heard_at_reset_ = HeardFrames();
        waveOutReset(device_);
        position_after_reset = HeardFrames();
        next_ = reset_to_;
        reset_requested_ = false;
      }
      bool busy = false;
      Block* free_block = nullptr;
      for (auto& b : blocks_) {
        if (b.header.dwFlags & WHDR_INQUEUE) {
          busy = true;
        } else if (!free_block) {
          free_block = &b;
        }
      }
      if (next_ >= end_) {
        if (!busy) break;
      } else if (free_block) {
        const bool silent = lead_in_ > 0;
        size_t n = std::min(kBlockFrames, silent ? lead_in_ : end_ - next_);
        for (size_t i = 0; i < n; ++i) {
          free_block->data[2 * i] = silent ? 0 : Sample(next_ + i, 0);
          free_block->data[2 * i + 1] = silent ? 0 : Sample(next_ + i, 1);
        }
        free_block->header.dwBufferLength = static_cast<uint32_t>(n * 4);
        waveOutPrepareHeader(device_, &free_block->header, sizeof(WAVEHDR));
        waveOutWrite(device_, &free_block->header, sizeof(WAVEHDR));
        if (silent) {
          lead_in_ -= n;
        } else {
          next_ += n;
        }
        continue;
      }
      std::this_thread::sleep_for(milliseconds(5));
    }
    finished_ = true;
  }

  HWAVEOUT device_ = nullptr;
  MMRESULT opened_;
  Block blocks_[3];
  size_t next_, end_;
  size_t lead_in_ = kLeadIn;
  std::thread thread_;
  std::atomic<bool> quit_{false}, finished_{false}, reset_requested_{false};
  std::atomic<size_t> reset_to_{0};
  std::atomic<uint32_t> heard_at_reset_{0}, done_{0};
};

// Starts the player and waits until a second of it was heard.
testing::AssertionResult PlayASecond(Player& player) {
  if (player.opened() != MMSYSERR_NOERROR)
    return testing::AssertionFailure() << "open: " << player.opened();
  player.Start();
  if (!WaitFor([&] { return player.HeardFrames() >= kRate; }, milliseconds(5000)))
    return testing::AssertionFailure() << "a second was not heard in 5 s";
  return testing::AssertionSuccess();
}

class WaveOutServer : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new SoundServer;
    if (!server_->Start(&why_)) return;
    // Before the device's first call: it connects once per process.
    ::unsetenv("SDL_AUDIODRIVER");
    ::setenv("PULSE_SERVER", server_->Address().c_str(), 1);
    started_ = true;
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    if (!started_) GTEST_SKIP() << "skipped: " << why_;
    ASSERT_TRUE(server_->StartRecording());
  }
  void TearDown() override {
    if (started_) server_->StopRecording();
  }

  // The stretches heard once the last frame of the signal played, end - 1,
  // was heard (or after 5 s).
  std::vector<Stretch> Heard(const Analysis& analysis, size_t end) {
    std::vector<Stretch> runs;
    WaitFor(
        [&] {
          runs = analysis.Runs(server_->Recording());
          return !runs.empty() && runs.back().start != SIZE_MAX &&
                 runs.back().start + runs.back().length == end;
        },
        milliseconds(5000));
    return runs;
  }

  static SoundServer* server_;
  static std::string why_;
  static bool started_;
};
SoundServer* WaveOutServer::server_ = nullptr;
std::string WaveOutServer::why_;
bool WaveOutServer::started_ = false;

// Every frame written is heard once, in order, with no silence between the
// blocks; the end is heard although the device was closed as soon as it had
// taken the last block, and SDL is never asked. Once everything is heard the
// position is every frame written, to the frame.
TEST_F(WaveOutServer, WhatIsWrittenIsHeardIntactToTheEnd) {
  const size_t frames = 2 * kRate + 123;
  Analysis analysis(frames);
  {
    Player player(0, frames);
    ASSERT_EQ(player.opened(), MMSYSERR_NOERROR);
    player.Start();
    ASSERT_TRUE(player.WaitFinished());
    EXPECT_TRUE(
        WaitFor([&] { return player.HeardFrames() == kLeadIn + frames; }, milliseconds(3000)))
        << player.HeardFrames() << " frames heard of " << kLeadIn + frames;
  }
  std::vector<Stretch> first = Heard(analysis, frames);
  ASSERT_EQ(first.size(), 1u) << Describe(first);
  server_->StopRecording();
  ASSERT_TRUE(server_->StartRecording());
  Player player(0, frames);
  ASSERT_EQ(player.opened(), MMSYSERR_NOERROR);
  player.Start();
  ASSERT_TRUE(player.FinishAndClose());
  std::vector<Stretch> runs = Heard(analysis, frames);
  ASSERT_EQ(runs.size(), 1u) << Describe(runs);
  EXPECT_EQ(runs[0].start, 0u);
  EXPECT_EQ(runs[0].length, frames);
  EXPECT_EQ(::dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_NOLOAD), nullptr);
}

// A pause is heard within 30 ms of the position reported just before it;
// while paused the device takes nothing from its queue; the restart goes on
// with the next frame.
TEST_F(WaveOutServer, PauseFallsSilentAtTheHeardPositionAndResumesThere) {
  const size_t frames = 3 * kRate;
  Analysis analysis(frames);
  Player player(0, frames);
  ASSERT_TRUE(PlayASecond(player));
  const size_t before = player.HeardFrames() - kLeadIn;
  ASSERT_EQ(waveOutPause(player.device()), MMSYSERR_NOERROR);
  const uint32_t done = player.blocks_done();
  std::this_thread::sleep_for(milliseconds(400));  // the pause itself
  EXPECT_EQ(player.blocks_done(), done) << "the device took blocks while paused";
  EXPECT_LE(player.HeardFrames() - kLeadIn, before + 30 * kFramesPerMs);
  ASSERT_EQ(waveOutRestart(player.device()), MMSYSERR_NOERROR);
  ASSERT_TRUE(player.FinishAndClose());

  std::vector<Stretch> runs = Heard(analysis, frames);
  ASSERT_EQ(runs.size(), 3u) << Describe(runs);
  const size_t cut = runs[0].length, resumed = runs[2].start;
  EXPECT_EQ(runs[0].start, 0u);
  EXPECT_TRUE(runs[1].silent);
  EXPECT_GE(runs[1].length, 300 * kFramesPerMs) << Describe(runs);
  EXPECT_LE(std::max(cut, resumed) - std::min(cut, resumed), kRewound)
      << "frames lost or repeated at the pause: " << Describe(runs);
  EXPECT_EQ(resumed + runs[2].length, frames);
  EXPECT_LE(cut, before + 30 * kFramesPerMs) << "heard on after the pause: " << Describe(runs);
  EXPECT_GE(resumed + 5 * kFramesPerMs, before) << "the position ran ahead of what was heard";
  EXPECT_LE(resumed, before + 30 * kFramesPerMs) << "the position lagged behind what was heard";
}

// A reset is heard within 30 ms of the position reported before it, the
// position starts again at 0, and what is written next follows at once.
TEST_F(WaveOutServer, ResetDropsWhatTheServerHolds) {
  const size_t frames = 4 * kRate;
  Analysis analysis(frames);
  Player player(0, frames);
  ASSERT_TRUE(PlayASecond(player));
  const size_t jump = 3 * kRate;
  const size_t before = player.ResetTo(jump) - kLeadIn;
  EXPECT_EQ(player.position_after_reset, 0u);
  ASSERT_TRUE(player.FinishAndClose());

  std::vector<Stretch> runs = Heard(analysis, frames);
  ASSERT_GE(runs.size(), 2u) << Describe(runs);
  ASSERT_LE(runs.size(), 3u) << Describe(runs);
  const size_t cut = runs[0].length;
  EXPECT_EQ(runs[0].start, 0u);
  EXPECT_LE(cut, before + 30 * kFramesPerMs) << "heard on after the reset: " << Describe(runs);
  EXPECT_GE(cut + 5 * kFramesPerMs, before) << Describe(runs);
  EXPECT_EQ(runs.back().start, jump) << Describe(runs);
  EXPECT_EQ(runs.back().length, frames - jump);
  if (runs.size() == 3) {
    EXPECT_LE(runs[1].length, 30 * kFramesPerMs) << Describe(runs);
  }
}

// The volume is the stream's: half the amplitude is heard as half.
TEST_F(WaveOutServer, VolumeScalesWhatIsHeard) {
  const size_t frames = kRate / 2;
  Player player(0, frames);
  ASSERT_EQ(player.opened(), MMSYSERR_NOERROR);
  ASSERT_EQ(waveOutSetVolume(player.device(), 0x80008000u), MMSYSERR_NOERROR);
  player.Start();
  ASSERT_TRUE(player.FinishAndClose());
  double heard = 0, played = 0;
  size_t sounding = 0;
  ASSERT_TRUE(WaitFor(
      [&] {
        std::vector<int16_t> rec = server_->Recording();
        heard = 0;
        sounding = 0;
        for (int16_t s : rec) {
          heard += std::abs(s);
          sounding += s != 0;
        }
        return sounding >= (frames - kRewound) * 2;
      },
      milliseconds(5000)))
      << sounding << " samples heard of " << frames * 2;
  for (size_t f = 0; f < frames; ++f) played += std::abs(Sample(f, 0)) + std::abs(Sample(f, 1));
  EXPECT_NEAR(heard / sounding / (played / (frames * 2)), 0.5, 0.02);
}

// Where no server answers, SDL is asked (here it has no device either, so the
// open fails).
TEST(WaveOutNoServer, FallsBackToSdl) {
  if (test_child::RunInChild({"PULSE_SERVER=unix:/nonexistent/orfeola/native"})) return;
  ASSERT_EQ(std::getenv("SDL_AUDIODRIVER"), nullptr);
  WAVEFORMATEX f = Stereo();
  HWAVEOUT h = nullptr;
  EXPECT_NE(waveOutOpen(&h, WAVE_MAPPER, &f, 0, 0, 0), MMSYSERR_NOERROR);
  EXPECT_EQ(h, nullptr);
  EXPECT_NE(::dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_NOLOAD), nullptr) << "SDL was not asked";
}

}  // namespace
