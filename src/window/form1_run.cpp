// The main window's commands in the background: starting one on a worker thread, stopping it,
// its progress on the status line while it runs, and taking over its results when it ends.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTableWidget>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "text/float_text.h"
#include "window/form1.h"
#include "window/form1_grids.h"

namespace termplace {

using namespace form1;

void TForm1::Button2Click() {
  if (run_ != nullptr) {
    // "Stop": the search ends and shows what its last complete population held.
    if (run_->command() == BackgroundRun::Command::Search) StopRun();
    return;
  }
  StartRun(BackgroundRun::Command::Search);
}

void TForm1::Button4Click() {
  if (run_ != nullptr) {
    if (run_->command() == BackgroundRun::Command::OneLayout) StopRun();
    return;
  }
  StartRun(BackgroundRun::Command::OneLayout);
}

void TForm1::StopRun() {
  if (run_ == nullptr) return;
  run_->Stop();
  // The click is taken at once; the button says so until the run has ended.
  QPushButton* button = run_->command() == BackgroundRun::Command::Search ? Button2 : Button4;
  button->setText(QStringLiteral("Stopping\u2026"));
}

void TForm1::StartRun(BackgroundRun::Command command) {
  // Every field is committed and checked, ticked or not: a bad one refuses the run by name.
  if (!CommitFieldsForRun()) return;
  if (const std::string warning = session_.NumbWarning(); !warning.empty()) ShowMessage(warning);
  // Nothing of an earlier command stays in sight beside the new one (without a graph the
  // command does nothing, and nothing changes).
  // One Layout clears an earlier search's population too: it would read as this layout's.
  if (session_.state.GraphLoaded) {
    ClearResults();
    if (command == BackgroundRun::Command::OneLayout)
      ShowLabel(Label01, "Evaluating one layout\u2026");
    emit resultsCleared();
  }
  // Controls are disabled first: a field that loses the focus this way is committed, and the
  // run's copy of the parameters then holds what every field shows.
  ShowRunning(true, command);
  const StopRules rules{ChBStag->isChecked(), ChBTime->isChecked(), nullptr};
  session_.inputs.localSearch = ChBLocal->isChecked();
  run_ = std::make_unique<BackgroundRun>(command, session_.state, session_.inputs, session_.locale,
                                         rules, *this, random_, clock_);
  runTime_.start();
  bestSoFar_ = {};
  bestUnrelText_.clear();
  lastGeneration_.reset();
  localSearch_.reset();
  searchAnnounced_ = false;
  initialShown_ = false;
  runStatusShown_ = false;
  run_->Start(this, [this] { RunFinished(); });
  drainTimer_->start();
}

void TForm1::RunFinished() {
  if (run_ == nullptr) return;
  run_->Wait(-1);  // the thread has returned from the command; let it end
  drainTimer_->stop();
  run_->Drain();  // the last of what the command showed
  const std::unique_ptr<BackgroundRun> run = std::move(run_);
  // The command's run state (population, work graph, ResOld, ...) is the window's from now on;
  // its parameters are the ones it copied, which no field could change meanwhile.
  session_.state = run->session().state;
  ShowRunning(false, run->command());
  // A refusal's message box comes last, over a window that is already back from the run (its
  // controls enabled, "Start GA" in place of "Stop"). The box is modal, so nothing starts
  // before it is closed.
  if (std::string reason; run->refused(&reason)) ShowMessage(reason);
  if (run->command() == BackgroundRun::Command::OneLayout) {
    const OneLayoutReport& report = run->oneLayoutReport();
    if (report.ran && !report.stopped)
      emit layoutEvaluated(report.layout, report.reliability, report.unreliability,
                           run->estimated(), run->halfWidth());
  } else {
    const SearchReport& report = run->searchReport();
    if (report.stoppedBy == StopReason::Stopped && !report.hasPopulation)
      ShowLabel(Label01, "Stopped before the first population was complete");
    if (report.stoppedBy != StopReason::NotRun && report.hasPopulation &&
        !report.bestLayout.empty())
      emit layoutEvaluated(report.bestLayout, report.best, report.bestUnrel, run->estimated(),
                           run->halfWidth());
  }
}

bool TForm1::WaitForRun(int ms) { return run_ == nullptr || run_->Wait(ms); }

void TForm1::ShowRunning(bool running, BackgroundRun::Command command) {
  const bool search = command == BackgroundRun::Command::Search;
  for (QWidget* control :
       std::initializer_list<QWidget*>{Button1, Edit1, Edit2, Edit3, EPop, EIter, EMut, EStag,
                                       ETime, ChBStag, ChBTime, ChBLocal})
    control->setEnabled(!running);
  // A command can be stopped with the button that started it, or Escape.
  Button2->setEnabled(!running || search);
  Button2->setText(running && search ? QStringLiteral("Stop") : QStringLiteral("Start GA"));
  Button4->setEnabled(!running || !search);
  Button4->setText(running && !search ? QStringLiteral("Stop") : QStringLiteral("One Layout"));
  stopKey_->setEnabled(running);
  for (QTableWidget* grid : {KAOFOGrid, TermLay, sgPopLay, sgPopProb}) {
    if (running) {
      grid->viewport()->setCursor(Qt::BusyCursor);
    } else {
      grid->viewport()->unsetCursor();
    }
  }
  // One Layout gave the focus away when its button was disabled; it gets it back.
  if (!running && !search && isActiveWindow() && QApplication::focusWidget() != nullptr &&
      !QApplication::focusWidget()->inherits("QLineEdit"))
    Button4->setFocus();
}

double TForm1::TimeStop(double TimeStart) { return session_.TimeStop(TimeStart); }

void TForm1::ShowProgress() {
  // Only a search that has begun and not yet written its result shows progress.
  if (run_ == nullptr || run_->command() != BackgroundRun::Command::Search || !searchAnnounced_ ||
      runStatusShown_)
    return;
  // Layouts evaluated so far: counted as they finish where the search evaluates through the
  // session, else as the last generation reported them. Layouts the run's memory answered are
  // counted apart: they were not evaluated again.
  std::uint64_t layouts = run_->evaluationsSoFar();
  if (lastGeneration_) layouts = std::max(layouts, lastGeneration_->evaluations);
  const std::uint64_t fromMemory = lastGeneration_ ? lastGeneration_->fromMemory : 0;
  const double seconds = static_cast<double>(runTime_.elapsed()) / 1000.0;
  const double rate = seconds > 0 ? static_cast<double>(layouts) / seconds : 0;
  const QString rateText = QString::number(rate, 'f', rate >= 100 ? 0 : 1);
  QString text;
  if (localSearch_) {
    // After the generations: the local improvement of the best layout.
    const PhaseProgress& p = *localSearch_;
    text = QStringLiteral("Local search: %1 of %2%3 layouts")
               .arg(p.done)
               .arg(p.totalIsForecast ? QStringLiteral("about ") : QString())
               .arg(p.total);
    if (p.bestUnrel) {
      text += QStringLiteral(", best 1 \u2212 R ") +
              QString::fromStdString(FloatText(*p.bestUnrel, session_.locale));
    }
    if (p.etaSeconds && !p.last) {
      text += QStringLiteral(", about %1 s left").arg(std::ceil(*p.etaSeconds), 0, 'f', 0);
    }
  } else if (!initialShown_) {
    // The first population: the members whose reliability is shown.
    const int members = sgPopProb->rowCount();
    int shown = 0;
    for (int row = 0; row < members; ++row) {
      const QTableWidgetItem* item = sgPopProb->item(row, kReliabilityColumn);
      if (item != nullptr && !item->text().isEmpty()) ++shown;
    }
    text = QStringLiteral("Initial population: %1 of %2 layouts evaluated, %3 layouts/s")
               .arg(shown)
               .arg(members)
               .arg(rateText);
  } else {
    const int total = static_cast<int>(session_.state.IterSz);
    const int running = lastGeneration_ ? lastGeneration_->generation + 1 : 1;
    text = QStringLiteral("Generation %1 of %2").arg(std::min(running, total)).arg(total);
    if (lastGeneration_ && run_->estimated() && !bestUnrelText_.empty()) {
      // R of an estimate rounds to 1 on a reliable network; 1 - R tells the layouts apart.
      text += QStringLiteral(", best so far 1 \u2212 R ") + QString::fromStdString(bestUnrelText_);
    } else if (lastGeneration_) {
      text += QStringLiteral(", best so far ") +
              QString::fromStdString(FloatText(bestSoFar_.r, session_.locale));
    }
    text += QStringLiteral(", %1 layouts evaluated in all").arg(layouts);
    if (fromMemory > 0) text += QStringLiteral(" (%1 more from memory)").arg(fromMemory);
    text += QStringLiteral(", %1 layouts/s").arg(rateText);
  }
  Label01->setText(text);
  Label01->adjustSize();
}

}  // namespace termplace
