// The window as it starts, its layout of controls, Load and Close.
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include "window_test_support.h"

using namespace termplace;
using namespace termplace::testing;

namespace {

// The path 1 - 2 - 3, in the two-line CR LF format.
const QByteArray kPath3 = "0 1 3 4\r\n2 1 3 2\r\n";

// The 4-cycle 1 - 2 - 3 - 4 - 1.
//   1 - 2
//   |   |
//   4 - 3
const QByteArray kCycle4 = "0 2 4 6 8\r\n2 4 1 3 2 4 1 3\r\n";

}  // namespace

// Qt Test runs each private slot as a separate test. Each one builds its own WindowUnderTest, so
// no field, graph or message box carries over from one test to the next. A failing QVERIFY or
// QCOMPARE returns from its slot at once, which skips the checks after it.
class Form1Test : public QObject {
  Q_OBJECT

 private slots:
  void startValues();
  void controlsAtDesignedPlaces();
  void windowLook();
  void tabOrderStartsAtLoad();
  void loadListsArrays();
  void loadExampleFiles();
  void probabilityReachesLoadedGraphAtOnce();
  void ownProbabilitiesStayAndShowInTheGrid();
  void refusedFileKeepsEarlierGraph();
  void cancelledDialogChangesNothing();
  void shorterGraphClearsOldCells();
  void closeEndsProgram();
};

// Checks the state and the widgets separately, so a default changed on one side alone is caught.
void Form1Test::startValues() {
  WindowUnderTest w;
  const RunState& s = w.state();
  // Every parameter holds what its field shows.
  QCOMPARE(s.VertProb, 0.5);  // "0,5" reads as 0.5 or falls back to it
  QCOMPARE(s.Numb, 18);
  QCOMPARE(s.TermCount, 3);
  QCOMPARE(s.GraphLoaded, false);
  QCOMPARE(s.PopSize, 10);
  QCOMPARE(s.IterSz, 5);
  QCOMPARE(s.MutProb, 0.1);
  QCOMPARE(s.StagQt, 3);
  // The limit is held as a fraction of a day: 5 of 1440 minutes, which ETime shows as 00:05:00.
  QCOMPARE(s.TimeLim, 5.0 / 1440.0);
  QVERIFY(w.boxes.empty());

  QCOMPARE(w.edit("Edit1")->text(), "0" + Dec() + "5");
  QCOMPARE(w.edit("Edit2")->text(), "3");
  QCOMPARE(w.edit("Edit3")->text(), "18");
  QCOMPARE(w.edit("EPop")->text(), "10");
  QCOMPARE(w.edit("EIter")->text(), "5");
  QCOMPARE(w.edit("EMut")->text(), "0" + Dec() + "1");  // 0.1 in the user's locale
  QCOMPARE(w.edit("EStag")->text(), "3");
  QCOMPARE(w.edit("ETime")->text(), "00:05:00");
  QCOMPARE(w.label("Label01")->text(), "VP: ");
  QCOMPARE(w.label("Label8")->text(), "Time:");
  QCOMPARE(w.label("Label9")->text(), "ResOld:");
  QCOMPARE(w.label("Label10")->text(), "Terms:");
  QVERIFY(!w.check("ChBStag")->isChecked());
  QVERIFY(!w.check("ChBTime")->isChecked());

  QCOMPARE(w.grid("KAOFOGrid")->verticalHeaderItem(0)->text(), "KAO");
  QCOMPARE(w.grid("KAOFOGrid")->verticalHeaderItem(1)->text(), "FO");
  QVERIFY(w.grid("KAOFOGrid")->verticalHeader()->isVisible());
  // Row names sit in the vertical header, which columnCount leaves out: 4 data columns and the
  // header make 5.
  QCOMPARE(w.grid("KAOFOGrid")->columnCount() + 1, 5);  // the header column is the fifth
  QCOMPARE(w.grid("TermLay")->columnCount(), 20);
  QCOMPARE(w.grid("sgPopProb")->rowCount(), 10);
}

// Compares the real geometry with a table of expected places, then checks captions, label sizes
// and grid metrics. Moving or resizing a control means changing its row here too.
void Form1Test::controlsAtDesignedPlaces() {
  WindowUnderTest w;
  struct Place {
    const char* name;
    QRect rect;
    const char* text;
  };
  // Each rectangle is x, y, width, height, relative to the parent widget. A null text marks a
  // control without a fixed caption, for which only the place is checked.
  const Place places[] = {
      {"Button1", {8, 40, 105, 25}, "Load"},
      {"Button2", {304, 148, 217, 69}, "Start GA"},
      {"Button3", {679, 184, 129, 65}, "Close"},
      {"Button4", {680, 108, 128, 39}, "One Layout"},
      {"Edit1", {60, 12, 53, 21}, nullptr},
      {"Edit2", {31, 71, 82, 21}, nullptr},
      {"Edit3", {52, 98, 61, 21}, nullptr},
      {"EPop", {67, 122, 46, 21}, nullptr},
      {"EIter", {32, 145, 81, 21}, nullptr},
      {"EMut", {57, 169, 56, 21}, nullptr},
      {"EStag", {88, 196, 25, 21}, nullptr},
      {"ETime", {8, 246, 115, 21}, nullptr},
      {"KAOFOGrid", {128, 8, 696, 81}, nullptr},
      {"TermLay", {24, 306, 800, 43}, nullptr},
      // The population: each member's figures read whole on the left, the vertex marks right.
      {"sgPopLay", {544, 394, 280, 419}, nullptr},
      {"sgPopProb", {15, 394, 521, 419}, nullptr},
  };
  for (const Place& p : places) {
    // Controls are found by object name, so renaming one makes this null, and the failure message
    // then gives the name.
    const auto* widget = w.form->findChild<QWidget*>(QString::fromLatin1(p.name));
    QVERIFY2(widget != nullptr, p.name);
    QCOMPARE(widget->geometry(), p.rect);
    if (p.text) {
      const auto* button = qobject_cast<const QAbstractButton*>(widget);
      QVERIFY2(button != nullptr, p.name);
      QCOMPARE(button->text(), QString::fromLatin1(p.text));
    }
  }

  // Check boxes stand where designed; they may widen to show their caption, never into EStag.
  for (const QCheckBox* box : {w.check("ChBStag"), w.check("ChBTime")}) {
    QCOMPARE(box->x(), 9);
    QCOMPARE(box->height(), 17);
    QVERIFY(box->width() >= 73);
    // right() is x + width - 1. With x at 9 and EStag starting at 88, a box may be 73 to 79 pixels
    // wide: at 79 its right edge is 87, at 80 it would touch the field.
    QVERIFY(box->geometry().right() < w.edit("EStag")->x());
  }
  QCOMPARE(w.check("ChBStag")->y(), 196);
  QCOMPARE(w.check("ChBStag")->text(), "Stagnation");
  QCOMPARE(w.check("ChBTime")->y(), 223);
  QCOMPARE(w.check("ChBTime")->text(), "Time Limit");

  // Labels stand where designed and size themselves to their caption.
  struct LabelPlace {
    const char* name;
    QPoint at;
    const char* caption;
  };
  const LabelPlace labels[] = {
      {"Label1", {8, 15}, "VertProb:"},    {"Label2", {8, 74}, "T ="},
      {"Label3", {8, 125}, "Size of Pop"}, {"Label4", {8, 148}, "Iter"},
      {"Label5", {8, 172}, "Mut Prob"},    {"Label01", {8, 268}, "VP: "},
      {"Label6", {8, 101}, "Numb ="},      {"Label7", {8, 364}, "Population:"},
      {"Label8", {128, 101}, "Time:"},     {"Label9", {8, 287}, "ResOld:"},
      {"Label10", {128, 120}, "Terms:"},
  };
  for (const LabelPlace& l : labels) {
    const auto* label = w.form->findChild<QLabel*>(QString::fromLatin1(l.name));
    QVERIFY2(label != nullptr, l.name);
    QCOMPARE(label->pos(), l.at);
    QCOMPARE(label->text(), QString::fromLatin1(l.caption));
    // Equality, not a minimum: a label wider than its caption fails as well as one that cuts it
    // off.
    QCOMPARE(label->width(), label->sizeHint().width());
  }

  // A label's width follows its new text.
  const int before = w.label("Label10")->width();
  w.form->SetLabel(ResultLabel::BestTerminals, "Terms: 1, 2, 3, 4, 5, 6, 7, 8, 9, 10");
  QVERIFY(w.label("Label10")->width() > before);

  // Grid columns and rows as designed; no cell can be edited.
  QCOMPARE(w.grid("KAOFOGrid")->horizontalHeader()->defaultSectionSize(), 40);
  QCOMPARE(w.grid("KAOFOGrid")->verticalHeader()->width(), 40);
  QCOMPARE(w.grid("TermLay")->horizontalHeader()->defaultSectionSize(), 25);
  QCOMPARE(w.grid("sgPopLay")->horizontalHeader()->defaultSectionSize(), 25);
  QCOMPARE(w.grid("sgPopProb")->horizontalHeader()->defaultSectionSize(), 100);
  for (const char* name : {"KAOFOGrid", "TermLay", "sgPopLay", "sgPopProb"}) {
    const QTableWidget* grid = w.grid(name);
    QCOMPARE(grid->verticalHeader()->defaultSectionSize(), 24);
    QCOMPARE(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
  }
  // Only the population grids name their columns, in header rows of one height.
  QVERIFY(!w.grid("KAOFOGrid")->horizontalHeader()->isVisible());
  QVERIFY(!w.grid("TermLay")->horizontalHeader()->isVisible());
  // Both grids start at the same y and have the same height, so equal header heights are what
  // keeps a member's row level across the two.
  QCOMPARE(w.grid("sgPopProb")->horizontalHeader()->height(),
           w.grid("sgPopLay")->horizontalHeader()->height());
  QCOMPARE(w.grid("sgPopProb")->horizontalHeaderItem(0)->text(), "R");
  QCOMPARE(w.grid("sgPopProb")->horizontalHeaderItem(2)->text(), "Terminals");
  QVERIFY(!w.grid("TermLay")->verticalHeader()->isVisible());
}

void Form1Test::windowLook() {
  WindowUnderTest w;
  const TForm1& f = *w.form;
  QCOMPARE(f.windowTitle(), "Form1");
  QCOMPARE(f.size(), QSize(847, 829));
  QCOMPARE(f.palette().color(QPalette::Window), f.palette().color(QPalette::Button));
  QCOMPARE(w.edit("Edit1")->font().pixelSize(), 11);
  QCOMPARE(w.label("Label7")->font().pixelSize(), 11);
}

// Follows the focus itself rather than a stored list, so it also catches a control that takes Tab
// for its own use.
void Form1Test::tabOrderStartsAtLoad() {
  WindowUnderTest w;
  // Keyboard focus exists only in an active window; without it focusWidget could be null and the
  // key clicks below would have no receiver.
  QVERIFY(w.activated);
  QCOMPARE(QApplication::focusWidget(), w.button("Button1"));
  const char* const order[] = {"Button1",  "Edit1",   "KAOFOGrid", "Edit2",     "Button2",
                               "ChBLocal", "EPop",    "EIter",     "EMut",      "Button3",
                               "Edit3",    "TermLay", "sgPopLay",  "sgPopProb", "Button4",
                               "ChBStag",  "EStag",   "ChBTime",   "ETime"};
  // Tab walks the controls in this order; a grid passes Tab on instead of moving its cell.
  for (std::size_t i = 1; i < std::size(order); ++i) {
    // The key goes to whichever widget has the focus now, so one wrong step fails at that step and
    // not later.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget()->objectName(), QString::fromLatin1(order[i]));
  }
  // The loop ends on ETime, the last entry; one more Tab must wrap round to the first.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  QCOMPARE(QApplication::focusWidget(), w.button("Button1"));
}

void Form1Test::loadListsArrays() {
  QTemporaryDir dir;
  WindowUnderTest w;
  w.Load(WriteFile(dir, "path3.txt", kPath3));
  QVERIFY(w.boxes.empty());
  const RunState& s = w.state();
  QVERIFY(s.GraphLoaded);
  // Vertex v has its neighbours in FO from KAO[v-1] up to, but not including, KAO[v]. For vertex 2
  // that is FO[1] and FO[2], the vertices 1 and 3.
  QCOMPARE(s.LoadedGraph.KAO, (massiv{0, 1, 3, 4}));
  QCOMPARE(s.LoadedGraph.FO, (massiv{2, 1, 3, 2}));
  // The file gives no probabilities, so each of the three vertices takes the starting VertProb.
  QCOMPARE(s.LoadedGraph.PArray, (massiv2{0.5, 0.5, 0.5}));
  // Length(FO) + 1 columns, the first being the header column.
  QCOMPARE(w.grid("KAOFOGrid")->columnCount() + 1, 5);
  QCOMPARE(RowTexts(w.grid("KAOFOGrid"), 0), (QStringList{"0", "1", "3", "4"}));
  QCOMPARE(RowTexts(w.grid("KAOFOGrid"), 1), (QStringList{"2", "1", "3", "2"}));
  QCOMPARE(w.grid("KAOFOGrid")->verticalHeaderItem(0)->text(), "KAO");
}

// Loads one example after another into the same window, so each load also has to replace whatever
// the previous graph left in the grid.
void Form1Test::loadExampleFiles() {
  const QDir examples(QStringLiteral(TERMPLACE_EXAMPLES_DIR));
  const QStringList files = examples.entryList({"*.txt"}, QDir::Files);
  // Guards against a wrong or empty directory, with which the loop below would pass without
  // checking anything.
  QVERIFY(files.contains("path3.txt"));
  WindowUnderTest w;
  for (const QString& name : files) {
    w.Load(examples.filePath(name));
    // The boxes are not cleared between files, so the list must stay empty throughout and the
    // first file to raise a message fails here.
    QCOMPARE(w.Texts(MessageKind::Message), QStringList{});
    const Graph& g = w.state().LoadedGraph;
    QVERIFY(g.KAO.size() >= 2);
    // KAO has one entry more than there are vertices, hence the - 1.
    QCOMPARE(g.PArray, massiv2(g.KAO.size() - 1, 0.5));
    QCOMPARE(w.grid("KAOFOGrid")->columnCount(), int(g.FO.size()));
    const QStringList kao = RowTexts(w.grid("KAOFOGrid"), 0);
    const QStringList fo = RowTexts(w.grid("KAOFOGrid"), 1);
    for (std::size_t i = 0; i < g.FO.size(); ++i) {
      QCOMPARE(fo[qsizetype(i)], QString::number(g.FO[i]));
      // The two arrays differ in length: a 4-cycle has 5 KAO entries and 8 FO entries. The check
      // on KAO stops at its own end, while the loop runs on over FO.
      if (i < g.KAO.size()) QCOMPARE(kao[qsizetype(i)], QString::number(g.KAO[i]));
    }
    if (name == "path3.txt") {
      QCOMPARE(g.KAO, (massiv{0, 1, 3, 4}));
      QCOMPARE(g.FO, (massiv{2, 1, 3, 2}));
    }
  }
}

void Form1Test::probabilityReachesLoadedGraphAtOnce() {
  QTemporaryDir dir;
  const QString path = WriteFile(dir, "cycle4.txt", kCycle4);
  WindowUnderTest w;
  // setText does not emit editingFinished, so the exit handler is called directly to commit the
  // value.
  w.edit("Edit1")->setText("1");
  w.form->Edit1Exit();
  w.Load(path);
  QCOMPARE(w.state().LoadedGraph.PArray, (massiv2{1, 1, 1, 1}));
  // A later change of VertProb reaches the loaded graph at once, and the next load too.
  w.edit("Edit1")->setText("0" + Dec() + "25");
  w.form->Edit1Exit();
  QCOMPARE(w.state().VertProb, 0.25);
  QCOMPARE(w.state().LoadedGraph.PArray, (massiv2{0.25, 0.25, 0.25, 0.25}));
  // Loading the same file again must use the changed VertProb and not return to the starting
  // value.
  w.Load(path);
  QCOMPARE(w.state().LoadedGraph.PArray, (massiv2{0.25, 0.25, 0.25, 0.25}));
}

void Form1Test::ownProbabilitiesStayAndShowInTheGrid() {
  QTemporaryDir dir;
  const QString path =
      WriteFile(dir, "mixed.dot", "graph { a [p=0.9]; a -- b -- c -- a; c [p=0.5] }");
  WindowUnderTest w;
  w.Load(path);
  QCOMPARE(w.Texts(MessageKind::Message), QStringList{});
  // Vertices are numbered as they first appear: a, b, c. Only b lacks a probability and takes
  // VertProb. The 0.5 of c is its own although it equals VertProb, so this line alone cannot tell
  // the two cases apart; the tooltips and the change below can.
  QCOMPARE(w.state().LoadedGraph.PArray, (massiv2{0.9, 0.5, 0.5}));
  // Column v of the KAO row carries the tooltip of vertex v; column 0 holds the leading 0 of KAO
  // and belongs to no vertex.
  const auto tip = [&](int column) { return w.grid("KAOFOGrid")->item(0, column)->toolTip(); };
  QCOMPARE(tip(1), "Vertex 1 (a): p = 0" + Dec() + "9 (its own)");
  QCOMPARE(tip(2), "Vertex 2 (b): p = 0" + Dec() + "5 (VertProb)");
  // VertProb reaches only the vertex without its own, in the graph and in its tooltip.
  w.edit("Edit1")->setText("0" + Dec() + "25");
  w.form->Edit1Exit();
  QCOMPARE(w.state().LoadedGraph.PArray, (massiv2{0.9, 0.25, 0.5}));
  QCOMPARE(tip(2), "Vertex 2 (b): p = 0" + Dec() + "25 (VertProb)");
  QCOMPARE(tip(3), "Vertex 3 (c): p = 0" + Dec() + "5 (its own)");
  // A repeated edge is dropped, and the load says so once.
  w.Load(WriteFile(dir, "repeat.edges", "a b\nb a\n"));
  // Both lines name the same undirected edge, so each vertex keeps one neighbour. Counting it
  // twice would give 0, 2, 4.
  QCOMPARE(w.state().LoadedGraph.KAO, (massiv{0, 1, 2}));
  QCOMPARE(w.Texts(MessageKind::Message).size(), 1);
  QVERIFY(w.Texts(MessageKind::Message)[0].contains("1 repeated edge dropped"));
}

void Form1Test::refusedFileKeepsEarlierGraph() {
  QTemporaryDir dir;
  WindowUnderTest w;
  w.Load(WriteFile(dir, "path3.txt", kPath3));
  // A copy, not a reference: it has to keep the old graph while the loads below try to replace it.
  const Graph before = w.state().LoadedGraph;
  const QStringList kaoCells = RowTexts(w.grid("KAOFOGrid"), 0);

  // Each entry breaks one rule of the format. In the second, KAO ends in 5 while FO has 4 numbers.
  // The byte order mark is a literal of its own because the 0 after it would otherwise be read as
  // part of the last hex escape.
  const QByteArray refused[] = {
      "0 1 3 4\r\n2 1 2.5 2\r\n",  // not an integer
      "0 1 3 5\r\n2 1 3 2\r\n",    // KAO[n] differs from the length of FO
      "0 1 3 4\r\n2 1 3 9\r\n",    // FO names a vertex that does not exist
      "\xEF\xBB\xBF"
      "0 1 3 4\r\n2 1 3 2\r\n",  // byte order mark
      "",                        // no numbers at all
  };
  int n = 0;
  for (const QByteArray& bytes : refused) {
    // Cleared for each file, so that the count of one below belongs to this load and not to an
    // earlier refusal.
    w.boxes.clear();
    w.Load(WriteFile(dir, QString("bad%1.txt").arg(n++), bytes));
    QCOMPARE(w.boxes.size(), std::size_t{1});
    QVERIFY(!w.boxes[0].text.isEmpty());
    QVERIFY(w.state().GraphLoaded);
    // The state and the grid are checked separately, since a refusal that came too late could have
    // altered either one alone.
    QCOMPARE(w.state().LoadedGraph, before);
    QCOMPARE(RowTexts(w.grid("KAOFOGrid"), 0), kaoCells);
  }

  // A file that cannot be opened is named in the report.
  w.boxes.clear();
  // This name was never written to the temporary directory, so opening it has to fail.
  w.Load(dir.filePath("missing.txt"));
  QCOMPARE(w.boxes.size(), std::size_t{1});
  QVERIFY(w.boxes[0].text.contains("missing.txt"));
  QCOMPARE(w.state().LoadedGraph, before);
}

void Form1Test::cancelledDialogChangesNothing() {
  WindowUnderTest w;
  // With no file name to hand over, the click on Load acts as a dialog that was cancelled.
  w.nextFile = std::nullopt;
  QTest::mouseClick(w.button("Button1"), Qt::LeftButton);
  QVERIFY(w.boxes.empty());
  QVERIFY(!w.state().GraphLoaded);
  // The same 4 data columns as in a window that has just started.
  QCOMPARE(w.grid("KAOFOGrid")->columnCount(), 4);
}

void Form1Test::shorterGraphClearsOldCells() {
  QTemporaryDir dir;
  WindowUnderTest w;
  w.Load(WriteFile(dir, "cycle4.txt", kCycle4));
  QCOMPARE(w.grid("KAOFOGrid")->columnCount(), 8);
  // The grid is as wide as the longer array: FO needs 8 columns, KAO fills 5, and the last three
  // cells of its row stay blank.
  QCOMPARE(RowTexts(w.grid("KAOFOGrid"), 0), (QStringList{"0", "2", "4", "6", "8", "", "", ""}));
  w.Load(WriteFile(dir, "path3.txt", kPath3));
  QCOMPARE(w.grid("KAOFOGrid")->columnCount(), 4);
  QCOMPARE(RowTexts(w.grid("KAOFOGrid"), 1), (QStringList{"2", "1", "3", "2"}));
  // Growing again shows no stale cells from the longer graph.
  w.grid("KAOFOGrid")->setColumnCount(8);
  // mid(4) takes columns 4 to 7, which held 2, 4, 1, 3 while the cycle was loaded.
  QCOMPARE(RowTexts(w.grid("KAOFOGrid"), 1).mid(4), (QStringList{"", "", "", ""}));
}

void Form1Test::closeEndsProgram() {
  WindowUnderTest w;
  // Qt ends the event loop on closing the last visible window only if it is a top-level window
  // with this attribute set.
  QVERIFY(w.form->isWindow());
  QVERIFY(w.form->testAttribute(Qt::WA_QuitOnClose));
  // A field holding the focus is committed first, as the focus moves to the button.
  w.edit("Edit3")->setFocus();
  // The event loop runs until "Close" ends it; a guard stops it if it never does.
  bool guardFired = false;
  // Queued now but delivered once exec is running. Clicking directly would close the window before
  // there was a loop to end, and exec would then wait for the guard.
  QTimer::singleShot(0, w.form.get(),
                     [&] { QTest::mouseClick(w.button("Button3"), Qt::LeftButton); });
  QTimer guard;
  guard.setSingleShot(true);
  // guardFired is captured by reference and outlives exec, so the check afterwards can tell a
  // normal end from the guard's quit, as exec returns in both cases.
  connect(&guard, &QTimer::timeout, [&] {
    guardFired = true;
    QCoreApplication::quit();
  });
  guard.start(10000);
  QApplication::exec();
  QVERIFY(!guardFired);
  QVERIFY(!w.form->isVisible());
  // Leaving Edit3 commits its unchanged text, so Numb must keep its starting value.
  QCOMPARE(w.state().Numb, 18);
}

// Supplies main with a QApplication and runs the slots. The moc output is included below because
// the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(Form1Test)
#include "form1_test.moc"
