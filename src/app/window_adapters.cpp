#include "window_adapters.h"

#include <QWidget>

#include "banner_message_window.h"
#include "check_boxes.h"
#include "control_accessibility.h"
#include "list_window.h"
#include "orfeola_player.h"
#include "play_order.h"
#include "settings.h"
#include "ticker_tape_window.h"
#include "timer_window.h"

// --- OrfeolaSongPlayer ------------------------------------------------------

bool OrfeolaSongPlayer::IsActive() const {
  return player_.Playing();
}
bool OrfeolaSongPlayer::IsPaused() const {
  return player_.Paused();
}
int32_t OrfeolaSongPlayer::SongLength() const {
  return player_.Length;
}
void OrfeolaSongPlayer::Play(const SongsListItem& item, const std::string& waveFile) {
  player_.Play(item, waveFile.empty() ? nullptr : waveFile.c_str());
}
void OrfeolaSongPlayer::Stop() {
  player_.Stop();
}
void OrfeolaSongPlayer::Pause() {
  player_.Pause();
}
void OrfeolaSongPlayer::Resume() {
  player_.Resume();
}
void OrfeolaSongPlayer::Seek(int32_t ms) {
  player_.Seek(ms);
}
int32_t OrfeolaSongPlayer::GetPosition() {
  return player_.GetPosition();
}
bool OrfeolaSongPlayer::IsSeekable() {
  return player_.IsSeekable();
}
void OrfeolaSongPlayer::PrepareNext(const SongsListItem* next) {
  player_.PrepareNext(next);
}
const SongsListItem* OrfeolaSongPlayer::StartedEntry() const {
  return static_cast<const SongsListItem*>(player_.StartedKey());
}

// --- ListWindowSongs ----------------------------------------------------------

int ListWindowSongs::SongCount() const {
  return list_.SongCount();
}
const SongsListItem* ListWindowSongs::Song(int row) const {
  return list_.Songs().GetSong(row);
}
int ListWindowSongs::FirstSelectedRow() const {
  const std::vector<int> selected = list_.SelectedIndexes();
  return selected.empty() ? -1 : selected.front();
}

// --- WindowPlayView -------------------------------------------------------------

void WindowPlayView::SetTimeDisplay(int state, int32_t ms) {
  w_.timeDisplay.SetStateAndTime(state, ms);
}
void WindowPlayView::SetTickerText(const QString& text) {
  w_.ticker.SetText(text);
  NotifyAccessibleNameChanged(&w_.ticker);
}
void WindowPlayView::SetCaption(const QString& text) {
  w_.window.setWindowTitle(text);
}
void WindowPlayView::SetTrayTip(const QString& text) {
  if (trayTip) trayTip(text);
}
void WindowPlayView::ShowBanner(const QString& text, bool highlight, bool autoTiming, int ms) {
  w_.banner.ShowMessage(text, highlight, autoTiming, ms);
  NotifyAccessibleNameChanged(&w_.banner);
}
bool WindowPlayView::IsWindowVisible() const {
  return w_.window.isVisible();
}
bool WindowPlayView::IsWindowMinimized() const {
  return w_.window.isMinimized();
}
void WindowPlayView::BringToFront() {
  if (!w_.window.isVisible()) return;
  w_.window.raise();
  w_.window.activateWindow();
}
bool WindowPlayView::RepeatSongsList() const {
  return w_.repeatBox.IsChecked();
}
int WindowPlayView::PlayOrder() const {
  return PlayOrder::OfCommand(w_.playOrder.GetSelectedId());
}
// A setting is written through to its file only when it changes (set-up
// selects the stored order, which comes back here as a click).
void WindowPlayView::StoreRepeatSongsList(bool on) {
  if (w_.settings.RepeatSongsList != on) w_.settings.SetRepeatSongsList(on);
}
void WindowPlayView::StorePlayOrder(int order) {
  if (w_.settings.PlaySettings != order) w_.settings.SetPlaySettings(order);
}
