#include "ui/board_view.h"

#include <QFont>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTransform>
#include <algorithm>
#include <cmath>

#include "core/board_geometry.h"
#include "core/session.h"

namespace vbm {
namespace {

// Small enough that the main window, the board beside the list and its statistics columns, fits an
// 800 x 600 screen.
constexpr double kMinSquarePixels = 36;
constexpr double kDefaultSquarePixels = 60;
// Right of the board, a strip for the marker of the side to move, level with that side's first
// rank: its width and the marker's diameter, in layout units.
constexpr double kMarkerStrip = 0.5 * kSquareSize;
constexpr double kMarkerDiameter = 0.36 * kSquareSize;
// The whole painted width: the board with its coordinate strip, then the marker's strip.
constexpr double kPaintedWidth = kBoardWidth + kMarkerStrip;

const QColor kLightSquare(0xEE, 0xD8, 0xB4);
const QColor kDarkSquare(0xB2, 0x86, 0x5E);
const QColor kFrame(0x4E, 0x3B, 0x2C);
const QColor kFrameText(0xF2, 0xE8, 0xD6);
const QColor kLastMove(0x1E, 0x6C, 0xD6, 190);
const QColor kWhitePiece(0xFC, 0xFC, 0xF8);
const QColor kBlackPiece(0x1C, 0x1C, 0x1C);
const QColor kOutline(0x14, 0x14, 0x14);
const QColor kFocus(0x1E, 0x6C, 0xD6);

// Fonts known to carry the solid chess glyphs U+265A..U+265F; the first one present is used.
const char* const kGlyphFonts[] = {"DejaVu Sans", "FreeSerif", "Noto Sans Symbols2", "Symbola", "Segoe UI Symbol"};
constexpr char32_t kSolidKing = 0x265A;  // then queen, rook, bishop, knight, pawn: the piece type order

}  // namespace

BoardWidget::BoardWidget(Session& session, QWidget* parent) : QWidget(parent), session_(session) {
  setObjectName(QStringLiteral("IBoard"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::StrongFocus);
  setToolTip(
      QStringLiteral("Drag a piece to play it. Backspace or Left takes the last move back, F turns the board "
                     "round. The disc beside the board shows the side to move."));
  BuildPieceShapes();
}

void BoardWidget::BuildPieceShapes() {
  for (const char* family : kGlyphFonts) {
    QFont font(QString::fromLatin1(family));
    font.setPixelSize(200);
    if (QFontInfo(font).family().compare(QString::fromLatin1(family), Qt::CaseInsensitive) != 0) continue;
    const QFontMetricsF metrics(font);
    bool all = true;
    for (int t = 0; t < 6; ++t) all = all && metrics.inFontUcs4(kSolidKing + t);
    if (!all) continue;
    shapeBounds_ = QRectF();
    for (int t = 0; t < 6; ++t) {
      QPainterPath path;
      path.addText(0, 0, font, QString::fromUcs4(std::u32string(1, kSolidKing + t).c_str(), 1));
      shapes_[t] = path;
      shapeBounds_ = shapeBounds_.united(path.boundingRect());
    }
    glyphs_ = true;
    return;
  }
  glyphs_ = false;
}

QSize BoardWidget::sizeHint() const {
  const double scale = kDefaultSquarePixels / kSquareSize;
  return {static_cast<int>(std::ceil(kPaintedWidth * scale)), static_cast<int>(std::ceil(kBoardHeight * scale))};
}

QSize BoardWidget::minimumSizeHint() const {
  const double scale = kMinSquarePixels / kSquareSize;
  return {static_cast<int>(std::ceil(kPaintedWidth * scale)), static_cast<int>(std::ceil(kBoardHeight * scale))};
}

double BoardWidget::Scale() const {
  return std::min(width() / kPaintedWidth, height() / static_cast<double>(kBoardHeight));
}

QPointF BoardWidget::Origin() const {
  const double scale = Scale();
  return {(width() - kPaintedWidth * scale) / 2, (height() - kBoardHeight * scale) / 2};
}

bool BoardWidget::BlackToMove() const {
  // The side label follows the board as shown, also while a run passes positions.
  return session_.view().main.sideText == "Side: black";
}

QRectF BoardWidget::SideMarkerRect() const {
  // The side to move's first rank is at the bottom unless the board is turned round.
  const bool atBottom = BlackToMove() == Flipped();
  const double x = kBoardWidth + (kMarkerStrip - kMarkerDiameter) / 2;
  const double y = (atBottom ? 7 * kSquareSize : 0) + (kSquareSize - kMarkerDiameter) / 2;
  const double scale = Scale();
  return {PixelOf(x, y), QSizeF(kMarkerDiameter * scale, kMarkerDiameter * scale)};
}

QPointF BoardWidget::PixelOf(double unitX, double unitY) const {
  const double scale = Scale();
  return Origin() + QPointF(unitX * scale, unitY * scale);
}

bool BoardWidget::Flipped() const { return session_.view().board.flipped; }

QPoint BoardWidget::SquareCentre(int s) const {
  return PixelOf(SquareCentreX(s, Flipped()), SquareCentreY(s, Flipped())).toPoint();
}

QLineF BoardWidget::LastMoveLine() const {
  const BoardViewState& view = session_.view().board;
  const bool flipped = view.flipped;
  return {PixelOf(SquareCentreX(view.lineFrom, flipped), SquareCentreY(view.lineFrom, flipped)),
          PixelOf(SquareCentreX(view.lineTo, flipped), SquareCentreY(view.lineTo, flipped))};
}

QPointF BoardWidget::RelativeTo(int s, const QPointF& pixel) const {
  const QPointF units = UnitsOf(pixel);
  return {units.x() - SquareLeft(s, Flipped()), units.y() - SquareTop(s, Flipped())};
}

QPointF BoardWidget::UnitsOf(const QPointF& pixel) const {
  const double scale = Scale();
  const QPointF p = pixel - Origin();
  return {p.x() / scale, p.y() / scale};
}

int BoardWidget::ImageAt(const QPointF& units) const {
  const double x = units.x() - kBoardMargin;
  const double y = units.y();
  if (x < 0 || y < 0 || x >= 8 * kSquareSize || y >= 8 * kSquareSize) return -1;
  const int c = 7 - static_cast<int>(std::floor(x / kSquareSize));
  const int r = 7 - static_cast<int>(std::floor(y / kSquareSize));
  const int s = DisplaySquare(8 * r + c, Flipped());
  return session_.view().board.shown[s] == kEmpty ? -1 : s;
}

void BoardWidget::DrawPiece(QPainter& painter, PieceCode piece, const QRectF& square) const {
  const int type = TypeOfCode(piece);
  const bool white = ColourOfCode(piece) == kWhite;
  const double side = square.width();
  if (!glyphs_) {
    // Without a font that has the glyphs: a disc with the piece letter.
    const QRectF disc = square.adjusted(side * 0.12, side * 0.12, -side * 0.12, -side * 0.12);
    painter.setPen(QPen(kOutline, std::max(1.0, side / 30)));
    painter.setBrush(white ? kWhitePiece : kBlackPiece);
    painter.drawEllipse(disc);
    QFont font = painter.font();
    font.setPixelSize(std::max(8, static_cast<int>(side * 0.45)));
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(white ? kBlackPiece : kWhitePiece);
    painter.drawText(disc, Qt::AlignCenter, QString(QChar("KQRBNP"[type])));
    return;
  }
  // One scale for all six shapes keeps their relative sizes; each is centred across its square
  // and the set as a whole is centred from top to bottom, so all pieces stand on one line.
  const double k = 0.86 * side / shapeBounds_.height();
  const QRectF own = shapes_[type].boundingRect();
  QTransform t;
  t.translate(square.center().x() - k * own.center().x(),
              square.top() + (side - k * shapeBounds_.height()) / 2 - k * shapeBounds_.top());
  t.scale(k, k);
  const QPainterPath path = t.map(shapes_[type]);
  painter.setBrush(white ? kWhitePiece : kBlackPiece);
  painter.setPen(QPen(kOutline, std::max(1.0, side / (white ? 36 : 60)), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.drawPath(path);
}

void BoardWidget::paintEvent(QPaintEvent*) {
  const BoardViewState& view = session_.view().board;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillRect(rect(), palette().window());

  const double scale = Scale();
  const double square = kSquareSize * scale;
  const QPointF origin = Origin();
  const bool flipped = view.flipped;
  const QRectF frame(origin, QSizeF(kBoardWidth * scale, kBoardHeight * scale));
  painter.fillRect(frame, kFrame);
  if (hasFocus()) {
    painter.setPen(QPen(kFocus, 2));
    painter.drawRect(frame.adjusted(1, 1, -1, -1));
  }

  for (int s = 0; s < 64; ++s) {
    const int file = 7 - s % 8;  // a = 0
    const int rank = s / 8;      // 1 = 0
    const QRectF r(PixelOf(SquareLeft(s, flipped), SquareTop(s, flipped)), QSizeF(square, square));
    painter.fillRect(r, (file + rank) % 2 == 0 ? kDarkSquare : kLightSquare);
  }

  // Coordinates in the strips left of and below the squares.
  QFont coordFont = font();
  coordFont.setPixelSize(std::max(8, static_cast<int>(kBoardMargin * scale * 0.7)));
  painter.setFont(coordFont);
  painter.setPen(kFrameText);
  for (int i = 0; i < 8; ++i) {
    const QRectF fileCell(PixelOf(kBoardMargin + i * kSquareSize, 8 * kSquareSize),
                          QSizeF(square, kBoardMargin * scale));
    painter.drawText(fileCell, Qt::AlignCenter, QString(QChar(FileLabel(i, flipped))));
    const QRectF rankCell(PixelOf(0, (7 - i) * kSquareSize), QSizeF(kBoardMargin * scale, square));
    painter.drawText(rankCell, Qt::AlignCenter, QString(QChar(RankLabel(i, flipped))));
  }

  if (view.lastMoveVisible) {
    painter.setPen(QPen(kLastMove, std::max(3.0, square * 0.08), Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(LastMoveLine());
  }

  for (int s = 0; s < 64; ++s) {
    if (view.shown[s] == kEmpty) continue;
    DrawPiece(painter, view.shown[s],
              QRectF(PixelOf(SquareLeft(s, flipped), SquareTop(s, flipped)), QSizeF(square, square)));
  }

  const bool black = BlackToMove();
  painter.setPen(QPen(kOutline, std::max(1.0, square / 30)));
  painter.setBrush(black ? kBlackPiece : kWhitePiece);
  painter.drawEllipse(SideMarkerRect());

  if (view.movingVisible && view.movingPiece != kEmpty) {
    DrawPiece(painter, view.movingPiece, QRectF(PixelOf(view.movingLeft, view.movingTop), QSizeF(square, square)));
  }
}

void BoardWidget::mousePressEvent(QMouseEvent* event) {
  event->accept();
  // Every button picks up; a press while another button is held belongs to the first press.
  if (event->buttons() != event->button()) return;
  pressedSquare_ = ImageAt(UnitsOf(event->position()));
  if (pressedSquare_ < 0) return;
  const QPointF at = RelativeTo(pressedSquare_, event->position());
  session_.PointerPressed(pressedSquare_, static_cast<float>(at.x()), static_cast<float>(at.y()));
  emit changed();
}

void BoardWidget::mouseMoveEvent(QMouseEvent* event) {
  event->accept();
  if (pressedSquare_ < 0) return;
  const QPointF at = RelativeTo(pressedSquare_, event->position());
  session_.PointerMoved(pressedSquare_, static_cast<float>(at.x()), static_cast<float>(at.y()));
  update();
}

void BoardWidget::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  // The pressed image keeps the pointer until the last button is let go.
  if (event->buttons() != Qt::NoButton || pressedSquare_ < 0) return;
  const int s = pressedSquare_;
  pressedSquare_ = -1;
  const QPointF at = RelativeTo(s, event->position());
  // A refusal or the promotion choice is a modal box: the board is painted while it is open,
  // with the piece back on its square.
  update();
  session_.PointerReleased(s, static_cast<float>(at.x()), static_cast<float>(at.y()));
  emit changed();
}

// The frame shows where the keys go.
void BoardWidget::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  update();
}

void BoardWidget::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  update();
}

void BoardWidget::keyPressEvent(QKeyEvent* event) {
  const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
  if (!plain || (event->key() != Qt::Key_Backspace && event->key() != Qt::Key_Left)) {
    QWidget::keyPressEvent(event);
    return;
  }
  event->accept();
  session_.TakeBackMove();
  emit changed();
}

}  // namespace vbm
