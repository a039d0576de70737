// The window while a command runs in the background: progress, Stop, closing, what the run
// takes from the fields, and the grids and labels around a run.
#include <QCheckBox>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableWidget>
#include <QThread>
#include <QToolTip>

#include <functional>
#include <new>
#include <stdexcept>

#include "model/layouts.h"
#include "reliability/engine.h"
#include "reliability/layout_evaluation.h"
#include "text/float_text.h"
#include "window_test_support.h"

using namespace termplace;
using namespace termplace::testing;

namespace {

// The 4-cycle 1 - 2 - 3 - 4 - 1: every layout with three terminals has reliability 0.5 at
// p = 0.5 and Numb = 1, and a generation of it takes very little time.
const QByteArray kCycle4 = "0 2 4 6 8\r\n2 4 1 3 2 4 1 3\r\n";

// The path 1 - 2 - 3 - 4 - 5.
const QByteArray kPath5 = "0 1 3 5 7 8\r\n2 1 3 2 4 3 5 4\r\n";

/// A search of 65535 generations of 100 members on the 4-cycle: it runs far longer than any
/// test waits for it, with a new generation every few milliseconds.
void StartLongSearch(WindowUnderTest& w, const QTemporaryDir& dir) {
  w.Load(WriteFile(dir, "cycle4.txt", kCycle4));
  Commit(w.edit("Edit3"), "1");
  Commit(w.edit("EPop"), "100");
  Commit(w.edit("EIter"), "65535");
  QTest::mouseClick(w.button("Button2"), Qt::LeftButton);
}

/// The controls a run disables, by name.
const char* const kLockedDuringRun[] = {"Button1", "Button4", "Edit1",   "Edit2",
                                        "Edit3",   "EPop",    "EIter",   "EMut",
                                        "EStag",   "ETime",   "ChBStag", "ChBTime"};

/// The tooltip a grid shows for the cell at (row, column).
QString ToolTipOf(QTableWidget* grid, int row, int column) {
  QToolTip::hideText();
  const QPoint at = grid->visualRect(grid->model()->index(row, column)).center();
  QHelpEvent help(QEvent::ToolTip, at, grid->viewport()->mapToGlobal(at));
  QApplication::sendEvent(grid->viewport(), &help);
  return QToolTip::text();
}

}  // namespace

class BackgroundRunWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void searchShowsProgressAndStops();
  void theStatusLineNamesTheLocalSearch();
  void closingDuringSearchEndsAtOnce();
  void runsTakeTheValuesTheFieldsShow();
  void signalsForOtherViews();
  void loadClearsStaleResults();
  void populationGridsReadTogether();
  void smallWindowScrolls();
  void aStartClearsTheLastResultsAtOnce();
  void commandsCanBeStoppedAtOnce();
  void anExceptionOnTheWorkerBecomesARefusal();

 private:
  QTemporaryDir dir_;
};

void BackgroundRunWindowTest::searchShowsProgressAndStops() {
  const QString r = "0" + Dec() + "5";
  // Stopped by a click on the button, and by Escape.
  for (const bool escape : {false, true}) {
    WindowUnderTest w;
    QVERIFY(w.activated);
    StartLongSearch(w, dir_);
    QVERIFY(w.form->Running());
    QCOMPARE(w.button("Button2")->text(), "Stop");
    QVERIFY(w.button("Button2")->isEnabled());
    for (const char* name : kLockedDuringRun)
      QVERIFY2(!w.form->findChild<QWidget*>(name)->isEnabled(), name);
    QCOMPARE(w.grid("sgPopLay")->viewport()->cursor().shape(), Qt::BusyCursor);

    // The status line reports generation after generation while the window answers.
    QTRY_VERIFY_WITH_TIMEOUT(w.label("Label01")->text().startsWith("Generation "), 20000);
    const QString first = w.label("Label01")->text();
    QVERIFY2(first.contains(" of 65535, best so far " + r + ", "), qPrintable(first));
    QVERIFY2(first.endsWith(" layouts/s"), qPrintable(first));
    QTRY_VERIFY_WITH_TIMEOUT(w.label("Label01")->text() != first, 20000);
    QVERIFY(w.form->Running());
    QCOMPARE(w.grid("sgPopProb")->rowCount(), 100);

    if (escape) {
      QTest::keyClick(w.form.get(), Qt::Key_Escape);
    } else {
      QTest::mouseClick(w.button("Button2"), Qt::LeftButton);
    }
    // The click is taken at once, and the button says so until the run has ended.
    QCOMPARE(w.button("Button2")->text(), QString::fromUtf8("Stopping\u2026"));
    QTRY_VERIFY_WITH_TIMEOUT(!w.form->Running(), 20000);

    // The final texts of a normal end, for the population as it stands.
    QCOMPARE(w.label("Label01")->text(), "Res: " + r);
    QCOMPARE(w.label("Label9")->text(), "ResOld: " + r);
    QVERIFY(w.label("Label8")->text().startsWith("Time: "));
    QVERIFY(w.label("Label8")->text().endsWith(" ms"));
    const massiv& best = w.state().Pop.Layouts[0];  // all tie: the first is the best
    QString terms = "Terms:";
    for (std::size_t v = 1; v < best.size(); ++v)
      if (best[v] == 1) terms += (terms.endsWith(':') ? " " : ", ") + QString::number(v);
    QCOMPARE(w.label("Label10")->text(), terms);
    for (int k = 0; k < 100; ++k) QCOMPARE(w.grid("sgPopProb")->item(k, 0)->text(), r);
    QVERIFY(w.state().IterSz == 65535);

    QCOMPARE(w.button("Button2")->text(), "Start GA");
    for (const char* name : kLockedDuringRun)
      QVERIFY2(w.form->findChild<QWidget*>(name)->isEnabled(), name);
    QCOMPARE(w.grid("sgPopLay")->viewport()->cursor().shape(), Qt::ArrowCursor);
    QVERIFY(w.boxes.empty());
  }
}

void BackgroundRunWindowTest::theStatusLineNamesTheLocalSearch() {
  WindowUnderTest w;
  QVERIFY(w.activated);
  StartLongSearch(w, dir_);
  QTRY_VERIFY_WITH_TIMEOUT(w.label("Label01")->text().startsWith("Generation "), 20000);
  // After the generations the search reports its local improvement instead.
  termplace::PhaseProgress progress;
  progress.phase = termplace::RunPhase::LocalSearch;
  progress.done = 120;
  progress.total = 400;
  progress.totalIsForecast = true;
  progress.bestUnrel = 0.25;
  progress.seconds = 3;
  progress.etaSeconds = 7;
  w.form->PhaseProgressed(progress);
  QCOMPARE(w.label("Label01")->text(),
           QString::fromUtf8("Local search: 120 of about 400 layouts, best 1 \u2212 R 0") + Dec() +
               "25, about 7 s left");
  // Other phases leave the status line to the generations.
  progress.phase = termplace::RunPhase::Exhaustive;
  progress.done = 5;
  w.form->PhaseProgressed(progress);
  QVERIFY(w.label("Label01")->text().startsWith("Local search: 120 "));
  QTest::keyClick(w.form.get(), Qt::Key_Escape);
  QTRY_VERIFY_WITH_TIMEOUT(!w.form->Running(), 20000);
  QVERIFY(w.label("Label01")->text().startsWith("Res: "));
}

void BackgroundRunWindowTest::closingDuringSearchEndsAtOnce() {
  WindowUnderTest w;
  StartLongSearch(w, dir_);
  QTRY_VERIFY_WITH_TIMEOUT(w.label("Label01")->text().startsWith("Generation "), 20000);
  QTest::mouseClick(w.button("Button3"), Qt::LeftButton);
  QVERIFY(!w.form->isVisible());  // closed at once, not when the run ends
  // The run was asked to stop and ends after the evaluation in progress.
  QVERIFY(w.form->WaitForRun(20000));
}

void BackgroundRunWindowTest::runsTakeTheValuesTheFieldsShow() {
  // Numb is 18 as Edit3 shows: One Layout's result is that of Numb 18 on its layout.
  const QString grid = QStringLiteral(TERMPLACE_EXAMPLES_DIR "/grid5x5.txt");
  WindowUnderTest w;
  w.edit("Edit1")->setText("0" + Dec() + "9");
  w.form->Edit1Exit();
  w.Load(grid);
  QVERIFY(w.Run("Button4"));
  kGraph work = w.state().WorkGraph;
  const massiv layout = work.Targets;
  QCOMPARE(std::count(layout.begin(), layout.end(), 1), 3);  // T = 3 as Edit2 shows
  // The window evaluates with the session's engine choice (auto).
  const LayoutEvaluator evaluator(work, 18, w.form->session().inputs.engine);
  const double numb18 = evaluator.Value(layout);
  QVERIFY(numb18 != LayoutEvaluator(work, 10, w.form->session().inputs.engine).Value(layout));
  const LocaleFormat& locale = w.form->session().locale;
  QCOMPARE(w.label("Label01")->text(),
           "Res: " + QString::fromStdString(FullFloatText(numb18, locale)));
  // One Layout's own terminals stand beside its result.
  QCOMPARE(w.label("Label10")->text(),
           "Terms: " + QString::fromStdString(TerminalListText(layout, ", ")));

  // Start GA at once: 10 members and 5 generations, as EPop and EIter show.
  WindowUnderTest fresh;
  QSignalSpy generations(fresh.form.get(), &TForm1::generationFinished);
  fresh.Load(WriteFile(dir_, "path5.txt", kPath5));
  Commit(fresh.edit("Edit3"), "1");  // reachable on five vertices: no warning
  QVERIFY(fresh.Run("Button2"));
  QVERIFY(fresh.boxes.empty());
  QCOMPARE(fresh.grid("sgPopLay")->rowCount(), 10);
  QCOMPARE(generations.count(), 5);
  const auto last = generations.last().at(0).value<GenerationStats>();
  QCOMPARE(last.generation, 5);
  QCOMPARE(last.total, 5);
  QVERIFY(last.evaluations > 0);

  // A field still being edited when a run starts (Enter on no button, a keyboard shortcut) is
  // committed as the controls lock, before the run takes its copy; its status is no result.
  Commit(fresh.edit("EIter"), "65535");
  QLineEdit* pop = fresh.edit("EPop");
  pop->setFocus();
  pop->selectAll();
  QTest::keyClicks(pop, "12");
  QCOMPARE(fresh.state().PopSize, 10);
  fresh.form->Button2Click();
  QTRY_VERIFY_WITH_TIMEOUT(fresh.label("Label01")->text().startsWith("Generation "), 20000);
  QCOMPARE(fresh.grid("sgPopLay")->rowCount(), 12);
  QCOMPARE(fresh.state().PopSize, 12);
  fresh.form->Button2Click();  // Stop
  QVERIFY(fresh.Idle());
}

void BackgroundRunWindowTest::signalsForOtherViews() {
  WindowUnderTest w;
  QSignalSpy loaded(w.form.get(), &TForm1::graphLoaded);
  QSignalSpy viewWanted(w.form.get(), &TForm1::networkViewRequested);
  QSignalSpy started(w.form.get(), &TForm1::searchStarted);
  QSignalSpy evaluated(w.form.get(), &TForm1::layoutEvaluated);

  QVERIFY(w.Run("Button2"));  // refused: no graph
  QCOMPARE(started.count(), 0);
  QCOMPARE(evaluated.count(), 0);

  w.Load(WriteFile(dir_, "cycle4.txt", kCycle4));
  QCOMPARE(loaded.count(), 1);
  const auto graph = loaded.last().at(0).value<kGraph>();
  QCOMPARE(graph.KAO, w.state().LoadedGraph.KAO);
  QCOMPARE(graph.PArray, w.state().LoadedGraph.PArray);
  QCOMPARE(viewWanted.count(), 1);
  const QTableWidget* arrays = w.grid("KAOFOGrid");
  QTest::mouseDClick(arrays->viewport(), Qt::LeftButton, {},
                     arrays->visualRect(arrays->model()->index(0, 0)).center());
  QCOMPARE(viewWanted.count(), 2);

  Commit(w.edit("Edit3"), "1");
  QVERIFY(w.Run("Button4"));
  QCOMPARE(evaluated.count(), 1);
  QCOMPARE(evaluated.last().at(0).value<massiv>(), w.state().WorkGraph.Targets);
  QCOMPARE(evaluated.last().at(1).toDouble(), 0.5);
  QCOMPARE(evaluated.last().at(2).toDouble(), 0.5);  // 1 - R, computed apart
  QCOMPARE(evaluated.last().at(3).toBool(), false);

  Commit(w.edit("EIter"), "2");
  evaluated.clear();
  QVERIFY(w.Run("Button2"));
  QCOMPARE(started.count(), 1);
  // Best layouts of the generations (some may be passed over), then the final best one.
  QVERIFY(evaluated.count() >= 2);
  const PopLayProb& pop = w.state().Pop;
  QCOMPARE(evaluated.last().at(0).value<massiv>(), pop.Layouts[BestIndex(pop.Probs, pop.Unrel)]);
}

void BackgroundRunWindowTest::loadClearsStaleResults() {
  WindowUnderTest w;
  w.Load(QStringLiteral(TERMPLACE_EXAMPLES_DIR "/grid5x5.txt"));
  Commit(w.edit("Edit3"), "1");
  Commit(w.edit("EIter"), "1");
  QVERIFY(w.Run("Button4"));
  QVERIFY(w.Run("Button2"));
  QVERIFY(w.label("Label01")->text().startsWith("Res: "));
  QScrollBar* arraysScroll = w.grid("KAOFOGrid")->horizontalScrollBar();
  QVERIFY(arraysScroll->maximum() > 0);
  arraysScroll->setValue(arraysScroll->maximum());

  w.Load(WriteFile(dir_, "path5.txt", kPath5));
  QCOMPARE(arraysScroll->value(), 0);
  for (const char* name : {"TermLay", "sgPopLay", "sgPopProb"}) {
    const QTableWidget* grid = w.grid(name);
    for (int row = 0; row < grid->rowCount(); ++row)
      QVERIFY2(RowTexts(grid, row).join("").isEmpty(), name);
  }
  QCOMPARE(w.label("Label01")->text(), "VP: ");
  QCOMPARE(w.label("Label8")->text(), "Time:");
  QCOMPARE(w.label("Label9")->text(), "ResOld:");
  QCOMPARE(w.label("Label10")->text(), "Terms:");
}

void BackgroundRunWindowTest::populationGridsReadTogether() {
  WindowUnderTest w;
  TForm1& f = *w.form;
  QTableWidget* layouts = w.grid("sgPopLay");
  QTableWidget* probs = w.grid("sgPopProb");
  // 40 members of 40 vertices: both grids need scrolling.
  f.SetPopulationRows(40);
  massiv layout(41, 0);
  layout[7] = 1;
  for (int k = 1; k <= 40; ++k) {
    f.ShowLayout(layout, k);
    f.ShowReliability(k - 1, "3" + Dec().toStdString() + "01129420262463E-85");
  }
  QCoreApplication::processEvents();

  // Row numbers count members from 1; the layout grid's columns are named by their vertex.
  QVERIFY(probs->verticalHeader()->isVisible());
  QCOMPARE(probs->model()->headerData(0, Qt::Vertical).toInt(), 1);
  QCOMPARE(probs->model()->headerData(39, Qt::Vertical).toInt(), 40);
  QCOMPARE(layouts->model()->headerData(6, Qt::Horizontal).toString(), "7");

  // Both grids show the same rows, scrolled from either one, to the very last.
  QCOMPARE(probs->viewport()->height(), layouts->viewport()->height());
  probs->verticalScrollBar()->setValue(9);
  QCOMPARE(layouts->verticalScrollBar()->value(), 9);
  layouts->verticalScrollBar()->setValue(layouts->verticalScrollBar()->maximum());
  QCOMPARE(probs->verticalScrollBar()->value(), layouts->verticalScrollBar()->maximum());
  QCOMPARE(probs->verticalScrollBar()->maximum(), layouts->verticalScrollBar()->maximum());
  layouts->verticalScrollBar()->setValue(0);

  // Each member's reliability and terminals are read whole, without scrolling: the columns
  // are as wide as their content. A tooltip repeats the member's row.
  const QString value = "3" + Dec() + "01129420262463E-85";
  QCOMPARE(probs->item(2, 0)->text(), value);
  QCOMPARE(probs->item(2, 2)->text(), "7");
  QVERIFY(probs->columnWidth(0) >= probs->fontMetrics().horizontalAdvance(value));
  QCOMPARE(probs->horizontalScrollBar()->maximum(), 0);
  // Identical members point to the first of them.
  QCOMPARE(RowTexts(probs, 0)[3], "");
  QCOMPARE(RowTexts(probs, 2)[3], "= 1");
  QCOMPARE(ToolTipOf(probs, 2, 0),
           "Member 3\nR: " + value + "\nTerminals: 7\nSame terminals as member 1");
  // 1 - R, where the core gives it, in a column of its own.
  QVERIFY(probs->isColumnHidden(1));
  f.ShowUnreliability(2, "1" + Dec().toStdString() + "5E-9");
  QVERIFY(!probs->isColumnHidden(1));
  QCOMPARE(probs->item(2, 1)->text(), "1" + Dec() + "5E-9");
  QCOMPARE(ToolTipOf(layouts, 2, 6), "3, vertex 7");
  f.ShowLayout(layout, 0);
  QCOMPARE(ToolTipOf(w.grid("TermLay"), 0, 39), "vertex 40");
}

void BackgroundRunWindowTest::smallWindowScrolls() {
  WindowUnderTest w;
  auto* scroll = w.form->findChild<QScrollArea*>();
  QVERIFY(scroll != nullptr);
  // At the design size nothing scrolls.
  QVERIFY(!scroll->verticalScrollBar()->isVisible());
  QVERIFY(!scroll->horizontalScrollBar()->isVisible());
  // On a 768-pixel screen the window is smaller: every control is reached by scrolling.
  w.form->resize(700, 700);
  QTRY_VERIFY(scroll->verticalScrollBar()->isVisible());
  QVERIFY(scroll->horizontalScrollBar()->isVisible());
  QCOMPARE(w.button("Button3")->geometry(), QRect(679, 184, 129, 65));
  scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
  scroll->horizontalScrollBar()->setValue(scroll->horizontalScrollBar()->maximum());
  const QPoint corner = w.grid("sgPopLay")->mapTo(scroll->viewport(), QPoint(280, 419));
  QVERIFY(scroll->viewport()->rect().contains(corner - QPoint(1, 1)));
}

void BackgroundRunWindowTest::aStartClearsTheLastResultsAtOnce() {
  WindowUnderTest w;
  QSignalSpy cleared(w.form.get(), &TForm1::resultsCleared);
  w.Load(QStringLiteral(TERMPLACE_EXAMPLES_DIR "/grid5x5.txt"));
  Commit(w.edit("Edit3"), "1");
  Commit(w.edit("EIter"), "1");
  QVERIFY(w.Run("Button2"));
  QVERIFY(w.label("Label10")->text() != "Terms:");
  QCOMPARE(cleared.count(), 1);

  // A long search: at the click, before it has shown anything, nothing of the last one stays.
  Commit(w.edit("EPop"), "100");
  Commit(w.edit("EIter"), "65535");
  QTest::mouseClick(w.button("Button2"), Qt::LeftButton);
  QCOMPARE(cleared.count(), 2);
  QCOMPARE(w.label("Label8")->text(), "Time:");
  QCOMPARE(w.label("Label9")->text(), "ResOld:");
  QCOMPARE(w.label("Label10")->text(), "Terms:");
  for (const char* name : {"sgPopLay", "sgPopProb"}) {
    const QTableWidget* grid = w.grid(name);
    for (int row = 0; row < grid->rowCount(); ++row)
      QVERIFY2(RowTexts(grid, row).join("").isEmpty(), name);
  }
  // The first population's values come in as its members are evaluated, and the status
  // counts them.
  QTRY_VERIFY_WITH_TIMEOUT(w.label("Label01")->text().startsWith("Generation "), 20000);
  w.form->Button2Click();
  QVERIFY(w.Idle());

  // One Layout after the search: its own terminals beside its result, no ResOld of the search.
  QVERIFY(w.Run("Button4"));
  QCOMPARE(w.label("Label9")->text(), "ResOld:");
  QCOMPARE(w.label("Label10")->text(),
           "Terms: " + QString::fromStdString(TerminalListText(w.state().WorkGraph.Targets, ", ")));
}

void BackgroundRunWindowTest::commandsCanBeStoppedAtOnce() {
  // The command is held back long enough for the click to come during it.
  BackgroundRun::beforeCommand = [] { QThread::msleep(300); };
  WindowUnderTest w;
  w.Load(QStringLiteral(TERMPLACE_EXAMPLES_DIR "/grid5x5.txt"));
  for (const bool escape : {false, true}) {
    QTest::mouseClick(w.button("Button4"), Qt::LeftButton);
    QVERIFY(w.form->Running());
    QCOMPARE(w.button("Button4")->text(), "Stop");
    QVERIFY(w.button("Button4")->isEnabled());
    QVERIFY(!w.button("Button2")->isEnabled());
    if (escape) {
      QTest::keyClick(w.form.get(), Qt::Key_Escape);
    } else {
      QTest::mouseClick(w.button("Button4"), Qt::LeftButton);
    }
    QCOMPARE(w.button("Button4")->text(), QString::fromUtf8("Stopping\u2026"));
    QVERIFY(w.Idle());
    QCOMPARE(w.label("Label01")->text(), "Res: stopped");
    QCOMPARE(w.button("Button4")->text(), "One Layout");
    QVERIFY(w.boxes.empty());
  }
  // A search stopped before its first population is complete says so, and shows no result.
  QTest::mouseClick(w.button("Button2"), Qt::LeftButton);
  QTest::keyClick(w.form.get(), Qt::Key_Escape);
  QCOMPARE(w.button("Button2")->text(), QString::fromUtf8("Stopping\u2026"));
  QVERIFY(w.Idle());
  QCOMPARE(w.label("Label01")->text(), "Stopped before the first population was complete");
  QCOMPARE(w.label("Label9")->text(), "ResOld:");
  QCOMPARE(w.button("Button2")->text(), "Start GA");
  BackgroundRun::beforeCommand = nullptr;
}

void BackgroundRunWindowTest::anExceptionOnTheWorkerBecomesARefusal() {
  WindowUnderTest w;
  w.Load(QStringLiteral(TERMPLACE_EXAMPLES_DIR "/grid5x5.txt"));
  const struct {
    std::function<void()> fault;
    QString message;
  } cases[] = {
      {[] { throw std::runtime_error("injected"); }, "The run was ended by an error: injected"},
      {[] { throw std::bad_alloc(); }, "The run was ended: not enough memory"},
      {[] { throw 7; }, "The run was ended by an unknown error"},
  };
  for (const auto& c : cases) {
    for (const char* button : {"Button2", "Button4"}) {
      BackgroundRun::beforeCommand = c.fault;
      w.boxes.clear();
      QVERIFY(w.Run(button));
      QCOMPARE(w.Texts(MessageKind::Message), QStringList{c.message});
      QVERIFY(w.button("Button1")->isEnabled());
    }
  }
  // The window runs on as before.
  BackgroundRun::beforeCommand = nullptr;
  w.boxes.clear();
  Commit(w.edit("Edit3"), "1");
  QVERIFY(w.Run("Button4"));
  QVERIFY(w.boxes.empty());
  QVERIFY(w.label("Label01")->text().startsWith("Res: "));
}

QTEST_MAIN(BackgroundRunWindowTest)
#include "background_run_window_test.moc"
