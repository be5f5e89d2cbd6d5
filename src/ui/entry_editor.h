// The entry editor with the game-line and FEN boxes: flag boxes, annotation, weight, value,
// move hash, Auto Priority, tgame with Apply and Back, fen with Read Fen.
#pragma once

#include <QWidget>
#include <array>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vbm {

class Session;

class EntryEditor : public QWidget {
  Q_OBJECT

 public:
  explicit EntryEditor(Session& session, QWidget* parent = nullptr);

  // Every control from the view state; programmatic changes call nothing back.
  void Refresh();

  // The editor's controls in reading order, ending with the game line and the FEN box.
  QList<QWidget*> TabChain() const;

 signals:
  void changed();

 private:
  template <typename F>
  void Run(F&& handler);

  Session& session_;
  std::array<QCheckBox*, 5> boxes_{};  // eonly, etonly, enever, etnever, edisable
  QComboBox* comment_ = nullptr;
  QLineEdit* weight_ = nullptr;
  QLineEdit* value_ = nullptr;
  QLabel* weightError_ = nullptr;
  QLabel* valueError_ = nullptr;
  QPushButton* insert_ = nullptr;
  QLineEdit* moveHash_ = nullptr;
  QCheckBox* autoPriority_ = nullptr;
  QLineEdit* game_ = nullptr;
  QPushButton* apply_ = nullptr;
  QPushButton* back_ = nullptr;
  QLineEdit* fen_ = nullptr;
  QPushButton* readFen_ = nullptr;
};

}  // namespace vbm
