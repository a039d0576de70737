/*
 * Shows a loaded network with its terminals, the user's site marks and the plot of a search.
 * showGraph resets the state and has a worker thread compute the vertex positions; the result
 * comes back to the window's thread in placed, which drops it if a newer graph has been given
 * since. Layouts and marks that arrive in between are only stored, and placed puts them on the
 * picture. Later changes copy the view's picture, pass it through HighlightTerminals and hand it
 * back with updatePicture, which spares the user's zoom. The caption is rebuilt from the stored
 * fields each time.
 */
#include "window/network_window.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QStringList>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

#include "drawing/dot_writer.h"
#include "drawing/svg_writer.h"
#include "model/layouts.h"
#include "painting/picture_painter.h"
#include "text/float_text.h"
#include "window/convergence_plot.h"
#include "window/network_view.h"
#include "window/system_locale.h"
#include "window/window_seams.h"

namespace termplace {
namespace {

/// What one placing job hands back to the window's thread.
struct Placing {
  // `positions` is drawn only when this is true; otherwise `error` becomes the reason shown in the
  // caption.
  bool ok = false;
  NetworkPositions positions;
  std::string error;
};

}  // namespace

NetworkWindow::NetworkWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("NetworkWindow"));
  setWindowTitle(tr("Network"));
  // The main window alone decides when the program ends; this one closes with it.
  setAttribute(Qt::WA_QuitOnClose, false);
  // Load shows it while the user goes on typing parameters: it comes up without taking the focus.
  setAttribute(Qt::WA_ShowWithoutActivating, true);
  resize(820, 860);

  caption_ = new QLabel(tr("No graph loaded"), this);
  caption_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // A long caption wraps rather than widen the window beyond the room beside the main one.
  caption_->setWordWrap(true);
  // With the Ignored policy the layout disregards the text's own width; the stretch of 1 in the
  // row gives the label what the buttons leave.
  caption_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  fit_ = new QPushButton(tr("Fit"), this);
  fit_->setToolTip(tr("Show the whole network (also: double click on the drawing)"));
  save_ = new QPushButton(tr("Save picture..."), this);
  // Stays off until placed has given the view a picture; showGraph turns it off again for the next
  // graph.
  save_->setEnabled(false);
  logScale_ = new QCheckBox(tr("Plot 1 \u2212 R on a log scale"), this);
  legend_ = new QLabel(this);
  legend_->setObjectName(QStringLiteral("SiteLegend"));
  legend_->setTextFormat(Qt::RichText);
  legend_->setWordWrap(true);
  legend_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  clearMarks_ = new QPushButton(tr("Clear marks"), this);
  clearMarks_->setObjectName(QStringLiteral("ClearMarks"));
  clearMarks_->setToolTip(tr("Every vertex free again: terminals anywhere, none fixed"));
  clearMarks_->setEnabled(false);

  view_ = new NetworkView(this);
  plot_ = new ConvergencePlot(this);
  plot_->setMinimumHeight(200);  // room for the axis titles and every tick label
  auto* splitter = new QSplitter(Qt::Vertical, this);
  splitter->addWidget(view_);
  splitter->addWidget(plot_);
  // Extra height is shared 3 to 1 between drawing and plot, and neither can be dragged shut.
  splitter->setStretchFactor(0, 3);
  splitter->setStretchFactor(1, 1);
  splitter->setChildrenCollapsible(false);

  auto* top = new QHBoxLayout;
  top->addWidget(caption_, 1);
  top->addWidget(fit_);
  top->addWidget(save_);
  auto* marks = new QHBoxLayout;
  marks->addWidget(legend_, 1);
  marks->addWidget(clearMarks_);
  auto* bottom = new QHBoxLayout;
  bottom->addStretch(1);
  bottom->addWidget(logScale_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(splitter, 1);
  layout->addLayout(marks);
  layout->addLayout(bottom);

  connect(fit_, &QPushButton::clicked, view_, &NetworkView::fitToWindow);
  connect(save_, &QPushButton::clicked, this, &NetworkWindow::askAndSave);
  connect(logScale_, &QCheckBox::toggled, plot_, &ConvergencePlot::setLogScale);
  // The first click of a double click arrives here as an ordinary click and moves the mark one
  // step; vertexDoubleClicked then has undoClickMark put it back.
  connect(view_, &NetworkView::vertexClicked, this, &NetworkWindow::cycleMark);
  connect(view_, &NetworkView::vertexDoubleClicked, this, &NetworkWindow::undoClickMark);
  connect(clearMarks_, &QPushButton::clicked, this, &NetworkWindow::clearMarks);
  // Fills in the legend for a window without marks. It reads the view's picture and sets the
  // legend and button, so it has to come after all of them are built.
  refreshMarks();
}

NetworkWindow::~NetworkWindow() = default;

void NetworkWindow::showGraph(const kGraph& graph, const std::vector<Point>& sites) {
  // Numbers this job. If a second graph is loaded while job 1 runs, ticket_ is 2 and the result
  // that carries 1 is ignored; the running job itself is not cancelled.
  const std::uint64_t ticket = ++ticket_;
  placing_ = true;
  hasGraph_ = true;
  problem_.clear();
  vertexCount_ = VertexCountOf(graph.KAO);
  edgeCount_ = 0;
  layout_.clear();
  marks_ = LayoutRules{};  // marks are of the graph they were made on
  // Otherwise a double click could bring back a mark remembered from the previous graph.
  lastMarked_ = 0;
  hasReliability_ = false;
  plot_->clear();
  // The empty picture has no marks, which is how the other methods and savePicture tell that there
  // is nothing to draw on or save.
  view_->setPicture(NetworkPicture{});
  refreshMarks();
  save_->setEnabled(false);
  refreshCaption();

  // The watcher is a child of the window: if the window is destroyed first, the watcher goes too
  // and placed is not called.
  auto* watcher = new QFutureWatcher<Placing>(this);
  connect(watcher, &QFutureWatcher<Placing>::finished, this, [this, watcher, ticket] {
    const Placing result = watcher->result();
    // Deleted later rather than at once, because the watcher is still emitting the signal that
    // runs this lambda.
    watcher->deleteLater();
    placed(ticket, result.ok, result.positions, result.error);
  });
  // The job works on its own copies of the arrays and sites, so the caller may change or drop the
  // graph meanwhile. It does not capture `this`: widgets may be touched only on the window's
  // thread.
  watcher->setFuture(QtConcurrent::run([KAO = graph.KAO, FO = graph.FO, sites] {
    Placing result;
    // Sites that come with the graph fix the positions and count as success; only without them is
    // a layout computed, which can fail with a reason.
    if (!sites.empty()) {
      result.positions = PositionsFromSites(KAO, FO, sites);
      result.ok = true;
      return result;
    }
    result.ok = ComputePositions(KAO, FO, LayoutMethod::Auto, &result.positions, &result.error);
    return result;
  }));
}

void NetworkWindow::placed(std::uint64_t ticket, bool ok, const NetworkPositions& positions,
                           const std::string& error) {
  if (ticket != ticket_) return;  // a later graph was loaded meanwhile
  placing_ = false;
  if (ok) {
    edgeCount_ = positions.edges.size();
    // layout_ and marks_ are read now, not when the job began, so a layout shown or a vertex count
    // set meanwhile is respected.
    NetworkPicture picture = DescribeNetwork(positions, layout_);
    HighlightTerminals(picture, layout_, marks_);
    view_->setPicture(picture);
    save_->setEnabled(true);
  } else {
    problem_ = QString::fromStdString(error);
  }
  refreshCaption();
  // Sent after a failure too, so that a listener does not wait forever; a dropped result sends
  // nothing.
  emit pictureReady();
}

void NetworkWindow::showView() {
  show();
  // show() keeps the window's state, so a minimized window has to be restored explicitly.
  if (isMinimized()) showNormal();
  raise();
}

void NetworkWindow::startSearch() { plot_->clear(); }

// The site marks stay, since they belong to the graph and not to one command's result.
void NetworkWindow::clearResult() {
  layout_.clear();
  hasReliability_ = false;
  plot_->clear();  // an earlier search's generations are not the new command's
  if (!placing_ && !view_->picture().marks.empty()) {
    NetworkPicture picture = view_->picture();
    HighlightTerminals(picture, layout_, marks_);
    view_->updatePicture(picture);
  }
  refreshCaption();
}

void NetworkWindow::addGeneration(const GenerationStats& stats) { plot_->addGeneration(stats); }

void NetworkWindow::showLayout(const massiv& layout, double reliability, double unreliability,
                               bool estimated, double halfWidth) {
  // Stored even while the vertices are still being placed: the caption shows the result at once,
  // and placed highlights the terminals when the picture exists.
  layout_ = layout;
  hasReliability_ = true;
  reliability_ = reliability;
  unreliability_ = unreliability;
  estimated_ = estimated;
  halfWidth_ = halfWidth;
  if (!placing_ && !view_->picture().marks.empty()) {
    NetworkPicture picture = view_->picture();
    HighlightTerminals(picture, layout_, marks_);
    view_->updatePicture(picture);
  }
  refreshCaption();
}

void NetworkWindow::cycleMark(int vertex) {
  // Vertices are numbered from 1 to vertexCount_; anything else is ignored.
  if (vertex < 1 || static_cast<std::size_t>(vertex) > vertexCount_) return;
  const auto v = static_cast<std::size_t>(vertex);
  lastMarked_ = vertex;
  // Saved before SetMark changes it, as undoClickMark needs it. A click on a free vertex stores
  // Free here and makes it a candidate site.
  markBefore_ = MarkOf(marks_, v);
  SetMark(marks_, vertexCount_, v, NextMark(markBefore_));
  refreshMarks();
  emit siteMarksChanged();
}

void NetworkWindow::undoClickMark(int vertex) {
  // Only the latest click can be taken back, and only on the same vertex. The test for less than 1
  // matters because lastMarked_ is 0 when there is nothing to undo, and a vertex of 0 would match
  // it.
  if (vertex != lastMarked_ || vertex < 1) return;
  SetMark(marks_, vertexCount_, static_cast<std::size_t>(vertex), markBefore_);
  lastMarked_ = 0;
  refreshMarks();
  emit siteMarksChanged();
}

void NetworkWindow::clearMarks() {
  // Without marks there is nothing to clear, and listeners are not told of a change.
  if (!RulesRestrict(marks_)) return;
  marks_ = LayoutRules{};
  lastMarked_ = 0;
  refreshMarks();
  emit siteMarksChanged();
}

void NetworkWindow::refreshMarks() {
  // Only the drawing depends on a finished picture; the legend and the button below are brought up
  // to date in either case.
  if (!placing_ && !view_->picture().marks.empty()) {
    NetworkPicture picture = view_->picture();
    HighlightTerminals(picture, layout_, marks_);
    view_->updatePicture(picture);
  }
  const auto colour = [](const Rgb& c) { return QString::fromStdString(c.Hex()); };
  const QString candidate = QStringLiteral("<span style=\"color:%1\">\u25cf</span>")
                                .arg(colour(palette::kCandidateStroke));
  const QString fixed =
      QStringLiteral("<span style=\"color:%1\">\u25a0</span>").arg(colour(palette::kFixedFill));
  QString text = tr("Click a vertex: free \u2192 %1 candidate site \u2192 %2 fixed terminal "
                    "\u2192 free.")
                     .arg(candidate, fixed);
  const std::size_t candidates = FreeSites(marks_, vertexCount_).size();
  const std::size_t fixedCount = FixedSites(marks_).size();
  if (RulesRestrict(marks_)) {
    // Fixed terminals alone do not confine the others. With two fixed and no entry equal to 1, the
    // legend says that terminals go anywhere and 2 are fixed in every layout.
    const bool anyCandidate = std::any_of(marks_.candidates.begin(), marks_.candidates.end(),
                                          [](std::uint16_t m) { return m == 1; });
    const QString sites =
        candidates == 1 ? tr("the 1 candidate site") : tr("the %1 candidate sites").arg(candidates);
    text += QStringLiteral(" ") +
            (anyCandidate ? tr("Terminals only on %1").arg(sites) : tr("Terminals anywhere")) +
            QStringLiteral(", ") + tr("%1 fixed in every layout.").arg(fixedCount);
  } else {
    text += QStringLiteral(" ") + tr("No marks: terminals anywhere.");
  }
  legend_->setText(text);
  clearMarks_->setEnabled(RulesRestrict(marks_));
}

void NetworkWindow::refreshCaption() {
  // Before the first graph there are no counts to show, so the texts of an empty window are used.
  if (!hasGraph_) {
    caption_->setText(tr("No graph loaded"));
    setWindowTitle(tr("Network"));
    return;
  }
  QStringList parts;
  parts << tr("%n vertices", nullptr, static_cast<int>(vertexCount_));
  // The number of edges is known only once the positions have arrived, so until then, or after a
  // failure, the state or the reason takes its place.
  if (placing_) {
    parts << tr("placing the vertices...");
  } else if (!problem_.isEmpty()) {
    parts << tr("no picture: %1").arg(problem_);
  } else {
    parts << tr("%n edges", nullptr, static_cast<int>(edgeCount_));
  }
  QString title = tr("Network");
  if (hasReliability_) {
    const QString terminals = QString::fromStdString(TerminalListText(layout_, ", "));
    if (!terminals.isEmpty()) parts << tr("terminals %1").arg(terminals);
    const LocaleFormat locale = SystemLocaleFormat();
    const QString value =
        QString::fromStdString(estimated_ ? EstimateText(reliability_, halfWidth_, locale)
                                          : FullFloatText(reliability_, locale));
    // A part wraps to the next line as a whole: its blanks do not break (U+00A0).
    const QString r =
        (estimated_ ? QStringLiteral("R\u00a0\u2248\u00a0") : QStringLiteral("R\u00a0=\u00a0")) +
        value;
    parts << r;
    // Where R rounds to 1 the failure probability is what tells layouts apart.
    const QString q = QString::fromStdString(
        estimated_ ? EstimateSignificantText(unreliability_, halfWidth_, locale)
                   : FullFloatText(unreliability_, locale));
    parts << (estimated_ ? QStringLiteral("1\u00a0\u2212\u00a0R\u00a0\u2248\u00a0")
                         : QStringLiteral("1\u00a0\u2212\u00a0R\u00a0=\u00a0")) +
                 q;
    // The title does not wrap, so a copy of the text gets plain blanks; the caption's part keeps
    // its unbroken ones.
    title += QStringLiteral(" \u2014 ") + QString(r).replace(u'\u00a0', u' ');
  }
  caption_->setText(parts.join(QStringLiteral("  \u00b7  ")));
  setWindowTitle(title);
}

bool NetworkWindow::savePicture(const QString& path, std::string* err) const {
  NetworkPicture picture = view_->picture();
  // Also the case while vertices are being placed and after placing failed. `err` may be null here
  // and below.
  if (picture.marks.empty()) {
    if (err) *err = "there is no picture to save yet";
    return false;
  }
  // The file carries what the window's caption says: the graph, the terminals, R.
  picture.caption = caption_->text().toStdString();
  // Lower case makes "Net.SVG" an SVG file. Only the part after the last dot counts, so "a.b.png"
  // is a PNG.
  const QString suffix = QFileInfo(path).suffix().toLower();
  const std::string file = path.toStdString();
  if (suffix == QLatin1String("svg")) return WritePictureSvg(picture, file, err);
  if (suffix == QLatin1String("dot")) return WritePictureDot(picture, file, err);
  if (suffix == QLatin1String("png")) return WriteNetworkImage(picture, file, "png", err);
  if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg"))
    return WriteNetworkImage(picture, file, "jpeg", err);
  if (err) {
    *err = "Cannot save " + file + ": the extension ." + suffix.toStdString() +
           " names no picture format; use .png, .jpg, .svg or .dot";
  }
  return false;
}

void NetworkWindow::askAndSave() {
  QString selected;
  QString path = QFileDialog::getSaveFileName(
      this, tr("Save picture"), QStringLiteral("network.png"),
      tr("PNG image (*.png);;JPEG image (*.jpg *.jpeg);;SVG drawing (*.svg);;Graphviz DOT (*.dot)"),
      &selected);
  // An empty path means that the dialog was cancelled.
  if (path.isEmpty()) return;
  // A name typed without an extension takes it from the chosen filter: "network" under the JPEG
  // filter becomes "network.jpg". PNG is the fallback, also when no filter is reported. An
  // extension the user typed is left alone, and savePicture judges it.
  if (QFileInfo(path).suffix().isEmpty()) {
    path += selected.contains(QLatin1String("svg"))   ? QStringLiteral(".svg")
            : selected.contains(QLatin1String("dot")) ? QStringLiteral(".dot")
            : selected.contains(QLatin1String("jpg")) ? QStringLiteral(".jpg")
                                                      : QStringLiteral(".png");
  }
  std::string err;
  if (!savePicture(path, &err))
    ShowMessageBox(this, MessageKind::Error, QString::fromStdString(err));
}

}  // namespace termplace
