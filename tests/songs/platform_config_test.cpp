// The profile reader, text-mode line reading and the registry file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "profile.h"
#include "registry.h"
#include "test_support.h"
#include "textfile.h"

namespace {

using songs_test::ReadBytes;
using songs_test::TempDir;
using songs_test::WriteBytes;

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

// Each registry test works on a registry file of its own.
class Registry : public ::testing::Test {
 protected:
  void SetUp() override { platform::SetRegistryFilePath(dir_.File("cfg/registry.reg")); }
  void TearDown() override { platform::SetRegistryFilePath(dir_.File("unused.reg")); }
  std::string File() const { return dir_.File("cfg/registry.reg"); }
  void Reload() { platform::SetRegistryFilePath(File()); }

  TempDir dir_;
};

std::vector<std::uint8_t> Query(platform::HKEY key, const char* name, platform::DWORD* type) {
  platform::DWORD size = 0;
  if (platform::RegQueryValueExA(key, name, type, nullptr, &size) != platform::ERROR_SUCCESS) {
    return {};
  }
  std::vector<std::uint8_t> data(size);
  EXPECT_EQ(platform::RegQueryValueExA(key, name, type, data.data(), &size),
            platform::ERROR_SUCCESS);
  return data;
}

TEST_F(Registry, ValuesOfEveryKindSurviveTheFile) {
  using namespace platform;
  HKEY key = nullptr;
  DWORD disposition = 0;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Test\\Sub", &key, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  const std::string plain = "C:\\Music\\\"quoted\" \xE9t\xE9";
  const std::string awkward = std::string("line\r\nbreak\x01", 12);
  const std::uint8_t dword[4] = {0x78, 0x56, 0x34, 0x12};
  const std::uint8_t binary[3] = {0, 0xFF, 0x10};
  auto set = [&](const char* name, DWORD type, const void* data, std::size_t size) {
    EXPECT_EQ(RegSetValueExA(key, name, type, static_cast<const std::uint8_t*>(data),
                             static_cast<DWORD>(size)),
              ERROR_SUCCESS)
        << name;
  };
  set("Plain", REG_SZ, plain.c_str(), plain.size() + 1);
  set("Awkward", REG_SZ, awkward.c_str(), awkward.size() + 1);
  set("Word", REG_DWORD, dword, 4);
  set("Short word", REG_DWORD, dword, 2);
  set("Binary", REG_BINARY, binary, 3);
  set("", 7, binary, 0);
  RegCloseKey(key);

  Reload();
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "software\\TEST\\sub", &key), ERROR_SUCCESS);
  DWORD type = 0;
  auto text = [](const std::vector<std::uint8_t>& d) { return std::string(d.begin(), d.end()); };
  EXPECT_EQ(text(Query(key, "plain", &type)), plain + '\0');
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(text(Query(key, "Awkward", &type)), awkward + '\0');
  EXPECT_EQ(Query(key, "Word", &type), std::vector<std::uint8_t>(dword, dword + 4));
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(Query(key, "Short word", &type).size(), 2u);
  EXPECT_EQ(Query(key, "Binary", &type), std::vector<std::uint8_t>(binary, binary + 3));
  EXPECT_EQ(type, REG_BINARY);
  EXPECT_EQ(RegQueryValueExA(key, "", &type, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(type, 7u);

  // Enumeration keeps the order of first setting; small buffers are refused.
  char name[81];
  DWORD nameSize = sizeof name;
  std::uint8_t data[4];
  DWORD dataSize = sizeof data;
  EXPECT_EQ(RegEnumValueA(key, 0, name, &nameSize, nullptr, data, &dataSize), ERROR_MORE_DATA);
  nameSize = 3;
  dataSize = sizeof data;
  EXPECT_EQ(RegEnumValueA(key, 2, name, &nameSize, nullptr, data, &dataSize), ERROR_MORE_DATA);
  nameSize = sizeof name;
  EXPECT_EQ(RegEnumValueA(key, 2, name, &nameSize, nullptr, data, &dataSize), ERROR_SUCCESS);
  EXPECT_STREQ(name, "Word");
  nameSize = sizeof name;
  EXPECT_EQ(RegEnumValueA(key, 6, name, &nameSize, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);

  EXPECT_EQ(RegDeleteValueA(key, "WORD"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueA(key, "Word"), ERROR_FILE_NOT_FOUND);
  DWORD count = 0;
  EXPECT_EQ(RegQueryInfoKeyA(key, &count), ERROR_SUCCESS);
  EXPECT_EQ(count, 5u);
  RegCloseKey(key);
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Nothing", &key), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(ReadBytes(File()).rfind("Windows Registry Editor Version 5.00\r\n", 0), 0u);
}

TEST_F(Registry, DamagedFileGivesAnEmptyRegistryAndIsKeptUntilAValueChanges) {
  using namespace platform;
  ::mkdir(dir_.File("cfg").c_str(), 0700);
  const std::string damaged =
      "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\A]\r\n\"x\"=dword:zz\r\n";
  WriteBytes(File(), damaged);
  Reload();
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "A", &key), ERROR_FILE_NOT_FOUND);
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "B", &key, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(ReadBytes(File()), damaged);  // creating keys alone does not replace it
  EXPECT_EQ(ReadBytes(File() + ".damaged"), damaged);
  const std::uint8_t one[4] = {1, 0, 0, 0};
  EXPECT_EQ(RegSetValueExA(key, "v", REG_DWORD, one, 4), ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_NE(ReadBytes(File()), damaged);
  Reload();
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "B", &key), ERROR_SUCCESS);
  RegCloseKey(key);
  // No temporary file is left beside it.
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir_.File("cfg"))) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"registry.reg", "registry.reg.damaged"}));
}

TEST_F(Registry, FailedWriteKeepsTheFileAndTheValue) {
  using namespace platform;
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "K", &key, nullptr), ERROR_SUCCESS);
  const std::uint8_t one[4] = {1, 0, 0, 0};
  ASSERT_EQ(RegSetValueExA(key, "v", REG_DWORD, one, 4), ERROR_SUCCESS);
  const std::string before = ReadBytes(File());
  // A file-size limit in a child process makes the write of the new file fail.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{16, 16};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const std::uint8_t two[4] = {2, 0, 0, 0};
    const bool failed = RegSetValueExA(key, "v", REG_DWORD, two, 4) == ERROR_WRITE_FAULT;
    DWORD type = 0;
    const bool kept = Query(key, "v", &type) == std::vector<std::uint8_t>(one, one + 4);
    ::_exit(failed && kept ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(ReadBytes(File()), before);
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir_.File("cfg"))) {
    names.push_back(e.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"registry.reg"});
  RegCloseKey(key);
}

}  // namespace
