#include "control_accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QString>

#include "banner_message_window.h"
#include "check_boxes.h"
#include "ticker_tape_window.h"
#include "timer_window.h"

namespace {

// The check box and the radio buttons: checkable, pressed by their action.
class CheckAccessible : public QAccessibleWidget {
 public:
  CheckAccessible(ZOLVCheckBox* box, QAccessible::Role role) : QAccessibleWidget(box, role) {}
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.checkable = true;
    s.checked = Box()->IsChecked();
    return s;
  }
  QStringList actionNames() const override {
    return QStringList{pressAction(), toggleAction()} + QAccessibleWidget::actionNames();
  }
  void doAction(const QString& name) override {
    if (name == pressAction() || name == toggleAction())
      Box()->Clicked();
    else
      QAccessibleWidget::doAction(name);
  }

 private:
  ZOLVCheckBox* Box() const { return static_cast<ZOLVCheckBox*>(widget()); }
};

// A display: a label whose name is what it shows.
class DisplayAccessible : public QAccessibleWidget {
 public:
  explicit DisplayAccessible(QWidget* display)
      : QAccessibleWidget(display, QAccessible::StaticText) {}
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) return DisplayedText(widget());
    return QAccessibleWidget::text(t);
  }
};

QAccessibleInterface* Factory(const QString& className, QObject* object) {
  (void)className;
  if (auto* radio = dynamic_cast<ZOLVRadioButton*>(object))
    return new CheckAccessible(radio, QAccessible::RadioButton);
  if (auto* box = dynamic_cast<ZOLVCheckBox*>(object))
    return new CheckAccessible(box, QAccessible::CheckBox);
  if (dynamic_cast<TickerTapeWindow*>(object) != nullptr ||
      dynamic_cast<TimerWindow*>(object) != nullptr ||
      dynamic_cast<BannerMessageWindow*>(object) != nullptr)
    return new DisplayAccessible(static_cast<QWidget*>(object));
  return nullptr;
}

QString StateName(int state) {
  switch (state) {
    case TimerWindow::Playing:
      return "Playing";
    case TimerWindow::Paused:
      return "Paused";
    case TimerWindow::Rewinding:
      return "Rewinding";
    case TimerWindow::FastForwarding:
      return "Fast forwarding";
    default:
      return "Stopped";
  }
}

}  // namespace

void InstallControlAccessibility() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  QAccessible::installFactory(Factory);
}

QString DisplayedText(const QWidget* display) {
  if (const auto* ticker = dynamic_cast<const TickerTapeWindow*>(display)) return ticker->Text;
  if (const auto* banner = dynamic_cast<const BannerMessageWindow*>(display))
    return banner->CurrentLineText();
  if (const auto* timer = dynamic_cast<const TimerWindow*>(display))
    return StateName(timer->State) + ' ' + TimerWindow::FormatTime(timer->TimeMs);
  return {};
}

void NotifyAccessibleNameChanged(QWidget* widget) {
  if (!QAccessible::isActive()) return;
  QAccessibleEvent event(widget, QAccessible::NameChanged);
  QAccessible::updateAccessibility(&event);
}

void NotifyAccessibleCheckedChanged(QWidget* widget) {
  if (!QAccessible::isActive()) return;
  QAccessible::State changed;
  changed.checked = true;
  QAccessibleStateChangeEvent event(widget, changed);
  QAccessible::updateAccessibility(&event);
}
