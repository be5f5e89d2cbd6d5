/*
 * A tool window for PGN imports in two stacked tasks: reading files into a buffer, then adding
 * their positions to the book. Each control's handler calls a PgnWindowModel setter, mostly
 * through Act. Refresh then rewrites every widget from model_.state with signals blocked, so the
 * rewrite does not call the setters again. The model also triggers Refresh through its changed
 * callback. Act runs afterAction after each change and closes the window once the model marks
 * itself closed. closeEvent refuses a close while the session is busy, unless the model did the
 * closing.
 */
#include "ui/pgn_parser_window.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>
#include <tuple>
#include <vector>

#include "core/session.h"
#include "ui/qt_front_end.h"

namespace vbm {

namespace {

QLabel* AddLabel(QWidget* parent, const char* name, const char* text) {
  auto* label = new QLabel(QString::fromLatin1(text), parent);
  label->setObjectName(QString::fromLatin1(name));
  return label;
}

// Same as AddLabel, with the label's own font made bold.
QLabel* Heading(QWidget* parent, const char* name, const char* text) {
  QLabel* label = AddLabel(parent, name, text);
  QFont bold = label->font();
  bold.setBold(true);
  label->setFont(bold);
  return label;
}

// Converts with ToQt and calls setText only when the text differs, so an unchanged label is left
// alone on each Refresh.
void SetIfChanged(QLabel* label, const std::string& text) {
  if (label->text() != ToQt(text)) label->setText(ToQt(text));
}

}  // namespace

PgnParserWindow::PgnParserWindow(Session& session, QWidget* parent)
    : QWidget(parent, Qt::Window), session_(session), model_(session) {
  setObjectName(QStringLiteral("PGN"));
  setWindowTitle(QStringLiteral("PGN Parser"));
  BuildAddFilesPanel();
  BuildAddToBookPanel();
  run_ = new QPushButton(this);
  run_->setObjectName(QStringLiteral("Run"));
  // Run and Back go through Act like the other controls, so the window is refreshed after them and
  // may close.
  connect(run_, &QPushButton::clicked, this, [this] { Act([this] { model_.RunPressed(); }); });
  back_ = new QPushButton(QStringLiteral("Back"), this);
  back_->setObjectName(QStringLiteral("backToTask1"));
  back_->setToolTip(QStringLiteral("Back to TASK 1: add more files before adding to the book"));
  connect(back_, &QPushButton::clicked, this, [this] { Act([this] { model_.BackPressed(); }); });
  progress_ = AddLabel(this, "progress", "");
  // Room for two lines of progress text; FitToScreen counts this height for the bottom row.
  progress_->setMinimumHeight(2 * progress_->fontMetrics().height() + 4);
  cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
  cancel_->setObjectName(QStringLiteral("pgnCancel"));
  cancel_->setToolTip(QStringLiteral("Stop the reading or the merge (Escape)"));
  QSizePolicy keepPlace = cancel_->sizePolicy();
  keepPlace.setRetainSizeWhenHidden(true);  // the buttons beside it stay where they are
  cancel_->setSizePolicy(keepPlace);
  cancel_->hide();
  // Cancel only asks the session to stop and refreshes the Cancel button itself, which turns
  // disabled once the session reports the request. The rest of the window waits for the model's
  // next change.
  connect(cancel_, &QPushButton::clicked, this, [this] {
    session_.RequestCancel();
    RefreshCancel();
  });

  // Both tasks take the same place, so the window keeps one size; a screen too small for them
  // scrolls them.
  tasks_ = new QStackedWidget;
  // Refresh switches between these two by widget, showing step2_ when st.task2Visible is set.
  tasks_->addWidget(addFiles_);
  tasks_->addWidget(step2_);
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("tasks"));
  scroll->setFrameShape(QFrame::NoFrame);
  // Resizable, so the stack fills the area when the window is larger than needed, and scroll bars
  // appear only when it is smaller.
  scroll->setWidgetResizable(true);
  scroll->setWidget(tasks_);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(scroll, 1);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(progress_, 1);
  bottom->addWidget(cancel_);
  bottom->addWidget(back_);
  bottom->addWidget(run_);
  layout->addLayout(bottom);

  model_.changed = [this] { Refresh(); };
  model_.Open();
  Refresh();
  // Runs after Refresh, because run_ has no caption until Refresh sets it, and FitToScreen
  // measures the button's size hint.
  FitToScreen();
}

// Wants the stack's size hint plus the margins, one spacing and the bottom row, capped by the
// screen. For example, a hint of 600x700, margins of 11, spacing 6 and a 40 px bottom row want
// 622x768. On a 1366x728 available area the room is 1342x680, so the window gets 622x680 and the
// tasks scroll.
void PgnParserWindow::FitToScreen() {
  const QMargins margins = layout()->contentsMargins();
  QSize wanted = tasks_->sizeHint();
  wanted.rwidth() += margins.left() + margins.right();
  // The bottom row is as high as the taller of the Run button and the progress label's two-line
  // minimum.
  const int bottomRow = std::max(run_->sizeHint().height(), progress_->minimumHeight());
  wanted.rheight() += margins.top() + margins.bottom() + layout()->spacing() + bottomRow;
  // Room for a scroll bar, should the screen be the smaller one; and for the window's frame.
  constexpr int kFrameRoom = 48;
  const QSize room = screen()->availableGeometry().size() - QSize(kFrameRoom / 2, kFrameRoom);
  resize(wanted.boundedTo(room));
}

void PgnParserWindow::BuildAddFilesPanel() {
  addFiles_ = new QGroupBox(QStringLiteral("TASK 1 - Add PGN Files"), this);
  addFiles_->setObjectName(QStringLiteral("addFiles"));
  auto* grid = new QGridLayout(addFiles_);
  path_ = new QLineEdit(addFiles_);
  path_->setObjectName(QStringLiteral("path"));
  // Typing calls the setter directly, not through Act, so no Refresh, afterAction or close check
  // runs per keystroke. textEdited is not emitted by Refresh's setText.
  connect(path_, &QLineEdit::textEdited, this, [this](const QString& t) { model_.SetPath(FromQt(t)); });
  // Enter adds the file, as "Add File" does.
  connect(path_, &QLineEdit::returnPressed, this, [this] {
    // While Add File is disabled, Enter in the box does nothing.
    if (addFile_->isEnabled()) addFile_->click();
  });
  choose_ = new QPushButton(QStringLiteral("..."), addFiles_);
  choose_->setObjectName(QStringLiteral("choosePath"));
  choose_->setToolTip(QStringLiteral("Choose a PGN file"));
  connect(choose_, &QPushButton::clicked, this, [this] {
    const QString file = QFileDialog::getOpenFileName(
        this, QStringLiteral("PGN file"), path_->text(),
        QStringLiteral("PGN files (*.pgn *.pgn.gz *.pgn.bz2 *.pgn.xz *.pgn.zst);;All files (*)"));
    // An empty name means the dialog was cancelled. A chosen file goes into the model, and the
    // Refresh inside Act then shows it in path_.
    if (!file.isEmpty()) Act([this, file] { model_.SetPath(FromQt(file)); });
  });
  addFile_ = new QPushButton(QStringLiteral("Add File"), addFiles_);
  addFile_->setObjectName(QStringLiteral("AddFile"));
  connect(addFile_, &QPushButton::clicked, this, [this] { Act([this] { model_.AddFilePressed(); }); });
  reset_ = new QPushButton(QStringLiteral("Reset Buffer"), addFiles_);
  reset_->setObjectName(QStringLiteral("Reset"));
  connect(reset_, &QPushButton::clicked, this, [this] { Act([this] { model_.ResetPressed(); }); });
  fileList_ = new QListWidget(addFiles_);
  fileList_->setObjectName(QStringLiteral("Filelist"));
  existingOnly_ = AddCheck(addFiles_, "existingonly", "Only edit existing Entries", &PgnWindowModel::SetExistingOnly);
  // The range is 0 to 100 plies, where the label reads 0 as all; maxPly_ shows the model's text
  // for the value.
  maxPlies_ = AddScroll(addFiles_, "HScroll1", 0, 100, PgnWindowModel::kScrollLargeStep, &PgnWindowModel::SetMaxPlies);
  maxPly_ = AddLabel(addFiles_, "maxply", "0");
  minElo_ = AddFilterBox(addFiles_, "minelo", "off", &PgnWindowModel::SetMinElo);
  minTime_ = AddFilterBox(addFiles_, "mintime", "off", &PgnWindowModel::SetMinTime);
  fromDate_ = AddFilterBox(addFiles_, "fromdate", "YYYY.MM.DD", &PgnWindowModel::SetFromDate);
  toDate_ = AddFilterBox(addFiles_, "todate", "YYYY.MM.DD", &PgnWindowModel::SetToDate);
  minTime_->setToolTip(QStringLiteral("Base + 40 x increment of the TimeControl tag; games without one are read"));
  // Wide enough for the date placeholder plus two more characters.
  for (QLineEdit* date : {fromDate_, toDate_})
    date->setMinimumWidth(date->fontMetrics().horizontalAdvance("YYYY.MM.DD__"));
  skipUnknown_ =
      AddCheck(addFiles_, "skipunknown", "Skip games with unknown result", &PgnWindowModel::SetSkipUnknownResults);
  auto* help = AddLabel(addFiles_, "Label14",
                        "Select one PGN file and press Read File! You can repeat that process with as many files as "
                        "you want. You have to read at least one file to continue! Note that Reading a file is only "
                        "the first of two steps. The Moves will not be added to the Book until step two is performed!");
  help->setWordWrap(true);

  grid->addWidget(AddLabel(addFiles_, "Label1", "Path:"), 0, 0);
  grid->addWidget(path_, 0, 1, 1, 2);
  grid->addWidget(choose_, 0, 3);
  grid->addWidget(addFile_, 1, 1);
  grid->addWidget(reset_, 1, 2);
  grid->addWidget(fileList_, 2, 0, 1, 4);
  grid->addWidget(existingOnly_, 3, 0, 1, 4);
  grid->addWidget(AddLabel(addFiles_, "Label3", "Maximum plies (0=all):"), 4, 0);
  grid->addWidget(maxPlies_, 4, 1, 1, 2);
  grid->addWidget(maxPly_, 4, 3);
  grid->addWidget(AddLabel(addFiles_, "LabelMinElo", "Minimum Elo of both players:"), 5, 0);
  grid->addWidget(minElo_, 5, 1);
  grid->addWidget(AddLabel(addFiles_, "LabelMinTime", "Minimum time (s):"), 5, 2);
  grid->addWidget(minTime_, 5, 3);
  grid->addWidget(AddLabel(addFiles_, "LabelFromDate", "Games from:"), 6, 0);
  grid->addWidget(fromDate_, 6, 1);
  grid->addWidget(AddLabel(addFiles_, "LabelToDate", "to:"), 6, 2);
  grid->addWidget(toDate_, 6, 3);
  grid->addWidget(skipUnknown_, 7, 0, 1, 4);
  grid->addWidget(help, 8, 0, 1, 4);
}

void PgnParserWindow::BuildAddToBookPanel() {
  step2_ = new QGroupBox(QStringLiteral("TASK 2 - Add Positions to Vodiroz Book"), this);
  step2_->setObjectName(QStringLiteral("step2"));
  auto* grid = new QGridLayout(step2_);
  int row = 0;
  grid->addWidget(Heading(step2_, "Label2", "Options:"), row++, 0, 1, 4);
  grid->addWidget(Heading(step2_, "Label8", "Information to be used"), row++, 0, 1, 4);
  weight1_ = AddCheck(step2_, "weight1", "Use Weight (off = Weight 1 for all)", &PgnWindowModel::WeightClicked);
  value1_ = AddCheck(step2_, "value1", "Use Values", &PgnWindowModel::ValueClicked);
  // No setter is passed: the toggle writes state.deepest straight into the model, still through
  // Act.
  deepest_ = AddCheck(step2_, "deepest", "Only use values from deepest search", nullptr);
  connect(deepest_, &QCheckBox::toggled, this, [this](bool on) { Act([this, on] { model_.state.deepest = on; }); });
  grid->addWidget(weight1_, row++, 0, 1, 4);
  grid->addWidget(value1_, row++, 0, 1, 4);
  grid->addWidget(deepest_, row++, 0, 1, 4);

  grid->addWidget(Heading(step2_, "Label10", "Weight calculation"), row++, 0, 1, 4);
  auto* group = new QButtonGroup(this);
  // Each row holds an object name, a caption and a formula text. Row i becomes button id i, and
  // Refresh checks weightCalc_[st.weightMode], so the model's mode must stay 0 or 1.
  const char* const modes[2][3] = {
      {"weightcalc0", "depending on Win/Draw count", " weight = scaled(Number of Wins + Number of draws)"},
      {"weightcalc1", "depending on Elovalues", "weight = scaled(average_result - average_expected_result)"}};
  for (int i = 0; i < 2; ++i) {
    weightCalc_[i] = new QRadioButton(QString::fromLatin1(modes[i][1]), step2_);
    weightCalc_[i]->setObjectName(QString::fromLatin1(modes[i][0]));
    group->addButton(weightCalc_[i], i);
    grid->addWidget(weightCalc_[i], row, 0, 1, 2);
    grid->addWidget(AddLabel(step2_, i == 0 ? "Label11" : "Label12", modes[i][2]), row++, 2, 1, 2);
  }
  // idClicked comes from user clicks, not from Refresh's setChecked.
  connect(group, &QButtonGroup::idClicked, this, [this](int id) { Act([this, id] { model_.WeightModeClicked(id); }); });
  elo_ = new QLineEdit(step2_);
  elo_->setObjectName(QStringLiteral("elo"));
  elo_->setMinimumWidth(80);
  // As with the path box, typing in the Elo box bypasses Act.
  connect(elo_, &QLineEdit::textEdited, this, [this](const QString& t) { model_.SetElo(FromQt(t)); });
  grid->addWidget(AddLabel(step2_, "Label13", "Elo if not set:"), row, 0);
  grid->addWidget(elo_, row++, 1);

  valueRelevance_ =
      AddScroll(step2_, "HScroll2", 0, 100, PgnWindowModel::kScrollLargeStep, &PgnWindowModel::SetValueRelevance);
  relval_ = AddLabel(step2_, "relval", "0%");
  weightRelevance_ =
      AddScroll(step2_, "HScroll3", 0, 100, PgnWindowModel::kScrollLargeStep, &PgnWindowModel::SetWeightRelevance);
  relwei_ = AddLabel(step2_, "relwei", "0%");
  // Minimum occurrence runs from 1 to 1000 with its own page step, while the two relevance bars
  // share kScrollLargeStep.
  minOccurrence_ = AddScroll(step2_, "HScroll4", 1, 1000, PgnWindowModel::kMinOccurrenceLargeStep,
                             &PgnWindowModel::SetMinOccurrence);
  mingame_ = AddLabel(step2_, "mingame", "1");
  // Each tuple is an object name, a caption, a bar and its value label, laid out as label, then
  // the bar over two columns, then the value.
  const std::tuple<const char*, const char*, QScrollBar*, QLabel*> scrolls[] = {
      {"Label4", "Relevance of old Values compared to new ones:", valueRelevance_, relval_},
      {"Label5", "Relevance of old Weights compared to new ones:", weightRelevance_, relwei_},
      {"Label6", "Minimum Occurence:", minOccurrence_, mingame_}};
  for (const auto& [name, caption, bar, label] : scrolls) {
    grid->addWidget(AddLabel(step2_, name, caption), row, 0);
    grid->addWidget(bar, row, 1, 1, 2);
    grid->addWidget(label, row++, 3);
  }

  grid->addWidget(Heading(step2_, "Label21", "Editing old Entries"), row++, 0, 1, 4);
  manual_ = AddCheck(step2_, "manual", "Edit manually edited Entries (ie P/TP/N/TN/F)", &PgnWindowModel::SetEditManual);
  grid->addWidget(manual_, row++, 0, 1, 4);
  disableColour_ = new QComboBox(step2_);
  disableColour_->setObjectName(QStringLiteral("disablecol"));
  // The index, 0 to 2, goes to SetDisableColour and comes back from st.disableColour.
  disableColour_->addItems({QStringLiteral("None (load all)"), QStringLiteral("Black (load White Moves only)"),
                            QStringLiteral("White (load Black Moves only)")});
  // currentIndexChanged also fires on setCurrentIndex, so Refresh must block this combo while it
  // writes the index.
  connect(disableColour_, &QComboBox::currentIndexChanged, this,
          [this](int i) { Act([this, i] { model_.SetDisableColour(i); }); });
  grid->addWidget(AddLabel(step2_, "Label7", "Disable new entries of color:"), row, 0);
  grid->addWidget(disableColour_, row++, 1, 1, 2);

  grid->addWidget(Heading(step2_, "Label9", "Flags"), row++, 0, 1, 4);
  setFlags_ = AddCheck(step2_, "setflags", "Set Flags for", &PgnWindowModel::SetFlagsClicked);
  flagScope_ = new QComboBox(step2_);
  flagScope_->setObjectName(QStringLiteral("setflagsfor"));
  flagScope_->addItems({QStringLiteral("new positions"), QStringLiteral("all positions")});
  connect(flagScope_, &QComboBox::currentIndexChanged, this,
          [this](int i) { Act([this, i] { model_.SetFlagScope(i); }); });
  grid->addWidget(setFlags_, row, 0);
  grid->addWidget(flagScope_, row++, 1, 1, 2);
  // Index i of this table, of flagBoxes_ and of st.flagBoxes names the same flag, and SetFlagBox
  // receives that index.
  const char* const boxes[5][2] = {{"eonly", "Priority"},
                                   {"etonly", "Tournament Priority"},
                                   {"enever", "Never"},
                                   {"etnever", "Tournament Never"},
                                   {"eflag", "Flag"}};
  auto* flagRow = new QHBoxLayout;
  for (int i = 0; i < 5; ++i) {
    flagBoxes_[i] = AddCheck(step2_, boxes[i][0], boxes[i][1], nullptr);
    connect(flagBoxes_[i], &QCheckBox::toggled, this,
            [this, i](bool on) { Act([this, i, on] { model_.SetFlagBox(i, on); }); });
    flagRow->addWidget(flagBoxes_[i]);
  }
  grid->addLayout(flagRow, row++, 0, 1, 4);
}

// With a null setter no connection is made, and the caller connects the box itself, as for
// deepest_ and the flag boxes.
QCheckBox* PgnParserWindow::AddCheck(QWidget* parent, const char* name, const char* caption,
                                     void (PgnWindowModel::*setter)(bool)) {
  auto* box = new QCheckBox(QString::fromLatin1(caption), parent);
  box->setObjectName(QString::fromLatin1(name));
  if (setter != nullptr) {
    connect(box, &QCheckBox::toggled, this,
            [this, setter](bool on) { Act([this, setter, on] { (model_.*setter)(on); }); });
  }
  return box;
}

// Connects textEdited only, so the filter reaches the model as typed, without Act.
QLineEdit* PgnParserWindow::AddFilterBox(QWidget* parent, const char* name, const char* placeholder,
                                         void (PgnWindowModel::*setter)(std::string)) {
  auto* box = new QLineEdit(parent);
  box->setObjectName(QString::fromLatin1(name));
  box->setPlaceholderText(QString::fromLatin1(placeholder));
  connect(box, &QLineEdit::textEdited, this, [this, setter](const QString& t) { (model_.*setter)(FromQt(t)); });
  return box;
}

// The page step is largeStep, the jump a click beside the handle makes. valueChanged also follows
// setValue, so Refresh must block the bar.
QScrollBar* PgnParserWindow::AddScroll(QWidget* parent, const char* name, int lo, int hi, int largeStep,
                                       void (PgnWindowModel::*setter)(int)) {
  auto* bar = new QScrollBar(Qt::Horizontal, parent);
  bar->setObjectName(QString::fromLatin1(name));
  bar->setRange(lo, hi);
  bar->setPageStep(largeStep);
  bar->setMinimumWidth(160);
  connect(bar, &QScrollBar::valueChanged, this,
          [this, setter](int v) { Act([this, setter, v] { (model_.*setter)(v); }); });
  return bar;
}

// The order is: the change, then Refresh from the new state, then afterAction, and only then
// close() if the model marked itself closed. That close() passes closeEvent's busy check, because
// state.closed is set.
void PgnParserWindow::Act(const std::function<void()>& action) {
  action();
  Refresh();
  if (afterAction) afterAction();
  if (model_.state.closed) close();
}

void PgnParserWindow::Refresh() {
  const PgnWindowState& st = model_.state;
  const PgnWindowEnabled& en = st.enabled;
  // Each widget blocked once: a second blocker on the same widget would leave it blocked.
  const std::array<QObject*, 23> widgets = {
      path_,          existingOnly_,  maxPlies_, weight1_,        value1_,          deepest_,
      weightCalc_[0], weightCalc_[1], elo_,      valueRelevance_, weightRelevance_, minOccurrence_,
      manual_,        disableColour_, setFlags_, flagScope_,      fileList_,        run_,
      minElo_,        minTime_,       fromDate_, toDate_,         skipUnknown_};
  // Held by pointer so that each blocker stays in place until the vector is destroyed as Refresh
  // returns. Every write below therefore happens with the listed widgets silent.
  std::vector<std::unique_ptr<QSignalBlocker>> blockers;
  for (QObject* widget : widgets) blockers.push_back(std::make_unique<QSignalBlocker>(widget));
  for (QCheckBox* b : flagBoxes_) blockers.push_back(std::make_unique<QSignalBlocker>(b));

  tasks_->setCurrentWidget(st.task2Visible ? step2_ : addFiles_);
  if (path_->text() != ToQt(st.path)) path_->setText(ToQt(st.path));
  // The list is rebuilt only when its length or its last line differs from the state. Reading one
  // more file adds a line and rebuilds it; a reset to an empty buffer clears it. back() is reached
  // only when both sizes match and are non-zero.
  if (fileList_->count() != static_cast<int>(st.fileList.size()) ||
      (fileList_->count() > 0 && fileList_->item(fileList_->count() - 1)->text() != ToQt(st.fileList.back()))) {
    fileList_->clear();
    for (const std::string& line : st.fileList) fileList_->addItem(ToQt(line));
  }
  existingOnly_->setChecked(st.existingOnly);
  maxPlies_->setValue(st.maxPlies);
  SetIfChanged(maxPly_, st.maxPlyText());
  const std::pair<QLineEdit*, const std::string*> filterBoxes[] = {
      {minElo_, &st.minElo}, {minTime_, &st.minTime}, {fromDate_, &st.fromDate}, {toDate_, &st.toDate}};
  for (const auto& [box, text] : filterBoxes) {
    if (box->text() != ToQt(*text)) box->setText(ToQt(*text));
    // All four filter boxes and the skip-unknown box share en.filters.
    box->setEnabled(en.filters);
  }
  skipUnknown_->setChecked(st.skipUnknownResults);
  skipUnknown_->setEnabled(en.filters);
  weight1_->setChecked(st.useWeights);
  value1_->setChecked(st.useValues);
  deepest_->setChecked(st.deepest);
  // Checking one radio button unchecks the other through their exclusive group.
  weightCalc_[st.weightMode]->setChecked(true);
  if (elo_->text() != ToQt(st.elo)) elo_->setText(ToQt(st.elo));
  valueRelevance_->setValue(st.valueRelevance);
  SetIfChanged(relval_, st.valueRelevanceText());
  weightRelevance_->setValue(st.weightRelevance);
  SetIfChanged(relwei_, st.weightRelevanceText());
  minOccurrence_->setValue(st.minOccurrence);
  SetIfChanged(mingame_, st.minOccurrenceText());
  manual_->setChecked(st.editManual);
  disableColour_->setCurrentIndex(st.disableColour);
  setFlags_->setChecked(st.setFlags);
  flagScope_->setCurrentIndex(st.flagScope);
  for (int i = 0; i < 5; ++i) flagBoxes_[i]->setChecked(st.flagBoxes[i]);
  if (run_->text() != ToQt(st.runCaption)) run_->setText(ToQt(st.runCaption));
  SetIfChanged(progress_, st.progress);

  path_->setEnabled(en.path);
  choose_->setEnabled(en.path);
  addFile_->setEnabled(en.addFile);
  reset_->setEnabled(en.reset);
  maxPlies_->setEnabled(en.maxPlies);
  weight1_->setEnabled(en.useWeights);
  value1_->setEnabled(en.useValues);
  deepest_->setEnabled(en.deepest);
  for (QRadioButton* b : weightCalc_) b->setEnabled(en.weightMode);
  elo_->setEnabled(en.elo);
  valueRelevance_->setEnabled(en.valueRelevance);
  weightRelevance_->setEnabled(en.weightRelevance);
  minOccurrence_->setEnabled(en.minOccurrence);
  manual_->setEnabled(en.editManual);
  disableColour_->setEnabled(en.disableColour);
  setFlags_->setEnabled(en.setFlags);
  flagScope_->setEnabled(en.flagScope);
  for (QCheckBox* b : flagBoxes_) b->setEnabled(en.flagBoxes);
  run_->setEnabled(en.run);
  // Back shows only on task 2 and is enabled together with Run.
  back_->setVisible(st.task2Visible);
  back_->setEnabled(en.run);
  RefreshCancel();
}

// Visible while the session has something to cancel, and disabled once a cancel is requested, so a
// second press is not possible.
void PgnParserWindow::RefreshCancel() {
  cancel_->setVisible(session_.cancellable());
  cancel_->setEnabled(!session_.cancelRequested());
}

// A close is refused while the session is busy, unless the model itself set state.closed, as
// happens through Act. Any accepted close calls model_.Close and then afterAction.
void PgnParserWindow::closeEvent(QCloseEvent* event) {
  // A file being read or the merge running still needs the buffer.
  if (session_.busy() && !model_.state.closed) {
    event->ignore();
    return;
  }
  // Closed without Add to Book: the readings' entries leave the book again.
  model_.Close();
  if (afterAction) afterAction();
  event->accept();
}

}  // namespace vbm
