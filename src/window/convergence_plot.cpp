#include "window/convergence_plot.h"

#include <QChart>
#include <QChartView>
#include <QLegend>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QPen>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace termplace {

// The view takes ownership of the chart, and the chart of its series. rebuild() comes last because
// it attaches axes to series that must already be in the chart.
ConvergencePlot::ConvergencePlot(QWidget* parent) : QWidget(parent) {
  chart_ = new QChart();
  chart_->legend()->setAlignment(Qt::AlignRight);
  chart_->setMargins(QMargins(4, 4, 4, 4));
  best_ = new QLineSeries(chart_);
  best_->setName(tr("Best"));
  best_->setPen(QPen(QColor(214, 39, 40), 2));
  best_->setPointsVisible(true);
  mean_ = new QLineSeries(chart_);
  mean_->setName(tr("Mean"));
  mean_->setPen(QPen(QColor(31, 119, 180), 1.5));
  chart_->addSeries(best_);
  chart_->addSeries(mean_);
  view_ = new QChartView(chart_, this);
  view_->setRenderHint(QPainter::Antialiasing);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(view_);
  rebuild();
}

int ConvergencePlot::pointCount() const { return static_cast<int>(best_->count()); }

double ConvergencePlot::plotted(double r, double q) const {
  // q is taken as supplied, since 1 - r would lose digits near r = 1; the floor keeps a zero off
  // the logarithmic axis.
  return logScale_ ? std::max(q, kLogFloor) : r;
}

void ConvergencePlot::clear() {
  stats_.clear();
  rebuild();
}

void ConvergencePlot::addGeneration(const GenerationStats& stats) {
  // A generation number that does not rise starts a new curve: after 50, a 1 or another 50 drops
  // the old points.
  if (!stats_.empty() && stats.generation <= stats_.back().generation) stats_.clear();
  const bool fresh = stats_.empty();
  stats_.push_back(stats);
  if (fresh) {
    rebuild();
    return;
  }
  best_->append(stats.generation, plotted(stats.best, stats.bestUnrel));
  mean_->append(stats.generation, plotted(stats.mean, stats.meanUnrel));
  fitAxes();
}

void ConvergencePlot::setLogScale(bool on) {
  if (on == logScale_) return;
  logScale_ = on;
  rebuild();
}

void ConvergencePlot::rebuild() {
  for (QAbstractAxis* axis : chart_->axes()) {
    chart_->removeAxis(axis);
    delete axis;
  }
  auto* x = new QValueAxis(chart_);
  x->setTitleText(tr("Generation"));
  x->setLabelFormat("%d");
  chart_->addAxis(x, Qt::AlignBottom);
  QAbstractAxis* y = nullptr;
  if (logScale_) {
    auto* log = new QLogValueAxis(chart_);
    log->setBase(10);
    log->setLabelFormat("%.0e");
    log->setTitleText(tr("1 \u2212 R"));
    y = log;
  } else {
    auto* linear = new QValueAxis(chart_);
    linear->setTitleText(tr("Reliability"));
    y = linear;
  }
  chart_->addAxis(y, Qt::AlignLeft);
  QList<QPointF> best;
  QList<QPointF> mean;
  for (const GenerationStats& s : stats_) {
    best.append(QPointF(s.generation, plotted(s.best, s.bestUnrel)));
    mean.append(QPointF(s.generation, plotted(s.mean, s.meanUnrel)));
  }
  best_->replace(best);
  mean_->replace(mean);
  for (QLineSeries* series : {best_, mean_}) {
    series->attachAxis(x);
    series->attachAxis(y);
  }
  fitAxes();
}

void ConvergencePlot::fitAxes() {
  const QList<QAbstractAxis*> xs = chart_->axes(Qt::Horizontal);
  const QList<QAbstractAxis*> ys = chart_->axes(Qt::Vertical);
  if (xs.isEmpty() || ys.isEmpty()) return;
  int last = 1;
  for (const GenerationStats& s : stats_) last = std::max({last, s.generation, s.total});
  auto* x = static_cast<QValueAxis*>(xs.front());
  const int first = stats_.empty() ? 0 : 1;
  x->setRange(first, last);
  // One tick per generation up to ten intervals: more ticks than whole numbers would repeat a
  // label ("1, 1, 2" over two generations).
  x->setTickCount(std::min(last - first, 10) + 1);
  x->applyNiceNumbers();

  double low = 1;
  double high = 0;
  for (const GenerationStats& s : stats_) {
    for (const auto& [r, q] : {std::pair{s.best, s.bestUnrel}, std::pair{s.mean, s.meanUnrel}}) {
      low = std::min(low, plotted(r, q));
      high = std::max(high, plotted(r, q));
    }
  }
  if (logScale_) {
    auto* y = static_cast<QLogValueAxis*>(ys.front());
    if (stats_.empty()) {
      low = 1e-6;
      high = 1;
    }
    // Whole decades, at least two of them, so that the axis always shows labelled ticks.
    const double top = std::pow(10.0, std::ceil(std::log10(high)));
    const double bottom = std::min(std::pow(10.0, std::floor(std::log10(low))), top / 100);
    y->setRange(bottom, top);
    y->setMinorTickCount(0);
  } else {
    auto* y = static_cast<QValueAxis*>(ys.front());
    if (stats_.empty()) {
      y->setRange(0, 1);
      y->setLabelFormat("%.2f");
      return;
    }
    // The axis keeps a span of at least 1e-9: on a narrower one (every layout of a search at
    // R = 1 to the last bit, say) the chart draws no tick labels at all. A reliability never
    // passes 1, so neither does the axis.
    const double span = std::max(high - low, 1e-9);
    const double top = std::min(high + span * 0.05, 1.0);
    y->setRange(std::min(low - span * 0.05, top - span * 1.1), top);
    // Enough decimals to tell the tick labels apart, however close to 1 the values are.
    const int decimals = std::clamp(static_cast<int>(std::ceil(-std::log10(span / 5))) + 1, 2, 15);
    y->setLabelFormat(QStringLiteral("%.%1f").arg(decimals));
  }
}

}  // namespace termplace
