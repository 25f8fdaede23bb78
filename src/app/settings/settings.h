// The user's options and the recently used songs-list files, kept in the
// registry of the current user under
// HKEY_CURRENT_USER\Software\Vardenoske\ZOLV Orfeola. The registry is read once,
// at construction; every setter writes through at once and there is no save
// step. A failed write keeps the field's new value; the user is told once
// through the notice handler, as the user is when the settings could be read
// only in part.
//
// User-interface thread only. Construction and the setters block on the
// registry file.
#ifndef APP_SETTINGS_SETTINGS_H
#define APP_SETTINGS_SETTINGS_H

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "registry.h"

class QMenu;

// One named value of one registry key.
class ofRegValue {
 public:
  // key is not owned and must stay open while this object is used.
  ofRegValue(platform::HKEY key, std::string valueName);

  // The registry type of the value; 0 when it cannot be queried.
  platform::DWORD GetValueType() const;
  // The byte size of the stored data; 0 when it cannot be queried (in
  // particular when the value does not exist).
  platform::DWORD GetDataSize() const;
  // The data, read into a fresh buffer owned by this object (valid until the
  // next read, DeleteValue or destruction); null when the size is 0. Raises
  // AppError "Error when Querying Value from Registry!" when the size can be
  // queried but the data cannot be read.
  const std::uint8_t* GetData();
  // The first 32-bit word of GetData (missing bytes read as 0; 0 when there is
  // no data).
  std::uint32_t GetDword();
  // Stores text as REG_SZ with its terminating zero byte; false when the
  // write failed.
  bool SetString(const std::string& text);
  // Stores value as a 4-byte REG_DWORD; false when the write failed.
  bool SetDword(std::uint32_t value);
  // Removes the value; releases the buffer on success.
  bool DeleteValue();
  const std::string& ValueName() const { return valueName_; }

 private:
  platform::HKEY key_;
  std::string valueName_;
  std::vector<std::uint8_t> data_;
};

class ofSettings {
 public:
  // Opens or creates the keys (keys that cannot be opened leave the defaults
  // in force), sets the defaults and calls LoadSettings. maxRecentFiles is 9
  // in this program.
  explicit ofSettings(int maxRecentFiles);
  ~ofSettings();
  ofSettings(const ofSettings&) = delete;
  ofSettings& operator=(const ofSettings&) = delete;

  // Reads the values over the defaults: the three options when their data is
  // non-empty; "Play Settings" 0, 1, or 2 for any other number; "Startup
  // Play"; "Volume" (above 100 reads as 100); and the recent files in the registry's order. Value
  // types are not looked at.
  void LoadSettings();

  void SetMinimizeToTray(bool value);
  void SetAscendingSort(bool value);
  void SetRepeatSongsList(bool value);
  // Sets the field to value and stores 0, 1, or 2 for any other value.
  void SetPlaySettings(int value);
  // Sets the volume (clamped to 0..100) and stores it.
  void SetVolume(int percent);
  void SetStartupPlayFile(const std::string& path);
  // The start-up songs list; nothing when none is set.
  std::optional<std::string> GetStartupPlayFile() const;

  // Puts path at the top of the recent files (moving it there when it is
  // already in the list, compared exactly, dropping the oldest when the list
  // is full) and writes values File1... An empty path does nothing.
  void AddRecentFile(const std::string& path);
  // The recent file for command (firstCommand for the most recent); nothing
  // when command is outside the list.
  std::optional<std::string> GetRecentFile(int firstCommand, int command) const;
  // Adds the recent files to menu as "&1. path" ... with commands
  // firstCommand, firstCommand + 1, ... (each action carries its command in
  // QAction::data()). position -1 appends a separator and then the entries;
  // any other position inserts the entries and then a separator in front of
  // the action whose command is position (appended when there is none). A
  // list file (.ofl, .lst, .m3u, .pls) shows without its extension. Nothing
  // happens when the list is empty.
  void AddRecentFilesToMenu(QMenu* menu, int firstCommand, int position) const;

  // Writes the keys that construction created when they are not in the file
  // yet (a first start): creating them writes nothing, so that the program
  // can show its window first. The destructor writes them too; any setter
  // writes them with its value.
  void Flush();

  // Who tells the user about the settings file (that it was partly read,
  // that a write failed). What is to be told already is given at once; later
  // notices come after the write that caused them.
  void SetNoticeHandler(std::function<void(const std::string&)> handler);

  bool MinimizeToTray = false;
  bool AscendingSort = true;
  bool RepeatSongsList = true;
  std::int32_t PlaySettings = 0;         // 0 sequential, 1 random, 2 random pick
  std::vector<std::string> RecentFiles;  // index 0 the most recent
  std::string StartupPlayFile;
  std::int32_t Volume = 100;  // percent, "Volume"; values above 100 read as 100
  std::int32_t MaxRecentFiles;

 private:
  platform::HKEY rootKey_ = nullptr;
  platform::HKEY currentSettingsKey_ = nullptr;
  platform::HKEY recentFilesKey_ = nullptr;
  platform::DWORD recentValueCount_ = 0;  // values of "Recent Files List" when it was opened
  ofRegValue minimizeToTrayValue_;
  ofRegValue ascendingSortValue_;
  ofRegValue repeatSongsListValue_;
  ofRegValue playSettingsValue_;
  ofRegValue startupPlayValue_;
  ofRegValue volumeValue_;
  std::function<void(const std::string&)> noticeHandler_;

  void TellNotices();
};

// The menu label of recent file number (1-based): "&<number>. " and the path,
// without its extension when it is a list file. '&' in the path is doubled so
// that it shows.
std::string RecentFileLabel(int number, const std::string& path);

#endif  // APP_SETTINGS_SETTINGS_H
