// A one-line plain-text label that never widens its column: a text longer than the room it has is
// cut at its right end with "…", and the whole text is its tooltip. text() is the whole text.
#pragma once

#include <QLabel>
#include <QString>

namespace vbm {

class ElidedLabel : public QLabel {
  Q_OBJECT

 public:
  explicit ElidedLabel(QWidget* parent = nullptr);

  // Sets the whole text (the tooltip follows).
  void SetFullText(const QString& text);
  // The text as it is painted at the present width.
  QString shownText() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace vbm
