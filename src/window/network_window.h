// The "Network" window: the loaded network with the terminals of the current layout, and the
// progress of the last search.
#pragma once

#include <QString>
#include <QWidget>

#include <cstdint>
#include <string>

#include "drawing/graph_layout.h"
#include "drawing/network_picture.h"
#include "model/graph_types.h"
#include "model/layout_rules.h"
#include "search/run_display.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace termplace {

class ConvergencePlot;
class NetworkView;

/// A top-level window of its own beside the main window. Its slots take what the main window
/// reports; vertex positions are computed off the window's thread, once per loaded graph.
class NetworkWindow : public QWidget {
  Q_OBJECT

 public:
  /// An empty window, hidden until showView(); it does not keep the program running.
  explicit NetworkWindow(QWidget* parent = nullptr);
  ~NetworkWindow() override;

  /// The drawing of the network.
  NetworkView* view() const { return view_; }
  /// The convergence plot of the last search.
  ConvergencePlot* plot() const { return plot_; }
  /// The line above the drawing: what is shown and its reliability.
  QLabel* captionLine() const { return caption_; }
  /// The check box that puts the plot on the log scale of 1 - R.
  QCheckBox* logScaleBox() const { return logScale_; }
  /// True while positions are being computed for the last graph given.
  bool placing() const { return placing_; }
  /// The terminals shown (the last layout given since the graph was loaded).
  const massiv& layout() const { return layout_; }
  /// The candidate sites and fixed terminals marked on the drawing (none after a load).
  const LayoutRules& siteMarks() const { return marks_; }
  /// The line under the drawing that explains the marks and counts them.
  QLabel* legendLine() const { return legend_; }
  /// The button that clears every mark.
  QPushButton* clearMarksButton() const { return clearMarks_; }

  /// Writes the picture to `path`: SVG for ".svg", DOT for ".dot", PNG otherwise. Returns false
  /// with the reason in `err`.
  [[nodiscard]] bool savePicture(const QString& path, std::string* err) const;

 public slots:
  /// A graph was loaded: forget the old picture and plot, place the new vertices.
  void showGraph(const termplace::kGraph& graph,
                 const std::vector<termplace::Point>& sites = std::vector<termplace::Point>());
  /// Shows the window (again, if it was closed) and raises it, leaving the keyboard focus where
  /// it is.
  void showView();
  /// A search begins: its plot starts empty.
  void startSearch();
  /// A new command starts: the layout and reliability of the last one go (a search's plot goes
  /// when the next search starts).
  void clearResult();
  /// One generation of the search finished.
  void addGeneration(const termplace::GenerationStats& stats);
  /// The layout to highlight and its reliability (`estimated`: not computed exactly, but
  /// sampled with an interval `halfWidth` wide on each side; the caption shows the digits it
  /// supports).
  void showLayout(const termplace::massiv& layout, double reliability, double unreliability,
                  bool estimated, double halfWidth = 0);
  /// Moves vertex `vertex` to its next mark: free, candidate site, fixed terminal, free.
  void cycleMark(int vertex);
  /// Clears every mark.
  void clearMarks();
  /// A double click on vertex `vertex` fits the drawing and marks nothing: the step its first
  /// click made is taken back.
  void undoClickMark(int vertex);

 signals:
  /// The vertices of the last graph are placed and drawn (or placing failed: see captionLine).
  void pictureReady();
  /// The marks changed (siteMarks): the next run takes them.
  void siteMarksChanged();

 private:
  void askAndSave();
  void placed(std::uint64_t ticket, bool ok, const NetworkPositions& positions,
              const std::string& error);
  void refreshCaption();
  /// Repaints the terminals and marks on the picture, and the legend's counts.
  void refreshMarks();

  NetworkView* view_ = nullptr;
  ConvergencePlot* plot_ = nullptr;
  QLabel* caption_ = nullptr;
  QPushButton* fit_ = nullptr;
  QPushButton* save_ = nullptr;
  QCheckBox* logScale_ = nullptr;
  QLabel* legend_ = nullptr;
  QPushButton* clearMarks_ = nullptr;
  LayoutRules marks_;
  int lastMarked_ = 0;                    ///< the vertex the last click marked
  SiteMark markBefore_ = SiteMark::Free;  ///< its mark before that click

  std::uint64_t ticket_ = 0;  ///< number of the last placing job; older results are dropped
  bool placing_ = false;
  bool hasGraph_ = false;
  std::size_t vertexCount_ = 0;
  std::size_t edgeCount_ = 0;
  massiv layout_;
  bool hasReliability_ = false;
  double reliability_ = 0;
  double unreliability_ = 1;
  bool estimated_ = false;
  double halfWidth_ = 0;
  QString problem_;  ///< why there is no picture, when placing failed
};

}  // namespace termplace
