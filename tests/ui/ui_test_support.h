// Shared by the window tests: a program with its own temporary home folder, the widgets by name,
// an answerer for the modal message boxes the program opens, and moves played on the board.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "core/settings.h"
#include "chess/moves.h"
#include "core/session.h"
#include "ui/board_view.h"
#include "ui/book_manager_app.h"
#include "ui/main_window.h"
#include "ui/path_edit.h"
#include "ui/start_window.h"

namespace vbm::test {

inline int Sq(const char* text) { return SquareFromText(text); }

// Answers the message boxes that open from now on with the given buttons, in order, and keeps
// their texts. A box beyond the list is answered with its first button and counted as unexpected.
// kPressEnter answers with the Enter key, that is with the box's default button.
class MessageBoxAnswerer : public QObject {
 public:
  explicit MessageBoxAnswerer(std::vector<QMessageBox::StandardButton> answers = {}) : answers_(std::move(answers)) {
    timer_.setInterval(5);
    connect(&timer_, &QTimer::timeout, this, &MessageBoxAnswerer::Poll);
    timer_.start();
  }

  static constexpr QMessageBox::StandardButton kPressEnter = QMessageBox::NoButton;

  QStringList texts;
  QList<QStringList> buttonTexts;  // the buttons of each box, in the box's order
  int unexpected = 0;

 private:
  void Poll() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible()) return;
    texts << box->text();
    QStringList buttons;
    for (QAbstractButton* b : box->buttons()) buttons << b->text().remove(QLatin1Char('&'));
    buttonTexts << buttons;
    QAbstractButton* button = nullptr;
    if (next_ < answers_.size() && answers_[next_] == kPressEnter) {
      ++next_;
      QTest::keyClick(box, Qt::Key_Return);
      return;
    }
    if (next_ < answers_.size()) {
      button = box->button(answers_[next_++]);
    } else {
      ++unexpected;
    }
    if (button == nullptr && !box->buttons().isEmpty()) button = box->buttons().first();
    if (button != nullptr) button->click();
  }

  std::vector<QMessageBox::StandardButton> answers_;
  std::size_t next_ = 0;
  QTimer timer_;
};

// Answers the text prompts (input dialogs) that open from now on with the given texts, in order,
// and keeps their labels. A prompt beyond the list is cancelled and counted as unexpected.
class PromptAnswerer : public QObject {
 public:
  explicit PromptAnswerer(QStringList answers) : answers_(std::move(answers)) {
    timer_.setInterval(5);
    connect(&timer_, &QTimer::timeout, this, &PromptAnswerer::Poll);
    timer_.start();
  }

  QStringList prompts;
  int unexpected = 0;

 private:
  void Poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || !modal->isVisible()) return;
    // A path prompt: the prompt text, the path box with its Browse button.
    if (modal->objectName() == QStringLiteral("pathPrompt")) {
      auto* dialog = static_cast<QDialog*>(modal);
      prompts << dialog->findChild<QLabel*>()->text();
      if (next_ < answers_.size()) {
        dialog->findChild<PathEdit*>()->setText(answers_[next_++]);
        dialog->accept();
      } else {
        ++unexpected;
        dialog->reject();
      }
      return;
    }
    auto* dialog = qobject_cast<QInputDialog*>(modal);
    if (dialog == nullptr) return;
    prompts << dialog->labelText();
    if (next_ < answers_.size()) {
      dialog->setTextValue(answers_[next_++]);
      dialog->accept();
    } else {
      ++unexpected;
      dialog->reject();
    }
  }

  QStringList answers_;
  qsizetype next_ = 0;
  QTimer timer_;
};

// The program as a user starts it, with settings and the proposed book in a temporary folder.
class Program {
 public:
  explicit Program(std::int32_t bookCapacity = 100'000) {
    home_ = dir_.path() + QStringLiteral("/home");
    SetHomeFolderOverride(home_.toStdString());
    app = std::make_unique<BookManagerApp>(bookCapacity);
    app->Show();
  }
  ~Program() {
    app.reset();
    SetHomeFolderOverride("");
  }

  QString Path(const QString& name) const { return dir_.path() + QLatin1Char('/') + name; }
  QString home() const { return home_; }

  Session& session() { return app->session(); }
  MainWindow& main() { return app->mainWindow(); }
  StartWindow& start() { return app->startWindow(); }

  template <typename T>
  T* Child(const char* name) {
    T* w = app->mainWindow().findChild<T*>(QString::fromLatin1(name));
    if (w == nullptr) w = app->startWindow().findChild<T*>(QString::fromLatin1(name));
    return w;
  }

  // Types a path into the start window and presses New: the main window comes up on an empty book.
  bool StartWithNewBook(const QString& name = QStringLiteral("book.cob")) {
    TypePath(Path(name));
    QTest::mouseClick(Child<QPushButton>("Command2"), Qt::LeftButton);
    return app->started() && main().isVisible() && !start().isVisible();
  }

  void TypePath(const QString& path) {
    auto* edit = Child<QLineEdit>("tpath");
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, path);
  }

  std::unique_ptr<BookManagerApp> app;

 private:
  QTemporaryDir dir_;
  QString home_;
};

// The init() of the tests that work in the main window: a fresh program started on a new book,
// its main window shown. A macro, because QVERIFY must return from init() itself.
#define VBM_START_ON_NEW_BOOK(p)                         \
  do {                                                   \
    (p) = std::make_unique<::vbm::test::Program>();      \
    QVERIFY((p)->StartWithNewBook());                    \
    QVERIFY(QTest::qWaitForWindowExposed(&(p)->main())); \
  } while (false)

// A left-button press on the centre of `from` and the release on the centre of `to`.
inline void DragOnBoard(Program& p, const char* from, const char* to) {
  BoardWidget* board = p.main().board();
  QTest::mousePress(board, Qt::LeftButton, {}, board->SquareCentre(Sq(from)));
  QTest::mouseRelease(board, Qt::LeftButton, {}, board->SquareCentre(Sq(to)));
}

// Replaces the whole text of a line edit by typing, as a user would: select all, then type.
inline void Retype(QLineEdit* edit, const QString& text) {
  edit->setFocus();
  edit->selectAll();
  if (text.isEmpty()) {
    QTest::keyClick(edit, Qt::Key_Backspace);
  } else {
    QTest::keyClicks(edit, text);
  }
}

// Clicks a check box on its indicator.
inline void ClickBox(QCheckBox* box) {
  QStyleOptionButton option;
  option.initFrom(box);
  const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
  QTest::mouseClick(box, Qt::LeftButton, {}, indicator.center());
}

// Index of the list line whose move word is `move` (a mark may follow it), or -1.
inline int LineOfMove(const QListWidget* list, const QString& move) {
  for (int i = 0; i < list->count(); ++i) {
    const QStringList words = list->item(i)->text().split(QLatin1Char(' '));
    if (words.size() > 1 &&
        (words[1] == move || (words[1].startsWith(move) && !words[1].at(move.size()).isLetterOrNumber()))) {
      return i;
    }
  }
  return -1;
}

}  // namespace vbm::test
