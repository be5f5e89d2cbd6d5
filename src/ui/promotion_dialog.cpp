/*
 * Shows a modal dialog with one button per promotion piece, in queen, rook, bishop, knight order,
 * and returns the 1-based code of the button pressed, or 0 when the dialog is left without one.
 */
#include "ui/promotion_dialog.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "chess/types.h"

namespace vbm {

int AskPromotionPiece(QWidget* parent, Colour sideToMove) {
  QDialog dialog(parent);
  dialog.setObjectName(QStringLiteral("promotionChoice"));
  dialog.setWindowTitle(QStringLiteral("Promotion"));
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(new QLabel(QStringLiteral("Promote the pawn to:"), &dialog));
  auto* row = new QHBoxLayout;
  struct Piece {
    const char* name;
    const char* caption;
    char32_t whiteGlyph;  // the black piece's glyph is 6 further
  };
  const Piece pieces[] = {{"promoteQueen", "&Queen", 0x2655},
                          {"promoteRook", "&Rook", 0x2656},
                          {"promoteBishop", "&Bishop", 0x2657},
                          {"promoteKnight", "&Knight", 0x2658}};
  // Codes follow the array order, so queen is 1 and knight 4, as the header promises.
  int code = 1;
  for (const Piece& piece : pieces) {
    const char32_t glyph = piece.whiteGlyph + (sideToMove == kBlack ? 6 : 0);
    auto* button =
        new QPushButton(QString::fromUcs4(&glyph, 1) + QLatin1Char(' ') + QString::fromLatin1(piece.caption), &dialog);
    button->setObjectName(QString::fromLatin1(piece.name));
    // Without this, whichever button has focus would act as the default and Enter would pick it;
    // only the queen is made default.
    button->setAutoDefault(false);
    const int chosen = code++;
    // Capturing the stack dialog by reference holds because the buttons can only be clicked inside
    // exec below.
    QObject::connect(button, &QPushButton::clicked, &dialog, [&dialog, chosen] { dialog.done(chosen); });
    row->addWidget(button);
    if (chosen == 1) {
      button->setDefault(true);
      button->setFocus();
    }
  }
  layout->addLayout(row);
  const int result = dialog.exec();
  return result >= 1 && result <= 4 ? result : 0;
}

}  // namespace vbm
