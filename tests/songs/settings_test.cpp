// ofSettings and ofRegValue over a registry file of the test's own.
#include "settings.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <filesystem>

#include <sys/stat.h>

#include "registry.h"
#include "test_support.h"

namespace {

using namespace platform;

constexpr char kCurrent[] = "Software\\Vardenoske\\ZOLV Orfeola\\Current Settings";
constexpr char kRecent[] = "Software\\Vardenoske\\ZOLV Orfeola\\Recent Files List";

class Settings : public ::testing::Test {
 protected:
  void SetUp() override { SetRegistryFilePath(dir_.File("registry.reg")); }
  void TearDown() override { SetRegistryFilePath(dir_.File("unused.reg")); }
  // As a new start of the program: the file is read again.
  void Restart() { SetRegistryFilePath(dir_.File("registry.reg")); }

  HKEY Open(const char* path) {
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path, &key, nullptr), ERROR_SUCCESS);
    return key;
  }
  void SetDword(const char* path, const char* name, std::uint32_t value) {
    HKEY key = Open(path);
    ofRegValue(key, name).SetDword(value);
    RegCloseKey(key);
  }
  void SetString(const char* path, const char* name, const std::string& text) {
    HKEY key = Open(path);
    ofRegValue(key, name).SetString(text);
    RegCloseKey(key);
  }
  std::string StoredString(const char* path, const char* name) {
    HKEY key = Open(path);
    ofRegValue value(key, name);
    const std::uint8_t* data = value.GetData();
    std::string text = data ? reinterpret_cast<const char*>(data) : "<none>";
    RegCloseKey(key);
    return text;
  }

  songs_test::TempDir dir_;
};

// The keys of a first start are written once, by Flush (after the window
// shows) or else when the settings go; building them writes nothing.
TEST_F(Settings, FirstStartCreatesTheKeysInOneLaterWriteAndUsesTheDefaults) {
  for (const bool flush : {true, false}) {
    SCOPED_TRACE(flush ? "Flush" : "destruction");
    std::filesystem::remove(dir_.File("registry.reg"));
    Restart();
    {
      ofSettings settings(9);
      EXPECT_FALSE(settings.MinimizeToTray);
      EXPECT_TRUE(settings.AscendingSort);
      EXPECT_TRUE(settings.RepeatSongsList);
      EXPECT_EQ(settings.PlaySettings, 0);
      EXPECT_FALSE(settings.GetStartupPlayFile().has_value());
      EXPECT_TRUE(settings.RecentFiles.empty());
      EXPECT_EQ(settings.MaxRecentFiles, 9);
      EXPECT_FALSE(std::filesystem::exists(dir_.File("registry.reg")));
      if (flush) {
        settings.Flush();
        EXPECT_TRUE(std::filesystem::exists(dir_.File("registry.reg")));
        const auto written = std::filesystem::last_write_time(dir_.File("registry.reg"));
        settings.Flush();  // nothing left to write
        EXPECT_EQ(std::filesystem::last_write_time(dir_.File("registry.reg")), written);
      }
    }
    Restart();
    for (const char* path : {"Software\\Vardenoske\\ZOLV Orfeola", kCurrent, kRecent}) {
      HKEY key = nullptr;
      EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, path, &key), ERROR_SUCCESS) << path;
      RegCloseKey(key);
    }
  }
}

TEST_F(Settings, SettersWriteThroughAndAreReadBack) {
  {
    ofSettings settings(9);
    settings.SetMinimizeToTray(true);
    settings.SetAscendingSort(false);
    settings.SetRepeatSongsList(false);
    settings.SetPlaySettings(1);
    settings.SetStartupPlayFile("/home/u/Start Up.ofl");
    EXPECT_EQ(settings.PlaySettings, 1);
  }
  Restart();
  ofSettings again(9);
  EXPECT_TRUE(again.MinimizeToTray);
  EXPECT_FALSE(again.AscendingSort);
  EXPECT_FALSE(again.RepeatSongsList);
  EXPECT_EQ(again.PlaySettings, 1);
  EXPECT_EQ(again.GetStartupPlayFile().value_or(""), "/home/u/Start Up.ofl");

  again.SetPlaySettings(5);
  EXPECT_EQ(again.PlaySettings, 5);  // the field keeps the argument; the registry gets 2
  HKEY key = Open(kCurrent);
  EXPECT_EQ(ofRegValue(key, "Play Settings").GetDword(), 2u);
  EXPECT_EQ(ofRegValue(key, "Play Settings").GetValueType(), REG_DWORD);
  EXPECT_EQ(ofRegValue(key, "Startup Play").GetValueType(), REG_SZ);
  RegCloseKey(key);
}

TEST_F(Settings, StoredValuesAreReadWithoutLookingAtTheirTypes) {
  SetDword(kCurrent, "Play Settings", 7);
  SetDword(kCurrent, "Repeat Songs List", 0);
  HKEY key = Open(kCurrent);
  const std::uint8_t one = 1;
  RegSetValueExA(key, "Minimize To Tray", REG_BINARY, &one, 1);  // shorter than a word
  RegSetValueExA(key, "Ascending Sort", REG_DWORD, nullptr, 0);  // empty: default stays
  RegCloseKey(key);
  Restart();
  const ofSettings settings(9);
  EXPECT_EQ(settings.PlaySettings, 2);
  EXPECT_FALSE(settings.RepeatSongsList);
  EXPECT_TRUE(settings.MinimizeToTray);
  EXPECT_TRUE(settings.AscendingSort);
}

TEST_F(Settings, TheVolumeIsKeptBesideTheOptions) {
  {
    ofSettings settings(9);
    EXPECT_EQ(settings.Volume, 100);  // full until the user changes it
    settings.SetVolume(65);
    settings.SetVolume(140);  // clamped, as the player clamps it
    EXPECT_EQ(settings.Volume, 100);
    settings.SetVolume(35);
  }
  Restart();
  EXPECT_EQ(ofSettings(9).Volume, 35);
  SetDword(kCurrent, "Volume", 250);  // a value from elsewhere, out of range
  Restart();
  EXPECT_EQ(ofSettings(9).Volume, 100);
}

TEST_F(Settings, RegValueReportsMissingValues) {
  HKEY key = Open(kCurrent);
  ofRegValue value(key, "Nothing");
  EXPECT_EQ(value.GetValueType(), 0u);
  EXPECT_EQ(value.GetDataSize(), 0u);
  EXPECT_EQ(value.GetData(), nullptr);
  EXPECT_EQ(value.GetDword(), 0u);
  EXPECT_FALSE(value.DeleteValue());
  EXPECT_TRUE(value.SetString("abc"));
  EXPECT_EQ(value.GetDataSize(), 4u);  // with its terminating zero
  EXPECT_TRUE(value.DeleteValue());
  EXPECT_EQ(value.GetDataSize(), 0u);
  RegCloseKey(key);
}

TEST_F(Settings, RecentFilesMoveToTheTopAndTheOldestDrops) {
  ofSettings settings(9);
  settings.AddRecentFile("");
  EXPECT_TRUE(settings.RecentFiles.empty());
  for (int i = 1; i <= 9; ++i) settings.AddRecentFile("/lists/L" + std::to_string(i) + ".ofl");
  settings.AddRecentFile("/lists/L3.ofl");  // already there
  ASSERT_EQ(settings.RecentFiles.size(), 9u);
  EXPECT_EQ(settings.RecentFiles[0], "/lists/L3.ofl");
  EXPECT_EQ(settings.RecentFiles[1], "/lists/L9.ofl");
  EXPECT_EQ(std::count(settings.RecentFiles.begin(), settings.RecentFiles.end(), "/lists/L3.ofl"),
            1);
  settings.AddRecentFile("/lists/tenth.pls");
  ASSERT_EQ(settings.RecentFiles.size(), 9u);
  EXPECT_EQ(settings.RecentFiles.back(), "/lists/L2.ofl");  // L1 was the oldest
  EXPECT_EQ(StoredString(kRecent, "File1"), "/lists/tenth.pls");
  EXPECT_EQ(StoredString(kRecent, "File2"), "/lists/L3.ofl");

  EXPECT_EQ(settings.GetRecentFile(2000, 2000).value_or(""), "/lists/tenth.pls");
  EXPECT_EQ(settings.GetRecentFile(2000, 2008).value_or(""), "/lists/L2.ofl");
  EXPECT_FALSE(settings.GetRecentFile(2000, 2009).has_value());
  EXPECT_FALSE(settings.GetRecentFile(2000, 1999).has_value());

  // Paths that differ only in letter case are two files on Linux.
  settings.AddRecentFile("/home/u/Lists/Party.ofl");
  settings.AddRecentFile("/home/u/lists/party.ofl");
  EXPECT_EQ(settings.RecentFiles[0], "/home/u/lists/party.ofl");
  EXPECT_EQ(settings.RecentFiles[1], "/home/u/Lists/Party.ofl");

  // The list already first leaves the file alone (a write replaces it).
  struct stat before {};
  ASSERT_EQ(::stat(dir_.File("registry.reg").c_str(), &before), 0);
  settings.AddRecentFile("/home/u/lists/party.ofl");
  struct stat after {};
  ASSERT_EQ(::stat(dir_.File("registry.reg").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(settings.RecentFiles[1], "/home/u/Lists/Party.ofl");

  Restart();
  const ofSettings again(9);
  EXPECT_EQ(again.RecentFiles, settings.RecentFiles);
}

TEST_F(Settings, RecentFilesLoadAnyValueNamedFileInRegistryOrder) {
  SetString(kRecent, "FileX", "/x.ofl");
  SetString(kRecent, "Other", "/ignored.ofl");
  SetString(kRecent, "file2", "/two.ofl");
  SetString(kRecent, std::string(90, 'F').insert(1, "ILE").c_str(), "/long-name.ofl");
  SetString(kRecent, "File9", std::string(300, 'p'));  // does not fit the buffer
  SetString(kRecent, "FILE1", "/one.ofl");
  Restart();
  const ofSettings settings(9);
  EXPECT_EQ(settings.RecentFiles, (std::vector<std::string>{"/x.ofl", "/two.ofl", "/one.ofl"}));
  Restart();
  const ofSettings two(2);  // only the first two values are looked at
  EXPECT_EQ(two.RecentFiles, std::vector<std::string>{"/x.ofl"});
}

TEST_F(Settings, RecentFilesMenuLabelsAndPlaces) {
  EXPECT_EQ(RecentFileLabel(1, "/home/u/Party.pls"), "&1. /home/u/Party");
  EXPECT_EQ(RecentFileLabel(2, "C:\\Lists\\old.LST"), "&2. C:\\Lists\\old");
  EXPECT_EQ(RecentFileLabel(3, "/notes/songs.txt"), "&3. /notes/songs.txt");
  EXPECT_EQ(RecentFileLabel(4, "/a.b/noext"), "&4. /a.b/noext");
  EXPECT_EQ(RecentFileLabel(5, "/R&B.m3u"), "&5. /R&&B");

  ofSettings settings(9);
  QMenu none;
  settings.AddRecentFilesToMenu(&none, 2000, -1);
  EXPECT_TRUE(none.actions().isEmpty());

  settings.AddRecentFile("/b.txt");
  settings.AddRecentFile("/a.ofl");
  QMenu appended;
  appended.addAction("Open")->setData(1016);
  settings.AddRecentFilesToMenu(&appended, 2000, -1);
  const auto a = appended.actions();
  ASSERT_EQ(a.size(), 4);
  EXPECT_TRUE(a[1]->isSeparator());
  EXPECT_EQ(a[2]->text(), "&1. /a");
  EXPECT_EQ(a[2]->data().toInt(), 2000);
  EXPECT_EQ(a[3]->text(), "&2. /b.txt");
  EXPECT_EQ(a[3]->data().toInt(), 2001);

  QMenu inserted;
  inserted.addAction("First")->setData(1013);
  inserted.addAction("Open")->setData(1016);
  settings.AddRecentFilesToMenu(&inserted, 2000, 1016);
  const auto b = inserted.actions();
  ASSERT_EQ(b.size(), 5);
  EXPECT_EQ(b[0]->text(), "First");
  EXPECT_EQ(b[1]->text(), "&1. /a");
  EXPECT_EQ(b[2]->text(), "&2. /b.txt");
  EXPECT_TRUE(b[3]->isSeparator());
  EXPECT_EQ(b[4]->text(), "Open");
}

}  // namespace
