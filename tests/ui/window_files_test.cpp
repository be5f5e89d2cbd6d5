// Files and feedback in the windows: the title with the book's name and its unsaved mark,
// Revert to Saved, the recent books and Browse in the start window, the path prompts with their
// Browse button, the summary lines, the minimum size and the remembered placement.
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTest>
#include <QWindow>

#include "core/recent_books.h"
#include "core/settings.h"
#include "core/window_placement.h"
#include "ui/analysis_window.h"
#include "ui/file_browse.h"
#include "ui/move_list_view.h"
#include "ui/path_edit.h"
#include "ui_test_support.h"

namespace vbm::test {

class WindowFilesTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<Program> p;
  // Reads the title from the QWindow, not the widget, so the compared text is the one the window
  // shows, with the unsaved mark written as an asterisk after the book's name.
  QString Title() { return p->main().windowHandle()->title(); }
  // A shortcut pressed on the board, with the window active again after any message box.
  void Shortcut(const QKeySequence& keys) {
    p->main().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&p->main()));
    p->main().board()->setFocus();
    // keySequence sends each key combination of the sequence to the focused board, so a window
    // shortcut such as Ctrl+Shift+S reaches its menu action.
    QTest::keySequence(p->main().board(), keys);
  }

  // Answers the next path prompt: checks its text and default, presses Browse (the file dialog
  // answers `chosen`), then OK.
  struct PromptAnswer {
    // The prompt's label text.
    QString label;
    // The path the prompt showed when it opened, before Browse.
    QString shownPath;
    // The path in the box after Browse returned, which is what OK then accepts.
    QString pathAfterBrowse;
  };
  // The timer is started before `open` because `open` blocks inside the modal prompt's own event
  // loop; the timer fires in that loop and answers the prompt. If no pathPrompt ever opens, the
  // returned fields stay empty and the timer dies with this frame.
  PromptAnswer AnswerPathPrompt(const std::function<void()>& open) {
    PromptAnswer answer;
    QTimer timer;
    timer.setInterval(5);
    connect(&timer, &QTimer::timeout, [&] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr || dialog->objectName() != QStringLiteral("pathPrompt")) return;
      // Stopped first, so that a tick during the nested loops of Browse or of the dialog closing
      // cannot answer a second time.
      timer.stop();
      answer.label = dialog->findChild<QLabel*>()->text();
      auto* path = dialog->findChild<PathEdit*>();
      answer.shownPath = path->text();
      // Browse calls the file dialog runner the test installed, so the box then holds whatever
      // that runner returned, or keeps its text if it returned an empty string.
      QTest::mouseClick(path->browseButton(), Qt::LeftButton);
      answer.pathAfterBrowse = path->text();
      QTest::keyClick(path->lineEdit(), Qt::Key_Return);
    });
    timer.start();
    open();
    return answer;
  }

  // Every widget shown gets its minimum width and keeps clear of every other.
  void ExpectNothingOverlaps() {
    MainWindow& main = p->main();
    QList<QWidget*> shown;
    // Leaves are widgets with no direct child widgets. Scroll areas and combo boxes also count as
    // leaves, and are judged whole, because their inner parts lie on top of them.
    for (QWidget* w : main.centralWidget()->findChildren<QWidget*>()) {
      const bool leaf = w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty() ||
                        w->inherits("QAbstractScrollArea") || w->inherits("QComboBox");
      // Keeps visible leaves under a visible parent. It drops the insides of scroll areas and
      // combo boxes and also drops scroll bars, which would otherwise overlap their own area.
      if (w->isVisible() && leaf && w->parentWidget()->isVisible() &&
          !w->parentWidget()->inherits("QAbstractScrollArea") && !w->parentWidget()->inherits("QComboBox") &&
          !w->inherits("QScrollBar")) {
        shown << w;
      }
    }
    // Makes sure the collection really found the window's controls, so the overlap checks below
    // cannot pass on an almost empty list.
    QVERIFY(shown.size() > 20);
    for (int i = 0; i < shown.size(); ++i) {
      // Both rectangles are mapped to main-window coordinates, so widgets in different group boxes
      // are compared in one frame.
      const QRect a(shown[i]->mapTo(&main, QPoint(0, 0)), shown[i]->size());
      // A negative minimum width in the size hint means the widget gives no hint, and such a
      // widget passes.
      QVERIFY2(shown[i]->width() >= shown[i]->minimumSizeHint().width() || shown[i]->minimumSizeHint().width() < 0,
               qPrintable(shown[i]->objectName()));
      // Each pair is checked once, with j above i: 30 widgets make 30·29/2 = 435 checks.
      for (int j = i + 1; j < shown.size(); ++j) {
        const QRect b(shown[j]->mapTo(&main, QPoint(0, 0)), shown[j]->size());
        QVERIFY2(!a.intersects(b), qPrintable(shown[i]->objectName() + QStringLiteral(" / ") + shown[j]->objectName() +
                                              QStringLiteral(" ") + shown[i]->metaObject()->className() +
                                              QStringLiteral(" ") + shown[j]->metaObject()->className()));
      }
    }
  }

 private slots:
  void init() { VBM_START_ON_NEW_BOOK(p); }
  void cleanup() {
    // The runner is cleared before the program goes. Several tests install lambdas that capture
    // their own locals by reference, and a runner left behind would point into frames that no
    // longer exist.
    SetFileDialogRunner({});
    p.reset();
  }

  void theTitleNamesTheBookAndMarksUnsavedChanges() {
    QCOMPARE(Title(), QStringLiteral("book.cob - Talvik - Vodiroz Book Manager"));
    // windowFilePath holds the book's full path, while the title shows only its file name.
    QCOMPARE(p->main().windowFilePath(), p->Path(QStringLiteral("book.cob")));
    DragOnBoard(*p, "e2", "e4");
    QVERIFY(p->main().isWindowModified());
    QCOMPARE(Title(), QStringLiteral("book.cob* - Talvik - Vodiroz Book Manager"));
    p->main().menus().save->trigger();
    QVERIFY(!p->main().isWindowModified());
    QCOMPARE(Title(), QStringLiteral("book.cob - Talvik - Vodiroz Book Manager"));
  }

  void revertToSavedBringsBackTheFilesEntries() {
    Session& s = p->session();
    DragOnBoard(*p, "e2", "e4");
    p->main().menus().save->trigger();
    DragOnBoard(*p, "e7", "e5");
    DragOnBoard(*p, "g1", "f3");
    // 1.e4 is on disk, and 1...e5 and 2.Nf3 exist only in memory.
    QCOMPARE(s.book().entryCount(), 3);
    {
      // Cancel on Revert's question must leave all three entries.
      MessageBoxAnswerer answerer({QMessageBox::Cancel});
      p->main().menus().revert->trigger();
      QCOMPARE(answerer.texts.size(), 1);
    }
    QCOMPARE(s.book().entryCount(), 3);
    {
      MessageBoxAnswerer answerer({QMessageBox::Ok});
      p->main().menus().revert->trigger();
      QCOMPARE(answerer.texts.size(), 1);
    }
    // Ok reloads the file, so only the saved 1.e4 remains, the unsaved count drops to zero and the
    // title loses its mark.
    QCOMPARE(s.book().entryCount(), 1);
    QCOMPARE(s.unsavedChanges(), 0);
    QCOMPARE(Title(), QStringLiteral("book.cob - Talvik - Vodiroz Book Manager"));
    QCOMPARE(p->Child<QLineEdit>("tgame")->text(), QString());
    // The second space-separated word of a list line is its move.
    QCOMPARE(p->main().moveList()->item(0)->text().split(QLatin1Char(' ')).value(1), QStringLiteral("e2e4"));
    QVERIFY(p->main().statusBar()->currentMessage().startsWith(QStringLiteral("Reverted to ")));
  }

  void openNewAndSaveAsChangeBooksWithoutARestart() {
    const MainMenus& m = p->main().menus();
    QCOMPARE(m.openBook->shortcut(), QKeySequence(QStringLiteral("Ctrl+O")));
    QCOMPARE(m.newBook->shortcut(), QKeySequence(QStringLiteral("Ctrl+N")));
    QCOMPARE(m.saveAs->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+S")));
    {
      QFile other(p->Path(QStringLiteral("other.cob")));
      QVERIFY(other.open(QIODevice::WriteOnly));
      // One entry takes 12 bytes, as the Save As check below shows, so 24 bytes hold two. The 0x01
      // at offset 12 makes the second record differ from the first.
      other.write(QByteArray(24, '\0').replace(12, 1, "\x01"));  // two records
    }
    QList<FileDialogRequest> asked;
    QString chosen;
    // Every file dialog request is recorded, and the runner answers with the current `chosen`. An
    // empty `chosen` means the dialog was cancelled.
    SetFileDialogRunner([&](QWidget*, const FileDialogRequest& request) {
      asked << request;
      return chosen;
    });
    DragOnBoard(*p, "e2", "e4");

    // Unsaved changes: the question first; Cancel (Enter) stays and asks for no file.
    chosen = p->Path(QStringLiteral("other.cob"));
    {
      MessageBoxAnswerer answerer({MessageBoxAnswerer::kPressEnter});
      Shortcut(QKeySequence(QStringLiteral("Ctrl+O")));
      QCOMPARE(answerer.texts, QStringList{QStringLiteral("Unsaved changes, do you really want to close this book?")});
      QStringList buttons = answerer.buttonTexts.value(0);
      buttons.sort();
      QCOMPARE(buttons, (QStringList{QStringLiteral("Cancel"), QStringLiteral("Discard"), QStringLiteral("Save")}));
    }
    // No request yet: the unsaved-changes question comes before the file dialog, and Cancel stops
    // there.
    QVERIFY(asked.isEmpty());
    QCOMPARE(p->session().book().entryCount(), 1);
    {
      MessageBoxAnswerer answerer({QMessageBox::Discard});
      m.openBook->trigger();
      QCOMPARE(answerer.texts.size(), 1);
    }
    QCOMPARE(asked.size(), 1);
    // Path("x") is <temp>/x, and its absolutePath is <temp>: the dialog opens in the current
    // book's folder.
    QCOMPARE(asked[0].folder, QFileInfo(p->Path(QStringLiteral("x"))).absolutePath());
    QVERIFY(asked[0].filter.startsWith(QStringLiteral("Books (*.cob)")));
    QCOMPARE(p->session().bookPath(), chosen.toStdString());
    QCOMPARE(p->session().book().entryCount(), 2);
    // New created book.cob empty. It is still empty, so Discard wrote nothing to it.
    QCOMPARE(QFileInfo(p->Path(QStringLiteral("book.cob"))).size(), 0);  // Discard saved nothing
    QCOMPARE(Title(), QStringLiteral("other.cob - Talvik - Vodiroz Book Manager"));
    QCOMPARE(p->Child<QLineEdit>("tgame")->text(), QString());
    QCOMPARE(QString::fromStdString(ReadRecentBooks().front()), chosen);

    // New: a file that is not there yet, then the empty book. Nothing unsaved: no question.
    chosen = p->Path(QStringLiteral("fresh.cob"));
    {
      MessageBoxAnswerer answerer;
      Shortcut(QKeySequence(QStringLiteral("Ctrl+N")));
      QVERIFY(answerer.texts.isEmpty());
    }
    // New asks with a save dialog, because it takes a name that is not there yet.
    QVERIFY(asked.last().save);
    QCOMPARE(p->session().book().entryCount(), 0);
    QVERIFY(QFileInfo(chosen).isFile());
    QCOMPARE(Title(), QStringLiteral("fresh.cob - Talvik - Vodiroz Book Manager"));

    // Save As writes the book under the new name, which the title and the recent books take.
    DragOnBoard(*p, "d2", "d4");
    chosen = p->Path(QStringLiteral("copy.cob"));
    Shortcut(QKeySequence(QStringLiteral("Ctrl+Shift+S")));
    QVERIFY(asked.last().save);
    // The one entry, 1.d4, makes copy.cob 12 bytes, and fresh.cob keeps its 0 bytes.
    QCOMPARE(QFileInfo(chosen).size(), 12);
    QCOMPARE(QFileInfo(p->Path(QStringLiteral("fresh.cob"))).size(), 0);
    QCOMPARE(Title(), QStringLiteral("copy.cob - Talvik - Vodiroz Book Manager"));
    QVERIFY(!p->main().isWindowModified());
    QCOMPARE(QString::fromStdString(ReadRecentBooks().front()), chosen);

    // A cancelled dialog changes nothing.
    chosen.clear();
    m.openBook->trigger();
    QCOMPARE(p->session().bookPath(), p->Path(QStringLiteral("copy.cob")).toStdString());
  }

  void theImportPromptHasBrowseAndTheImportEndsWithItsSummary() {
    QFile file(p->Path(QStringLiteral("lines.txt")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("e2e4 e7e5\nd2d4 q9\n");
    file.close();
    FileDialogRequest seen;
    SetFileDialogRunner([&](QWidget*, const FileDialogRequest& request) {
      seen = request;
      return p->Path(QStringLiteral("lines.txt"));
    });
    const PromptAnswer answer = AnswerPathPrompt([&] { p->main().menus().importAlgebraic->trigger(); });
    // The summary counts 2 lines read. The "q9" on the second line is the 1 move skipped, and e4,
    // e5 and d4 are the 3 stored.
    QCOMPARE(answer.label, QStringLiteral("Path"));
    // The prompt opens on the home folder, followed by a slash.
    QCOMPARE(answer.shownPath, p->home() + QStringLiteral("/"));
    QCOMPARE(answer.pathAfterBrowse, p->Path(QStringLiteral("lines.txt")));
    QCOMPARE(seen.folder, p->home());
    QVERIFY2(seen.filter.startsWith(QStringLiteral("Text files (*.txt)")), qPrintable(seen.filter));
    QVERIFY(seen.mustExist);

    const QString summary =
        QStringLiteral("Algebraic import: 2 lines read, 3 moves stored, 3 new entries, 1 move skipped");
    QCOMPARE(p->session().book().entryCount(), 3);
    QCOMPARE(p->main().statusBar()->currentMessage(), summary);
    QVERIFY(p->main().analysisWindow()->textBox()->toPlainText().endsWith(summary + QStringLiteral("\n")));
  }

  void theExportPromptAsksForANewBinFile() {
    FileDialogRequest seen;
    SetFileDialogRunner([&](QWidget*, const FileDialogRequest& request) {
      seen = request;
      return QString();  // cancelled: the typed path stays
    });
    // The home folder is created first, because the export is written there under the name the
    // prompt offers.
    QDir().mkpath(p->home());
    MessageBoxAnswerer answerer;
    const PromptAnswer answer = AnswerPathPrompt([&] { p->main().menus().exportBook->trigger(); });
    // The prompt offers a file name in the data folder, not the folder itself.
    QCOMPARE(answer.pathAfterBrowse, p->home() + QStringLiteral("/export.bin"));
    QVERIFY(answerer.texts.isEmpty());
    QVERIFY(QFile::exists(p->home() + QStringLiteral("/export.bin")));
    QCOMPARE(seen.folder, p->home());
    QVERIFY(seen.filter.startsWith(QStringLiteral("Export files (*.bin)")));
    QVERIFY(!seen.mustExist);
  }

  void theStartWindowOffersTheRecentBooksAndBrowse() {
    // Each file is created empty and then remembered. The last one remembered, three.cob, heads
    // the list.
    for (const char* name : {"one.cob", "two.cob", "three.cob"}) {
      QFile book(p->Path(QString::fromLatin1(name)));
      QVERIFY(book.open(QIODevice::WriteOnly));
      RememberRecentBook(p->Path(QString::fromLatin1(name)).toStdString());
    }
    // A second app with the same home override reads the same recent list. p's app stays alive
    // beside it.
    auto next = std::make_unique<BookManagerApp>(100'000);
    next->Show();
    auto* combo = next->startWindow().findChild<QComboBox*>(QStringLiteral("recentBooks"));
    auto* tpath = next->startWindow().findChild<QLineEdit*>(QStringLiteral("tpath"));
    // The list runs newest first: three, two, one, then book.cob.
    QCOMPARE(combo->count(), 4);  // with book.cob from the start of this test
    QCOMPARE(combo->itemText(0), p->Path(QStringLiteral("three.cob")));
    QCOMPARE(combo->itemText(3), p->Path(QStringLiteral("book.cob")));
    QCOMPARE(tpath->text(), p->Path(QStringLiteral("three.cob")));

    // Browse starts in the folder of the typed path and puts the chosen book into the box.
    FileDialogRequest seen;
    SetFileDialogRunner([&](QWidget*, const FileDialogRequest& request) {
      seen = request;
      return p->Path(QStringLiteral("one.cob"));
    });
    QTest::mouseClick(next->startWindow().findChild<QPushButton*>(QStringLiteral("bBrowse")), Qt::LeftButton);
    // The typed path is three.cob in the temp folder, so the dialog starts there and proposes that
    // name.
    QCOMPARE(seen.folder, QFileInfo(p->Path(QStringLiteral("x"))).absolutePath());
    QCOMPARE(seen.fileName, QStringLiteral("three.cob"));
    QVERIFY(seen.filter.startsWith(QStringLiteral("Books (*.cob)")));
    QVERIFY(!seen.mustExist);  // New takes a name that is not there yet
    QCOMPARE(tpath->text(), p->Path(QStringLiteral("one.cob")));

    // A book picked from the drop-down is the one opened.
    combo->setFocus();
    // Down selects the next entry, two.cob, and puts it into the path box, where Return opens it.
    QTest::keyClick(combo, Qt::Key_Down);
    QCOMPARE(tpath->text(), p->Path(QStringLiteral("two.cob")));
    QTest::keyClick(tpath, Qt::Key_Return);
    QVERIFY(next->started());
    QCOMPARE(next->session().bookPath(), p->Path(QStringLiteral("two.cob")).toStdString());
    // The opened book is also kept in the RecentFile setting.
    QCOMPARE(QString::fromStdString(ReadSetting("RecentFile", "")), p->Path(QStringLiteral("two.cob")));
  }

  void nothingOverlapsAtTheMinimumSize() {
    MainWindow& main = p->main();
    // The requested size is below the minimum, so it is clamped to minimumSize, and the size that
    // results is the minimum.
    main.resize(200, 150);
    const QSize minimum = main.size();
    QCOMPARE(minimum, main.minimumSize());
    QVERIFY(minimum.width() > 200 && minimum.height() > 150);
    // The window fits an 800 x 600 screen.
    QVERIFY2(minimum.width() <= 800 && minimum.height() <= 600,
             qPrintable(QStringLiteral("%1x%2").arg(minimum.width()).arg(minimum.height())));
    // The short wait lets the layout apply the new size before the geometries are read.
    QTest::qWait(20);
    ExpectNothingOverlaps();
    // After a failure at the minimum size, the test stops here so the same faults are not reported
    // twice at 800 x 600.
    if (QTest::currentTestFailed()) return;
    main.resize(800, 600);
    QTest::qWait(20);
    ExpectNothingOverlaps();
  }

  void sizeAndPlaceAreRememberedInTheSettings() {
    p->main().resize(1000, 760);
    p->main().move(40, 30);
    {
      // An answerer with no answers clicks the first button of any box that Close opens, so the
      // test cannot hang on a question.
      MessageBoxAnswerer answerer;
      p->main().menus().close->trigger();
    }
    const std::optional<WindowPlacement> kept = ReadWindowPlacement();
    QVERIFY(kept);
    QCOMPARE(kept->width, 1000);
    QCOMPARE(kept->height, 760);
    QVERIFY(!kept->maximised);

    auto next = std::make_unique<BookManagerApp>(100'000);
    next->Show();
    // Open on the second app opens the path in its start window, and the main window then takes
    // the kept size and position.
    next->startWindow().Open();
    QVERIFY(next->started());
    QCOMPARE(next->mainWindow().size(), QSize(1000, 760));
    QCOMPARE(next->mainWindow().pos(), QPoint(kept->left, kept->top));
  }
};

}  // namespace vbm::test

// QTEST_MAIN builds the QApplication and runs every private slot in turn, each one between init
// and cleanup.
QTEST_MAIN(vbm::test::WindowFilesTest)
#include "window_files_test.moc"
