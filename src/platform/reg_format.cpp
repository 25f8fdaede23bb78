#include "reg_format.h"

#include <cstdio>

#include "ascii.h"
#include "registry.h"

namespace platform::regformat {

namespace {

constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";
constexpr std::string_view kOldHeader = "REGEDIT4";
constexpr std::string_view kRootName = "HKEY_CURRENT_USER";

}  // namespace

Value* Key::Find(std::string_view name) {
  const std::string upper = AsciiUpper(name);
  for (auto& value : values) {
    if (AsciiUpper(value.name) == upper) return &value;
  }
  return nullptr;
}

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

namespace {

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

}  // namespace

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

namespace {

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

}  // namespace

void EnsureKeyChain(Store& store, const std::vector<std::string_view>& parts) {
  std::string path;
  for (const auto& part : parts) {
    path = JoinPath(path, part);
    const std::string upper = AsciiUpper(path);
    if (store.find(upper) == store.end()) store.emplace(upper, Key{path, {}});
  }
}

Store Parse(const std::string& content, std::size_t* badLines) {
  std::size_t bad = 0;
  std::vector<std::string> lines;
  std::string pending;
  std::size_t start = 0;
  while (start < content.size()) {
    auto end = content.find('\n', start);
    if (end == std::string::npos) end = content.size();
    std::string line = content.substr(start, end - start);
    start = end + 1;
    // Blanks (and the CR of CR LF) around a line are no part of it: a quoted
    // text ends at its closing quote.
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
      line.pop_back();
    }
    const auto first = line.find_first_not_of(" \t");
    line.erase(0, first == std::string::npos ? line.size() : first);
    // Long hex values may continue on the next line after a trailing backslash.
    if (!pending.empty()) {
      line = pending + line;
      pending.clear();
    }
    if (!line.empty() && line.back() == '\\' && line.find("=hex") != std::string::npos) {
      line.pop_back();
      pending = line;
      continue;
    }
    lines.push_back(std::move(line));
  }
  if (!pending.empty()) ++bad;  // a continued value that never ends

  Store store;
  Key* current = nullptr;
  bool headerSeen = false;
  bool inBadKey = false;  // the values under an unreadable key header go with it
  for (const auto& text : lines) {
    std::string_view line = text;
    if (!headerSeen) {
      if (line.size() >= 3 && line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
      if (line.empty() || line.front() == ';' || line.front() == '#') continue;
      headerSeen = true;
      if (line == kHeader || line == kOldHeader) continue;
      ++bad;  // no header: the rest is read for what it holds
    }
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (line.front() == '[') {
      current = nullptr;
      inBadKey = true;
      ++bad;
      if (line.back() != ']') continue;
      std::string_view path = line.substr(1, line.size() - 2);
      if (!StartsWithNoCase(path, kRootName)) continue;
      path.remove_prefix(kRootName.size());
      if (!path.empty() && path.front() != '\\') continue;
      const auto parts = SplitKeyPath(path);
      // Values of the root itself are not kept: the root holds keys only.
      if (!parts || parts->empty()) continue;
      EnsureKeyChain(store, *parts);
      std::string joined;
      for (const auto& part : *parts) joined = JoinPath(joined, part);
      current = &store[AsciiUpper(joined)];
      inBadKey = false;
      --bad;
      continue;
    }
    if (current == nullptr) {
      if (!inBadKey) ++bad;
      continue;
    }
    auto value = (line.front() == '"' || line.front() == '@') ? ParseValueLine(line) : std::nullopt;
    if (!value) {
      ++bad;
      continue;
    }
    if (Value* existing = current->Find(value->name)) {
      *existing = std::move(*value);
    } else {
      current->values.push_back(std::move(*value));
    }
  }
  if (badLines != nullptr) *badLines = bad;
  // A file of blank lines and comments holds no keys.
  return store;
}

}  // namespace platform::regformat
