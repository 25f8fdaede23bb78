// Text-mode file reading as the list-file readers expect it: CR LF reads as
// LF, a Ctrl-Z byte (0x1A) ends the data, and one read returns at most a
// given number of characters or up to and including the next line feed.
// No Qt. An object is used by one thread at a time; reads block on the disk.
#ifndef PLATFORM_TEXTFILE_H
#define PLATFORM_TEXTFILE_H

#include <cstddef>
#include <cstdio>
#include <string>

namespace platform {

// The characters that one line read takes at most: a 260-byte buffer less its
// terminating zero.
inline constexpr std::size_t kTextLineChars = 259;

class TextFile {
 public:
  TextFile() = default;
  ~TextFile();
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  // Opens path for reading; false when it cannot be opened or is no regular
  // file (a folder, pipe, socket or device; see OpenRegularFile).
  bool Open(const char* path);
  bool IsOpen() const { return file_ != nullptr; }
  void Close();

  // Reads the next piece of a line: characters up to and including a line
  // feed, or maxChars characters, whichever comes first (maxChars 0 is taken
  // as 1). Returns false, with piece empty, when no character is left (end of
  // file, a Ctrl-Z byte, or a read error). The piece keeps its line feed and
  // any NUL bytes; callers that treat it as a C string cut it there.
  bool ReadLine(std::string& piece, std::size_t maxChars = kTextLineChars);

 private:
  // The next translated character, or -1 at the end of the data.
  int NextChar();

  std::FILE* file_ = nullptr;
  bool ended_ = false;
};

}  // namespace platform

#endif  // PLATFORM_TEXTFILE_H
