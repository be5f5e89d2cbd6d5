// The PGN window ("PGN Parser"), not modal: TASK 1 reads PGN files into the statistics buffer,
// TASK 2 holds the merge options and adds the buffer to the book. The widgets only show the
// state of the headless PgnWindowModel and pass the user's input to its actions.
#pragma once

#include <QWidget>
#include <array>
#include <functional>
#include <string>

#include "import/pgn/pgn_window_model.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QScrollBar;
class QStackedWidget;

namespace vbm {

class Session;

class PgnParserWindow : public QWidget {
  Q_OBJECT

 public:
  PgnParserWindow(Session& session, QWidget* parent = nullptr);

  PgnWindowModel& model() { return model_; }
  // Brings every widget up to date with the state, signals blocked.
  void Refresh();
  // Shows Cancel while a reading or the merge can be stopped.
  void RefreshCancel();
  // Called after every action, so the main window can show what changed in the book.
  std::function<void()> afterAction;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void Act(const std::function<void()>& action);
  // One size for both tasks, as far as the screen has room.
  void FitToScreen();
  void BuildAddFilesPanel();
  void BuildAddToBookPanel();
  QCheckBox* AddCheck(QWidget* parent, const char* name, const char* caption, void (PgnWindowModel::*setter)(bool));
  QScrollBar* AddScroll(QWidget* parent, const char* name, int lo, int hi, int largeStep,
                        void (PgnWindowModel::*setter)(int));
  QLineEdit* AddFilterBox(QWidget* parent, const char* name, const char* placeholder,
                          void (PgnWindowModel::*setter)(std::string));

  Session& session_;
  PgnWindowModel model_;

  QGroupBox* addFiles_ = nullptr;
  QGroupBox* step2_ = nullptr;
  QLineEdit* path_ = nullptr;
  QPushButton* choose_ = nullptr;
  QPushButton* addFile_ = nullptr;
  QPushButton* reset_ = nullptr;
  QListWidget* fileList_ = nullptr;
  QCheckBox* existingOnly_ = nullptr;
  QScrollBar* maxPlies_ = nullptr;
  QLabel* maxPly_ = nullptr;
  QLineEdit* minElo_ = nullptr;
  QLineEdit* minTime_ = nullptr;
  QLineEdit* fromDate_ = nullptr;
  QLineEdit* toDate_ = nullptr;
  QCheckBox* skipUnknown_ = nullptr;

  QCheckBox* weight1_ = nullptr;
  QCheckBox* value1_ = nullptr;
  QCheckBox* deepest_ = nullptr;
  std::array<QRadioButton*, 2> weightCalc_{};
  QLineEdit* elo_ = nullptr;
  QScrollBar* valueRelevance_ = nullptr;
  QLabel* relval_ = nullptr;
  QScrollBar* weightRelevance_ = nullptr;
  QLabel* relwei_ = nullptr;
  QScrollBar* minOccurrence_ = nullptr;
  QLabel* mingame_ = nullptr;
  QCheckBox* manual_ = nullptr;
  QComboBox* disableColour_ = nullptr;
  QCheckBox* setFlags_ = nullptr;
  QComboBox* flagScope_ = nullptr;
  std::array<QCheckBox*, 5> flagBoxes_{};

  QStackedWidget* tasks_ = nullptr;  // TASK 1 or TASK 2, in one place: the window keeps its size
  QPushButton* back_ = nullptr;      // TASK 2 back to TASK 1
  QPushButton* run_ = nullptr;
  QLabel* progress_ = nullptr;
  QPushButton* cancel_ = nullptr;  // stops the reading or the merge
};

}  // namespace vbm
