// ofAboutDialog: the about box, with the program's icon, version, a notice
// and two links (the web page and the e-mail address), which open through the
// desktop's URL handler. Modal; no result is used.
//
// User-interface thread only.
#ifndef APP_ABOUT_DIALOG_H
#define APP_ABOUT_DIALOG_H

#include <QDialog>
#include <QUrl>
#include <functional>

class ofAboutDialog : public QDialog {
 public:
  static constexpr int kWebLinkId = 1231;
  static constexpr int kMailLinkId = 1232;
  static const char* const kWebAddress;   // shown and opened by link 1231
  static const char* const kMailAddress;  // shown by link 1232, opened as mailto:

  explicit ofAboutDialog(QWidget* parent);

  // What opens a link; QDesktopServices::openUrl by default. A failure to
  // open is ignored.
  void SetUrlOpener(std::function<void(const QUrl&)> opener) { opener_ = std::move(opener); }

  // Dialog units of this dialog's font, converted to pixels.
  QRect DialogRect(int x, int y, int w, int h) const;

 protected:
  bool event(QEvent* event) override;

 private:
  std::function<void(const QUrl&)> opener_;
};

#endif  // APP_ABOUT_DIALOG_H
