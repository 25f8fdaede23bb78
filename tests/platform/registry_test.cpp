// The registry of the current user and its file.
#include "registry.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "test_files.h"

namespace {

using test_files::ReadBytes;
using test_files::TempDir;
using test_files::WriteBytes;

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

TEST_F(Registry, HandEditedFileWithBlankLinesAndCommentsReads) {
  using namespace platform;
  ::mkdir(dir_.File("cfg").c_str(), 0700);
  WriteBytes(File(),
             "# settings, edited by hand\n"
             "Windows Registry Editor Version 5.00   \r\n"
             "   \r\n"
             "; a comment\n"
             "[HKEY_CURRENT_USER\\Software\\Test]  \n"
             "\t\n"
             "# another comment\n"
             "\"Name\"=\"two  words  \"  \n"
             "  \"Word\"=dword:0000002a\t\n"
             "\"Bytes\"=hex:01,02,\\  \n"
             "    03\n");
  Reload();
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Test", &key), ERROR_SUCCESS);
  DWORD type = 0;
  const auto name = Query(key, "Name", &type);
  EXPECT_EQ(std::string(name.begin(), name.end()), std::string("two  words  \0", 13));
  EXPECT_EQ(Query(key, "Word", &type), (std::vector<std::uint8_t>{0x2a, 0, 0, 0}));
  EXPECT_EQ(Query(key, "Bytes", &type), (std::vector<std::uint8_t>{1, 2, 3}));
  RegCloseKey(key);
  EXPECT_FALSE(std::filesystem::exists(File() + ".damaged"));
}

TEST_F(Registry, ABadLineIsSkippedAndTheRestKeptWithTheDamagedCopyAndOneNotice) {
  using namespace platform;
  ::mkdir(dir_.File("cfg").c_str(), 0700);
  const std::string damaged =
      "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\A]\r\n"
      "\"before\"=dword:00000001\r\n\"x\"=dword:zz\r\n\"after\"=\"kept\"\r\n"
      "[HKEY_CURRENT_USER\\Broken\r\n\"lost\"=dword:00000002\r\n"
      "[HKEY_CURRENT_USER\\C]\r\n\"c\"=dword:00000003\r\n";
  WriteBytes(File(), damaged);
  Reload();
  EXPECT_NE(TakeRegistryNotice().find("partly read"), std::string::npos);
  EXPECT_EQ(TakeRegistryNotice(), "");  // once
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "A", &key), ERROR_SUCCESS);
  DWORD type = 0;
  EXPECT_EQ(Query(key, "before", &type), (std::vector<std::uint8_t>{1, 0, 0, 0}));
  EXPECT_EQ(Query(key, "after", &type), (std::vector<std::uint8_t>{'k', 'e', 'p', 't', 0}));
  EXPECT_TRUE(Query(key, "x", &type).empty());
  RegCloseKey(key);
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "C", &key), ERROR_SUCCESS);
  EXPECT_EQ(Query(key, "c", &type), (std::vector<std::uint8_t>{3, 0, 0, 0}));
  RegCloseKey(key);
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Broken", &key), ERROR_FILE_NOT_FOUND);

  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "B", &key, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(ReadBytes(File()), damaged);  // creating keys alone does not replace it
  EXPECT_EQ(ReadBytes(File() + ".damaged"), damaged);
  const std::uint8_t one[4] = {1, 0, 0, 0};
  EXPECT_EQ(RegSetValueExA(key, "v", REG_DWORD, one, 4), ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_NE(ReadBytes(File()), damaged);
  EXPECT_EQ(ReadBytes(File() + ".damaged"), damaged);
  Reload();
  EXPECT_EQ(TakeRegistryNotice(), "");  // the file is whole again
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "B", &key), ERROR_SUCCESS);
  RegCloseKey(key);
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "A", &key), ERROR_SUCCESS);
  EXPECT_EQ(Query(key, "after", &type).size(), 5u);
  RegCloseKey(key);
  // No temporary file is left beside it.
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir_.File("cfg"))) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"registry.reg", "registry.reg.damaged"}));
}

// New keys wait in memory for one write: with a value change, or RegFlushKey.
TEST_F(Registry, NewKeysAreWrittenTogetherWithTheNextWrite) {
  using namespace platform;
  for (const bool byValue : {false, true}) {
    SCOPED_TRACE(byValue ? "value change" : "RegFlushKey");
    std::filesystem::remove(File());
    Reload();
    HKEY a = nullptr, b = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Root\\A", &a, nullptr), ERROR_SUCCESS);
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Root\\B", &b, nullptr), ERROR_SUCCESS);
    EXPECT_FALSE(std::filesystem::exists(File()));
    const std::uint8_t one[4] = {1, 0, 0, 0};
    if (byValue) {
      EXPECT_EQ(RegSetValueExA(b, "v", REG_DWORD, one, 4), ERROR_SUCCESS);
    } else {
      EXPECT_EQ(RegFlushKey(a), ERROR_SUCCESS);
    }
    RegCloseKey(a);
    RegCloseKey(b);
    Reload();
    for (const char* path : {"Root", "Root\\A", "Root\\B"}) {
      HKEY key = nullptr;
      EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, path, &key), ERROR_SUCCESS) << path;
      RegCloseKey(key);
    }
  }
}

// Two copies of the program on one registry file: each has read the file
// before the other wrote, and each write keeps what the other wrote.
TEST_F(Registry, CopiesSharingTheFileKeepEachOthersValues) {
  using namespace platform;
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Shared", &key, nullptr), ERROR_SUCCESS);
  const std::uint8_t zero[4] = {};
  ASSERT_EQ(RegSetValueExA(key, "Play Settings", REG_DWORD, zero, 4), ERROR_SUCCESS);
  // Both copies write many values at once, so that their writes overlap.
  constexpr int kValues = 40;
  const auto writeValues = [key](const char* prefix) {
    for (int i = 0; i < kValues; ++i) {
      const std::string name = prefix + std::to_string(i);
      const std::uint8_t data[4] = {static_cast<std::uint8_t>(i), 0, 0, 0};
      if (RegSetValueExA(key, name.c_str(), REG_DWORD, data, 4) != ERROR_SUCCESS) return false;
    }
    return true;
  };
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) ::_exit(writeValues("b") ? 0 : 1);
  EXPECT_TRUE(writeValues("a"));
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // And one copy's later change leaves the other's values alone.
  const std::uint8_t two[4] = {2, 0, 0, 0};
  ASSERT_EQ(RegSetValueExA(key, "Play Settings", REG_DWORD, two, 4), ERROR_SUCCESS);
  RegCloseKey(key);

  Reload();
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Shared", &key), ERROR_SUCCESS);
  DWORD count = 0;
  ASSERT_EQ(RegQueryInfoKeyA(key, &count), ERROR_SUCCESS);
  EXPECT_EQ(count, 2u * kValues + 1);
  DWORD type = 0;
  EXPECT_EQ(Query(key, "b39", &type), (std::vector<std::uint8_t>{39, 0, 0, 0}));
  EXPECT_EQ(Query(key, "Play Settings", &type), (std::vector<std::uint8_t>{2, 0, 0, 0}));
  RegCloseKey(key);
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
    // The new value stays in memory, and the user is told once.
    DWORD type = 0;
    const bool kept = Query(key, "v", &type) == std::vector<std::uint8_t>(two, two + 4);
    const bool told = TakeRegistryNotice().find("could not be saved") != std::string::npos;
    const bool failedAgain = RegSetValueExA(key, "w", REG_DWORD, two, 4) == ERROR_WRITE_FAULT;
    const bool toldOnce = TakeRegistryNotice().empty();
    ::_exit(failed && kept && told && failedAgain && toldOnce ? 0 : 1);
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

TEST_F(Registry, SettingsNeverLiveInAFolderThatOthersMayChange) {
  using namespace platform;
  // A folder that anyone may write, without the sticky bit of /tmp: another
  // user could swap the settings folder in it for a link.
  const std::string open = dir_.File("open");
  ::mkdir(open.c_str(), 0700);
  ::chmod(open.c_str(), 0777);
  SetRegistryFilePath(open + "/cfg/registry.reg");
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "K", &key, nullptr), ERROR_SUCCESS);
  const std::uint8_t one[4] = {1, 0, 0, 0};
  EXPECT_EQ(RegSetValueExA(key, "v", REG_DWORD, one, 4), ERROR_WRITE_FAULT);
  RegCloseKey(key);
  EXPECT_FALSE(std::filesystem::exists(open + "/cfg/registry.reg"));
  EXPECT_NE(TakeRegistryNotice().find("not the user's own"), std::string::npos);

  // This user's folder that others could write is narrowed, then used.
  ::chmod(open.c_str(), 0755);
  ::chmod((open + "/cfg").c_str(), 0777);
  SetRegistryFilePath(open + "/cfg/registry.reg");
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "K", &key, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueExA(key, "v", REG_DWORD, one, 4), ERROR_SUCCESS);
  RegCloseKey(key);
  struct stat info {};
  ASSERT_EQ(::stat((open + "/cfg").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 022, 0u);
}

TEST_F(Registry, WithoutHomeTheHomeFolderComesFromThePasswordDatabase) {
  const char* savedHome = std::getenv("HOME");
  const char* savedXdg = std::getenv("XDG_CONFIG_HOME");
  const std::string home = savedHome ? savedHome : "", xdg = savedXdg ? savedXdg : "";
  ::unsetenv("HOME");
  ::unsetenv("XDG_CONFIG_HOME");
  platform::SetRegistryFilePath("");
  const passwd* entry = ::getpwuid(::getuid());
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(platform::RegistryFilePath(),
            std::string(entry->pw_dir) + "/.config/ZOLV Orfeola/registry.reg");
  if (savedHome) ::setenv("HOME", home.c_str(), 1);
  if (savedXdg) ::setenv("XDG_CONFIG_HOME", xdg.c_str(), 1);
}

}  // namespace
