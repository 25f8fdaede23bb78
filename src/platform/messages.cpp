#include "messages.h"

#include <QCoreApplication>
#include <QThread>

namespace platform {

WindowMessageEvent::WindowMessageEvent(uint32_t message, WPARAM wParam, LPARAM lParam)
    : QEvent(EventType()), message_(message), wParam_(wParam), lParam_(lParam) {}

QEvent::Type WindowMessageEvent::EventType() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

const WindowMessageEvent* AsWindowMessage(const QEvent* event) {
  if (event == nullptr || event->type() != WindowMessageEvent::EventType()) return nullptr;
  return static_cast<const WindowMessageEvent*>(event);
}

bool PostMessage(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  if (window == nullptr) return false;
  QCoreApplication::postEvent(window, new WindowMessageEvent(message, wParam, lParam));
  return true;
}

LRESULT SendMessage(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  if (window == nullptr) return 0;
  WindowMessageEvent event(message, wParam, lParam);
  if (window->thread() == QThread::currentThread()) {
    QCoreApplication::sendEvent(window, &event);
  } else {
    QMetaObject::invokeMethod(
        window, [window, &event] { QCoreApplication::sendEvent(window, &event); },
        Qt::BlockingQueuedConnection);
  }
  return event.result();
}

}  // namespace platform
