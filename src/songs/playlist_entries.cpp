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

// Decodes %XX escapes; a '%' that starts no escape stays as it is.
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
  const auto at = rest.substr(0, pathStart).rfind('@');
  if (at != std::string_view::npos) rest.remove_prefix(at + 1);
  while (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
  std::string title = PercentDecoded(rest);
  title.erase(std::remove(title.begin(), title.end(), '\0'), title.end());
  return title;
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
