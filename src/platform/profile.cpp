#include "profile.h"

#include "ascii.h"
#include "files.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>

namespace platform {

namespace {

std::string_view Trim(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

std::string_view Unquote(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return value;
}

// One event of the profile scan: a section header, or a key line inside a
// section.
struct ProfileLine {
  bool isSection;
  std::string_view name;  // the section name, or the key name
  std::string_view value;
};

// Walks the lines of path, calling visit for every section header and key
// line until visit returns false. Reads the file in one pass without keeping
// it, so that a large file given by mistake costs only one read.
bool ScanProfile(const char* path, const std::function<bool(const ProfileLine&)>& visit) {
  std::FILE* file = OpenRegularFileStream(path);
  if (file == nullptr) return false;
  // A byte-order mark, as editors that save UTF-8 write it, is no part of the
  // first line.
  char bom[3];
  if (std::fread(bom, 1, 3, file) != 3 || std::memcmp(bom, "\xEF\xBB\xBF", 3) != 0) {
    std::rewind(file);
  }
  bool inSection = false;
  std::string line;
  for (bool more = true; more;) {
    line.clear();
    int c;
    while ((c = std::getc(file)) != EOF && c != '\n' && c != '\r') {
      line.push_back(static_cast<char>(c));
    }
    if (c == '\r') {
      const int next = std::getc(file);
      if (next != '\n' && next != EOF) std::ungetc(next, file);
    }
    more = c != EOF;
    const std::string_view text = Trim(line);
    if (text.empty() || text.front() == ';') continue;
    bool keepGoing = true;
    if (text.front() == '[') {
      const auto close = text.find(']');
      const auto name =
          close == std::string_view::npos ? text.substr(1) : text.substr(1, close - 1);
      inSection = true;
      keepGoing = visit({true, Trim(name), {}});
    } else if (inSection) {
      const auto equals = text.find('=');
      if (equals == std::string_view::npos) continue;
      const auto key = Trim(text.substr(0, equals));
      if (key.empty()) continue;
      keepGoing = visit({false, key, Unquote(Trim(text.substr(equals + 1)))});
    }
    if (!keepGoing) break;
  }
  std::fclose(file);
  return true;
}

// Visits the keys of the first section named section.
bool ScanSection(const char* path, std::string_view section,
                 const std::function<bool(std::string_view, std::string_view)>& visit,
                 bool* found) {
  enum { Before, Inside, After } state = Before;
  const bool read = ScanProfile(path, [&](const ProfileLine& line) {
    if (line.isSection) {
      if (state == Inside) state = After;
      if (state == Before && EqualNoCase(line.name, section)) state = Inside;
      return state != After;
    }
    return state != Inside || visit(line.name, line.value);
  });
  if (found != nullptr) *found = state != Before;
  return read;
}

}  // namespace

std::optional<std::string> ReadProfileValue(std::string_view section, std::string_view key,
                                            const char* path) {
  std::optional<std::string> result;
  ScanSection(
      path, section,
      [&](std::string_view k, std::string_view v) {
        if (!EqualNoCase(k, key)) return true;
        result = std::string(v);
        return false;
      },
      nullptr);
  return result;
}

int GetPrivateProfileIntA(const char* section, const char* key, int defaultValue,
                          const char* path) {
  if (section == nullptr || key == nullptr || path == nullptr) return defaultValue;
  const auto value = ReadProfileValue(section, key, path);
  if (!value || value->empty()) return defaultValue;
  // The value is read as a C string: a NUL byte ends it.
  const std::string_view text(value->c_str());
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::uint32_t number = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    number = number * 10u + static_cast<std::uint32_t>(text[i] - '0');
  }
  if (negative) number = 0u - number;
  return static_cast<int>(number);
}

std::uint32_t GetPrivateProfileStringA(const char* section, const char* key,
                                       const char* defaultValue, char* buffer, std::uint32_t size,
                                       const char* path) {
  if (buffer == nullptr || size == 0) return 0;
  std::optional<std::string> value;
  if (section != nullptr && key != nullptr && path != nullptr) {
    value = ReadProfileValue(section, key, path);
  }
  const char* source = value ? value->c_str() : (defaultValue ? defaultValue : "");
  const std::size_t length = std::min<std::size_t>(std::strlen(source), size - 1);
  std::memcpy(buffer, source, length);
  buffer[length] = '\0';
  return static_cast<std::uint32_t>(length);
}

bool ProfileSection::Load(const char* path, std::string_view section) {
  values_.clear();
  found_ = false;
  return ScanSection(
      path, section,
      [&](std::string_view k, std::string_view v) {
        values_.try_emplace(AsciiUpper(k), v);
        return true;
      },
      &found_);
}

std::optional<std::string> ProfileSection::Value(std::string_view key) const {
  const auto it = values_.find(AsciiUpper(key));
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

std::string ProfileSection::ValueCut(std::string_view key, std::uint32_t size) const {
  if (size == 0) return {};
  const auto value = Value(key);
  if (!value) return {};
  std::string text(value->c_str());
  if (text.size() > size - 1) text.resize(size - 1);
  return text;
}

}  // namespace platform
