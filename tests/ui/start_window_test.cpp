// The start window: the proposed path, New and Open with their refusals, and the hand-over to
// the main window.
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QTest>
#include <QWindow>

#include "ui_test_support.h"

namespace vbm::test {

class StartWindowTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<Program> p;
  QPushButton* Open() { return p->Child<QPushButton>("Command1"); }
  QPushButton* New() { return p->Child<QPushButton>("Command2"); }

  // The start window is still up, the main window is not, no book is loaded.
  void ExpectStillChoosing() {
    QVERIFY(p->start().isVisible());
    QVERIFY(!p->main().isVisible());
    QVERIFY(!p->app->started());
  }

 private slots:
  void init() {
    p = std::make_unique<Program>();
    QVERIFY(QTest::qWaitForWindowExposed(&p->start()));
  }
  void cleanup() { p.reset(); }

  void theWindowAsItOpens() {
    QCOMPARE(p->start().windowTitle(), QStringLiteral("Open"));
    QCOMPARE(p->Child<QLabel>("label1")->text(), QStringLiteral("Choose a path:"));
    QCOMPARE(Open()->text(), QStringLiteral("Open"));
    QCOMPARE(New()->text(), QStringLiteral("New"));
    auto* frame = p->Child<QGroupBox>("frame_sort");
    QCOMPARE(frame->title(), QStringLiteral("Sorting"));
    QVERIFY(frame->isHidden());
    // First run: the default book in the home folder, which does not exist yet.
    QCOMPARE(p->Child<QLineEdit>("tpath")->text(), p->home() + QStringLiteral("/NewBook.cob"));
  }

  void newOnTheProposedPathCreatesTheBook() {
    MessageBoxAnswerer answerer;
    QTest::mouseClick(New(), Qt::LeftButton);
    QVERIFY(answerer.texts.isEmpty());
    const QString book = p->home() + QStringLiteral("/NewBook.cob");
    QVERIFY(QFileInfo(book).isFile());
    QCOMPARE(QFileInfo(book).size(), 0);
    QCOMPARE(QString::fromStdString(ReadSetting("RecentFile", "")), book);
    QVERIFY(p->app->started());
    QVERIFY(p->main().isVisible());
    QVERIFY(!p->start().isVisible());
    // The caption with the book's file name before it, without the unsaved-changes mark.
    QCOMPARE(p->main().windowHandle()->title(), QStringLiteral("NewBook.cob - Talvik - Vodiroz Book Manager"));
    QCOMPARE(p->Child<QLineEdit>("lhash")->text(), QStringLiteral("0x95518ECECE8E5195"));
  }

  void openRefusesWhatIsNoBookFile() {
    QDir().mkpath(p->Path(QStringLiteral("folder")));
    for (const QString& path : {p->Path(QStringLiteral("missing.cob")), p->Path(QStringLiteral("folder")),
                                p->Path(QStringLiteral("folder/"))}) {
      p->TypePath(path);
      MessageBoxAnswerer answerer({QMessageBox::Ok});
      QTest::mouseClick(Open(), Qt::LeftButton);
      QCOMPARE(answerer.texts, QStringList{QStringLiteral("File doesn't exist!")});
      ExpectStillChoosing();
      QCOMPARE(p->Child<QLineEdit>("tpath")->text(), path);
    }
    QVERIFY(!QFileInfo::exists(p->Path(QStringLiteral("missing.cob"))));
  }

  void newRefusesAnExistingFile() {
    const QString path = p->Path(QStringLiteral("old.cob"));
    {
      QFile file(path);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write(QByteArray(12, '\x02'));
    }
    p->TypePath(path);
    MessageBoxAnswerer answerer({QMessageBox::Ok});
    QTest::mouseClick(New(), Qt::LeftButton);
    QCOMPARE(answerer.texts, QStringList{QStringLiteral("File already existing!")});
    ExpectStillChoosing();
    QCOMPARE(QFileInfo(path).size(), 12);

    // Open takes it, with the "Initialise" frame shown while it loads.
    bool sawInitialise = false;
    p->app->frontEnd().SetRefresh([&] {
      p->app->RefreshAll();
      auto* frame = p->Child<QGroupBox>("frame_sort");
      sawInitialise = sawInitialise || (frame->isVisible() && frame->title() == QStringLiteral("Initialise"));
    });
    QTest::keyClick(p->Child<QLineEdit>("tpath"), Qt::Key_Return);  // Enter in the path box opens
    QVERIFY(sawInitialise);
    QVERIFY(p->app->started());
    QCOMPARE(p->session().book().entryCount(), 1);
  }

  void aBookThatCannotBeMadeOrReadKeepsTheStartWindow() {
    // New where no file can be made.
    p->TypePath(p->Path(QStringLiteral("no/such/folder/b.cob")));
    {
      MessageBoxAnswerer answerer({QMessageBox::Ok});
      QTest::mouseClick(New(), Qt::LeftButton);
      QCOMPARE(answerer.texts, QStringList{QStringLiteral("Error!")});
    }
    ExpectStillChoosing();

    // Open of a file too big for the book: its message, then still the start window only.
    const QString big = p->Path(QStringLiteral("big.cob"));
    {
      QFile file(big);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write(QByteArray(12 * 100'001, '\x03'));
    }
    p->TypePath(big);
    {
      MessageBoxAnswerer answerer({QMessageBox::Ok});
      QTest::mouseClick(Open(), Qt::LeftButton);
      QCOMPARE(answerer.texts.size(), 1);
      QVERIFY2(answerer.texts[0].contains(QStringLiteral("big.cob")), qPrintable(answerer.texts[0]));
    }
    ExpectStillChoosing();
    QVERIFY(p->Child<QGroupBox>("frame_sort")->isHidden());
  }
};

}  // namespace vbm::test

QTEST_MAIN(vbm::test::StartWindowTest)
#include "start_window_test.moc"
