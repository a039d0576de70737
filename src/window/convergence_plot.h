// The progress of a search: best and mean reliability of every generation, drawn as it runs.
#pragma once

#include <QWidget>

#include <vector>

#include "search/run_display.h"

class QChart;
class QChartView;
class QLineSeries;

namespace termplace {

/// Two lines over the generations of the last search: the best and the mean reliability of the
/// population. On the log scale it plots 1 - R, which keeps apart values that all lie close to 1.
class ConvergencePlot : public QWidget {
  Q_OBJECT

 public:
  /// An empty plot on the linear scale.
  explicit ConvergencePlot(QWidget* parent = nullptr);

  /// Forgets the plotted search.
  void clear();
  /// Adds one finished generation; a generation number not above the last one starts a new
  /// search. O(1) amortised, plus a rescan of the values when an axis must grow.
  void addGeneration(const GenerationStats& stats);
  /// Plots R on a linear axis (false) or 1 - R on a log axis (true).
  void setLogScale(bool on);
  /// True on the log scale of 1 - R.
  bool logScale() const { return logScale_; }

  /// Generations plotted.
  int pointCount() const;
  /// The line of the best reliabilities.
  QLineSeries* bestSeries() const { return best_; }
  /// The line of the mean reliabilities.
  QLineSeries* meanSeries() const { return mean_; }
  /// The chart with both lines and their axes.
  QChart* chart() const { return chart_; }

  /// The value plotted for reliability `r` with unreliability `q` (1 - r computed apart): r
  /// itself, or q (at least kLogFloor) on the log scale, so that a failure probability of 1e-30
  /// is drawn where it lies rather than at the rounding step of R below 1.
  double plotted(double r, double q) const;
  /// Smallest 1 - R a log axis shows; an unreliability of exactly 0 is drawn there.
  static constexpr double kLogFloor = 1e-300;

 private:
  void rebuild();
  void fitAxes();

  std::vector<GenerationStats> stats_;
  bool logScale_ = false;
  QChart* chart_ = nullptr;
  QChartView* view_ = nullptr;
  QLineSeries* best_ = nullptr;
  QLineSeries* mean_ = nullptr;
};

}  // namespace termplace
