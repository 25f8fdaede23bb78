// What screen readers learn of the skinned controls and the displays.
//
// The skinned buttons are push buttons already (Qt's button interface); the
// check box and the radio buttons are plain windows that draw themselves, and
// the displays are black windows that draw text. InstallControlAccessibility
// gives them their roles: the check box a check box and the play-order
// buttons radio buttons, both checkable and pressed by their default action;
// the time display, ticker tape and banner labels whose name is what they
// show. The other names and the descriptions are the widgets' accessible
// names and descriptions (the main window sets them from its help texts).
//
// User-interface thread only. Installing twice changes nothing.
#ifndef CONTROLS_CONTROL_ACCESSIBILITY_H
#define CONTROLS_CONTROL_ACCESSIBILITY_H

class QString;
class QWidget;

void InstallControlAccessibility();

// The text a display shows, as its accessible name gives it: the ticker's
// title, the banner's line, the time display's state and time ("Playing
// 1:05"). Empty for any other window.
QString DisplayedText(const QWidget* display);

// Tells assistive tools that what widget shows (its name, or its checked
// state for a check box or radio button) changed.
void NotifyAccessibleNameChanged(QWidget* widget);
void NotifyAccessibleCheckedChanged(QWidget* widget);

#endif  // CONTROLS_CONTROL_ACCESSIBILITY_H
