#include "module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <climits>
#include <filesystem>

namespace platform {

namespace {

std::atomic<uint32_t> g_error_mode{0};
thread_local std::string t_last_error;

std::filesystem::path ProgramDirectory() {
  char buffer[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return {};
  buffer[n] = '\0';
  return std::filesystem::path(buffer).parent_path();
}

// "SONIDEC.DLL" -> "libsonidec.so"; other names stay as they are.
std::string SharedObjectName(const std::string& name) {
  const std::string suffix = ".dll";
  if (name.size() <= suffix.size()) return name;
  std::string lower;
  for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower.compare(lower.size() - suffix.size(), suffix.size(), suffix) != 0) return name;
  return "lib" + lower.substr(0, lower.size() - suffix.size()) + ".so";
}

}  // namespace

uint32_t SetErrorMode(uint32_t mode) {
  return g_error_mode.exchange(mode);
}

std::vector<std::string> ModuleCandidates(const char* name) {
  if (name == nullptr || *name == '\0') return {};
  const std::string given(name);
  if (given.find('/') != std::string::npos) return {given};
  const std::string file = SharedObjectName(given);
  std::vector<std::string> candidates;
  const std::filesystem::path program_dir = ProgramDirectory();
  if (!program_dir.empty()) {
    candidates.push_back((program_dir / file).string());
    candidates.push_back((program_dir.parent_path() / "lib" / "orfeola" / file).string());
  }
#ifdef ORFEOLA_INSTALL_LIBDIR
  candidates.push_back((std::filesystem::path(ORFEOLA_INSTALL_LIBDIR) / "orfeola" / file).string());
#endif
  return candidates;
}

HMODULE LoadLibraryA(const char* name) {
  t_last_error.clear();
  const std::vector<std::string> candidates = ModuleCandidates(name);
  if (candidates.empty()) t_last_error = "no library name given";
  for (const std::string& candidate : candidates) {
    if (void* handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL)) return handle;
    // Keep the first reason that is not a plain "file not found" further down the list.
    const char* reason = dlerror();
    if (t_last_error.empty() || access(candidate.c_str(), F_OK) == 0)
      t_last_error = reason != nullptr ? reason : candidate;
  }
  return nullptr;
}

FARPROC GetProcAddress(HMODULE module, const char* name) {
  if (module == nullptr || name == nullptr) return nullptr;
  dlerror();
  void* symbol = dlsym(module, name);
  return reinterpret_cast<FARPROC>(symbol);
}

bool FreeLibrary(HMODULE module) {
  return module != nullptr && dlclose(module) == 0;
}

std::string LastModuleError() {
  return t_last_error;
}

}  // namespace platform
