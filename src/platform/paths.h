// Path helpers shared by the songs list, the settings store and the MCI
// stand-in: the final component of a path, its extension and its base name.
//
// A path from a Windows list may use '\' as its separator; on Linux '\' is an
// ordinary character of a file name ("AC\DC - Back in Black.mp3"). So '\'
// separates components only in a path that looks like a Windows path: one
// that starts with a drive letter ("C:") or holds no '/' at all.
//
// No Qt, no locale: header only, callable from any thread.
#ifndef PLATFORM_PATHS_H
#define PLATFORM_PATHS_H

#include <string>
#include <string_view>

#include "ascii.h"

namespace platform {

// Whether path starts with a drive letter and a colon ("C:", "d:").
inline bool HasDriveLetter(std::string_view path) {
  return path.size() >= 2 && path[1] == ':' &&
         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

// Whether '\' separates components in path (see above).
inline bool LooksLikeWindowsPath(std::string_view path) {
  return HasDriveLetter(path) || path.find('/') == std::string_view::npos;
}

// The final component of path ("" for a path that ends in a separator).
inline std::string_view FinalComponent(std::string_view path) {
  const auto cut = path.find_last_of(LooksLikeWindowsPath(path) ? "/\\" : "/");
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

// The extension of the final component, from its last dot to the end, dot
// included; empty when the final component has no dot.
inline std::string_view PathExtension(std::string_view path) {
  const std::string_view name = FinalComponent(path);
  const auto dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string_view{} : name.substr(dot);
}

// Whether the extension of path is extension (".M3U"), without regard to ASCII
// letter case.
inline bool HasExtension(std::string_view path, std::string_view extension) {
  return EqualNoCase(PathExtension(path), extension);
}

// The final component without its extension ("/music/Tune.Mp3" and
// "C:\\music\\Tune.Mp3" both give "Tune"). Letter case is kept.
inline std::string BaseName(std::string_view path) {
  const std::string_view name = FinalComponent(path);
  return std::string(name.substr(0, name.size() - PathExtension(name).size()));
}

}  // namespace platform

#endif  // PLATFORM_PATHS_H
