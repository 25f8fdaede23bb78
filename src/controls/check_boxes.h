// Skinned check box and radio buttons.
//
// ZOLVCheckBox is a plain child window that draws itself through DrawChecked
// and DrawUnchecked and flips its state when clicked; ofCheckBox takes its
// two images from a strip of the skin (image 1 checked, image 2 unchecked).
// ZOLVRadioButton is a check box whose click selects it through its
// ZOLVRadioButtonsGroup; ofRadioButton takes its images from the skin.
//
// A toggle or a selection is reported by posting the control id, with the
// control as source, to the control's parent window (see command.h). Both
// take the keyboard focus with Tab, show it with the skin's focus mark and
// are clicked with Space or Return.
// User-interface thread only.
#ifndef CONTROLS_CHECK_BOXES_H
#define CONTROLS_CHECK_BOXES_H

#include <QList>
#include <QPointer>
#include <QWidget>

#include "skinned_control.h"

class ZOLVCheckBox : public QWidget, public SkinnedControl {
 public:
  ZOLVCheckBox(QWidget* parent, int id, int x, int y, int w, int h, const QPixmap* bitmap,
               bool ownsBitmap);

  bool IsChecked() const { return Checked; }
  // Sets the state and repaints; posts nothing (for setting up from the settings).
  void SetChecked(bool checked);

  // What a left click does: flip Checked, repaint, post the command.
  virtual void Clicked();

  bool Checked = false;

 protected:
  virtual void DrawChecked(QPainter& painter, const QRect& rect, const QPixmap* bitmap) = 0;
  virtual void DrawUnchecked(QPainter& painter, const QRect& rect, const QPixmap* bitmap) = 0;

  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
};

class ofCheckBox : public ZOLVCheckBox {
 public:
  ofCheckBox(QWidget* parent, int id, int x, int y, int w, int h, int sourceX, int sourceY,
             const QPixmap* bitmap);

  int SourceX;
  int SourceY;

 protected:
  void DrawChecked(QPainter& painter, const QRect& rect, const QPixmap* bitmap) override;
  void DrawUnchecked(QPainter& painter, const QRect& rect, const QPixmap* bitmap) override;
};

class ZOLVRadioButtonsGroup;

class ZOLVRadioButton : public ZOLVCheckBox {
 public:
  // Adds itself to group, which must not be null: a null group raises the
  // application error "Invalid radio button group!". The group does not own
  // the button; a destroyed button leaves its group.
  ZOLVRadioButton(QWidget* parent, int id, int x, int y, int w, int h, ZOLVRadioButtonsGroup* group,
                  const QPixmap* bitmap, bool ownsBitmap);
  ~ZOLVRadioButton() override;

  // Selects this button through its group (a click on a checked button keeps
  // it checked and posts the command again).
  void Clicked() override;

  ZOLVRadioButtonsGroup* Group;  // null once the group is gone
};

class ofRadioButton : public ZOLVRadioButton {
 public:
  ofRadioButton(QWidget* parent, int id, int x, int y, int w, int h, ZOLVRadioButtonsGroup* group,
                int sourceX, int sourceY, const QPixmap* bitmap);

  int SourceX;
  int SourceY;

 protected:
  void DrawChecked(QPainter& painter, const QRect& rect, const QPixmap* bitmap) override;
  void DrawUnchecked(QPainter& painter, const QRect& rect, const QPixmap* bitmap) override;
};

// The radio buttons of one choice, in the order they were added.
class ZOLVRadioButtonsGroup {
 public:
  ZOLVRadioButtonsGroup() = default;
  // Members that outlive the group are left without one.
  ~ZOLVRadioButtonsGroup();
  ZOLVRadioButtonsGroup(const ZOLVRadioButtonsGroup&) = delete;
  ZOLVRadioButtonsGroup& operator=(const ZOLVRadioButtonsGroup&) = delete;

  // The control id of the first checked member; -1 when none is checked.
  int GetSelectedId() const;
  // Selects the first member with control id id; nothing when none has it.
  void SelectById(int id);
  // When GroupEnabled: checks member, unchecks every other member (each
  // repainted) and posts the member's command to its parent. Nothing when the
  // group is disabled or member is not in the group.
  void Select(ZOLVRadioButton* member);

  void Add(ZOLVRadioButton* member);
  void Remove(ZOLVRadioButton* member);
  int Count() const { return static_cast<int>(members_.size()); }

  bool GroupEnabled = true;

 private:
  QList<QPointer<ZOLVRadioButton>> members_;
};

#endif  // CONTROLS_CHECK_BOXES_H
