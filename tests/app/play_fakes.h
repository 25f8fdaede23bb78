// Stand-ins for the play controller's interfaces: a scripted song player, a
// plain songs list, a view that records what the displays were told, and
// dialogs with scripted answers.
#ifndef TESTS_APP_PLAY_FAKES_H
#define TESTS_APP_PLAY_FAKES_H

#include <QFile>
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app_error.h"
#include "dialogs.h"
#include "play_controller.h"

// Logs every call as a word ("play Title", "play Title > wave", "stop",
// "pause", "resume", "seek 1234"). A conversion writes a small file at the
// wave path, as the decoder would.
class FakeSongPlayer : public SongPlayer {
 public:
  bool IsActive() const override { return active; }
  bool IsPaused() const override { return paused; }
  int32_t SongLength() const override { return length; }
  void Play(const SongsListItem& item, const std::string& waveFile) override {
    log.push_back("play " + item.Title + (waveFile.empty() ? "" : " > wave"));
    if (failing.count(item.Title)) throw AppError("The song, " + item.Title + " does not exist!");
    played.push_back(item);
    wave = waveFile;
    if (!waveFile.empty()) {
      QFile out(QString::fromLocal8Bit(waveFile.c_str()));
      if (out.open(QIODevice::WriteOnly)) out.write(QByteArray(100, 'w'));
    }
    active = true;
    paused = false;
    position = 0;
    next = nullptr;
  }
  void Stop() override {
    log.push_back("stop");
    active = paused = false;
    next = nullptr;
  }
  void Pause() override {
    log.push_back("pause");
    paused = true;
  }
  void Resume() override {
    log.push_back("resume");
    paused = false;
  }
  void Seek(int32_t ms) override {
    log.push_back("seek " + std::to_string(ms));
    position = ms;
    paused = false;
  }
  int32_t GetPosition() override {
    ++positionReads;
    if (!positionError.empty()) throw AppError(positionError);
    return position;
  }
  bool IsSeekable() override { return seekable; }
  void PrepareNext(const SongsListItem* item) override {
    // A song already on its way to the device is not taken back.
    if (!holdPrepared || next == nullptr) {
      next = item;
      if (item != nullptr) nextItem = *item;
    }
    prepared.push_back(item != nullptr ? item->Title : "-");
  }
  const SongsListItem* StartedEntry() const override { return started; }

  // The song came to its end (the window then reports it to the controller).
  void End() {
    active = paused = false;
    next = nullptr;
  }
  // The player moved on to the song made ready (the window then reports it
  // to the controller); false when none was.
  bool MoveOn() {
    if (next == nullptr) return false;
    // The player plays its own copy: the entry may have left the list.
    log.push_back("next " + nextItem.Title);
    played.push_back(nextItem);
    started = next;
    next = nullptr;
    position = 0;
    return true;
  }

  bool active = false, paused = false, seekable = true;
  int32_t length = 60000, position = 0;
  int positionReads = 0;
  std::string positionError;
  std::set<std::string> failing;  // titles whose Play throws
  std::vector<std::string> log;
  std::vector<SongsListItem> played;
  std::string wave;
  const SongsListItem* next = nullptr;     // made ready by PrepareNext (only compared)
  SongsListItem nextItem;                  // its copy
  const SongsListItem* started = nullptr;  // the one MoveOn started
  std::vector<std::string> prepared;       // each PrepareNext: the title, "-" for none
  bool holdPrepared = false;               // PrepareNext keeps a song made ready before
};

class FakeSongs : public SongsSource {
 public:
  int SongCount() const override { return static_cast<int>(rows.size()); }
  const SongsListItem* Song(int row) const override {
    return row >= 0 && row < SongCount() ? rows[static_cast<size_t>(row)].get() : nullptr;
  }
  int FirstSelectedRow() const override { return selected; }

  SongsListItem* Add(const std::string& title, const std::string& file = "") {
    rows.push_back(
        std::make_unique<SongsListItem>(title, file.empty() ? "/music/" + title + ".mp3" : file));
    return rows.back().get();
  }
  std::vector<std::unique_ptr<SongsListItem>> rows;
  int selected = -1;
};

struct BannerShown {
  QString text;
  bool highlight, autoTiming;
  int ms;
};

class FakeView : public PlayView {
 public:
  void SetTimeDisplay(int s, int32_t ms) override {
    state = s;
    time = ms;
  }
  void SetTickerText(const QString& text) override { ticker = text; }
  void SetCaption(const QString& text) override { caption = text; }
  void SetTrayTip(const QString& text) override { trayTip = text; }
  void ShowBanner(const QString& text, bool highlight, bool autoTiming, int ms) override {
    banners.push_back({text, highlight, autoTiming, ms});
  }
  bool IsWindowVisible() const override { return visible; }
  bool IsWindowMinimized() const override { return minimized; }
  void BringToFront() override { ++broughtToFront; }
  bool RepeatSongsList() const override { return repeat; }
  int PlayOrder() const override { return order; }
  void StoreRepeatSongsList(bool on) override { storedRepeat = on; }
  void StorePlayOrder(int o) override { storedOrder = o; }

  QString LastBanner() const { return banners.empty() ? QString() : banners.back().text; }

  int state = -1, time = -1;
  QString ticker, caption, trayTip;
  std::vector<BannerShown> banners;
  bool visible = true, minimized = false, repeat = false;
  int order = PlayController::PlaySequential;
  int broughtToFront = 0;
  int storedRepeat = -1, storedOrder = -1;
};

class FakeDialogs : public Dialogs {
 public:
  QStringList OpenFiles(FileDialogData&, const FileDialogRequest&) override { return {}; }
  std::optional<QString> SaveFile(FileDialogData& data, const FileDialogRequest& request) override {
    asked.push_back(data.fileName);
    lastRequest = request;
    if (errorCode != 0) data.errorCode = errorCode;
    if (answer) data.fileName = *answer;
    return answer;
  }
  platform::MsgBoxAnswer Message(const std::string& text, platform::MsgBoxButtons,
                                 platform::MsgBoxIcon) override {
    messages.push_back(text);
    return platform::MsgBoxAnswer::Ok;
  }
  void Beep() override { ++beeps; }

  std::optional<QString> answer;  // what the save dialog returns
  int errorCode = 0;
  std::vector<QString> asked;  // the name field each time the dialog opened
  FileDialogRequest lastRequest;
  std::vector<std::string> messages;
  int beeps = 0;
};

// r values for the controller, in order, then zeros.
class ScriptedRandom {
 public:
  explicit ScriptedRandom(std::deque<unsigned> values) : values_(std::move(values)) {}
  unsigned operator()() {
    if (values_.empty()) return 0;
    const unsigned r = values_.front();
    values_.pop_front();
    return r;
  }

 private:
  std::deque<unsigned> values_;
};

#endif  // TESTS_APP_PLAY_FAKES_H
