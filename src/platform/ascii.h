// ASCII case rules: only the letters A-Z and a-z change case, whatever the
// locale, so that bytes above 0x7F (UTF-8 or any 8-bit code page) never do.
// Profile and registry names, list-file extensions and type names compare so.
#ifndef PLATFORM_ASCII_H
#define PLATFORM_ASCII_H

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

inline char AsciiUpper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

inline std::string AsciiUpper(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = AsciiUpper(c);
  return result;
}

inline bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  }
  return true;
}

inline bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualNoCase(text.substr(0, prefix.size()), prefix);
}

}  // namespace platform

#endif  // PLATFORM_ASCII_H
