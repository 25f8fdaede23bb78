#include "check_boxes.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

#include "app_error.h"
#include "command.h"
#include "control_accessibility.h"

// --- ZOLVCheckBox ----------------------------------------------------------

ZOLVCheckBox::ZOLVCheckBox(QWidget* parent, int id, int x, int y, int w, int h,
                           const QPixmap* bitmap, bool ownsBitmap)
    : QWidget(parent), SkinnedControl(bitmap, ownsBitmap) {
  SetControlId(this, id);
  setGeometry(x, y, w, h);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::TabFocus);
}

void ZOLVCheckBox::SetChecked(bool checked) {
  if (checked == Checked) return;
  Checked = checked;
  update();
  NotifyAccessibleCheckedChanged(this);
}

void ZOLVCheckBox::Clicked() {
  Checked = !Checked;
  update();
  NotifyAccessibleCheckedChanged(this);
  PostCommand(parentWidget(), ControlIdOf(this), this);
}

void ZOLVCheckBox::focusInEvent(QFocusEvent* event) {
  FocusMarked = KeyboardFocus(event->reason());
  QWidget::focusInEvent(event);
}

void ZOLVCheckBox::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if ((key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) &&
      !event->isAutoRepeat()) {
    Clicked();
    return;
  }
  QWidget::keyPressEvent(event);
}

void ZOLVCheckBox::paintEvent(QPaintEvent*) {
  QPixmap buffer = ScreenBuffer(*this);
  {
    QPainter painter(&buffer);
    const QRect client(QPoint(0, 0), size());
    if (Checked)
      DrawChecked(painter, client, Bitmap);
    else
      DrawUnchecked(painter, client, Bitmap);
    if (hasFocus() && FocusMarked) DrawFocusMark(painter, client);
  }
  QPainter(this).drawPixmap(0, 0, buffer);
}

void ZOLVCheckBox::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton)
    Clicked();
  else
    QWidget::mousePressEvent(event);
}

// --- ofCheckBox ------------------------------------------------------------

ofCheckBox::ofCheckBox(QWidget* parent, int id, int x, int y, int w, int h, int sourceX,
                       int sourceY, const QPixmap* bitmap)
    : ZOLVCheckBox(parent, id, x, y, w, h, bitmap, false), SourceX(sourceX), SourceY(sourceY) {}

void ofCheckBox::DrawChecked(QPainter& painter, const QRect& rect, const QPixmap* bitmap) {
  CopyImage(painter, rect, bitmap, ImageOrigin(QPoint(SourceX, SourceY), rect.size(), 0));
}

void ofCheckBox::DrawUnchecked(QPainter& painter, const QRect& rect, const QPixmap* bitmap) {
  CopyImage(painter, rect, bitmap, ImageOrigin(QPoint(SourceX, SourceY), rect.size(), 1));
}

// --- ZOLVRadioButton -------------------------------------------------------

namespace {
ZOLVRadioButtonsGroup* RequireGroup(ZOLVRadioButtonsGroup* group) {
  if (group == nullptr) throw AppError("Invalid radio button group!");
  return group;
}
}  // namespace

ZOLVRadioButton::ZOLVRadioButton(QWidget* parent, int id, int x, int y, int w, int h,
                                 ZOLVRadioButtonsGroup* group, const QPixmap* bitmap,
                                 bool ownsBitmap)
    : ZOLVCheckBox(parent, id, x, y, w, h, bitmap, ownsBitmap), Group(RequireGroup(group)) {
  Group->Add(this);
}

ZOLVRadioButton::~ZOLVRadioButton() {
  if (Group != nullptr) Group->Remove(this);
}

void ZOLVRadioButton::Clicked() {
  if (Group != nullptr) Group->Select(this);
}

// --- ofRadioButton ---------------------------------------------------------

ofRadioButton::ofRadioButton(QWidget* parent, int id, int x, int y, int w, int h,
                             ZOLVRadioButtonsGroup* group, int sourceX, int sourceY,
                             const QPixmap* bitmap)
    : ZOLVRadioButton(parent, id, x, y, w, h, group, bitmap, false),
      SourceX(sourceX),
      SourceY(sourceY) {}

void ofRadioButton::DrawChecked(QPainter& painter, const QRect& rect, const QPixmap* bitmap) {
  CopyImage(painter, rect, bitmap, ImageOrigin(QPoint(SourceX, SourceY), rect.size(), 0));
}

void ofRadioButton::DrawUnchecked(QPainter& painter, const QRect& rect, const QPixmap* bitmap) {
  CopyImage(painter, rect, bitmap, ImageOrigin(QPoint(SourceX, SourceY), rect.size(), 1));
}

// --- ZOLVRadioButtonsGroup -------------------------------------------------

ZOLVRadioButtonsGroup::~ZOLVRadioButtonsGroup() {
  for (const auto& member : members_)
    if (member) member->Group = nullptr;
}

int ZOLVRadioButtonsGroup::GetSelectedId() const {
  for (const auto& member : members_)
    if (member && member->Checked) return ControlIdOf(member.data());
  return -1;
}

void ZOLVRadioButtonsGroup::SelectById(int id) {
  for (const auto& member : members_)
    if (member && ControlIdOf(member.data()) == id) {
      Select(member.data());
      return;
    }
}

void ZOLVRadioButtonsGroup::Select(ZOLVRadioButton* member) {
  if (!GroupEnabled || member == nullptr || !members_.contains(member)) return;
  for (const auto& other : members_)
    if (other) other->SetChecked(other.data() == member);
  member->update();
  PostCommand(member->parentWidget(), ControlIdOf(member), member);
}

void ZOLVRadioButtonsGroup::Add(ZOLVRadioButton* member) {
  if (member != nullptr && !members_.contains(member)) members_.append(member);
}

void ZOLVRadioButtonsGroup::Remove(ZOLVRadioButton* member) {
  members_.removeAll(member);
}
