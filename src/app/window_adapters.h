// The window adapters: the play controller's interfaces over the real
// window's parts, the song player OrfeolaPlayer, the songs list window
// ofListWindow, and the main window's displays, play-order controls and
// settings. They are handed the parts they use; they do not know the main
// window.
//
// User-interface thread only.
#ifndef APP_WINDOW_ADAPTERS_H
#define APP_WINDOW_ADAPTERS_H

#include <functional>

#include "play_controller.h"

class BannerMessageWindow;
class OrfeolaPlayer;
class QWidget;
class TickerTapeWindow;
class TimerWindow;
class ZOLVRadioButtonsGroup;
class ofCheckBox;
class ofListWindow;
class ofSettings;

class OrfeolaSongPlayer : public SongPlayer {
 public:
  explicit OrfeolaSongPlayer(OrfeolaPlayer& player) : player_(player) {}
  bool IsActive() const override;
  bool IsPaused() const override;
  int32_t SongLength() const override;
  void Play(const SongsListItem& item, const std::string& waveFile) override;
  void Stop() override;
  void Pause() override;
  void Resume() override;
  void Seek(int32_t ms) override;
  int32_t GetPosition() override;
  bool IsSeekable() override;
  void PrepareNext(const SongsListItem* next) override;
  const SongsListItem* StartedEntry() const override;

 private:
  OrfeolaPlayer& player_;
};

class ListWindowSongs : public SongsSource {
 public:
  explicit ListWindowSongs(ofListWindow& list) : list_(list) {}
  int SongCount() const override;
  const SongsListItem* Song(int row) const override;
  int FirstSelectedRow() const override;

 private:
  ofListWindow& list_;
};

class WindowPlayView : public PlayView {
 public:
  // The parts of the main window that the view shows and reads; all outlive
  // the view.
  struct Parts {
    QWidget& window;
    TimerWindow& timeDisplay;
    TickerTapeWindow& ticker;
    BannerMessageWindow& banner;
    ofCheckBox& repeatBox;
    ZOLVRadioButtonsGroup& playOrder;
    ofSettings& settings;
  };
  explicit WindowPlayView(const Parts& parts) : w_(parts) {}
  void SetTimeDisplay(int state, int32_t ms) override;
  void SetTickerText(const QString& text) override;
  void SetCaption(const QString& text) override;
  void SetTrayTip(const QString& text) override;
  void ShowBanner(const QString& text, bool highlight, bool autoTiming, int ms) override;
  bool IsWindowVisible() const override;
  bool IsWindowMinimized() const override;
  void BringToFront() override;
  bool RepeatSongsList() const override;
  int PlayOrder() const override;
  void StoreRepeatSongsList(bool on) override;
  void StorePlayOrder(int order) override;

  // Receives the caption while the window is hidden (the notification-area
  // icon's tip).
  std::function<void(const QString&)> trayTip;

 private:
  Parts w_;
};

#endif  // APP_WINDOW_ADAPTERS_H
