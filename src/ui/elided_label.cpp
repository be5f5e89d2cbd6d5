/*
 * Paints its text itself, elided to the contents width, while reporting a zero-width size hint so
 * that only the layout sets its width.
 */
#include "ui/elided_label.h"

#include <QFontMetrics>
#include <QPainter>

namespace vbm {

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  // The layout gives the width; the text asks for none.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void ElidedLabel::SetFullText(const QString& text) {
  // The same text returns early, so repeated refreshes neither reset the text nor the tooltip.
  if (text == this->text()) return;
  setText(text);
  setToolTip(text);
}

QString ElidedLabel::shownText() const {
  return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

// Zero width; the height is one line plus the frame at top and bottom.
QSize ElidedLabel::sizeHint() const { return {0, fontMetrics().lineSpacing() + 2 * frameWidth()}; }

QSize ElidedLabel::minimumSizeHint() const { return sizeHint(); }

void ElidedLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  drawFrame(&painter);
  painter.setPen(palette().color(foregroundRole()));
  painter.drawText(contentsRect(), Qt::AlignLeft | Qt::AlignVCenter, shownText());
}

}  // namespace vbm
