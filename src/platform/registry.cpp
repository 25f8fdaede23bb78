#include "registry.h"

#include "ascii.h"
#include "atomic_file.h"
#include "reg_format.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

namespace platform {

struct RegistryKey {
  std::string path;  // "Software\\Vardenoske", as the caller spelt it; empty for the root
};

namespace {

using regformat::EnsureKeyChain;
using regformat::JoinPath;
using regformat::Key;
using regformat::Parse;
using regformat::Serialise;
using regformat::SplitKeyPath;
using regformat::Store;
using regformat::Value;

RegistryKey rootKey;

void MakeDirectories(const std::string& folder) {
  for (std::size_t i = 1; i <= folder.size(); ++i) {
    if (i == folder.size() || folder[i] == '/') ::mkdir(folder.substr(0, i).c_str(), 0700);
  }
}

// Replaces the file at path with data (see atomic_file.h); the file is the
// user's own, so a new one is private to the user.
bool ReplaceFile(const std::string& path, const std::string& data) {
  const auto slash = path.rfind('/');
  if (slash != std::string::npos && slash > 0) MakeDirectories(path.substr(0, slash));
  return ReplaceFileContents(path, data, {.newFileMode = 0600, .inPlaceFallback = false}).result ==
         ReplaceResult::Replaced;
}

std::string DefaultFilePath() {
  std::string folder;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') {
    folder = xdg;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
    folder = std::string(home) + "/.config";
  } else {
    folder = "/tmp";
  }
  return folder + "/ZOLV Orfeola/registry.reg";
}

class Registry {
 public:
  std::mutex mutex;

  Store& Keys() {
    if (!loaded_) Load();
    return store_;
  }

  const std::string& FilePath() {
    if (path_.empty()) path_ = DefaultFilePath();
    return path_;
  }

  void SetFilePath(const std::string& path) {
    path_ = path;
    loaded_ = false;
    store_.clear();
  }

  // Writes the store out after a change. A change to keys alone is kept in
  // memory while the file on disk is a damaged one, so that the damaged file
  // is not replaced before a setting changes.
  bool Persist(bool valueChanged) {
    if (deferWrites_ && !valueChanged) return true;
    if (!ReplaceFile(FilePath(), Serialise(store_))) return false;
    deferWrites_ = false;
    return true;
  }

 private:
  void Load() {
    loaded_ = true;
    deferWrites_ = false;
    store_.clear();
    const std::string& path = FilePath();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      if (errno != ENOENT) deferWrites_ = true;
      return;
    }
    std::string content;
    struct stat info {};
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    char buffer[65536];
    while (ok) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) ok = false;
      if (n <= 0) break;
      content.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    auto parsed = ok ? Parse(content) : std::nullopt;
    if (parsed) {
      store_ = std::move(*parsed);
      return;
    }
    deferWrites_ = true;
    if (ok) ReplaceFile(path + ".damaged", content);
  }

  std::string path_;
  Store store_;
  bool loaded_ = false;
  bool deferWrites_ = false;
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

// The key that handle names, or null when it no longer exists.
Key* Lookup(Store& store, HKEY handle) {
  if (handle == nullptr || handle == &rootKey) return nullptr;
  const auto it = store.find(AsciiUpper(handle->path));
  return it == store.end() ? nullptr : &it->second;
}

std::optional<std::string> ChildPath(HKEY parent, const char* subKey) {
  if (parent == nullptr) return std::nullopt;
  const auto parts = SplitKeyPath(subKey == nullptr ? "" : subKey);
  if (!parts) return std::nullopt;
  std::string path = parent->path;
  for (const auto& part : *parts) path = JoinPath(path, part);
  return path;
}

LONG CopyOut(const Value& value, DWORD* type, std::uint8_t* data, DWORD* size) {
  if (type != nullptr) *type = value.type;
  const DWORD needed = static_cast<DWORD>(value.data.size());
  if (size == nullptr) return data == nullptr ? ERROR_SUCCESS : ERROR_INVALID_PARAMETER;
  if (data == nullptr) {
    *size = needed;
    return ERROR_SUCCESS;
  }
  if (*size < needed) {
    *size = needed;
    return ERROR_MORE_DATA;
  }
  if (needed > 0) std::memcpy(data, value.data.data(), needed);
  *size = needed;
  return ERROR_SUCCESS;
}

}  // namespace

const HKEY HKEY_CURRENT_USER = &rootKey;

LONG RegCreateKeyExA(HKEY parent, const char* subKey, HKEY* result, DWORD* disposition) {
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  const auto path = ChildPath(parent, subKey);
  if (!path || path->empty()) return ERROR_INVALID_PARAMETER;
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  Store& store = registry.Keys();
  const bool exists = store.count(AsciiUpper(*path)) != 0;
  if (!exists) {
    const Store before = store;
    EnsureKeyChain(store, *SplitKeyPath(*path));
    if (!registry.Persist(false)) {
      store = before;
      return ERROR_WRITE_FAULT;
    }
  }
  if (disposition != nullptr) *disposition = exists ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
  *result = new RegistryKey{store.at(AsciiUpper(*path)).path};
  return ERROR_SUCCESS;
}

LONG RegOpenKeyExA(HKEY parent, const char* subKey, HKEY* result) {
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  const auto path = ChildPath(parent, subKey);
  if (!path) return ERROR_INVALID_PARAMETER;
  if (path->empty()) {
    *result = HKEY_CURRENT_USER;
    return ERROR_SUCCESS;
  }
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  const auto it = registry.Keys().find(AsciiUpper(*path));
  if (it == registry.Keys().end()) return ERROR_FILE_NOT_FOUND;
  *result = new RegistryKey{it->second.path};
  return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key) {
  if (key == nullptr) return ERROR_INVALID_HANDLE;
  if (key != HKEY_CURRENT_USER) delete key;
  return ERROR_SUCCESS;
}

LONG RegQueryValueExA(HKEY key, const char* name, DWORD* type, std::uint8_t* data, DWORD* size) {
  if (key == nullptr) return ERROR_INVALID_HANDLE;
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  Key* found = Lookup(registry.Keys(), key);
  const Value* value = found ? found->Find(name == nullptr ? "" : name) : nullptr;
  if (value == nullptr) return ERROR_FILE_NOT_FOUND;
  return CopyOut(*value, type, data, size);
}

LONG RegSetValueExA(HKEY key, const char* name, DWORD type, const std::uint8_t* data, DWORD size) {
  if (key == nullptr || key == HKEY_CURRENT_USER) return ERROR_INVALID_HANDLE;
  if (data == nullptr && size != 0) return ERROR_INVALID_PARAMETER;
  const std::string valueName = name == nullptr ? "" : name;
  for (char c : valueName) {
    if (c == '\r' || c == '\n') return ERROR_INVALID_PARAMETER;
  }
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  Store& store = registry.Keys();
  const Store before = store;
  Key* target = Lookup(store, key);
  if (target == nullptr) {
    // The key vanished from under the handle (the file was moved): bring it back.
    EnsureKeyChain(store, *SplitKeyPath(key->path));
    target = Lookup(store, key);
  }
  Value value{valueName, type, std::vector<std::uint8_t>(data, data + size)};
  if (Value* existing = target->Find(valueName)) {
    existing->type = type;
    existing->data = std::move(value.data);
  } else {
    target->values.push_back(std::move(value));
  }
  if (!registry.Persist(true)) {
    store = before;
    return ERROR_WRITE_FAULT;
  }
  return ERROR_SUCCESS;
}

LONG RegDeleteValueA(HKEY key, const char* name) {
  if (key == nullptr) return ERROR_INVALID_HANDLE;
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  Store& store = registry.Keys();
  Key* target = Lookup(store, key);
  if (target == nullptr) return ERROR_FILE_NOT_FOUND;
  const std::string upper = AsciiUpper(name == nullptr ? "" : name);
  for (auto it = target->values.begin(); it != target->values.end(); ++it) {
    if (AsciiUpper(it->name) != upper) continue;
    const Store before = store;
    target->values.erase(it);
    if (!registry.Persist(true)) {
      store = before;
      return ERROR_WRITE_FAULT;
    }
    return ERROR_SUCCESS;
  }
  return ERROR_FILE_NOT_FOUND;
}

LONG RegQueryInfoKeyA(HKEY key, DWORD* valueCount) {
  if (key == nullptr) return ERROR_INVALID_HANDLE;
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  Key* found = Lookup(registry.Keys(), key);
  if (found == nullptr && key != HKEY_CURRENT_USER) return ERROR_FILE_NOT_FOUND;
  if (valueCount != nullptr) *valueCount = found ? static_cast<DWORD>(found->values.size()) : 0;
  return ERROR_SUCCESS;
}

LONG RegEnumValueA(HKEY key, DWORD index, char* name, DWORD* nameSize, DWORD* type,
                   std::uint8_t* data, DWORD* dataSize) {
  if (key == nullptr) return ERROR_INVALID_HANDLE;
  if (name == nullptr || nameSize == nullptr) return ERROR_INVALID_PARAMETER;
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  Key* found = Lookup(registry.Keys(), key);
  if (found == nullptr || index >= found->values.size()) return ERROR_NO_MORE_ITEMS;
  const Value& value = found->values[index];
  if (value.name.size() + 1 > *nameSize) return ERROR_MORE_DATA;
  std::memcpy(name, value.name.c_str(), value.name.size() + 1);
  *nameSize = static_cast<DWORD>(value.name.size());
  return CopyOut(value, type, data, dataSize);
}

std::string RegistryFilePath() {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  return registry.FilePath();
}

void SetRegistryFilePath(const std::string& path) {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  registry.SetFilePath(path);
}

}  // namespace platform
