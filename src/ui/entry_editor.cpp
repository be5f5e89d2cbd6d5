/*
 * A panel editing the current book entry, the game line and the FEN: each user edit goes straight
 * to a Session setter, and Refresh copies the session's view state back into every widget. Most
 * edits pass through Run, which emits changed() after the setter returns; typing in the game or
 * FEN box and toggling Auto Priority call the session without it. Refresh blocks the signals of
 * the panel and of each widget it sets, so writing the view back never loops into the setters or
 * emits changed().
 */
#include "ui/entry_editor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <string_view>
#include <utility>

#include "core/session.h"
#include "ui/qt_front_end.h"

namespace vbm {
namespace {

// Sets a text only when it differs, so the cursor of a box being typed in stays where it is.
void SetText(QLineEdit* edit, const std::string& text) {
  const QString q = ToQt(text);
  if (edit->text() != q) edit->setText(q);
}

QLabel* ErrorLabel(const char* name, QWidget* parent) {
  auto* label = new QLabel(QStringLiteral("Error - Wrong Format!"), parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setStyleSheet(QStringLiteral("color: #c01818;"));
  // The label comes and goes without moving the boxes around it.
  QSizePolicy policy = label->sizePolicy();
  policy.setRetainSizeWhenHidden(true);
  label->setSizePolicy(policy);
  label->hide();
  return label;
}

}  // namespace

// The handler runs first, so listeners to changed() see the session after the edit.
template <typename F>
void EntryEditor::Run(F&& handler) {
  handler();
  emit changed();
}

EntryEditor::EntryEditor(Session& session, QWidget* parent) : QWidget(parent), session_(session) {
  const char* const boxNames[] = {"eonly", "etonly", "enever", "etnever", "edisable"};
  const char* const boxCaptions[] = {"Priority", "Tournament Priority", "Never", "Tournament Never", "Flag"};
  auto* flags = new QHBoxLayout;
  // Box i passes i to SetFlagBox and Refresh reads e.boxes[i], so boxNames, boxCaptions and the
  // session's box order must agree.
  for (int i = 0; i < 5; ++i) {
    boxes_[i] = new QCheckBox(QString::fromLatin1(boxCaptions[i]), this);
    boxes_[i]->setObjectName(QString::fromLatin1(boxNames[i]));
    flags->addWidget(boxes_[i]);
    // clicked comes only from the user, never from setChecked in Refresh.
    connect(boxes_[i], &QCheckBox::clicked, this,
            [this, i](bool checked) { Run([&] { session_.SetFlagBox(i, checked); }); });
  }
  flags->addStretch(1);

  comment_ = new QComboBox(this);
  comment_->setObjectName(QStringLiteral("ecomment"));
  for (std::string_view mark : kCommentMarks)
    comment_->addItem(QString::fromLatin1(mark.data(), static_cast<qsizetype>(mark.size())));
  comment_->setMinimumContentsLength(3);
  // activated, unlike currentIndexChanged, fires only on the user's choice, so Refresh's
  // setCurrentIndex never reaches the session.
  connect(comment_, &QComboBox::activated, this, [this](int index) { Run([&] { session_.SetComment(index); }); });

  weight_ = new QLineEdit(this);
  weight_->setObjectName(QStringLiteral("eweight"));
  weight_->setMaximumWidth(80);
  // textEdited fires only on typing, not on setText; every keystroke sends the whole text, and the
  // error label appears when Refresh reads weightErrorVisible.
  connect(weight_, &QLineEdit::textEdited, this,
          [this](const QString& text) { Run([&] { session_.SetWeightText(FromQt(text)); }); });
  weightError_ = ErrorLabel("eerrorweight", this);

  value_ = new QLineEdit(this);
  value_->setObjectName(QStringLiteral("evalue"));
  value_->setMaximumWidth(80);
  value_->setToolTip(
      QStringLiteral("The value from the view of the side to move after this move, the opponent of the side that "
                     "played it. The move list shows the same value with the opposite sign, from the view of the side "
                     "that plays the move: 90 there is -90 here. Empty: no value."));
  connect(value_, &QLineEdit::textEdited, this,
          [this](const QString& text) { Run([&] { session_.SetValueText(FromQt(text)); }); });
  valueError_ = ErrorLabel("eerrorvalue", this);

  insert_ = new QPushButton(QStringLiteral("INS"), this);
  insert_->setObjectName(QStringLiteral("eINS"));
  insert_->setToolTip(QStringLiteral("Take the engine's number as the value"));
  connect(insert_, &QPushButton::clicked, this, [this] { Run([&] { session_.InsertEngineNumber(); }); });

  moveHash_ = new QLineEdit(this);
  moveHash_->setObjectName(QStringLiteral("lmovehash"));
  moveHash_->setReadOnly(true);
  // Click focus only, so Tab never lands on it; TabChain leaves it out as well.
  moveHash_->setFocusPolicy(Qt::ClickFocus);
  moveHash_->setToolTip(QStringLiteral("Key of the current book entry"));
  const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  moveHash_->setFont(fixed);
  // Room for an 18-character key in the fixed font plus 16 pixels for frame and margins.
  moveHash_->setMinimumWidth(QFontMetrics(fixed).horizontalAdvance(QStringLiteral("0x0000000000000000")) + 16);

  autoPriority_ = new QCheckBox(QStringLiteral("Auto Priority"), this);
  autoPriority_->setObjectName(QStringLiteral("bAuto"));
  // toggled would also fire on setChecked, which is why Refresh blocks this box; this edit does
  // not emit changed().
  connect(autoPriority_, &QCheckBox::toggled, this, [this](bool checked) { session_.SetAutoPriority(checked); });

  auto* values = new QGridLayout;
  values->addWidget(new QLabel(QStringLiteral("Comment:"), this), 0, 0);
  values->addWidget(comment_, 0, 1);
  values->addWidget(new QLabel(QStringLiteral("Weight:"), this), 0, 2);
  values->addWidget(weight_, 0, 3);
  values->addWidget(weightError_, 1, 3, 1, 2);
  values->addWidget(new QLabel(QStringLiteral("Value:"), this), 0, 5);
  values->addWidget(value_, 0, 6);
  values->addWidget(insert_, 0, 7);
  values->addWidget(valueError_, 1, 6, 1, 2);
  values->addWidget(autoPriority_, 0, 9);
  values->setColumnMinimumWidth(4, 12);
  values->setColumnMinimumWidth(8, 12);
  values->setColumnStretch(10, 1);
  // The entry's key shares the row of the flag boxes: beside the fields it made the editor, and so
  // the window's smallest size, wider than an 800-pixel screen.
  flags->addWidget(new QLabel(QStringLiteral("Move hash:"), this));
  flags->addWidget(moveHash_);

  game_ = new QLineEdit(this);
  game_->setObjectName(QStringLiteral("tgame"));
  game_->setToolTip(QStringLiteral("Game line: moves like e2e4 e7e5"));
  // The text is only stored as typed; Apply or Return plays it.
  connect(game_, &QLineEdit::textEdited, this, [this](const QString& text) { session_.SetGameText(FromQt(text)); });
  apply_ = new QPushButton(QStringLiteral("Apply"), this);
  apply_->setObjectName(QStringLiteral("bApply"));
  connect(apply_, &QPushButton::clicked, this, [this] { Run([&] { session_.ApplyGameLine(); }); });
  // Return clicks Apply, so both take the same path through Run.
  connect(game_, &QLineEdit::returnPressed, apply_, &QPushButton::click);
  back_ = new QPushButton(QStringLiteral("Back"), this);
  back_->setObjectName(QStringLiteral("bBack"));
  connect(back_, &QPushButton::clicked, this, [this] { Run([&] { session_.TakeBackMove(); }); });

  fen_ = new QLineEdit(this);
  fen_->setObjectName(QStringLiteral("fen"));
  fen_->setToolTip(QStringLiteral("Position as FEN"));
  // Like the game box: stored as typed, read by Read Fen or Return.
  connect(fen_, &QLineEdit::textEdited, this, [this](const QString& text) { session_.SetFenText(FromQt(text)); });
  readFen_ = new QPushButton(QStringLiteral("Read Fen"), this);
  readFen_->setObjectName(QStringLiteral("bReadFen"));
  connect(readFen_, &QPushButton::clicked, this, [this] { Run([&] { session_.ReadFenClicked(); }); });
  connect(fen_, &QLineEdit::returnPressed, readFen_, &QPushButton::click);

  auto* lines = new QGridLayout;
  lines->addWidget(new QLabel(QStringLiteral("Game:"), this), 0, 0);
  lines->addWidget(game_, 0, 1);
  lines->addWidget(apply_, 0, 2);
  lines->addWidget(back_, 0, 3);
  lines->addWidget(new QLabel(QStringLiteral("FEN:"), this), 1, 0);
  lines->addWidget(fen_, 1, 1);
  lines->addWidget(readFen_, 1, 2, 1, 2);
  lines->setColumnStretch(1, 1);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addLayout(flags);
  layout->addLayout(values);
  layout->addLayout(lines);
  Refresh();
}

QList<QWidget*> EntryEditor::TabChain() const {
  // The five flag boxes first, in their order, then the remaining fields row by row; the read-only
  // key box is not included.
  QList<QWidget*> chain(boxes_.begin(), boxes_.end());
  chain << comment_ << weight_ << value_ << insert_ << autoPriority_ << game_ << apply_ << back_ << fen_ << readFen_;
  return chain;
}

void EntryEditor::Refresh() {
  const EditorViewState& e = session_.view().editor;
  const MainViewState& m = session_.view().main;
  // Blocking the panel itself keeps changed() from being emitted while the widgets are set.
  const QSignalBlocker blockSelf(this);
  for (int i = 0; i < 5; ++i) {
    const QSignalBlocker block(boxes_[i]);
    boxes_[i]->setChecked(e.boxes[i]);
    boxes_[i]->setEnabled(e.enabled);
  }
  {
    const QSignalBlocker block(comment_);
    comment_->setCurrentIndex(e.comment);
    comment_->setEnabled(e.enabled);
  }
  // Pointers into the view state, used only during this call.
  const std::pair<QLineEdit*, const std::string*> texts[] = {{weight_, &e.weightText},
                                                             {value_, &e.valueText},
                                                             {moveHash_, &e.moveHashText},
                                                             {game_, &m.gameText},
                                                             {fen_, &m.fenText}};
  for (const auto& [edit, text] : texts) {
    const QSignalBlocker block(edit);
    // SetText writes only a differing text, so the box being typed in keeps its cursor.
    SetText(edit, *text);
  }
  weight_->setEnabled(e.enabled);
  value_->setEnabled(e.enabled);
  // INS waits for a number from the engine of this run.
  insert_->setEnabled(e.enabled && session_.view().engine.numberGiven);
  weightError_->setVisible(e.weightErrorVisible);
  valueError_->setVisible(e.valueErrorVisible);
  {
    const QSignalBlocker block(autoPriority_);
    autoPriority_->setChecked(m.autoPriority);
  }
  // These six follow inputEnabled, while the entry's own fields above follow e.enabled.
  for (QWidget* w : std::initializer_list<QWidget*>{autoPriority_, game_, apply_, back_, fen_, readFen_})
    w->setEnabled(m.inputEnabled);
}

}  // namespace vbm
