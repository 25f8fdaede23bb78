#include "registry.h"

#include "ascii.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

namespace platform {

struct RegistryKey {
  std::string path;  // "Software\\Vardenoske", as the caller spelt it; empty for the root
};

namespace {

RegistryKey rootKey;

constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";
constexpr std::string_view kOldHeader = "REGEDIT4";
constexpr std::string_view kRootName = "HKEY_CURRENT_USER";

struct Value {
  std::string name;
  DWORD type = REG_NONE;
  std::vector<std::uint8_t> data;
};

struct Key {
  std::string path;
  std::vector<Value> values;  // in the order they were first set

  Value* Find(std::string_view name) {
    const std::string upper = AsciiUpper(name);
    for (auto& value : values) {
      if (AsciiUpper(value.name) == upper) return &value;
    }
    return nullptr;
  }
};

using Store = std::map<std::string, Key>;  // upper-cased path -> key

// Splits "A\\B\\C" into its components; empty components (doubled or edge
// backslashes) are dropped. Nothing when a component holds a character that
// the file format cannot carry.
std::optional<std::vector<std::string_view>> SplitKeyPath(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    auto end = path.find('\\', start);
    if (end == std::string_view::npos) end = path.size();
    const auto part = path.substr(start, end - start);
    for (char c : part) {
      if (c == '\r' || c == '\n' || c == '[' || c == ']' || c == '\0') return std::nullopt;
    }
    if (!part.empty()) parts.push_back(part);
    start = end + 1;
  }
  return parts;
}

std::string JoinPath(std::string_view parent, std::string_view child) {
  if (parent.empty()) return std::string(child);
  if (child.empty()) return std::string(parent);
  return std::string(parent) + '\\' + std::string(child);
}

// ---- the file format ----

void AppendQuoted(std::string& out, std::string_view text) {
  out += '"';
  for (char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  out += '"';
}

// Text that the quoted form carries unchanged: no control bytes, exactly one
// terminating zero byte.
bool IsPlainString(const Value& value) {
  if (value.type != REG_SZ || value.data.empty() || value.data.back() != 0) return false;
  for (std::size_t i = 0; i + 1 < value.data.size(); ++i) {
    const auto c = value.data[i];
    if (c < 0x20 || c == 0x7F) return false;
  }
  return true;
}

std::string Serialise(const Store& store) {
  std::string out(kHeader);
  out += "\r\n";
  char hex[16];
  for (const auto& [upper, key] : store) {
    out += "\r\n[";
    out += JoinPath(kRootName, key.path);
    out += "]\r\n";
    for (const auto& value : key.values) {
      if (value.name.empty()) {
        out += '@';
      } else {
        AppendQuoted(out, value.name);
      }
      out += '=';
      if (IsPlainString(value)) {
        AppendQuoted(out, std::string_view(reinterpret_cast<const char*>(value.data.data()),
                                           value.data.size() - 1));
      } else if (value.type == REG_DWORD && value.data.size() == 4) {
        const DWORD word = value.data[0] | (value.data[1] << 8) | (value.data[2] << 16) |
                           (static_cast<DWORD>(value.data[3]) << 24);
        std::snprintf(hex, sizeof hex, "dword:%08x", word);
        out += hex;
      } else {
        if (value.type == REG_BINARY) {
          out += "hex:";
        } else {
          std::snprintf(hex, sizeof hex, "hex(%x):", value.type);
          out += hex;
        }
        for (std::size_t i = 0; i < value.data.size(); ++i) {
          std::snprintf(hex, sizeof hex, i == 0 ? "%02x" : ",%02x", value.data[i]);
          out += hex;
        }
      }
      out += "\r\n";
    }
  }
  return out;
}

// Reads a quoted text at the front of text, removing it; nothing when it is
// malformed.
std::optional<std::string> TakeQuoted(std::string_view& text) {
  if (text.empty() || text.front() != '"') return std::nullopt;
  std::string result;
  for (std::size_t i = 1; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      text.remove_prefix(i + 1);
      return result;
    }
    if (c == '\\') {
      if (++i == text.size() || (text[i] != '\\' && text[i] != '"')) return std::nullopt;
      result += text[i];
    } else {
      result += c;
    }
  }
  return std::nullopt;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = AsciiUpper(c);
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<DWORD> ParseHexNumber(std::string_view text) {
  if (text.empty() || text.size() > 8) return std::nullopt;
  DWORD number = 0;
  for (char c : text) {
    const int digit = HexDigit(c);
    if (digit < 0) return std::nullopt;
    number = (number << 4) | static_cast<DWORD>(digit);
  }
  return number;
}

std::optional<std::vector<std::uint8_t>> ParseHexBytes(std::string_view text) {
  std::vector<std::uint8_t> bytes;
  auto trim = [](std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
  };
  text = trim(text);
  if (text.empty()) return bytes;
  std::size_t start = 0;
  while (start <= text.size()) {
    auto end = text.find(',', start);
    if (end == std::string_view::npos) end = text.size();
    const auto part = trim(text.substr(start, end - start));
    if (part.empty() || part.size() > 2) return std::nullopt;
    const auto number = ParseHexNumber(part);
    if (!number) return std::nullopt;
    bytes.push_back(static_cast<std::uint8_t>(*number));
    start = end + 1;
  }
  return bytes;
}

std::optional<Value> ParseValueLine(std::string_view line) {
  Value value;
  if (line.front() == '@') {
    line.remove_prefix(1);
  } else {
    auto name = TakeQuoted(line);
    if (!name || name->empty()) return std::nullopt;
    value.name = std::move(*name);
  }
  if (line.empty() || line.front() != '=') return std::nullopt;
  line.remove_prefix(1);
  if (!line.empty() && line.front() == '"') {
    auto text = TakeQuoted(line);
    if (!text || !line.empty()) return std::nullopt;
    value.type = REG_SZ;
    value.data.assign(text->begin(), text->end());
    value.data.push_back(0);
  } else if (StartsWithNoCase(line, "dword:")) {
    const auto word = ParseHexNumber(line.substr(6));
    if (!word) return std::nullopt;
    value.type = REG_DWORD;
    value.data = {static_cast<std::uint8_t>(*word), static_cast<std::uint8_t>(*word >> 8),
                  static_cast<std::uint8_t>(*word >> 16), static_cast<std::uint8_t>(*word >> 24)};
  } else if (StartsWithNoCase(line, "hex")) {
    line.remove_prefix(3);
    value.type = REG_BINARY;
    if (!line.empty() && line.front() == '(') {
      const auto close = line.find(')');
      if (close == std::string_view::npos) return std::nullopt;
      const auto type = ParseHexNumber(line.substr(1, close - 1));
      if (!type) return std::nullopt;
      value.type = *type;
      line.remove_prefix(close + 1);
    }
    if (line.empty() || line.front() != ':') return std::nullopt;
    auto bytes = ParseHexBytes(line.substr(1));
    if (!bytes) return std::nullopt;
    value.data = std::move(*bytes);
  } else {
    return std::nullopt;
  }
  return value;
}

void EnsureKeyChain(Store& store, const std::vector<std::string_view>& parts) {
  std::string path;
  for (const auto& part : parts) {
    path = JoinPath(path, part);
    const std::string upper = AsciiUpper(path);
    if (store.find(upper) == store.end()) store.emplace(upper, Key{path, {}});
  }
}

// The whole file, or nothing when it is not a registry file we can read.
std::optional<Store> Parse(const std::string& content) {
  std::vector<std::string> lines;
  std::string pending;
  std::size_t start = 0;
  while (start < content.size()) {
    auto end = content.find('\n', start);
    if (end == std::string::npos) end = content.size();
    std::string line = content.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Long hex values may continue on the next line after a trailing backslash.
    if (!pending.empty()) {
      std::size_t i = 0;
      while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
      line = pending + line.substr(i);
      pending.clear();
    }
    if (!line.empty() && line.back() == '\\' && line.find("=hex") != std::string::npos) {
      line.pop_back();
      pending = line;
      continue;
    }
    lines.push_back(std::move(line));
  }
  if (!pending.empty()) return std::nullopt;

  Store store;
  Key* current = nullptr;
  bool headerSeen = false;
  for (const auto& text : lines) {
    std::string_view line = text;
    if (!headerSeen) {
      if (line.size() >= 3 && line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
      if (line.empty()) continue;
      if (line != kHeader && line != kOldHeader) return std::nullopt;
      headerSeen = true;
      continue;
    }
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      if (line.back() != ']') return std::nullopt;
      std::string_view path = line.substr(1, line.size() - 2);
      if (!StartsWithNoCase(path, kRootName)) return std::nullopt;
      path.remove_prefix(kRootName.size());
      if (!path.empty() && path.front() != '\\') return std::nullopt;
      const auto parts = SplitKeyPath(path);
      if (!parts) return std::nullopt;
      EnsureKeyChain(store, *parts);
      // Values of the root itself are not kept: the root holds keys only.
      if (parts->empty()) return std::nullopt;
      std::string joined;
      for (const auto& part : *parts) joined = JoinPath(joined, part);
      current = &store[AsciiUpper(joined)];
      continue;
    }
    if (current == nullptr || (line.front() != '"' && line.front() != '@')) return std::nullopt;
    auto value = ParseValueLine(line);
    if (!value) return std::nullopt;
    if (Value* existing = current->Find(value->name)) {
      *existing = std::move(*value);
    } else {
      current->values.push_back(std::move(*value));
    }
  }
  if (!headerSeen && !content.empty()) return std::nullopt;
  return store;
}

bool WriteAll(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

void MakeDirectories(const std::string& folder) {
  for (std::size_t i = 1; i <= folder.size(); ++i) {
    if (i == folder.size() || folder[i] == '/') ::mkdir(folder.substr(0, i).c_str(), 0700);
  }
}

// Writes data to path through a temporary file in the same folder, so that
// the previous file stays whole unless every write succeeded.
bool ReplaceFile(const std::string& path, const std::string& data) {
  const auto slash = path.rfind('/');
  if (slash != std::string::npos && slash > 0) MakeDirectories(path.substr(0, slash));
  std::string temp = path + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return false;
  const bool written = WriteAll(fd, data) && ::fsync(fd) == 0;
  const bool closed = ::close(fd) == 0;
  if (!written || !closed || ::rename(temp.c_str(), path.c_str()) != 0) {
    ::unlink(temp.c_str());
    return false;
  }
  return true;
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
