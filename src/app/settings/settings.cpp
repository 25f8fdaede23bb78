#include "settings.h"

#include <QAction>
#include <QMenu>
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app_error.h"
#include "ascii.h"
#include "paths.h"

using namespace platform;

namespace {

constexpr char kRootKeyPath[] = "Software\\Vardenoske\\ZOLV Orfeola";
constexpr DWORD kRecentNameBuffer = 81;
constexpr DWORD kRecentDataBuffer = 260;

HKEY CreateKey(HKEY parent, const char* name) {
  HKEY key = nullptr;
  if (parent == nullptr || RegCreateKeyExA(parent, name, &key, nullptr) != ERROR_SUCCESS) {
    return nullptr;
  }
  return key;
}

// A C string held in a buffer that may lack its terminating zero.
std::string TextOf(const std::uint8_t* data, std::size_t size) {
  if (data == nullptr) return {};
  const char* text = reinterpret_cast<const char*>(data);
  return std::string(text, ::strnlen(text, size));
}

}  // namespace

ofRegValue::ofRegValue(HKEY key, std::string valueName)
    : key_(key), valueName_(std::move(valueName)) {}

DWORD ofRegValue::GetValueType() const {
  DWORD type = 0;
  if (key_ == nullptr ||
      RegQueryValueExA(key_, valueName_.c_str(), &type, nullptr, nullptr) != ERROR_SUCCESS) {
    return 0;
  }
  return type;
}

DWORD ofRegValue::GetDataSize() const {
  DWORD size = 0;
  if (key_ == nullptr ||
      RegQueryValueExA(key_, valueName_.c_str(), nullptr, nullptr, &size) != ERROR_SUCCESS) {
    return 0;
  }
  return size;
}

const std::uint8_t* ofRegValue::GetData() {
  const DWORD size = GetDataSize();
  data_.clear();
  if (size == 0) return nullptr;
  data_.assign(size, 0);
  DWORD got = size;
  if (RegQueryValueExA(key_, valueName_.c_str(), nullptr, data_.data(), &got) != ERROR_SUCCESS) {
    data_.clear();
    throw AppError("Error when Querying Value from Registry!");
  }
  data_.resize(got);
  return data_.empty() ? nullptr : data_.data();
}

std::uint32_t ofRegValue::GetDword() {
  const std::uint8_t* data = GetData();
  if (data == nullptr) return 0;
  // A value shorter than a word is read as far as it goes, never past its end.
  std::uint32_t word = 0;
  for (std::size_t i = 0; i < 4 && i < data_.size(); ++i) word |= std::uint32_t{data[i]} << (8 * i);
  return word;
}

bool ofRegValue::SetString(const std::string& text) {
  if (key_ == nullptr) return false;
  const std::string stored(text.c_str());  // stops at the first zero byte, as the text type does
  return RegSetValueExA(key_, valueName_.c_str(), REG_SZ,
                        reinterpret_cast<const std::uint8_t*>(stored.c_str()),
                        static_cast<DWORD>(stored.size() + 1)) == ERROR_SUCCESS;
}

bool ofRegValue::SetDword(std::uint32_t value) {
  if (key_ == nullptr) return false;
  const std::uint8_t bytes[4] = {
      static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
      static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
  return RegSetValueExA(key_, valueName_.c_str(), REG_DWORD, bytes, 4) == ERROR_SUCCESS;
}

bool ofRegValue::DeleteValue() {
  if (key_ == nullptr || RegDeleteValueA(key_, valueName_.c_str()) != ERROR_SUCCESS) return false;
  data_.clear();
  data_.shrink_to_fit();
  return true;
}

ofSettings::ofSettings(int maxRecentFiles)
    : MaxRecentFiles(maxRecentFiles),
      rootKey_(CreateKey(HKEY_CURRENT_USER, kRootKeyPath)),
      currentSettingsKey_(CreateKey(rootKey_, "Current Settings")),
      recentFilesKey_(CreateKey(rootKey_, "Recent Files List")),
      minimizeToTrayValue_(currentSettingsKey_, "Minimize To Tray"),
      ascendingSortValue_(currentSettingsKey_, "Ascending Sort"),
      repeatSongsListValue_(currentSettingsKey_, "Repeat Songs List"),
      playSettingsValue_(currentSettingsKey_, "Play Settings"),
      startupPlayValue_(currentSettingsKey_, "Startup Play"),
      volumeValue_(currentSettingsKey_, "Volume") {
  if (recentFilesKey_ != nullptr) RegQueryInfoKeyA(recentFilesKey_, &recentValueCount_);
  LoadSettings();
}

ofSettings::~ofSettings() {
  if (rootKey_ != nullptr) RegFlushKey(rootKey_);
  for (HKEY key : {recentFilesKey_, currentSettingsKey_, rootKey_}) {
    if (key != nullptr) RegCloseKey(key);
  }
}

void ofSettings::Flush() {
  if (rootKey_ != nullptr) RegFlushKey(rootKey_);
  TellNotices();
}

void ofSettings::LoadSettings() {
  if (minimizeToTrayValue_.GetDataSize() != 0)
    MinimizeToTray = minimizeToTrayValue_.GetDword() != 0;
  if (ascendingSortValue_.GetDataSize() != 0) AscendingSort = ascendingSortValue_.GetDword() != 0;
  if (repeatSongsListValue_.GetDataSize() != 0) {
    RepeatSongsList = repeatSongsListValue_.GetDword() != 0;
  }
  if (playSettingsValue_.GetDataSize() != 0) {
    const std::uint32_t value = playSettingsValue_.GetDword();
    PlaySettings = value <= 1 ? static_cast<std::int32_t>(value) : 2;
  }
  if (volumeValue_.GetDataSize() != 0)
    Volume = static_cast<std::int32_t>(std::min<std::uint32_t>(volumeValue_.GetDword(), 100));
  if (startupPlayValue_.GetDataSize() != 0) {
    const std::uint8_t* data = startupPlayValue_.GetData();
    StartupPlayFile = TextOf(data, startupPlayValue_.GetDataSize());
  }
  if (recentFilesKey_ == nullptr) return;
  const DWORD n = std::min<DWORD>(recentValueCount_, MaxRecentFiles > 0 ? MaxRecentFiles : 0);
  for (DWORD i = 0; i < n; ++i) {
    char name[kRecentNameBuffer];
    std::uint8_t data[kRecentDataBuffer];
    DWORD nameSize = sizeof name;
    DWORD dataSize = sizeof data;
    if (RegEnumValueA(recentFilesKey_, i, name, &nameSize, nullptr, data, &dataSize) !=
        ERROR_SUCCESS) {
      continue;
    }
    if (StartsWithNoCase(name, "FILE")) {
      RecentFiles.push_back(TextOf(data, dataSize));
    }
  }
}

void ofSettings::SetMinimizeToTray(bool value) {
  MinimizeToTray = value;
  minimizeToTrayValue_.SetDword(value ? 1 : 0);
  TellNotices();
}

void ofSettings::SetAscendingSort(bool value) {
  AscendingSort = value;
  ascendingSortValue_.SetDword(value ? 1 : 0);
  TellNotices();
}

void ofSettings::SetRepeatSongsList(bool value) {
  RepeatSongsList = value;
  repeatSongsListValue_.SetDword(value ? 1 : 0);
  TellNotices();
}

void ofSettings::SetPlaySettings(int value) {
  PlaySettings = value;
  playSettingsValue_.SetDword(value == 0 ? 0 : value == 1 ? 1 : 2);
  TellNotices();
}

void ofSettings::SetVolume(int percent) {
  Volume = std::clamp(percent, 0, 100);
  volumeValue_.SetDword(static_cast<std::uint32_t>(Volume));
}

void ofSettings::SetStartupPlayFile(const std::string& path) {
  StartupPlayFile = path;
  startupPlayValue_.SetString(path);
  TellNotices();
}

std::optional<std::string> ofSettings::GetStartupPlayFile() const {
  if (StartupPlayFile.empty()) return std::nullopt;
  return StartupPlayFile;
}

void ofSettings::AddRecentFile(const std::string& path) {
  if (path.empty() || MaxRecentFiles <= 0) return;
  // Opening the list that is already first changes nothing, so nothing is
  // written: each write replaces and syncs the settings file on the window's
  // thread, which a disk can hold for a tenth of a second.
  if (!RecentFiles.empty() && RecentFiles.front() == path) return;
  // Paths compare exactly: on Linux "Party.ofl" and "party.ofl" are two files.
  bool found = false;
  for (auto it = RecentFiles.begin(); it != RecentFiles.end(); ++it) {
    if (*it == path) {
      RecentFiles.erase(it);
      found = true;
      break;
    }
  }
  if (!found && static_cast<int>(RecentFiles.size()) >= MaxRecentFiles) RecentFiles.pop_back();
  RecentFiles.insert(RecentFiles.begin(), path);
  if (recentFilesKey_ == nullptr) return;
  for (std::size_t k = 0; k < RecentFiles.size(); ++k) {
    char name[24];
    std::snprintf(name, sizeof name, "File%u", static_cast<unsigned>(k + 1));
    ofRegValue(recentFilesKey_, name).SetString(RecentFiles[k]);
  }
  TellNotices();
}

void ofSettings::SetNoticeHandler(std::function<void(const std::string&)> handler) {
  noticeHandler_ = std::move(handler);
  TellNotices();
}

void ofSettings::TellNotices() {
  if (!noticeHandler_) return;
  for (std::string text = TakeRegistryNotice(); !text.empty(); text = TakeRegistryNotice())
    noticeHandler_(text);
}

std::optional<std::string> ofSettings::GetRecentFile(int firstCommand, int command) const {
  const long index = static_cast<long>(command) - firstCommand;
  if (index < 0 || index >= static_cast<long>(RecentFiles.size())) return std::nullopt;
  return RecentFiles[static_cast<std::size_t>(index)];
}

std::string RecentFileLabel(int number, const std::string& path) {
  char prefix[24];
  std::snprintf(prefix, sizeof prefix, "&%u. ", static_cast<unsigned>(number));
  std::string shown = path;
  const std::string_view extension = PathExtension(path);
  for (const char* listExtension : {".OFL", ".LST", ".M3U", ".PLS"}) {
    if (EqualNoCase(extension, listExtension)) {
      shown.resize(path.size() - extension.size());
      break;
    }
  }
  std::string label = prefix;
  for (char c : shown) {
    if (c == '&') label += '&';
    label += c;
  }
  return label;
}

void ofSettings::AddRecentFilesToMenu(QMenu* menu, int firstCommand, int position) const {
  if (menu == nullptr || RecentFiles.empty()) return;
  QAction* before = nullptr;
  if (position != -1) {
    for (QAction* action : menu->actions()) {
      if (!action->isSeparator() && action->data().isValid() &&
          action->data().toInt() == position) {
        before = action;
        break;
      }
    }
  }
  if (before == nullptr) menu->addSeparator();
  for (std::size_t k = 0; k < RecentFiles.size(); ++k) {
    const std::string label = RecentFileLabel(static_cast<int>(k + 1), RecentFiles[k]);
    auto* action = new QAction(
        QString::fromLocal8Bit(label.data(), static_cast<qsizetype>(label.size())), menu);
    action->setData(firstCommand + static_cast<int>(k));
    menu->insertAction(before, action);
  }
  if (before != nullptr) menu->insertSeparator(before);
}
