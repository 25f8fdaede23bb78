// Numeric window messages over Qt events.
//
// The player's windows talk to each other with numeric messages (a message id,
// a word parameter and a long parameter; the ids are in window_messages.h). Here
// a message travels as a WindowMessageEvent to any QObject, usually a widget. A
// receiver handles it in its event() override:
//
//   bool MyWindow::event(QEvent* e) {
//     if (auto* m = platform::AsWindowMessage(e)) { ...; m->setResult(1); return true; }
//     return QWidget::event(e);
//   }
//
// A NOTE ON THREADS: PostMessage may be called from any thread; the message is
// handled later on the receiver's thread by its event loop. SendMessage handles
// the message at once; called from another thread than the receiver's it blocks
// until the receiver's thread has handled it.
#ifndef PLATFORM_MESSAGES_H
#define PLATFORM_MESSAGES_H

#include <QEvent>
#include <QObject>
#include <cstdint>

namespace platform {

using HWND = QObject*;     // a window (any QObject that handles window messages)
using WPARAM = uintptr_t;  // word parameter; wide enough for an address
using LPARAM = intptr_t;   // long parameter
using LRESULT = intptr_t;  // what the handler of a sent message answers

class WindowMessageEvent final : public QEvent {
 public:
  WindowMessageEvent(uint32_t message, WPARAM wParam, LPARAM lParam);

  // The Qt event type of every window message (registered once).
  static QEvent::Type EventType();

  uint32_t message() const { return message_; }
  WPARAM wParam() const { return wParam_; }
  LPARAM lParam() const { return lParam_; }
  // The answer returned by SendMessage; 0 unless the handler sets it.
  LRESULT result() const { return result_; }
  void setResult(LRESULT result) const { result_ = result; }

 private:
  uint32_t message_;
  WPARAM wParam_;
  LPARAM lParam_;
  mutable LRESULT result_ = 0;
};

// The window message carried by event, or null when it is another event.
const WindowMessageEvent* AsWindowMessage(const QEvent* event);

// Queues the message for window and returns at once. False when window is null.
// Any thread.
bool PostMessage(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);

// Has window handle the message now and returns the handler's result (0 when
// window is null or does not handle it). Blocks; see the note on threads.
LRESULT SendMessage(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);

}  // namespace platform

#endif  // PLATFORM_MESSAGES_H
