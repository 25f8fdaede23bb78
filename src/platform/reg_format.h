// The registry export format ("Windows Registry Editor Version 5.00" or
// "REGEDIT4", one [HKEY_CURRENT_USER\...] section per key, "name"="text",
// dword:, hex: and hex(n): values), read into and written from a key store.
//
// Reading follows what the format allows in a hand-edited file: blank lines,
// lines of blanks and comment lines (';' or '#') are ignored, blanks around a
// line are trimmed, and long hex values may continue on the next line after a
// trailing backslash. A line that does not parse is skipped and counted,
// and everything else is kept: a value line outside any readable key is
// skipped with it.
//
// No Qt, no disk: plain text work, any thread.
#ifndef PLATFORM_REG_FORMAT_H
#define PLATFORM_REG_FORMAT_H

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::regformat {

struct Value {
  std::string name;  // empty for the default value
  std::uint32_t type = 0;
  std::vector<std::uint8_t> data;
};

struct Key {
  std::string path;           // "Software\\Vardenoske", as it was created
  std::vector<Value> values;  // in the order they were first set

  // The value called name, without regard to ASCII letter case; null when none.
  Value* Find(std::string_view name);
};

// Every key, by its path upper-cased (ASCII).
using Store = std::map<std::string, Key>;

// Splits "A\\B\\C" into its components; empty components (doubled or edge
// backslashes) are dropped. Nothing when a component holds a character that
// the file format cannot carry (CR, LF, '[', ']' or NUL).
std::optional<std::vector<std::string_view>> SplitKeyPath(std::string_view path);
std::string JoinPath(std::string_view parent, std::string_view child);
// Adds every key of the chain parts[0], parts[0]\\parts[1], ... that is missing.
void EnsureKeyChain(Store& store, const std::vector<std::string_view>& parts);

// The file's text for store (CR LF line ends).
std::string Serialise(const Store& store);
// The store that content describes. badLines, when given, receives the
// number of lines that could not be read and were skipped (a missing header
// line counts as one).
Store Parse(const std::string& content, std::size_t* badLines = nullptr);

}  // namespace platform::regformat

#endif  // PLATFORM_REG_FORMAT_H
