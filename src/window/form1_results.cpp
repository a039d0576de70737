// The main window's display of results: the loaded arrays, the layout and population grids
// with their tooltips, and the result labels.
#include <QHash>
#include <QLabel>
#include <QScrollBar>
#include <QStringList>
#include <QTableWidget>

#include <algorithm>

#include "model/layouts.h"
#include "text/float_text.h"
#include "window/form1.h"
#include "window/form1_grids.h"

namespace termplace {

using namespace form1;

void TForm1::FillArrayGrid() {
  const Graph& graph = session_.state.LoadedGraph;
  // Cells of a longer earlier graph are cleared. KAO values beyond the FO columns have no
  // column to stand in, as the grid is as wide as FO.
  KAOFOGrid->clearContents();
  const int columns = static_cast<int>(graph.FO.size());
  KAOFOGrid->setColumnCount(columns);
  const int kaoShown = std::min(columns, static_cast<int>(graph.KAO.size()));
  for (int i = 0; i < kaoShown; ++i)
    SetCell(KAOFOGrid, 0, i, QString::number(graph.KAO[static_cast<std::size_t>(i)]));
  for (int i = 0; i < columns; ++i)
    SetCell(KAOFOGrid, 1, i, QString::number(graph.FO[static_cast<std::size_t>(i)]));
  ShowVertexProbabilities();
}

void TForm1::ShowVertexProbabilities() {
  // KAO[v] ends the neighbour list of vertex v: its cell tells the vertex's name and p.
  const Graph& graph = session_.state.LoadedGraph;
  const NetworkFile& network = session_.network;
  const int kaoShown = std::min(KAOFOGrid->columnCount(), static_cast<int>(graph.KAO.size()));
  for (int v = 1; v < kaoShown; ++v) {
    QTableWidgetItem* item = KAOFOGrid->item(0, v);
    if (item == nullptr) continue;
    const auto at = static_cast<std::size_t>(v);
    const bool own = at <= network.ownP.size() && network.ownP[at - 1] > 0;
    QString tip = QStringLiteral("Vertex %1").arg(v);
    if (!network.names.empty() && at <= network.names.size()) {
      tip += QStringLiteral(" (%1)").arg(QString::fromStdString(network.names[at - 1]));
    }
    tip += QStringLiteral(": p = %1 %2")
               .arg(QString::fromStdString(FloatText(graph.PArray[at - 1], session_.locale)))
               .arg(own ? QStringLiteral("(its own)") : QStringLiteral("(VertProb)"));
    item->setToolTip(tip);
  }
}

void TForm1::ClearResults() {
  for (QTableWidget* grid : {TermLay, sgPopLay, sgPopProb}) {
    grid->clearContents();
    grid->scrollToTop();
    grid->horizontalScrollBar()->setValue(0);
  }
  sgPopProb->setColumnHidden(kUnreliabilityColumn, true);
  KAOFOGrid->scrollToTop();
  KAOFOGrid->horizontalScrollBar()->setValue(0);
  Label8->setText(QStringLiteral("Time:"));
  Label9->setText(QStringLiteral("ResOld:"));
  Label10->setText(QStringLiteral("Terms:"));
  Label01->setText(QStringLiteral("VP: "));
  Label01->setToolTip(QString());
  LabelUnrel->clear();
  for (QLabel* label : {Label8, Label9, Label10, Label01, LabelUnrel}) label->adjustSize();
}

QString TForm1::CellToolTip(const QTableWidget* grid, int row, int column) const {
  if (grid == sgPopProb) {
    // The whole row: every figure of the member, whatever column the pointer is on.
    auto text = [&](int c) {
      const QTableWidgetItem* item = grid->item(row, c);
      return item == nullptr ? QString() : item->text();
    };
    if (text(column).isEmpty()) return {};
    QStringList lines{QStringLiteral("Member %1").arg(row + 1)};
    if (!text(kReliabilityColumn).isEmpty())
      lines << QStringLiteral("R: ") + text(kReliabilityColumn);
    if (!text(kUnreliabilityColumn).isEmpty())
      lines << QStringLiteral("1 \u2212 R: ") + text(kUnreliabilityColumn);
    if (!text(kTerminalsColumn).isEmpty())
      lines << QStringLiteral("Terminals: ") + text(kTerminalsColumn);
    if (!text(kRepeatColumn).isEmpty())
      lines << QStringLiteral("Same terminals as member ") + text(kRepeatColumn).mid(2);
    return lines.join(u'\n');
  }
  // Column c of a layout grid is vertex c + 1.
  if (grid == sgPopLay) return QStringLiteral("%1, vertex %2").arg(row + 1).arg(column + 1);
  return QStringLiteral("vertex %1").arg(column + 1);
}

void TForm1::ShowLayout(const massiv& MasD, int k) {
  const int n = MasD.empty() ? 0 : static_cast<int>(MasD.size()) - 1;
  QTableWidget* grid = k == 0 ? TermLay : sgPopLay;
  const int row = k == 0 ? 0 : k - 1;
  if (grid->columnCount() != std::max(n, 1)) {
    grid->setColumnCount(std::max(n, 1));  // a grid keeps at least one column
    if (grid == sgPopLay) {
      // Its header names the vertex of each column.
      QStringList vertices;
      for (int c = 0; c < n; ++c) vertices << QString::number(c + 1);
      sgPopLay->setHorizontalHeaderLabels(vertices);
    }
  }
  if (row < 0 || row >= grid->rowCount()) return;
  for (int c = 0; c < n; ++c)
    SetCell(grid, row, c, QString::number(MasD[static_cast<std::size_t>(c) + 1]));
  if (grid == sgPopLay && row < sgPopProb->rowCount()) {
    SetCell(sgPopProb, row, kTerminalsColumn, QString::fromStdString(TerminalListText(MasD, ", ")));
    MarkIdenticalMembers();
  }
}

void TForm1::MarkIdenticalMembers() {
  // Each member that repeats an earlier member's terminals points to the first of them.
  QHash<QString, int> first;
  for (int row = 0; row < sgPopProb->rowCount(); ++row) {
    const QTableWidgetItem* item = sgPopProb->item(row, kTerminalsColumn);
    QString mark;
    if (item != nullptr && !item->text().isEmpty()) {
      const auto at = first.constFind(item->text());
      if (at == first.constEnd()) {
        first.insert(item->text(), row);
      } else {
        mark = QStringLiteral("= %1").arg(at.value() + 1);
      }
    }
    const QTableWidgetItem* shown = sgPopProb->item(row, kRepeatColumn);
    if ((shown == nullptr ? QString() : shown->text()) != mark)
      SetCell(sgPopProb, row, kRepeatColumn, mark);
  }
}

void TForm1::SetPopulationRows(int rows) {
  sgPopLay->setRowCount(std::max(rows, 0));
  sgPopProb->setRowCount(std::max(rows, 0));
  // A search shows its population rows once, after its checks: the search has begun.
  if (run_ != nullptr && run_->command() == BackgroundRun::Command::Search && !searchAnnounced_) {
    searchAnnounced_ = true;
    emit searchStarted();
    ShowProgress();
  }
}

void TForm1::ShowReliability(int row, const std::string& text) {
  if (row < 0 || row >= sgPopProb->rowCount()) return;
  SetCell(sgPopProb, row, kReliabilityColumn, QString::fromStdString(text));
}

void TForm1::ShowUnreliability(int row, const std::string& text) {
  if (row < 0 || row >= sgPopProb->rowCount()) return;
  sgPopProb->setColumnHidden(kUnreliabilityColumn, false);
  SetCell(sgPopProb, row, kUnreliabilityColumn, QString::fromStdString(text));
}

void TForm1::GenerationDone(const GenerationStats& stats) {
  const LayoutScore score{stats.best, stats.bestUnrel};
  if (stats.generation <= 1 || MoreReliable(score, bestSoFar_)) {
    bestSoFar_ = score;
    bestUnrelText_ = stats.bestUnrelText;
  }
  lastGeneration_ = stats;
  ShowProgress();
  emit generationFinished(stats);
}

void TForm1::PhaseProgressed(const PhaseProgress& progress) {
  if (progress.phase != RunPhase::LocalSearch) return;
  localSearch_ = progress;
  ShowProgress();
}

void TForm1::ShowEvaluatedLayout(const massiv& layout, double reliability, double unreliability,
                                 bool estimated, double halfWidth) {
  emit layoutEvaluated(layout, reliability, unreliability, estimated, halfWidth);
}

void TForm1::ShowLabel(QLabel* label, const std::string& text) {
  label->setText(QString::fromStdString(text));
  if (label == LabelUnrel) {
    // An estimate's interval and bound run on over the lines left free beside the fields, as
    // wide as the room before "Start GA".
    label->resize(kUnrelWidth, label->heightForWidth(kUnrelWidth));
    return;
  }
  label->adjustSize();
}

void TForm1::SetLabel(ResultLabel label, const std::string& text) {
  QLabel* target = Label01;
  switch (label) {
    case ResultLabel::ElapsedTime:
      target = Label8;
      break;
    case ResultLabel::InitialBest:
      target = Label9;
      break;
    case ResultLabel::BestTerminals:
      target = Label10;
      break;
    case ResultLabel::Status:
      target = Label01;
      break;
    case ResultLabel::Unreliability:
      // Beside the status line and in its tooltip: R rounds to 1 for reliable networks.
      target = LabelUnrel;
      Label01->setToolTip(QString::fromStdString(text));
      break;
  }
  ShowLabel(target, text);
  // The running command's own status text (its result) ends the progress reports of its run.
  if (label == ResultLabel::Status && run_ != nullptr) runStatusShown_ = true;
  if (label == ResultLabel::InitialBest && run_ != nullptr) {
    initialShown_ = true;
    ShowProgress();
  }
}

}  // namespace termplace
