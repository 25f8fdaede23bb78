// Profile (INI) file reading with the Windows rules: section and key names are
// compared without regard to ASCII letter case, blanks around names and values
// are trimmed, one pair of matching surrounding quotes is removed from a
// value, and the first matching key of the first matching section wins.
// Lines end at LF, CR LF or CR; a line starting with ';' is a comment and a
// line without '=' inside a section holds no key.
//
// No Qt. Every call reads the file afresh and blocks on the disk; any thread
// may call, nothing is shared between calls.
#ifndef PLATFORM_PROFILE_H
#define PLATFORM_PROFILE_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace platform {

// The integer of key in section, read like atoi (leading blanks, a sign and
// decimal digits; no digits give 0; the value wraps at 32 bits instead of
// overflowing). Returns defaultValue when the file, the section or the key is
// missing, or the value is empty.
int GetPrivateProfileIntA(const char* section, const char* key, int defaultValue, const char* path);

// Copies the value of key in section, or defaultValue when it is missing, into
// buffer as a C string, cut to size - 1 bytes. Returns the number of bytes
// copied, without the terminating zero. A size of 0 copies nothing.
std::uint32_t GetPrivateProfileStringA(const char* section, const char* key,
                                       const char* defaultValue, char* buffer, std::uint32_t size,
                                       const char* path);

// The value of key in section of path (trimmed, one pair of quotes removed),
// or nothing when the file, section or key is missing.
std::optional<std::string> ReadProfileValue(std::string_view section, std::string_view key,
                                            const char* path);

// One section of a profile file, read once, for callers that look up many
// keys (a playlist with thousands of entries): lookups then cost no disk
// access. Holds the keys of the first section of that name only.
class ProfileSection {
 public:
  // Reads section of path; false (and no keys) when the file cannot be read.
  // Found() tells whether the section was present.
  bool Load(const char* path, std::string_view section);
  bool Found() const { return found_; }
  // The value of key, or nothing when it is missing.
  std::optional<std::string> Value(std::string_view key) const;
  // As GetPrivateProfileStringA with an empty default: the value cut to
  // size - 1 bytes at its first NUL byte, or empty when the key is missing.
  std::string ValueCut(std::string_view key, std::uint32_t size) const;

 private:
  std::unordered_map<std::string, std::string> values_;  // upper-cased key -> value
  bool found_ = false;
};

}  // namespace platform

#endif  // PLATFORM_PROFILE_H
