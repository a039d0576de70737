// The Network window beside the main window: the picture after Load with the terminals of the
// reported layout, the caption, the convergence plot, reopening, closing, saving, zoom.
#include <QChart>
#include <QCheckBox>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QPushButton>
#include <QSignalSpy>
#include <QValueAxis>
#include <QWheelEvent>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>

#include "drawing/network_picture.h"
#include "model/layout_rules.h"
#include "model/layouts.h"
#include "painting/picture_painter.h"
#include "text/float_text.h"
#include "window/convergence_plot.h"
#include "window/form1_grids.h"
#include "window/network_view.h"
#include "window/network_window.h"
#include "window/network_wiring.h"
#include "window/system_locale.h"
#include "window_test_support.h"

using namespace termplace;
using namespace termplace::testing;
using namespace termplace::form1;

namespace {

QString Example(const char* name) { return QDir(TERMPLACE_EXAMPLES_DIR).filePath(name); }

/// The main window with a Network window wired to it, as the program starts them.
struct TwoWindows {
  WindowUnderTest w;
  NetworkWindow network;
  TwoWindows() {
    ConnectNetworkWindow(*w.form, network);
    network.resize(700, 800);
  }
  /// Loads `path` and waits until the vertices are placed.
  bool LoadAndPlace(const QString& path) {
    QSignalSpy ready(&network, &NetworkWindow::pictureReady);
    w.Load(path);
    if (!ready.wait(20000) || network.placing()) return false;
    // On the small offscreen screen the first showing placed the window below the main
    // window's controls; the pictures are read at a size that shows every mark clearly.
    network.resize(700, 800);
    QCoreApplication::processEvents();
    return true;
  }
};

bool Near(QColor a, QColor b, int slack = 24) {
  return std::abs(a.red() - b.red()) <= slack && std::abs(a.green() - b.green()) <= slack &&
         std::abs(a.blue() - b.blue()) <= slack;
}

/// Colours of every vertex mark as the view shows it, read just below the number.
std::vector<QColor> ShownMarkColours(NetworkView* view) {
  const QImage shot = view->grab().toImage();
  const double ratio = shot.devicePixelRatio();
  const NetworkPicture& picture = view->picture();
  std::vector<QColor> colours;
  for (const VertexMark& m : picture.marks) {
    const QPointF at = view->toWidget({m.centre.x, m.centre.y + 0.72 * picture.markRadius}) * ratio;
    colours.push_back(shot.pixelColor(at.toPoint()));
  }
  return colours;
}

/// A generation's figures; 1 - R of the best and the mean as given, else as 1 - R.
GenerationStats Generation(int g, int total, double best, double mean, double bestUnrel = -1,
                           double meanUnrel = -1) {
  GenerationStats s;
  s.generation = g;
  s.total = total;
  s.best = best;
  s.mean = mean;
  s.bestUnrel = bestUnrel < 0 ? 1 - best : bestUnrel;
  s.meanUnrel = meanUnrel < 0 ? 1 - mean : meanUnrel;
  return s;
}

}  // namespace

class NetworkWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void loadOpensThePictureWithEveryVertex();
  void afterAStartGaRunThePictureShowsTheBestLayoutAndThePlotEveryGeneration();
  void reportedLayoutColoursItsTerminalsAndCaptionsItsReliability();
  void plotHasOnePointPerGenerationOnEitherScale();
  void closedViewReopensOnDoubleClickAndClosesWithTheMainWindow();
  void onlyTheLastLoadedGraphIsDrawn();
  void picturesAreSavedAsPngSvgAndDot();
  void wheelZoomsAndDoubleClickFits();
  void placedBesideTheMainWindowWithinTheScreen();
  void escapeInTheNetworkWindowStopsTheRun();
  void aNewCommandClearsTheLastSearchsPopulationAndPlot();
  void sameAsStaysInSightBesideTwelveTerminals();
  void clicksMarkCandidateSitesAndFixedTerminalsForTheNextRun();
  void marksThatNoLayoutFollowsRefuseTheRunAndALoadClearsThem();
};

/// Clicks the mark of vertex v in the view.
void ClickVertex(NetworkView* view, int v) {
  const VertexMark& m = view->picture().marks[static_cast<std::size_t>(v - 1)];
  QTest::mouseClick(view, Qt::LeftButton, {}, view->toWidget(m.centre).toPoint());
}

/// The colour the view shows inside the corner of vertex v's box: the fill of a square mark,
/// the background beside a round one.
QColor CornerColour(NetworkView* view, int v) {
  const QImage shot = view->grab().toImage();
  const VertexMark& m = view->picture().marks[static_cast<std::size_t>(v - 1)];
  const double r = view->picture().markRadius;
  const QPointF at = view->toWidget({m.centre.x + 0.8 * r, m.centre.y + 0.8 * r});
  return shot.pixelColor((at * shot.devicePixelRatio()).toPoint());
}

void NetworkWindowTest::clicksMarkCandidateSitesAndFixedTerminalsForTheNextRun() {
  TwoWindows t;
  QVERIFY(t.LoadAndPlace(Example("grid5x5.txt")));
  NetworkView* view = t.network.view();
  QVERIFY(!t.network.clearMarksButton()->isEnabled());
  QVERIFY(t.network.legendLine()->text().contains("No marks"));
  // One click a step: free, candidate, fixed, free again; each shown by its colour and shape.
  const QColor background = CornerColour(view, 7);
  ClickVertex(view, 7);
  QCOMPARE(MarkOf(t.network.siteMarks(), 7), SiteMark::Candidate);
  QVERIFY2(Near(ShownMarkColours(view)[6], ToQColor(palette::kCandidateFill)),
           qPrintable(ShownMarkColours(view)[6].name()));
  QCOMPARE(CornerColour(view, 7), background);
  ClickVertex(view, 7);
  QCOMPARE(MarkOf(t.network.siteMarks(), 7), SiteMark::Fixed);
  QVERIFY(Near(ShownMarkColours(view)[6], ToQColor(palette::kFixedFill)));
  QVERIFY2(Near(CornerColour(view, 7), ToQColor(palette::kFixedFill)), "a square");
  ClickVertex(view, 7);
  QCOMPARE(t.network.siteMarks(), LayoutRules{});
  QVERIFY(Near(ShownMarkColours(view)[6], ToQColor(palette::kVertexFill)));
  // A double click fits the drawing and leaves the marks as they were, with the events in the
  // order the window system gives them (QTest's double click lacks the first click).
  ClickVertex(view, 3);
  const LayoutRules before = t.network.siteMarks();
  const double fitted = view->zoom();
  view->zoomAt(2, QPointF(10, 10));
  const QPoint at = view->toWidget(view->picture().marks[2].centre).toPoint();
  QTest::mousePress(view, Qt::LeftButton, {}, at);
  QTest::mouseRelease(view, Qt::LeftButton, {}, at);
  QMouseEvent twice(QEvent::MouseButtonDblClick, QPointF(at), view->mapToGlobal(QPointF(at)),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(view, &twice);
  QTest::mouseRelease(view, Qt::LeftButton, {}, at);
  QCOMPARE(t.network.siteMarks(), before);
  QCOMPARE(view->zoom(), fitted);

  // Candidates 1, 2, 3 and 5 with 13 fixed; T = 3: every run's layout holds 13 and two of them.
  for (const int v : {1, 2, 5}) ClickVertex(view, v);
  ClickVertex(view, 13);
  ClickVertex(view, 13);
  QCOMPARE(FreeSites(t.w.form->session().inputs.rules, 25), (massiv{1, 2, 3, 5}));
  QCOMPARE(FixedSites(t.w.form->session().inputs.rules), (massiv{13}));
  QVERIFY(t.network.legendLine()->text().contains("4 candidate sites"));
  QVERIFY(t.network.legendLine()->text().contains("1 fixed in every layout"));
  t.w.form->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(t.w.form.get()));
  Commit(t.w.edit("Edit2"), "3");
  Commit(t.w.edit("Edit3"), "4");
  Commit(t.w.edit("EIter"), "3");
  const auto followsMarks = [&t] {
    const massiv terminals = TerminalList(t.network.layout());
    QCOMPARE(terminals.size(), 3u);
    QVERIFY(std::find(terminals.begin(), terminals.end(), 13) != terminals.end());
    for (const std::uint16_t v : terminals) {
      QVERIFY2(v == 13 || v == 1 || v == 2 || v == 3 || v == 5, qPrintable(QString::number(v)));
    }
  };
  for (int i = 0; i < 4; ++i) {
    QVERIFY(t.w.Run("Button4"));
    followsMarks();
  }
  QVERIFY(t.w.Run("Button2"));
  followsMarks();
  // The terminals a run put on the marked vertices keep their marks' outline and shape.
  QVERIFY(Near(CornerColour(view, 13), ToQColor(palette::kTerminalFill)));
  // Clear marks: terminals anywhere again.
  QTest::mouseClick(t.network.clearMarksButton(), Qt::LeftButton);
  QCOMPARE(t.w.form->session().inputs.rules, LayoutRules{});
  QVERIFY(!t.network.clearMarksButton()->isEnabled());
}

void NetworkWindowTest::marksThatNoLayoutFollowsRefuseTheRunAndALoadClearsThem() {
  TwoWindows t;
  QVERIFY(t.LoadAndPlace(Example("grid5x5.txt")));
  NetworkView* view = t.network.view();
  for (const int v : {4, 9}) {
    ClickVertex(view, v);
    ClickVertex(view, v);
  }
  t.w.form->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(t.w.form.get()));
  Commit(t.w.edit("Edit2"), "1");
  for (const char* command : {"Button4", "Button2"}) {
    QVERIFY(t.w.Run(command));
    QCOMPARE(t.w.Texts(MessageKind::Message).last(),
             QString("2 fixed terminals are more than the T = 1 terminals of a layout"));
  }
  // A new graph: the marks of the old one go, in the drawing and in the next run.
  QVERIFY(t.LoadAndPlace(Example("cycle4.txt")));
  QCOMPARE(t.network.siteMarks(), LayoutRules{});
  QCOMPARE(t.w.form->session().inputs.rules, LayoutRules{});
  QVERIFY(t.w.Run("Button4"));
  QCOMPARE(TerminalList(t.network.layout()).size(), 1u);
}

void NetworkWindowTest::loadOpensThePictureWithEveryVertex() {
  TwoWindows t;
  QVERIFY(!t.network.isVisible());
  QVERIFY(t.LoadAndPlace(Example("grid5x5.txt")));
  QVERIFY(t.network.isVisible());
  QCOMPARE(t.network.view()->picture().marks.size(), 25u);
  QCOMPARE(t.network.view()->picture().edges.size(), 40u);
  for (const QColor& c : ShownMarkColours(t.network.view())) {
    QVERIFY2(Near(c, ToQColor(palette::kVertexFill)), qPrintable(c.name()));
  }
  QVERIFY(t.network.captionLine()->text().contains("25 vertices"));
  QVERIFY(t.network.captionLine()->text().contains("40 edges"));
  QCOMPARE(t.network.windowTitle(), QString("Network"));
  // The window takes no control of the main window: Form1's controls stay in their places.
  QCOMPARE(t.w.button("Button1")->geometry(), QRect(8, 40, 105, 25));
}

void NetworkWindowTest::afterAStartGaRunThePictureShowsTheBestLayoutAndThePlotEveryGeneration() {
  TwoWindows t;
  QVERIFY(t.LoadAndPlace(Example("grid5x5.txt")));
  // Typing goes to the active window: make sure it is the main one.
  t.w.form->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(t.w.form.get()));
  Commit(t.w.edit("Edit2"), "2");
  Commit(t.w.edit("Edit3"), "2");
  Commit(t.w.edit("EPop"), "6");
  Commit(t.w.edit("EIter"), "4");
  QSignalSpy generations(t.w.form.get(), &TForm1::generationFinished);
  QVERIFY(t.w.Run("Button2"));
  QCOMPARE(generations.count(), 4);
  QCOMPARE(t.network.plot()->pointCount(), 4);

  // The picture's terminals are those of the best final member, shown in the terminal colour.
  const RunState& state = t.w.state();
  std::size_t best = 0;
  for (std::size_t k = 1; k < state.Pop.Probs.size(); ++k) {
    if (state.Pop.Probs[k] > state.Pop.Probs[best]) best = k;
  }
  const massiv& layout = state.Pop.Layouts[best];
  QCOMPARE(t.network.layout(), layout);
  const std::vector<QColor> colours = ShownMarkColours(t.network.view());
  QCOMPARE(colours.size(), 25u);
  int terminals = 0;
  for (std::size_t i = 0; i < colours.size(); ++i) {
    const bool terminal = layout[i + 1] == 1;
    terminals += terminal ? 1 : 0;
    const QColor expected = ToQColor(terminal ? palette::kTerminalFill : palette::kVertexFill);
    QVERIFY2(Near(colours[i], expected),
             qPrintable(QString("vertex %1: %2").arg(i + 1).arg(colours[i].name())));
  }
  QCOMPARE(terminals, 2);
  QVERIFY(t.network.windowTitle().contains(
      QString::fromStdString(FullFloatText(state.Pop.Probs[best], SystemLocaleFormat()))));
}

void NetworkWindowTest::reportedLayoutColoursItsTerminalsAndCaptionsItsReliability() {
  TwoWindows t;
  QVERIFY(t.LoadAndPlace(Example("sensors30.txt")));
  massiv layout(31, 0);
  layout[4] = layout[17] = layout[30] = 1;
  emit t.w.form->layoutEvaluated(layout, 0.987654321, 0.012345679, false);
  const std::vector<QColor> colours = ShownMarkColours(t.network.view());
  QCOMPARE(colours.size(), 30u);
  for (std::size_t i = 0; i < colours.size(); ++i) {
    const bool terminal = layout[i + 1] == 1;
    const QColor expected = ToQColor(terminal ? palette::kTerminalFill : palette::kVertexFill);
    QVERIFY2(Near(colours[i], expected),
             qPrintable(QString("vertex %1: %2").arg(i + 1).arg(colours[i].name())));
  }
  const QString value = QString::fromStdString(FullFloatText(0.987654321, SystemLocaleFormat()));
  QCOMPARE(t.network.windowTitle(), QString::fromUtf8("Network \u2014 R = ") + value);
  QVERIFY(t.network.captionLine()->text().contains("terminals 4, 17, 30"));
  // 1 - R as the engines computed it, where R may round to 1.
  emit t.w.form->layoutEvaluated(layout, 1.0, 3.25e-30, false);
  // Each figure wraps to the next line as a whole: "1 − R = ..." keeps its blanks unbroken.
  QVERIFY2(t.network.captionLine()->text().contains(
               QString::fromUtf8("1\u00a0\u2212\u00a0R\u00a0=\u00a0") +
               QString::fromStdString(FloatText(3.25e-30, SystemLocaleFormat()))),
           qPrintable(t.network.captionLine()->text()));
  QVERIFY(!t.network.captionLine()->text().contains(QString::fromUtf8("1 \u2212")));

  // An estimate shows the digits its interval supports, R and 1 - R alike.
  emit t.w.form->layoutEvaluated(layout, 0.999999802026398, 1.97973602e-7, true, 1.1e-8);
  const LocaleFormat locale = SystemLocaleFormat();
  QVERIFY(t.network.windowTitle().endsWith(
      QString::fromUtf8("R \u2248 ") +
      QString::fromStdString(EstimateText(0.999999802026398, 1.1e-8, locale))));
  QVERIFY2(t.network.captionLine()->text().contains(
               QString::fromUtf8("1\u00a0\u2212\u00a0R\u00a0\u2248\u00a0") +
               QString::fromStdString(EstimateSignificantText(1.97973602e-7, 1.1e-8, locale))),
           qPrintable(t.network.captionLine()->text()));
  QVERIFY(!t.network.captionLine()->text().contains("802026398"));
  // A new command clears the last result: no terminal, no R, an empty plot.
  emit t.w.form->resultsCleared();
  QCOMPARE(t.network.windowTitle(), QString("Network"));
  QVERIFY(!t.network.captionLine()->text().contains("terminals"));
  for (const VertexMark& m : t.network.view()->picture().marks) QVERIFY(!m.terminal);
  // A layout reported while the vertices are still being placed shows once they are.
  QSignalSpy ready(&t.network, &NetworkWindow::pictureReady);
  t.w.Load(Example("grid5x5.txt"));
  massiv grid(26, 0);
  grid[13] = 1;
  emit t.w.form->layoutEvaluated(grid, 0.9, 0.1, false);
  QVERIFY(ready.wait(20000));
  QCOMPARE(t.network.view()->picture().marks.size(), 25u);
  for (const VertexMark& m : t.network.view()->picture().marks)
    QCOMPARE(m.terminal, m.vertex == 13);
}

void NetworkWindowTest::plotHasOnePointPerGenerationOnEitherScale() {
  TwoWindows t;
  QVERIFY(t.LoadAndPlace(Example("path3.txt")));
  ConvergencePlot* plot = t.network.plot();
  emit t.w.form->searchStarted();
  QCOMPARE(plot->pointCount(), 0);
  const double best[] = {0.99, 0.999, 0.9999, 0.9999, 1.0};
  const double mean[] = {0.9, 0.99, 0.995, 0.9991, 0.9995};
  for (int g = 0; g < 5; ++g) {
    emit t.w.form->generationFinished(Generation(g + 1, 8, best[g], mean[g]));
    QCOMPARE(plot->pointCount(), g + 1);
  }
  for (int g = 0; g < 5; ++g) {
    QCOMPARE(plot->bestSeries()->at(g), QPointF(g + 1, best[g]));
    QCOMPARE(plot->meanSeries()->at(g), QPointF(g + 1, mean[g]));
  }
  t.network.logScaleBox()->setChecked(true);
  QCOMPARE(plot->pointCount(), 5);
  for (int g = 0; g < 5; ++g) {
    QCOMPARE(plot->bestSeries()->at(g).y(), std::max(1 - best[g], ConvergencePlot::kLogFloor));
    QCOMPARE(plot->meanSeries()->at(g).y(), 1 - mean[g]);
  }
  // The log axis covers every plotted value over whole decades, at least two of them.
  const auto* axis = qobject_cast<QLogValueAxis*>(plot->chart()->axes(Qt::Vertical).front());
  QVERIFY(axis != nullptr);
  QVERIFY(axis->min() <= ConvergencePlot::kLogFloor);
  QVERIFY(axis->max() >= 1 - mean[0]);
  QVERIFY(axis->max() / axis->min() >= 100);
  // Named as everywhere else.
  QCOMPARE(axis->titleText(), QString::fromUtf8("1 \u2212 R"));
  QCOMPARE(t.network.logScaleBox()->text(), QString::fromUtf8("Plot 1 \u2212 R on a log scale"));
  // Points added on the log scale are 1 - R as well; back on the linear scale, R again.
  emit t.w.form->generationFinished(Generation(6, 8, 1.0, 0.9999));
  QCOMPARE(plot->meanSeries()->at(5).y(), 1 - 0.9999);
  // Where R is 1.0 the log scale plots 1 - R as computed, 1e-30 where it lies.
  emit t.w.form->generationFinished(Generation(7, 8, 1.0, 1.0, 1e-30, 1e-25));
  QCOMPARE(plot->bestSeries()->at(6).y(), 1e-30);
  QCOMPARE(plot->meanSeries()->at(6).y(), 1e-25);
  QVERIFY(axis->min() <= 1e-30);
  t.network.logScaleBox()->setChecked(false);
  QCOMPARE(plot->meanSeries()->at(5).y(), 0.9999);
  // The next search starts an empty plot.
  emit t.w.form->searchStarted();
  QCOMPARE(plot->pointCount(), 0);
  emit t.w.form->generationFinished(Generation(1, 3, 0.5, 0.4));
  QCOMPARE(plot->pointCount(), 1);
  // A search whose every layout is at R = 1 still gets a linear axis with a span the chart can
  // label, and one that stays at or below 1.
  emit t.w.form->searchStarted();
  for (int g = 1; g <= 3; ++g) emit t.w.form->generationFinished(Generation(g, 3, 1.0, 1.0));
  const auto* linear = qobject_cast<QValueAxis*>(plot->chart()->axes(Qt::Vertical).front());
  QVERIFY(linear != nullptr);
  QCOMPARE(linear->max(), 1.0);
  QVERIFY(linear->max() - linear->min() >= 1e-9);
}

void NetworkWindowTest::closedViewReopensOnDoubleClickAndClosesWithTheMainWindow() {
  TwoWindows t;
  QVERIFY(t.LoadAndPlace(Example("cycle4.txt")));
  t.network.close();
  QVERIFY(!t.network.isVisible());
  QTableWidget* grid = t.w.grid("KAOFOGrid");
  const QRect cell = grid->visualItemRect(grid->item(0, 1));
  // A double click as a mouse gives it: press and release, then the second press as a double click.
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
  QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
  QVERIFY(t.network.isVisible());
  QCOMPARE(t.network.view()->picture().marks.size(), 4u);
  t.w.button("Button3")->click();  // Close
  QVERIFY(!t.w.form->isVisible());
  QVERIFY(!t.network.isVisible());
  QVERIFY(!t.network.testAttribute(Qt::WA_QuitOnClose));
}

void NetworkWindowTest::onlyTheLastLoadedGraphIsDrawn() {
  TwoWindows t;
  QSignalSpy ready(&t.network, &NetworkWindow::pictureReady);
  t.w.Load(Example("sensors30.txt"));
  t.w.Load(Example("path3.txt"));
  QVERIFY(ready.wait(20000));
  QTest::qWait(200);  // the first placing, if still running, must not replace the second
  QCOMPARE(ready.count(), 1);
  QCOMPARE(t.network.view()->picture().marks.size(), 3u);
}

void NetworkWindowTest::picturesAreSavedAsPngSvgAndDot() {
  TwoWindows t;
  std::string err;
  QTemporaryDir dir;
  QVERIFY(!t.network.savePicture(dir.filePath("none.png"), &err));
  QCOMPARE(err, std::string("there is no picture to save yet"));
  QVERIFY(t.LoadAndPlace(Example("grid5x5.txt")));
  massiv layout(26, 0);
  layout[1] = layout[25] = 1;
  emit t.w.form->layoutEvaluated(layout, 0.75, 0.25, false);

  // PNG and JPEG: at least 1200 pixels on the long side, the caption in a band on top, each
  // file in the format its extension names.
  const NetworkPicture& picture = t.network.view()->picture();
  for (const char* name : {"g.png", "g.jpg", "g.JPEG"}) {
    QVERIFY2(t.network.savePicture(dir.filePath(name), &err), err.c_str());
    QImageReader reader(dir.filePath(name));
    const QByteArray format = reader.format();
    QCOMPARE(format, QByteArray(QString::fromLatin1(name).endsWith(u"png") ? "png" : "jpeg"));
    const QImage image = reader.read();
    const int width =
        static_cast<int>(std::ceil(picture.width * 1200 / std::max(picture.width, picture.height)));
    QVERIFY(std::max(image.width(), image.height()) >= 1200);
    QCOMPARE(image.width(), width);
    const int band =
        image.height() - static_cast<int>(std::ceil(picture.height * 1200 /
                                                    std::max(picture.width, picture.height)));
    QVERIFY(band > 0);
    int dark = 0;  // caption text
    for (int y = 0; y < band; ++y)
      for (int x = 0; x < image.width(); ++x) dark += qGray(image.pixel(x, y)) < 128;
    QVERIFY(dark > 50);
  }
  QVERIFY(!t.network.savePicture(dir.filePath("g.bmp"), &err));
  QVERIFY2(err.find(".bmp names no picture format") != std::string::npos, err.c_str());
  QVERIFY(!QFile::exists(dir.filePath("g.bmp")));

  QVERIFY2(t.network.savePicture(dir.filePath("g.SVG"), &err), err.c_str());
  QFile svgFile(dir.filePath("g.SVG"));
  QVERIFY(svgFile.open(QIODevice::ReadOnly));
  QXmlStreamReader xml(&svgFile);
  int circles = 0;
  int terminals = 0;
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement) continue;
    if (xml.name() == QLatin1String("circle")) ++circles;
    if (xml.attributes().value("class") == QLatin1String("vertex terminal")) ++terminals;
  }
  QVERIFY(!xml.hasError());
  QCOMPARE(circles, 25);
  QCOMPARE(terminals, 2);

  QVERIFY2(t.network.savePicture(dir.filePath("g.dot"), &err), err.c_str());
  QFile dot(dir.filePath("g.dot"));
  QVERIFY(dot.open(QIODevice::ReadOnly));
  QVERIFY(dot.readAll().startsWith("graph network {"));

  QVERIFY(!t.network.savePicture("/nonexistent-folder/g.svg", &err));
  QVERIFY2(err.find("cannot write") != std::string::npos, err.c_str());
}

void NetworkWindowTest::wheelZoomsAndDoubleClickFits() {
  TwoWindows t;
  QVERIFY(t.LoadAndPlace(Example("grid5x5.txt")));
  NetworkView* view = t.network.view();
  const double fitted = view->zoom();
  const QPointF centre(view->width() / 2.0, view->height() / 2.0);
  QWheelEvent wheel(centre, view->mapToGlobal(centre), QPoint(), QPoint(0, 240), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(view, &wheel);
  QVERIFY(view->zoom() > fitted * 1.3);
  // The picture point under the cursor stays there.
  const Point middle{view->picture().width / 2, view->picture().height / 2};
  const QPointF before = view->toWidget(middle);
  QWheelEvent again(centre, view->mapToGlobal(centre), QPoint(), QPoint(0, 120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(view, &again);
  QVERIFY((view->toWidget(middle) - centre).manhattanLength() <=
          (before - centre).manhattanLength() * 1.2 + 1);
  QTest::mouseDClick(view, Qt::LeftButton, {}, centre.toPoint());
  QCOMPARE(view->zoom(), fitted);
  // A drag moves the picture by the distance dragged.
  const QPointF start = view->toWidget({0, 0});
  QTest::mousePress(view, Qt::LeftButton, {}, QPoint(100, 100));
  QMouseEvent move(QEvent::MouseMove, QPointF(130, 90), view->mapToGlobal(QPointF(130, 90)),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(view, &move);
  QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(130, 90));
  QCOMPARE(view->toWidget({0, 0}), start + QPointF(30, -10));
}

void NetworkWindowTest::escapeInTheNetworkWindowStopsTheRun() {
  TwoWindows t;
  QVERIFY(t.LoadAndPlace(Example("sensors30.txt")));
  t.w.form->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(t.w.form.get()));
  Commit(t.w.edit("Edit3"), "5");
  Commit(t.w.edit("EIter"), "65535");  // far longer than the test waits
  QTest::mouseClick(t.w.button("Button2"), Qt::LeftButton);
  QVERIFY(t.w.form->Running());
  t.network.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&t.network));
  QTest::keyClick(&t.network, Qt::Key_Escape);
  const bool stopped = t.w.Idle(20000);
  if (!stopped) {
    t.w.form->StopCommand();  // the run would otherwise outlast the test
    QVERIFY(t.w.Idle());
  }
  QVERIFY(stopped);
  QCOMPARE(t.w.button("Button2")->text(), QString("Start GA"));
}

void NetworkWindowTest::aNewCommandClearsTheLastSearchsPopulationAndPlot() {
  TwoWindows t;
  QVERIFY(t.LoadAndPlace(Example("grid5x5.txt")));
  t.w.form->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(t.w.form.get()));
  Commit(t.w.edit("Edit2"), "2");
  Commit(t.w.edit("Edit3"), "2");
  Commit(t.w.edit("EIter"), "3");
  const auto search = [&t] {
    QVERIFY(t.w.Run("Button2"));
    QCOMPARE(t.network.plot()->pointCount(), 3);
    QVERIFY(!RowTexts(t.w.grid("sgPopProb"), 0).join(QString()).isEmpty());
  };
  const auto populationEmpty = [&t] {
    for (const char* name : {"sgPopProb", "sgPopLay"}) {
      const QTableWidget* grid = t.w.grid(name);
      for (int row = 0; row < grid->rowCount(); ++row)
        QVERIFY2(RowTexts(grid, row).join(QString()).isEmpty(), name);
    }
    QCOMPARE(t.network.plot()->pointCount(), 0);
  };
  // One Layout after a search: its one layout, and nothing left of the search's population.
  search();
  QVERIFY(t.w.Run("Button4"));
  populationEmpty();
  QVERIFY(!RowTexts(t.w.grid("TermLay"), 0).join(QString()).isEmpty());
  // A Start GA refused for its T leaves no plot of the search before it either.
  search();
  Commit(t.w.edit("Edit2"), "40");
  QVERIFY(t.w.Run("Button2"));
  QCOMPARE(t.w.Texts(MessageKind::Message).last(),
           QString("Terminal excess: T = 40, but a layout of this 25-vertex graph holds at most "
                   "24 terminals (one vertex at least is no terminal)"));
  populationEmpty();
}

void NetworkWindowTest::sameAsStaysInSightBesideTwelveTerminals() {
  TwoWindows t;
  QVERIFY(t.LoadAndPlace(Example("sensors30.txt")));
  t.w.form->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(t.w.form.get()));
  Commit(t.w.edit("Edit2"), "12");
  Commit(t.w.edit("Edit3"), "5");
  Commit(t.w.edit("EIter"), "2");
  QVERIFY(t.w.Run("Button2"));
  const QTableWidget* grid = t.w.grid("sgPopProb");
  QVERIFY(RowTexts(grid, 0).at(kTerminalsColumn).count(u',') == 11);
  // Every column but the list of terminals lies within the grid's view, unscrolled.
  for (const int column : {kReliabilityColumn, kUnreliabilityColumn, kRepeatColumn}) {
    QVERIFY(!grid->isColumnHidden(column));
    QVERIFY2(grid->columnViewportPosition(column) + grid->columnWidth(column) <=
                 grid->viewport()->width(),
             qPrintable(QString("column %1").arg(column)));
  }
}

QTEST_MAIN(NetworkWindowTest)
void NetworkWindowTest::placedBesideTheMainWindowWithinTheScreen() {
  // The main window's controls fill a band 835 wide and 290 high at its top left.
  const QSize band(835, 290);
  const struct {
    QRect main;
    QRect screen;
    QRect placedMain;
    QRect network;
  } cases[] = {
      // 1024x768: no side has room, and narrowing would hide "One Layout" and "Close": the
      // Network window goes over the main window's lower right, below its controls
      {{0, 0, 862, 768}, {0, 0, 1024, 768}, {0, 0, 862, 768}, {544, 290, 480, 478}},
      {{80, 10, 862, 758}, {0, 0, 1024, 768}, {0, 10, 862, 758}, {544, 300, 480, 468}},
      // 1280x800 with the main window in the middle: it narrows enough on the left edge
      {{300, 0, 862, 800}, {0, 0, 1280, 800}, {0, 0, 862, 800}, {862, 0, 418, 800}},
      // 1200x900: narrowing to 800 would cut the band
      {{0, 0, 862, 860}, {0, 0, 1200, 900}, {0, 0, 862, 860}, {720, 290, 480, 610}},
      // 1280x1024: the room on the right is enough
      {{0, 0, 862, 860}, {0, 0, 1280, 1024}, {0, 0, 862, 860}, {862, 0, 418, 1024}},
      // a wide screen: at most kNetworkMaxWidth, on the wider side
      {{100, 50, 862, 860}, {0, 0, 1920, 1080}, {100, 50, 862, 860}, {962, 0, 900, 1080}},
      {{1000, 0, 862, 860}, {0, 0, 1920, 1080}, {1000, 0, 862, 860}, {100, 0, 900, 1080}},
      // a panel at the top, and a main window partly off the screen
      {{-30, 0, 862, 900}, {0, 30, 1280, 994}, {0, 30, 832, 870}, {832, 30, 448, 994}},
  };
  for (const auto& c : cases) {
    const WindowPlaces places = PlaceNetworkWindow(c.main, c.screen, band);
    QCOMPARE(places.main, c.placedMain);
    QCOMPARE(places.network, c.network);
    QVERIFY(c.screen.contains(places.network));
    QVERIFY(c.screen.contains(places.main));
    // The controls stay in sight: never under the Network window, never narrowed away.
    const QRect controls(places.main.topLeft(), band);
    QVERIFY(!places.network.intersects(controls & places.main));
    QVERIFY(places.main.width() >= std::min(band.width(), (c.main & c.screen).width()));
  }
}

#include "network_window_test.moc"
