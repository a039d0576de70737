// The handlers of the window and the display of what the session reports.
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QHeaderView>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QTableWidget>
#include <QTimer>
#include <QToolTip>

#include <algorithm>

#include "model/float_text.h"
#include "model/layouts.h"
#include "window/form1.h"
#include "window/window_seams.h"

namespace termplace {

namespace {

constexpr const char* kIncompleteTime = "Invalid input value.  Use escape key to abandon changes";

bool IsEnter(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

void SetCell(QTableWidget* grid, int row, int column, const QString& text) {
  if (QTableWidgetItem* item = grid->item(row, column)) {
    item->setText(text);
  } else {
    grid->setItem(row, column, new QTableWidgetItem(text));
  }
}

}  // namespace

void TForm1::FormCreate() {
  KAOFOGrid->setVerticalHeaderLabels({QStringLiteral("KAO"), QStringLiteral("FO")});
  InitData();
  CommitStartValues();
}

void TForm1::CommitStartValues() {
  // Every parameter takes the value its field shows, as if the field had been left once; the
  // stagnation limit is taken whether or not its check box is ticked, so that ticking it later
  // finds the value shown. The status line keeps its design text.
  struct Start {
    ParameterField field;
    QLineEdit* edit;
  };
  const Start starts[] = {
      {ParameterField::TerminalCount, Edit2}, {ParameterField::Numb, Edit3},
      {ParameterField::PopSize, EPop},        {ParameterField::Iterations, EIter},
      {ParameterField::MutationProb, EMut},   {ParameterField::Stagnation, EStag},
      {ParameterField::TimeLimit, ETime},
  };
  for (const Start& start : starts) {
    const std::string text = start.field == ParameterField::TimeLimit
                                 ? TimeFieldText().toStdString()
                                 : start.edit->text().toStdString();
    FieldCommit commit;
    std::string err;
    const bool committed = session_.CommitField(start.field, text, true, &commit, &err);
    if (commit.message) ShowMessage(*commit.message);
    if (!committed) {
      ShowMessageBox(this, MessageKind::Error, QString::fromStdString(err));
      continue;
    }
    if (commit.fieldText && start.field != ParameterField::TimeLimit)
      start.edit->setText(QString::fromStdString(*commit.fieldText));
  }
}

void TForm1::InitData() {
  const std::string text = Edit1->text().toStdString();
  const FieldCommit commit = session_.InitData(text);
  if (commit.message) ShowMessage(*commit.message);
  Edit1->setText(QString::fromStdString(commit.fieldText.value_or(text)));
}

void TForm1::Button1Click() {
  const std::optional<QString> path = ChooseGraphFile(this);
  if (!path) return;
  std::string err;
  if (!session_.LoadGraph(QFile::encodeName(*path).toStdString(), &err)) {
    ShowMessage(err);
    return;
  }
  FillArrayGrid();
  ClearResults();
  kGraph graph;
  FillWorkGraph(session_.state.LoadedGraph, graph);
  emit graphLoaded(graph);
  emit networkViewRequested();
}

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
}

void TForm1::ClearResults() {
  for (QTableWidget* grid : {TermLay, sgPopLay, sgPopProb}) {
    grid->clearContents();
    grid->scrollToTop();
    grid->horizontalScrollBar()->setValue(0);
  }
  KAOFOGrid->scrollToTop();
  KAOFOGrid->horizontalScrollBar()->setValue(0);
  Label8->setText(QStringLiteral("Time:"));
  Label9->setText(QStringLiteral("ResOld:"));
  Label10->setText(QStringLiteral("Terms:"));
  Label01->setText(QStringLiteral("VP: "));
  for (QLabel* label : {Label8, Label9, Label10, Label01}) label->adjustSize();
}

void TForm1::Button2Click() {
  if (run_ != nullptr) {
    // "Stop": the search ends after the evaluation in progress and shows what it has.
    if (run_->command() == BackgroundRun::Command::Search) run_->Stop();
    return;
  }
  StartRun(BackgroundRun::Command::Search);
}

void TForm1::Button3Click() { close(); }

void TForm1::Button4Click() {
  if (run_ != nullptr) return;
  StartRun(BackgroundRun::Command::OneLayout);
}

void TForm1::StartRun(BackgroundRun::Command command) {
  // Controls are disabled first: a field that loses the focus this way is committed, and the
  // run's copy of the parameters then holds what every field shows.
  ShowRunning(true, command);
  const StopRules rules{ChBStag->isChecked(), ChBTime->isChecked(), nullptr};
  run_ = std::make_unique<BackgroundRun>(command, session_, rules, *this, random_, clock_);
  runTime_.start();
  bestSoFar_ = 0;
  lastGeneration_.reset();
  searchAnnounced_ = false;
  runStatusShown_ = false;
  run_->Start(this, [this] { RunFinished(); });
  drainTimer_->start();
}

void TForm1::RunFinished() {
  if (run_ == nullptr) return;
  run_->Wait(-1);  // the thread has returned from the command; let it end
  drainTimer_->stop();
  run_->Drain();  // the last of what the command showed
  // A refusal's message box comes last, with the window showing everything else. Its nested
  // event loop runs while the run is still held, so no other command can start meanwhile.
  if (!run_->refusal().empty()) ShowMessage(run_->refusal());
  const std::unique_ptr<BackgroundRun> run = std::move(run_);
  // The command's run state (population, work graph, ResOld, ...) is the window's from now on;
  // its parameters are the ones it copied, which no field could change meanwhile.
  session_.state = run->session().state;
  ShowRunning(false, run->command());
  if (run->command() == BackgroundRun::Command::OneLayout) {
    const OneLayoutReport& report = run->oneLayoutReport();
    if (report.ran)
      emit layoutEvaluated(session_.state.WorkGraph.Targets, report.reliability, run->estimated());
  } else {
    const SearchReport& report = run->searchReport();
    if (report.stoppedBy != StopReason::NotRun && report.hasPopulation &&
        report.bestIndex < session_.state.Pop.Layouts.size())
      emit layoutEvaluated(session_.state.Pop.Layouts[report.bestIndex], report.best,
                           run->estimated());
  }
}

bool TForm1::WaitForRun(int ms) { return run_ == nullptr || run_->Wait(ms); }

void TForm1::ShowRunning(bool running, BackgroundRun::Command command) {
  const bool search = command == BackgroundRun::Command::Search;
  for (QWidget* control : std::initializer_list<QWidget*>{
           Button1, Button4, Edit1, Edit2, Edit3, EPop, EIter, EMut, EStag, ETime, ChBStag, ChBTime})
    control->setEnabled(!running);
  // A search can be stopped with the button that started it (or Escape); One Layout cannot.
  Button2->setEnabled(!running || search);
  Button2->setText(running && search ? QStringLiteral("Stop") : QStringLiteral("Start GA"));
  stopKey_->setEnabled(running && search);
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

void TForm1::CommitField(ParameterField field, QLineEdit* edit) {
  const std::string text =
      field == ParameterField::TimeLimit ? TimeFieldText().toStdString() : edit->text().toStdString();
  FieldCommit commit;
  std::string err;
  const bool committed = session_.CommitField(field, text, ChBStag->isChecked(), &commit, &err);
  // An input message comes first; the value it reports is already stored.
  if (commit.message) ShowMessage(*commit.message);
  if (!committed) {
    // A strict conversion error ends the commit: field, variable and status line stay.
    ShowMessageBox(this, MessageKind::Error, QString::fromStdString(err));
    return;
  }
  if (commit.fieldText) edit->setText(QString::fromStdString(*commit.fieldText));
  if (commit.statusText) ShowLabel(Label01, *commit.statusText);
}

void TForm1::Edit1Exit() { CommitField(ParameterField::Probability, Edit1); }
void TForm1::Edit2Exit() { CommitField(ParameterField::TerminalCount, Edit2); }
void TForm1::Edit3Exit() { CommitField(ParameterField::Numb, Edit3); }
void TForm1::EIterExit() { CommitField(ParameterField::Iterations, EIter); }
void TForm1::EMutExit() { CommitField(ParameterField::MutationProb, EMut); }
void TForm1::EPopExit() { CommitField(ParameterField::PopSize, EPop); }
void TForm1::EStagExit() { CommitField(ParameterField::Stagnation, EStag); }
void TForm1::ETimeExit() { CommitField(ParameterField::TimeLimit, ETime); }

void TForm1::Edit1KeyDown(int key, Qt::KeyboardModifiers) { if (IsEnter(key)) Edit1Exit(); }
void TForm1::Edit2KeyDown(int key, Qt::KeyboardModifiers) { if (IsEnter(key)) Edit2Exit(); }
void TForm1::Edit3KeyDown(int key, Qt::KeyboardModifiers) { if (IsEnter(key)) Edit3Exit(); }
void TForm1::EIterKeyDown(int key, Qt::KeyboardModifiers) { if (IsEnter(key)) EIterExit(); }
void TForm1::EMutKeyDown(int key, Qt::KeyboardModifiers) { if (IsEnter(key)) EMutExit(); }
void TForm1::EPopKeyDown(int key, Qt::KeyboardModifiers) { if (IsEnter(key)) EPopExit(); }
void TForm1::EStagKeyDown(int key, Qt::KeyboardModifiers) { if (IsEnter(key)) EStagExit(); }

QString TForm1::TimeFieldText() const {
  // The mask shows an empty position as '_'; the time conversion reads it as a blank.
  QString text = ETime->displayText();
  text.replace(u'_', u' ');
  return text;
}

bool TForm1::RefuseIncompleteTime() {
  if (ETime->hasAcceptableInput()) return false;
  QApplication::beep();
  // The focus goes back once the focus change under way has finished. The control that held
  // it meanwhile was never really entered, so leaving it commits nothing.
  timeRefocusPending_ = true;
  QTimer::singleShot(0, ETime, [this] {
    ETime->setFocus(Qt::OtherFocusReason);
    timeRefocusPending_ = false;
  });
  ShowMessageBox(this, MessageKind::Error, QString::fromUtf8(kIncompleteTime));
  return true;
}

QString TForm1::CellToolTip(const QTableWidget* grid, int row, int column) const {
  if (grid == sgPopProb) {
    const QTableWidgetItem* item = grid->item(row, column);
    if (item == nullptr || item->text().isEmpty()) return {};
    return QStringLiteral("%1: %2").arg(row + 1).arg(item->text());
  }
  // Column c of a layout grid is vertex c + 1.
  if (grid == sgPopLay) return QStringLiteral("%1, vertex %2").arg(row + 1).arg(column + 1);
  return QStringLiteral("vertex %1").arg(column + 1);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonDblClick && watched == KAOFOGrid->viewport())
    emit networkViewRequested();
  if (event->type() == QEvent::ToolTip) {
    for (QTableWidget* grid : {TermLay, sgPopLay, sgPopProb}) {
      if (watched != grid->viewport()) continue;
      const QPoint at = static_cast<QHelpEvent*>(event)->pos();
      const QModelIndex cell = grid->indexAt(at);
      const QString tip = cell.isValid() ? CellToolTip(grid, cell.row(), cell.column()) : QString();
      if (tip.isEmpty()) {
        QToolTip::hideText();
      } else {
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), tip, grid->viewport(),
                           grid->visualRect(cell));
      }
      return true;
    }
  }
  const FieldBinding* field = BindingOf(watched);
  if (field == nullptr) return QWidget::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::KeyPress: {
      auto* key = static_cast<QKeyEvent*>(event);
      if (field->edit == ETime && key->key() == Qt::Key_Escape &&
          ETime->text() != timeTextOnEntry_) {
        ETime->setText(timeTextOnEntry_);  // abandon the changes made since entering
        return true;
      }
      if (field->keyDown != nullptr) (this->*(field->keyDown))(key->key(), key->modifiers());
      if (field->typing == FieldTyping::Digits && RefusedByDigitsOnly(*key)) return true;
      if (field->typing == FieldTyping::Decimal) {
        QString kept = field->edit->text();
        if (field->edit->hasSelectedText())
          kept.remove(field->edit->selectionStart(), field->edit->selectedText().size());
        const QString separator = QString::fromStdString(session_.locale.decimalSeparator);
        if (RefusedByDecimalField(*key, separator, kept)) return true;
      }
      break;
    }
    case QEvent::FocusIn:
      if (field->edit == ETime && ETime->hasAcceptableInput()) timeTextOnEntry_ = ETime->text();
      break;
    case QEvent::FocusOut: {
      // Only a move of the focus to another control of this window leaves a field; the
      // window losing activation (another window, a message box, a menu) does not.
      const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
      if (closing_ || timeRefocusPending_ || reason == Qt::ActiveWindowFocusReason ||
          reason == Qt::PopupFocusReason)
        break;
      if (field->edit == ETime && RefuseIncompleteTime()) break;
      (this->*(field->exit))();
      break;
    }
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

void TForm1::closeEvent(QCloseEvent* event) {
  closing_ = true;
  // A command in the background is asked to stop; the window closes at once without waiting
  // for it (the program's main decides how long the process waits before it ends anyway).
  if (run_ != nullptr) run_->Stop();
  QWidget::closeEvent(event);
}

void TForm1::ShowMessage(const std::string& text) {
  ShowMessageBox(this, MessageKind::Message, QString::fromStdString(text));
}

void TForm1::ShowLayout(const massiv& MasD, int k) {
  const int n = MasD.empty() ? 0 : static_cast<int>(MasD.size()) - 1;
  QTableWidget* grid = k == 0 ? TermLay : sgPopLay;
  const int row = k == 0 ? 0 : k - 1;
  grid->setColumnCount(std::max(n, 1));  // a grid keeps at least one column
  if (row < 0 || row >= grid->rowCount()) return;
  for (int c = 0; c < n; ++c)
    SetCell(grid, row, c, QString::number(MasD[static_cast<std::size_t>(c) + 1]));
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
  SetCell(sgPopProb, row, 0, QString::fromStdString(text));
}

void TForm1::GenerationDone(const GenerationStats& stats) {
  if (stats.generation <= 1 || stats.best > bestSoFar_) bestSoFar_ = stats.best;
  lastGeneration_ = stats;
  ShowProgress();
  emit generationFinished(stats);
}

void TForm1::ShowProgress() {
  // Only a search that has begun and not yet written its result shows progress.
  if (run_ == nullptr || run_->command() != BackgroundRun::Command::Search || !searchAnnounced_ ||
      runStatusShown_)
    return;
  // Layouts evaluated so far: counted as they finish where the search evaluates through the
  // session, else as the last generation reported them.
  std::uint64_t layouts = run_->evaluationsSoFar();
  if (lastGeneration_)
    layouts = std::max(layouts, lastGeneration_->evaluations + lastGeneration_->fromMemory);
  const double seconds = static_cast<double>(runTime_.elapsed()) / 1000.0;
  const double rate = seconds > 0 ? static_cast<double>(layouts) / seconds : 0;
  const QString figures = QStringLiteral("%1 layouts evaluated, %2 layouts/s")
                              .arg(layouts)
                              .arg(QString::number(rate, 'f', rate >= 100 ? 0 : 1));
  QString text;
  if (lastGeneration_) {
    const QString best = QString::fromStdString(FloatText(bestSoFar_, session_.locale));
    text = QStringLiteral("Generation %1 of %2, best so far %3, %4")
               .arg(lastGeneration_->generation)
               .arg(lastGeneration_->total)
               .arg(best, figures);
  } else {
    text = QStringLiteral("Initial population, ") + figures;
  }
  Label01->setText(text);
  Label01->adjustSize();
}

void TForm1::ShowEvaluatedLayout(const massiv& layout, double reliability, bool estimated) {
  emit layoutEvaluated(layout, reliability, estimated);
}

void TForm1::ShowLabel(QLabel* label, const std::string& text) {
  label->setText(QString::fromStdString(text));
  label->adjustSize();
}

void TForm1::SetLabel(ResultLabel label, const std::string& text) {
  QLabel* target = Label01;
  switch (label) {
    case ResultLabel::ElapsedTime: target = Label8; break;
    case ResultLabel::InitialBest: target = Label9; break;
    case ResultLabel::BestTerminals: target = Label10; break;
    case ResultLabel::Status: target = Label01; break;
  }
  ShowLabel(target, text);
  // The running command's own status text (its result) ends the progress reports of its run.
  if (label == ResultLabel::Status && run_ != nullptr) runStatusShown_ = true;
}

}  // namespace termplace
