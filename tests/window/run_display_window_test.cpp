// "One Layout" and "Start GA" from the window: what the grids and result labels show.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>

#include "window_test_support.h"

using namespace termplace;
using namespace termplace::testing;

namespace {

// The 4-cycle 1 - 2 - 3 - 4 - 1. With three terminals every layout is the same up to a
// rotation: terminals count as present, so with p = 0.5 and Numb = 1 each layout has
// reliability 0.5, the chance that its one non-terminal is present.
//   1 - 2
//   |   |
//   4 - 3
const QByteArray kCycle4 = "0 2 4 6 8\r\n2 4 1 3 2 4 1 3\r\n";

// The path 1 - 2 - 3 - 4 - 5: layouts differ in reliability.
const QByteArray kPath5 = "0 1 3 5 7 8\r\n2 1 3 2 4 3 5 4\r\n";

/// "Terms: a, b, c" for the cells holding "1" in a layout row (column c is vertex c + 1).
QString TermsOf(const QStringList& row) {
  QStringList terms;
  for (qsizetype c = 0; c < row.size(); ++c)
    if (row[c] == "1") terms << QString::number(c + 1);
  return "Terms: " + terms.join(", ");
}

qsizetype CountOnes(const QStringList& row) { return row.count("1"); }

/// The graph file of a rows x columns grid, vertices numbered row by row from 1.
QByteArray GridFile(int rows, int columns) {
  QStringList kao{"0"};
  QStringList fo;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      const int v = r * columns + c + 1;
      if (r > 0) fo << QString::number(v - columns);
      if (c > 0) fo << QString::number(v - 1);
      if (c + 1 < columns) fo << QString::number(v + 1);
      if (r + 1 < rows) fo << QString::number(v + columns);
      kao << QString::number(fo.size());
    }
  }
  return (kao.join(' ') + "\r\n" + fo.join(' ') + "\r\n").toLatin1();
}

/// Checks that `text` is an estimate of 1 - R with its 95% interval and a certain bound, in
/// that order of size: bound <= low <= estimate <= high. Empty when it is, else what is wrong.
QString IntervalFault(const QString& text) {
  static const QRegularExpression shape(
      QString::fromUtf8("\u2248(\\S+) \\(95%: (\\S+) to (\\S+); at least (\\S+)\\)$"));
  const QRegularExpressionMatch m = shape.match(text);
  if (!m.hasMatch()) return "no interval and bound in: " + text;
  double v[4];
  for (int i = 0; i < 4; ++i) {
    bool ok = false;
    v[i] = QString(m.captured(i + 1)).replace(Dec(), ".").toDouble(&ok);
    if (!ok) return "not a number: " + m.captured(i + 1);
  }
  const double q = v[0], low = v[1], high = v[2], bound = v[3];
  if (!(bound > 0 && bound <= low && low <= q && q <= high)) return "out of order: " + text;
  return {};
}

}  // namespace

class RunDisplayWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void nothingRunsBeforeLoad();
  void refusedCommandsShowTheirReasonOnce();
  void oneLayoutShowsLayoutAndResult();
  void startGaShowsPopulationAndResults();
  void bestRowIsReported();
  void stopRulesFollowCheckBoxes();
  void showLayoutWritesOneRow();
  void estimatesShowTheirIntervalAndBound();

 private:
  QTemporaryDir dir_;
};

void RunDisplayWindowTest::nothingRunsBeforeLoad() {
  WindowUnderTest w;
  QVERIFY(w.Run("Button4"));
  QVERIFY(w.boxes.empty());
  QCOMPARE(w.grid("TermLay")->columnCount(), 20);
  QCOMPARE(RowTexts(w.grid("TermLay"), 0), QStringList(20, QString()));
  QCOMPARE(w.label("Label01")->text(), "VP: ");
  QCOMPARE(w.label("Label8")->text(), "Time:");

  QVERIFY(w.Run("Button2"));
  QCOMPARE(w.Texts(MessageKind::Message), QStringList{QString::fromUtf8("Граф не загружен")});
  QCOMPARE(w.boxes.size(), std::size_t{1});
  QCOMPARE(w.grid("sgPopLay")->rowCount(), 1);
  QCOMPARE(w.grid("sgPopProb")->rowCount(), 10);
  QCOMPARE(w.label("Label9")->text(), "ResOld:");
  QCOMPARE(w.label("Label10")->text(), "Terms:");
  QCOMPARE(w.label("Label01")->text(), "VP: ");
}

void RunDisplayWindowTest::refusedCommandsShowTheirReasonOnce() {
  // Four terminals on four vertices leave no non-terminal: both commands are refused with one
  // message box each, and nothing is drawn.
  WindowUnderTest w;
  w.Load(WriteFile(dir_, "cycle4.txt", kCycle4));
  Commit(w.edit("Edit2"), "4");
  QVERIFY(w.boxes.empty());
  // The refusal names T and its limit.
  const QString excess = QStringLiteral(
      "Terminal excess: T = 4, but a layout of this 4-vertex graph holds at most 3 terminals "
      "(one vertex at least is no terminal)");
  QVERIFY(w.Run("Button4"));
  QCOMPARE(w.Texts(MessageKind::Message), QStringList{excess});
  QVERIFY(w.Run("Button2"));
  QCOMPARE(w.Texts(MessageKind::Message), (QStringList{excess, excess}));
  QCOMPARE(w.boxes.size(), std::size_t{2});
  // Each box comes over a window already back from its run, so it answers as soon as it closes.
  for (const ShownBox& box : w.boxes) QVERIFY(box.windowIdle);
  QCOMPARE(RowTexts(w.grid("TermLay"), 0), QStringList(20, QString()));
  QCOMPARE(w.label("Label10")->text(), "Terms:");
}

void RunDisplayWindowTest::oneLayoutShowsLayoutAndResult() {
  WindowUnderTest w;
  w.Load(WriteFile(dir_, "cycle4.txt", kCycle4));
  QVERIFY(w.Run("Button4"));
  // Numb is 18 at start, as Edit3 shows: no layout of four vertices can reach it, and the
  // run says so before it starts.
  QCOMPARE(w.Texts(MessageKind::Message),
           QStringList{"Numb 18 is more than the 1 non-terminals a layout of 3 terminals leaves "
                       "on this 4-vertex graph: every reliability will be 0"});
  QCOMPARE(w.label("Label01")->text(), "Res: 0");
  w.boxes.clear();

  Commit(w.edit("Edit3"), "1");
  for (int click = 0; click < 2; ++click) {
    QVERIFY(w.Run("Button4"));
    const QStringList row = RowTexts(w.grid("TermLay"), 0);
    QCOMPARE(row.size(), 4);
    QCOMPARE(CountOnes(row), 3);
    QCOMPARE(row.count("0"), 1);
    const massiv& shown = w.state().WorkGraph.Targets;
    for (int c = 0; c < 4; ++c) QCOMPARE(row[c], QString::number(shown[std::size_t(c) + 1]));
    QCOMPARE(w.label("Label01")->text(), "Res: 0" + Dec() + "5");
    QCOMPARE(w.label("Label8")->text(), "Time: 0 h 0 m 0 s 0 ms");
  }
  QVERIFY(w.boxes.empty());
  QCOMPARE(w.label("Label9")->text(), "ResOld:");
  // Its own terminals beside its result.
  QCOMPARE(w.label("Label10")->text(), TermsOf(RowTexts(w.grid("TermLay"), 0)));
}

void RunDisplayWindowTest::startGaShowsPopulationAndResults() {
  WindowUnderTest w;
  w.Load(WriteFile(dir_, "cycle4.txt", kCycle4));
  Commit(w.edit("Edit3"), "1");
  Commit(w.edit("EPop"), "6");
  Commit(w.edit("EIter"), "3");
  QVERIFY(w.Run("Button2"));
  QVERIFY(w.boxes.empty());

  const QString r = "0" + Dec() + "5";
  QCOMPARE(w.grid("sgPopLay")->rowCount(), 6);
  QCOMPARE(w.grid("sgPopProb")->rowCount(), 6);
  QCOMPARE(w.grid("sgPopLay")->columnCount(), 4);
  for (int k = 0; k < 6; ++k) {
    const QStringList row = RowTexts(w.grid("sgPopLay"), k);
    QCOMPARE(CountOnes(row), 3);
    const massiv& member = w.state().Pop.Layouts[std::size_t(k)];
    for (int c = 0; c < 4; ++c) QCOMPARE(row[c], QString::number(member[std::size_t(c) + 1]));
    QCOMPARE(w.grid("sgPopProb")->item(k, 0)->text(), r);
  }
  QCOMPARE(w.label("Label9")->text(), "ResOld: " + r);
  QCOMPARE(w.label("Label01")->text(), "Res: " + r);
  // All members tie; the first is the best.
  QCOMPARE(w.label("Label10")->text(), TermsOf(RowTexts(w.grid("sgPopLay"), 0)));
  QCOMPARE(w.label("Label8")->text(), "Time: 0 h 0 m 0 s 0 ms");
}

void RunDisplayWindowTest::bestRowIsReported() {
  const QLocale locale = QLocale::system();
  for (std::uint64_t seed : {1u, 2u, 3u}) {
    WindowUnderTest w(seed);
    w.Load(WriteFile(dir_, "path5.txt", kPath5));
    Commit(w.edit("Edit2"), "2");
    Commit(w.edit("Edit3"), "1");
    Commit(w.edit("EPop"), "8");
    Commit(w.edit("EIter"), "2");
    QVERIFY(w.Run("Button2"));
    QVERIFY(w.boxes.empty());
    QCOMPARE(w.grid("sgPopProb")->rowCount(), 8);
    int best = 0;
    double bestValue = -1;
    for (int k = 0; k < 8; ++k) {
      bool ok = false;
      const double value = locale.toDouble(w.grid("sgPopProb")->item(k, 0)->text(), &ok);
      QVERIFY(ok);
      QCOMPARE(CountOnes(RowTexts(w.grid("sgPopLay"), k)), 2);
      if (value > bestValue) {
        best = k;
        bestValue = value;
      }
    }
    QCOMPARE(w.label("Label01")->text(), "Res: " + w.grid("sgPopProb")->item(best, 0)->text());
    QCOMPARE(w.label("Label10")->text(), TermsOf(RowTexts(w.grid("sgPopLay"), best)));
    QVERIFY(w.label("Label9")->text().startsWith("ResOld: "));
  }
}

void RunDisplayWindowTest::stopRulesFollowCheckBoxes() {
  // A clock that moves 1 ms per reading passes the time limit 0 in the first generation.
  // On the 4-cycle every generation's best equals ResOld, so a stagnation limit of 1 ends the
  // run in generation 1, before its time test: no " overtime".
  struct Case {
    bool stag;
    bool time;
    bool overtime;
  };
  const Case cases[] = {
      {false, false, false},
      {false, true, true},
      {true, true, false},
  };
  const QString r = "0" + Dec() + "5";
  for (const Case& c : cases) {
    WindowUnderTest w;
    w.clock.step = 1.0 / 86400000.0;
    // A time limit of 0 (ETime starts at five minutes); a run commits every field.
    QLineEdit* time = w.edit("ETime");
    time->setText(time->text().replace(QStringLiteral("05"), QStringLiteral("00")));
    w.Load(WriteFile(dir_, "cycle4.txt", kCycle4));
    Commit(w.edit("Edit3"), "1");
    Commit(w.edit("EPop"), "4");
    Commit(w.edit("EIter"), "5");
    w.check("ChBStag")->setChecked(true);
    Commit(w.edit("EStag"), "1");
    w.check("ChBStag")->setChecked(c.stag);
    w.check("ChBTime")->setChecked(c.time);
    QVERIFY(w.Run("Button2"));
    QCOMPARE(w.label("Label01")->text(), "Res: " + r + (c.overtime ? " overtime" : ""));
  }
}

void RunDisplayWindowTest::showLayoutWritesOneRow() {
  WindowUnderTest w;
  TForm1& f = *w.form;
  // Entry 0 is never shown; seven vertices make seven columns.
  f.ShowLayout(massiv{9, 1, 0, 0, 1, 0, 1, 0}, 0);
  QCOMPARE(RowTexts(w.grid("TermLay"), 0), (QStringList{"1", "0", "0", "1", "0", "1", "0"}));

  f.SetPopulationRows(3);
  QCOMPARE(w.grid("sgPopProb")->rowCount(), 3);
  f.ShowLayout(massiv{0, 1, 1}, 1);
  f.ShowLayout(massiv{0, 0, 1}, 3);  // the last row; row 0 keeps its cells
  QCOMPARE(RowTexts(w.grid("sgPopLay"), 0), (QStringList{"1", "1"}));
  QCOMPARE(RowTexts(w.grid("sgPopLay"), 2), (QStringList{"0", "1"}));
  QCOMPARE(RowTexts(w.grid("sgPopLay"), 1), (QStringList{"", ""}));

  // No vertex: the grid keeps one column and no cell is written.
  f.ShowLayout(massiv{0}, 0);
  QCOMPARE(w.grid("TermLay")->columnCount(), 1);

  f.ShowReliability(1, "0,25");
  QCOMPARE(w.grid("sgPopProb")->item(1, 0)->text(), "0,25");

  w.clock.now = 0.25;
  f.TimeStop(0.25 - (10 * 3600 + 5 * 60 + 7) / 86400.0);
  QCOMPARE(w.label("Label8")->text(), "Time: 10 h 5 m 7 s 0 ms");
  QCOMPARE(w.label("Label8")->width(), w.label("Label8")->sizeHint().width());
}

void RunDisplayWindowTest::estimatesShowTheirIntervalAndBound() {
  WindowUnderTest w;
  w.Load(WriteFile(dir_, "grid4x4.txt", GridFile(4, 4)));
  Commit(w.edit("Edit1"), "0" + Dec() + "9");
  Commit(w.edit("Edit2"), "2");
  Commit(w.edit("Edit3"), "4");
  Commit(w.edit("EPop"), "4");
  Commit(w.edit("EIter"), "2");
  EngineOptions& engine = w.form->session().inputs.engine;
  engine.kind = EngineKind::MonteCarlo;
  engine.samples = 256;
  const QString unrelLabel = QString::fromUtf8("1 \u2212 R: ");

  // One Layout: its own estimate beside the status line.
  QVERIFY(w.Run("Button4"));
  QVERIFY(w.label("Label01")->text().startsWith(QString::fromUtf8("Res: \u2248")));
  QString unrel = w.label("LabelUnrel")->text();
  QVERIFY2(unrel.startsWith(unrelLabel), qPrintable(unrel));
  QString fault = IntervalFault(unrel);
  QVERIFY2(fault.isEmpty(), qPrintable(fault));

  // Start GA: the best layout's own estimate, every member's in its row, and the race's verdict.
  QVERIFY(w.Run("Button2"));
  QVERIFY(w.boxes.empty());
  const QString status = w.label("Label01")->text();
  QVERIFY2(status.startsWith(QString::fromUtf8("Res: \u2248")), qPrintable(status));
  QVERIFY2(status.contains("; best is clear") || status.contains("; tied with "),
           qPrintable(status));
  unrel = w.label("LabelUnrel")->text();
  fault = IntervalFault(unrel);
  QVERIFY2(fault.isEmpty(), qPrintable(fault));
  // The label keeps to the room beside the fields, clear of "Start GA".
  QVERIFY(w.label("LabelUnrel")->geometry().right() < w.button("Button2")->geometry().left());
  for (int k = 0; k < 4; ++k) {
    fault = IntervalFault(w.grid("sgPopProb")->item(k, 1)->text());
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
  }
}

QTEST_MAIN(RunDisplayWindowTest)
#include "run_display_window_test.moc"
