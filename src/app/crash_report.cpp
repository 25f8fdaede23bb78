#include "crash_report.h"

#include "files.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ORFEOLA_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ORFEOLA_SANITIZED 1
#endif
#endif

#if defined(ORFEOLA_SANITIZED)
// A sanitizer reports memory faults better itself.
constexpr int kFatalSignals[] = {SIGABRT, SIGPIPE};
#else
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGPIPE};
#endif
// Signals that end the program on someone's request: said on standard error
// only.
constexpr int kEndingSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
constexpr int kMaxFrames = 64;

// Everything the handler needs, made before any signal can come.
char crashFolders[4][1024];  // the folders to make, outermost first
int crashFolderCount = 0;
char crashFile[1024];

void Put(int fd, const char* text) {
  if (fd < 0) return;
  std::size_t left = std::strlen(text);
  while (left > 0) {
    const ssize_t n = ::write(fd, text, left);
    if (n <= 0) return;
    text += n;
    left -= static_cast<std::size_t>(n);
  }
}

// A number as decimal text, without the heap.
const char* Decimal(unsigned long value, char (&buffer)[24]) {
  char* at = buffer + sizeof buffer - 1;
  *at = '\0';
  do {
    *--at = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0 && at > buffer);
  return at;
}

const char* SignalName(int signal) {
  switch (signal) {
    case SIGSEGV:
      return "SIGSEGV (invalid memory access)";
    case SIGBUS:
      return "SIGBUS (bus error)";
    case SIGFPE:
      return "SIGFPE (arithmetic error)";
    case SIGILL:
      return "SIGILL (illegal instruction)";
    case SIGABRT:
      return "SIGABRT (aborted)";
    case SIGPIPE:
      return "SIGPIPE (write to a closed pipe or socket)";
    case SIGTERM:
      return "SIGTERM (asked to end)";
    case SIGHUP:
      return "SIGHUP (the session ended)";
    case SIGINT:
      return "SIGINT (interrupted)";
    case SIGQUIT:
      return "SIGQUIT (asked to quit)";
    default:
      return "a fatal signal";
  }
}

// "orfeola: ended by signal <number>, <name>", without a line end.
void PutSignal(int fd, int signal) {
  char number[24];
  Put(fd, "orfeola: ended by signal ");
  Put(fd, Decimal(static_cast<unsigned long>(signal), number));
  Put(fd, ", ");
  Put(fd, SignalName(signal));
}

void Report(int fd, int signal, void* const* frames, int count) {
  char number[24];
  PutSignal(fd, signal);
  Put(fd, ", process ");
  Put(fd, Decimal(static_cast<unsigned long>(::getpid()), number));
  Put(fd, ", time ");
  Put(fd, Decimal(static_cast<unsigned long>(std::time(nullptr)), number));
  Put(fd, "\nbacktrace:\n");
  if (fd >= 0) ::backtrace_symbols_fd(frames, count, fd);
}

void OnEndingSignal(int signal) {
  PutSignal(STDERR_FILENO, signal);
  Put(STDERR_FILENO, "\n");
  ::raise(signal);
}

void OnFatalSignal(int signal) {
  void* frames[kMaxFrames];
  const int count = ::backtrace(frames, kMaxFrames);
  Report(STDERR_FILENO, signal, frames, count);
  if (crashFile[0] != '\0') {
    for (int i = 0; i < crashFolderCount; ++i) ::mkdir(crashFolders[i], 0700);
    const int fd = ::open(crashFile, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      Report(fd, signal, frames, count);
      ::close(fd);
      Put(STDERR_FILENO, "orfeola: the report is kept in ");
      Put(STDERR_FILENO, crashFile);
      Put(STDERR_FILENO, "\n");
    }
  }
  // The handler was reset on entry: the signal now ends the program as usual.
  ::raise(signal);
}

bool Keep(char (&slot)[1024], const std::string& text) {
  if (text.size() >= sizeof slot) return false;
  std::memcpy(slot, text.c_str(), text.size() + 1);
  return true;
}

}  // namespace

std::string InstallCrashReport() {
  std::vector<std::string> folders;
  if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && state[0] == '/') {
    folders = {state};
  } else if (const std::string home = platform::HomeFolder(); !home.empty()) {
    folders = {home + "/.local", home + "/.local/state"};
  }
  crashFile[0] = '\0';
  crashFolderCount = 0;
  std::string file;
  if (!folders.empty()) {
    folders.push_back(folders.back() + "/orfeola");
    file = folders.back() + "/crash-" + std::to_string(::getpid()) + ".txt";
    bool kept = Keep(crashFile, file);
    for (const std::string& folder : folders)
      kept = kept && Keep(crashFolders[crashFolderCount++], folder);
    if (!kept) {
      crashFile[0] = '\0';
      crashFolderCount = 0;
      file.clear();
    }
  }

  // The first backtrace loads what it needs; it must not do so in the handler.
  void* warm[1];
  ::backtrace(warm, 1);

  static std::vector<char> altStack(1 << 16);
  stack_t stack{};
  stack.ss_sp = altStack.data();
  stack.ss_size = altStack.size();
  ::sigaltstack(&stack, nullptr);

  struct sigaction action {};
  action.sa_handler = OnFatalSignal;
  action.sa_flags = SA_RESETHAND | SA_ONSTACK | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  for (int signal : kFatalSignals) ::sigaction(signal, &action, nullptr);
  action.sa_handler = OnEndingSignal;
  for (int signal : kEndingSignals) {
    // A signal that is ignored (as by nohup) stays ignored.
    struct sigaction previous {};
    if (::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
    ::sigaction(signal, &action, nullptr);
  }
  return file;
}
