// Text-mode line reading.
#include "textfile.h"

#include <gtest/gtest.h>

#include "test_files.h"

namespace {

using test_files::TempDir;
using test_files::WriteBytes;

std::vector<std::string> ReadPieces(const std::string& path, std::size_t maxChars = 259) {
  platform::TextFile file;
  EXPECT_TRUE(file.Open(path.c_str()));
  std::vector<std::string> pieces;
  std::string piece;
  while (file.ReadLine(piece, maxChars)) pieces.push_back(piece);
  return pieces;
}

TEST(TextFile, TranslatesCrLfStopsAtCtrlZAndSplitsLongLines) {
  TempDir dir;
  const std::string path = dir.File("t.txt");
  WriteBytes(path, std::string("one\r\ntwo\rthree\n\nfour\x1A"
                               "after\n",
                               26));
  EXPECT_EQ(ReadPieces(path), (std::vector<std::string>{"one\n", "two\rthree\n", "\n", "four"}));

  WriteBytes(path, "abcdefg\nxy");
  EXPECT_EQ(ReadPieces(path, 3), (std::vector<std::string>{"abc", "def", "g\n", "xy"}));
  // A CR LF split by the piece boundary still reads as one line feed.
  WriteBytes(path, "ab\r\ncd");
  EXPECT_EQ(ReadPieces(path, 2), (std::vector<std::string>{"ab", "\n", "cd"}));

  platform::TextFile folder;
  EXPECT_FALSE(folder.Open(dir.path().c_str()));
  EXPECT_FALSE(folder.Open(dir.File("missing").c_str()));
}

}  // namespace
