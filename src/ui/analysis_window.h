// The analysis window: the read-only text the whole-book analyses write into. Closing it only
// hides it; the text stays for the whole run. A double-click on a line hands the line on, so that
// the line it names can be played on the board.
#pragma once

#include <QWidget>
#include <cstddef>
#include <string>

class QPlainTextEdit;

namespace vbm {

class Session;

class AnalysisWindow : public QWidget {
  Q_OBJECT

 public:
  explicit AnalysisWindow(Session& session, QWidget* parent = nullptr);

  // Shows or hides the window and brings the text up to date. Text that was only appended to
  // is added as its new tail, so long runs do not re-set the whole text for every line.
  void Refresh();

  QPlainTextEdit* textBox() const { return text_; }

 signals:
  // A line of the text was double-clicked: its whole text.
  void lineActivated(const QString& line);

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  Session& session_;
  QPlainTextEdit* text_ = nullptr;
  std::size_t shownLength_ = 0;  // characters of the view text already in the box
  std::string shownTail_;        // their last few characters, to notice a text that was replaced
};

}  // namespace vbm
