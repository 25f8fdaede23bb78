#include "playlist_entries.h"

#include <sys/stat.h>

#include <algorithm>

#include "paths.h"

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::string PercentDecoded(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = HexValue(text[i + 1]);
      const int low = HexValue(text[i + 2]);
      if (high >= 0 && low >= 0) {
        result.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    result.push_back(text[i]);
  }
  return result;
}

namespace {

bool IsFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

std::optional<std::string> DecodeFileUri(std::string_view written) {
  if (!platform::StartsWithNoCase(written, "file:")) return std::nullopt;
  std::string_view rest = written.substr(5);
  if (rest.substr(0, 2) == "//") {
    rest.remove_prefix(2);
    const auto slash = rest.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const std::string_view host = rest.substr(0, slash);
    if (!host.empty() && !platform::EqualNoCase(host, "localhost")) return std::nullopt;
    rest.remove_prefix(slash);
  }
  if (rest.empty() || rest.front() != '/') return std::nullopt;
  std::string path = PercentDecoded(rest);
  if (path.find('\0') != std::string::npos) return std::nullopt;
  return path;
}

std::string UrlTitle(std::string_view url) {
  const auto scheme = url.find("://");
  std::string_view rest = scheme == std::string_view::npos ? url : url.substr(scheme + 3);
  rest = rest.substr(0, rest.find_first_of("?#"));
  const auto pathStart = rest.find('/');
  std::string_view host = rest.substr(0, pathStart);
  const auto at = host.rfind('@');
  if (at != std::string_view::npos) host.remove_prefix(at + 1);
  std::string_view path = pathStart == std::string_view::npos ? "" : rest.substr(pathStart);
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  // The name is cut from the decoded path, so that an encoded '/' or '.'
  // counts as what it stands for.
  std::string decoded = PercentDecoded(path);
  decoded.erase(std::remove(decoded.begin(), decoded.end(), '\0'), decoded.end());
  const auto slash = decoded.rfind('/');
  const std::string name = slash == std::string::npos ? decoded : decoded.substr(slash + 1);
  std::string title = name.empty() ? std::string() : platform::BaseName("/" + name);
  if (title.empty()) title = name;  // ".hidden" keeps its whole name
  if (title.empty()) {
    title = PercentDecoded(host);
    title.erase(std::remove(title.begin(), title.end(), '\0'), title.end());
  }
  return title;
}

void AppendUtf8(std::string& text, char32_t value) {
  if (value < 0x80) {
    text.push_back(static_cast<char>(value));
  } else if (value < 0x800) {
    text.push_back(static_cast<char>(0xC0 | (value >> 6)));
    text.push_back(static_cast<char>(0x80 | (value & 0x3F)));
  } else if (value < 0x10000) {
    text.push_back(static_cast<char>(0xE0 | (value >> 12)));
    text.push_back(static_cast<char>(0x80 | ((value >> 6) & 0x3F)));
    text.push_back(static_cast<char>(0x80 | (value & 0x3F)));
  } else {
    text.push_back(static_cast<char>(0xF0 | (value >> 18)));
    text.push_back(static_cast<char>(0x80 | ((value >> 12) & 0x3F)));
    text.push_back(static_cast<char>(0x80 | ((value >> 6) & 0x3F)));
    text.push_back(static_cast<char>(0x80 | (value & 0x3F)));
  }
}

bool IsValidUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::size_t length;
    char32_t value;
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      length = 2;
      value = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3;
      value = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4;
      value = c & 0x07;
    } else {
      return false;
    }
    if (i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      value = (value << 6) | (next & 0x3F);
    }
    if ((length == 3 && value < 0x800) || (length == 4 && (value < 0x10000 || value > 0x10FFFF)) ||
        (value >= 0xD800 && value <= 0xDFFF)) {
      return false;
    }
    i += length;
  }
  return true;
}

std::string Utf8FromCp1252(std::string_view text) {
  // 0x80 to 0x9F; the others are the Latin-1 code points of the same value.
  static constexpr char16_t kHigh[32] = {
      0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  std::string result;
  result.reserve(text.size() * 2);
  for (const char byte : text) {
    const auto c = static_cast<unsigned char>(byte);
    AppendUtf8(result, c >= 0x80 && c < 0xA0 ? kHigh[c - 0x80] : c);
  }
  return result;
}

std::string PlaylistText(std::string_view text) {
  return IsValidUtf8(text) ? std::string(text) : Utf8FromCp1252(text);
}

std::string FileUri(std::string_view absolutePath) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = "file://";
  for (const char byte : absolutePath) {
    const auto c = static_cast<unsigned char>(byte);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '~' || c == '/') {
      uri.push_back(byte);
    } else {
      uri.push_back('%');
      uri.push_back(kHex[c >> 4]);
      uri.push_back(kHex[c & 0x0F]);
    }
  }
  return uri;
}

std::string ExtinfTitle(std::string_view line) {
  if (!platform::StartsWithNoCase(line, "#EXTINF:")) return {};
  bool quoted = false;
  for (std::size_t i = 8; i < line.size(); ++i) {
    if (line[i] == '"') quoted = !quoted;
    if (line[i] == ',' && !quoted) {
      std::string_view title = line.substr(i + 1);
      while (!title.empty() && (title.front() == ' ' || title.front() == '\t')) {
        title.remove_prefix(1);
      }
      while (!title.empty() && (title.back() == ' ' || title.back() == '\t'))
        title.remove_suffix(1);
      return std::string(title);
    }
  }
  return {};
}

std::string ResolvePlaylistPath(std::string_view written, const std::string& folder) {
  if (auto local = DecodeFileUri(written)) return *local;
  if (IsUrl(written)) return std::string(written);
  while (written.starts_with("./")) written.remove_prefix(2);
  const bool absolute = !written.empty() && written.front() == '/';
  const std::string asWritten = absolute || platform::HasDriveLetter(written)
                                    ? std::string(written)
                                    : folder + "/" + std::string(written);
  if (written.find('\\') == std::string_view::npos || IsFile(asWritten)) return asWritten;
  std::string converted(written);
  std::replace(converted.begin(), converted.end(), '\\', '/');
  if (!platform::HasDriveLetter(converted)) {
    const std::string candidate = converted.starts_with('/') ? converted : folder + "/" + converted;
    if (IsFile(candidate)) return candidate;
  }
  return asWritten;
}

SongsListItem PlaylistEntry(std::string_view written, const std::string& folder,
                            const std::string& title) {
  SongsListItem entry;
  entry.FileName = ResolvePlaylistPath(written, folder);
  if (!title.empty()) {
    entry.Title = title;
  } else if (auto local = DecodeFileUri(written)) {
    entry.Title = BaseName(*local);
  } else if (IsUrl(written)) {
    entry.Title = UrlTitle(written);
  } else {
    entry.Title = BaseName(written);
  }
  return entry;
}
