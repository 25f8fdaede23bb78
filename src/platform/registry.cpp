#include "registry.h"

#include "ascii.h"
#include "atomic_file.h"
#include "files.h"
#include "paths.h"
#include "reg_format.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Whether folder may hold this user's settings: a real folder of this user
// that no one else may write (narrowed when it is this user's and wider), in
// a folder where no one else may rename or replace it (this user's or
// root's, and writable by others only with the sticky bit, as /tmp).
// Another user could otherwise plant a link there for the next save to
// follow.
bool IsSafeFolder(const std::string& folder) {
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) {
    return false;
  }
  if ((info.st_mode & 022) != 0 && ::chmod(folder.c_str(), info.st_mode & 0755) != 0) return false;
  struct stat parent {};
  if (folder == "/" || ::stat(FolderOf(folder).c_str(), &parent) != 0) return folder == "/";
  if (parent.st_uid != ::getuid() && parent.st_uid != 0) return false;
  return (parent.st_mode & 022) == 0 || (parent.st_mode & S_ISVTX) != 0;
}

// The registry file: $XDG_CONFIG_HOME/ZOLV Orfeola/registry.reg, or under
// ~/.config. Empty when there is no home folder: the settings then live in
// memory only.
std::string DefaultFilePath() {
  std::string folder;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') {
    folder = xdg;
  } else if (const std::string home = HomeFolder(); !home.empty()) {
    folder = home + "/.config";
  } else {
    return {};
  }
  return folder + "/ZOLV Orfeola/registry.reg";
}

enum class ReadResult { Read, Missing, Failed };

// Reads the whole of the file at path into content.
ReadResult ReadWhole(const std::string& path, std::string& content) {
  content.clear();
  const int fd = OpenRegularFile(path.c_str());
  if (fd < 0) return errno == ENOENT ? ReadResult::Missing : ReadResult::Failed;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return ReadResult::Failed;
    }
    if (n == 0) break;
    content.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return ReadResult::Read;
}

// Holds an exclusive lock on a folder for the life of the object, so that
// copies of the program that share a registry file take turns with it.
class FolderLock {
 public:
  explicit FolderLock(const std::string& folder)
      : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_ >= 0) {
      while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
    }
  }
  ~FolderLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int fd_;
};

// One change that this copy made, applied again to the file as it is when
// the change is written.
struct Change {
  enum Kind { AddKey, SetValue, DeleteValue } kind;
  std::string keyPath;
  Value value;  // SetValue: the value; DeleteValue: its name
};

void Apply(Store& store, const Change& change) {
  const auto parts = SplitKeyPath(change.keyPath);
  if (!parts) return;
  if (change.kind == Change::DeleteValue) {
    const auto it = store.find(AsciiUpper(change.keyPath));
    if (it == store.end()) return;
    auto& values = it->second.values;
    const std::string upper = AsciiUpper(change.value.name);
    for (auto v = values.begin(); v != values.end(); ++v) {
      if (AsciiUpper(v->name) == upper) {
        values.erase(v);
        break;
      }
    }
    return;
  }
  EnsureKeyChain(store, *parts);
  if (change.kind == Change::AddKey) return;
  Key& key = store.at(AsciiUpper(change.keyPath));
  if (Value* existing = key.Find(change.value.name)) {
    existing->type = change.value.type;
    existing->data = change.value.data;
  } else {
    key.values.push_back(change.value);
  }
}

std::string DescribeError(int error) {
  return error == 0 ? std::string("the folder is not the user's own") : std::strerror(error);
}

class Registry {
 public:
  std::mutex mutex;

  Store& Keys() {
    if (!loaded_) Load();
    return store_;
  }

  const std::string& FilePath() {
    if (!pathChosen_) {
      path_ = DefaultFilePath();
      pathChosen_ = true;
    }
    return path_;
  }

  void SetFilePath(const std::string& path) {
    path_ = path;
    pathChosen_ = !path.empty();
    loaded_ = false;
    store_.clear();
    unsaved_.clear();
    damagedOnDisk_ = false;
    notices_.clear();
    writeFailureTold_ = false;
  }

  // Applies change in memory and writes it to the file: under the folder's
  // lock, the file is read again and this copy's unsaved changes are applied
  // to it, so that what other copies wrote in between stays. A new key alone
  // is kept in memory until the next value change or Flush, so that creating
  // several keys costs one write. A failed write keeps the change in memory
  // (and for the next write) and is told once (TakeNotice).
  bool Commit(Change change) {
    Apply(store_, change);
    const bool keysOnly = change.kind == Change::AddKey;
    unsaved_.push_back(std::move(change));
    if (keysOnly) return true;
    return WriteUnsaved();
  }

  // Writes the changes not in the file yet. New keys alone are kept while
  // the file on disk has lines that cannot be read, so that the file is not
  // replaced before a setting changes.
  bool Flush() {
    if (unsaved_.empty()) return true;
    const bool keysOnly = std::all_of(unsaved_.begin(), unsaved_.end(),
                                      [](const Change& c) { return c.kind == Change::AddKey; });
    if (keysOnly && damagedOnDisk_) return true;
    return WriteUnsaved();
  }

  std::string TakeNotice() {
    if (!loaded_) Load();
    if (notices_.empty()) return {};
    std::string text = notices_.front();
    notices_.erase(notices_.begin());
    return text;
  }

 private:
  bool WriteUnsaved() {
    int error = 0;
    if (Write(error)) return true;
    if (!writeFailureTold_) {
      writeFailureTold_ = true;
      notices_.push_back("Settings could not be saved (" + DescribeError(error) +
                         "); they are kept until the program ends.");
    }
    return false;
  }

  bool Write(int& error) {
    error = 0;
    const std::string& path = FilePath();
    if (path.empty()) {
      error = ENOENT;
      return false;
    }
    const std::string folder = FolderOf(path);
    MakeDirectories(folder);
    if (!IsSafeFolder(folder)) return false;
    FolderLock lock(folder);
    std::string content;
    Store fresh;
    std::size_t bad = 0;
    switch (ReadWhole(path, content)) {
      case ReadResult::Missing:
        break;
      case ReadResult::Failed:
        error = errno;  // an unreadable file is not replaced by one without its values
        return false;
      case ReadResult::Read:
        fresh = Parse(content, &bad);
        if (bad > 0) KeepDamaged(path, content);
        break;
    }
    for (const Change& change : unsaved_) Apply(fresh, change);
    const ReplaceOutcome outcome = ReplaceFileContents(
        path, Serialise(fresh), {.newFileMode = 0600, .inPlaceFallback = false});
    if (outcome.result != ReplaceResult::Replaced) {
      error = outcome.result == ReplaceResult::WriteFailed ? ENOSPC : errno;
      return false;
    }
    store_ = std::move(fresh);
    unsaved_.clear();
    damagedOnDisk_ = false;
    return true;
  }

  void KeepDamaged(const std::string& path, const std::string& content) {
    ReplaceFileContents(path + ".damaged", content,
                        {.newFileMode = 0600, .inPlaceFallback = false});
  }

  void Load() {
    loaded_ = true;
    damagedOnDisk_ = false;
    store_.clear();
    const std::string& path = FilePath();
    if (path.empty()) return;
    const std::string folder = FolderOf(path);
    struct stat info {};
    if (::lstat(folder.c_str(), &info) == 0 && !IsSafeFolder(folder)) {
      // Settings from a folder that someone else may have written are not
      // taken, and none are written there.
      damagedOnDisk_ = true;
      return;
    }
    std::string content;
    const ReadResult read = ReadWhole(path, content);
    if (read == ReadResult::Failed) damagedOnDisk_ = true;
    if (read != ReadResult::Read) return;
    std::size_t bad = 0;
    store_ = Parse(content, &bad);
    if (bad == 0) return;
    damagedOnDisk_ = true;
    KeepDamaged(path, content);
    notices_.push_back("Settings were partly read; the damaged file is kept as " +
                       std::string(FinalComponent(path)) + ".damaged.");
  }

  std::string path_;
  bool pathChosen_ = false;
  Store store_;
  std::vector<Change> unsaved_;  // this copy's changes not yet in the file
  std::vector<std::string> notices_;
  bool loaded_ = false;
  bool damagedOnDisk_ = false;
  bool writeFailureTold_ = false;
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
  // A key that cannot be written yet is still there in memory: its values
  // are kept, and written with the next change that can be.
  if (!exists) registry.Commit({Change::AddKey, *path, {}});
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
  registry.Keys();
  // A key that vanished from under the handle (the file was moved) comes back.
  Value value{valueName, type, std::vector<std::uint8_t>(data, data + size)};
  return registry.Commit({Change::SetValue, key->path, std::move(value)}) ? ERROR_SUCCESS
                                                                          : ERROR_WRITE_FAULT;
}

LONG RegDeleteValueA(HKEY key, const char* name) {
  if (key == nullptr) return ERROR_INVALID_HANDLE;
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  Store& store = registry.Keys();
  Key* target = Lookup(store, key);
  if (target == nullptr) return ERROR_FILE_NOT_FOUND;
  const std::string upper = AsciiUpper(name == nullptr ? "" : name);
  for (const Value& value : target->values) {
    if (AsciiUpper(value.name) != upper) continue;
    return registry.Commit({Change::DeleteValue, key->path, {value.name, 0, {}}})
               ? ERROR_SUCCESS
               : ERROR_WRITE_FAULT;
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

LONG RegFlushKey(HKEY key) {
  if (key == nullptr) return ERROR_INVALID_HANDLE;
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  registry.Keys();
  return registry.Flush() ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
}

std::string TakeRegistryNotice() {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  return registry.TakeNotice();
}

void SetRegistryFilePath(const std::string& path) {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  registry.SetFilePath(path);
}

}  // namespace platform
