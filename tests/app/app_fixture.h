// Shared pieces of the application tests.
#ifndef TESTS_APP_FIXTURE_H
#define TESTS_APP_FIXTURE_H

#include <QPoint>
#include <QString>
#include <ostream>

// Lets test failures print Qt values.
inline std::ostream& operator<<(std::ostream& os, const QString& s) {
  return os << s.toStdString();
}
inline std::ostream& operator<<(std::ostream& os, const QPoint& p) {
  return os << "(" << p.x() << ", " << p.y() << ")";
}

#include <QObject>
#include <QString>
#include <memory>
#include <string>
#include <vector>

class ResourceLibrary;

// Records the ids of the commands that reach window, before the window
// handles them.
class CommandRecorder : public QObject {
 public:
  explicit CommandRecorder(QObject* window) { window->installEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override;
  std::vector<int> ids;
};

// The resource library of this build (bin/zolvof.rcc), loaded once.
ResourceLibrary& BuiltResources();

// A fresh, empty per-user settings folder for the next ofSettings.
void ResetSettingsFolder();

// The texts of the errors that reached the test application's top-level
// handler (thrown from the event loop, as the program's ofApp catches them)
// since the last call.
std::vector<std::string> TakeUnhandledErrors();

// Closes the modal dialog that the next nested event loop opens and
// returns its window title through title (when given).
void CloseNextModal(QString* title = nullptr);

#endif  // TESTS_APP_FIXTURE_H
