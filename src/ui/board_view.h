// The board: squares, coordinates, pieces, the last-move line and the piece being dragged, all
// painted from the session's board view state. Pointer events become the session's pointer
// handlers in layout units relative to the pressed square's image.
#pragma once

#include <QPainterPath>
#include <QPointF>
#include <QLineF>
#include <QWidget>
#include <array>

#include "chess/types.h"

namespace vbm {

class Session;

class BoardWidget : public QWidget {
  Q_OBJECT

 public:
  explicit BoardWidget(Session& session, QWidget* parent = nullptr);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

  // Pixels per layout unit at the current size.
  double Scale() const;
  // Widget pixel position of a layout point of the board (units from the board's top-left).
  QPointF PixelOf(double unitX, double unitY) const;
  // Widget pixel position of the centre of square s.
  QPoint SquareCentre(int s) const;
  // The last-move line in widget pixels: from the centre of its first square to the centre of
  // its second, where the board shows them now.
  QLineF LastMoveLine() const;

 signals:
  // A pointer handler has run; the window brings every widget up to date.
  void changed();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  // Backspace or Left takes the last move back.
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  QPointF Origin() const;
  QPointF UnitsOf(const QPointF& pixel) const;
  bool Flipped() const;
  // The pointer position relative to the image of square s, in layout units.
  QPointF RelativeTo(int s, const QPointF& pixel) const;
  // The square whose piece image lies under the layout point, or -1 (an empty square's image is
  // hidden and takes no press).
  int ImageAt(const QPointF& units) const;
  void DrawPiece(QPainter& painter, PieceCode piece, const QRectF& square) const;
  void BuildPieceShapes();

  Session& session_;
  int pressedSquare_ = -1;              // the square image that holds the pointer until the last button is up
  bool glyphs_ = false;                 // the font has the chess glyphs; else lettered discs are drawn
  std::array<QPainterPath, 6> shapes_;  // one per piece type, baseline at y = 0
  QRectF shapeBounds_;                  // union of the shapes' bounds
};

}  // namespace vbm
