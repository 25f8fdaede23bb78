// Profile (INI) file reading.
#include "profile.h"

#include <gtest/gtest.h>

#include <cstring>

#include "test_files.h"

namespace {

using test_files::TempDir;
using test_files::WriteBytes;

TEST(Profile, FollowsTheLookupRules) {
  TempDir dir;
  const std::string path = dir.File("p.ini");
  WriteBytes(path,
             "Top=ignored\r\n"
             "; comment\r\n"
             "  [ PlayList ]  \r\n"
             "  file1 =  \"/music/a b.mp3\"  \r\n"
             "File1=second wins not\r\n"
             "File2='single'\r\n"
             "File3=\"unbalanced\r\n"
             "File4=\r\n"
             "NoEquals\r\n"
             "Number = -12xyz\r\n"
             "Huge=99999999999\r\n"
             "[other]\r\n"
             "File5=other section\r\n"
             "[playlist]\r\n"
             "File6=in a repeated section\n");
  const struct {
    const char* key;
    const char* expected;  // null: missing
  } cases[] = {
      {"FILE1", "/music/a b.mp3"},
      {"File2", "single"},
      {"File3", "\"unbalanced"},
      {"File4", ""},
      {"File5", nullptr},
      {"File6", nullptr},
      {"Top", nullptr},
      {"NoEquals", nullptr},
  };
  for (const auto& c : cases) {
    const auto value = platform::ReadProfileValue("playlist", c.key, path.c_str());
    if (c.expected == nullptr) {
      EXPECT_FALSE(value.has_value()) << c.key;
    } else {
      EXPECT_EQ(value.value_or("<missing>"), c.expected) << c.key;
    }
  }
  EXPECT_EQ(platform::GetPrivateProfileIntA("playlist", "number", 5, path.c_str()), -12);
  EXPECT_EQ(platform::GetPrivateProfileIntA("playlist", "File4", 5, path.c_str()), 5);  // empty
  EXPECT_EQ(platform::GetPrivateProfileIntA("playlist", "File2", 5, path.c_str()), 0);
  EXPECT_EQ(platform::GetPrivateProfileIntA("playlist", "missing", -1, path.c_str()), -1);
  (void)platform::GetPrivateProfileIntA("playlist", "Huge", -1, path.c_str());  // wraps, no UB
  EXPECT_EQ(platform::GetPrivateProfileIntA("playlist", "File1", 3, dir.File("none").c_str()), 3);

  platform::ProfileSection section;
  ASSERT_TRUE(section.Load(path.c_str(), "PLAYLIST"));
  EXPECT_TRUE(section.Found());
  EXPECT_EQ(section.Value("file1").value_or(""), "/music/a b.mp3");
  EXPECT_FALSE(section.Value("File6").has_value());
  EXPECT_TRUE(section.Load(path.c_str(), "absent"));
  EXPECT_FALSE(section.Found());
}

TEST(Profile, CutsStringsAtTheBuffer) {
  TempDir dir;
  const std::string path = dir.File("p.ini");
  WriteBytes(path, "[s]\nk=" + std::string(300, 'x') + "\n");
  char buffer[260];
  EXPECT_EQ(platform::GetPrivateProfileStringA("s", "k", "", buffer, sizeof buffer, path.c_str()),
            259u);
  EXPECT_EQ(std::strlen(buffer), 259u);
  EXPECT_EQ(platform::GetPrivateProfileStringA("s", "none", "dflt", buffer, 3, path.c_str()), 2u);
  EXPECT_STREQ(buffer, "df");
  platform::ProfileSection section;
  section.Load(path.c_str(), "s");
  EXPECT_EQ(section.ValueCut("k", 260).size(), 259u);
}

}  // namespace
