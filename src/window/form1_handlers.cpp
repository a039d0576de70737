// The handlers of the window and the display of what the session reports.
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QTimer>

#include <algorithm>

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
}

void TForm1::InitData() {
  const std::string text = session_.InitData(Edit1->text().toStdString());
  Edit1->setText(QString::fromStdString(text));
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
  const Graph& loaded = session_.state.LoadedGraph;
  kGraph graph{loaded.KAO, loaded.FO, loaded.PArray, massiv(loaded.PArray.size() + 1, 0)};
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

void TForm1::Button2Click() {
  session_.StartGA(StopRules{ChBStag->isChecked(), ChBTime->isChecked()});
}

void TForm1::Button3Click() { close(); }

void TForm1::Button4Click() { session_.OneLayout(); }

double TForm1::TimeStop(double TimeStart) { return session_.TimeStop(TimeStart); }

void TForm1::CommitField(ParameterField field, QLineEdit* edit) {
  const std::string text =
      field == ParameterField::TimeLimit ? TimeFieldText().toStdString() : edit->text().toStdString();
  // Input messages are shown by the session through ShowMessage before it returns.
  const FieldCommit commit = session_.CommitField(field, text, ChBStag->isChecked());
  if (commit.error) {
    // A strict conversion error ends the commit: field, variable and status line stay.
    ShowMessageBox(this, MessageKind::Error, QString::fromStdString(*commit.error));
    return;
  }
  if (commit.fieldText) edit->setText(QString::fromStdString(*commit.fieldText));
  if (commit.statusText) SetLabel(ResultLabel::Status, *commit.statusText);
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

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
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
      if (field->digitsOnly && RefusedByDigitsOnly(*key)) return true;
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
}

void TForm1::ShowReliability(int row, const std::string& text) {
  if (row < 0 || row >= sgPopProb->rowCount()) return;
  SetCell(sgPopProb, row, 0, QString::fromStdString(text));
}

void TForm1::SetLabel(ResultLabel label, const std::string& text) {
  QLabel* target = Label01;
  switch (label) {
    case ResultLabel::ElapsedTime: target = Label8; break;
    case ResultLabel::InitialBest: target = Label9; break;
    case ResultLabel::BestTerminals: target = Label10; break;
    case ResultLabel::Status: target = Label01; break;
  }
  target->setText(QString::fromStdString(text));
  target->adjustSize();
}

}  // namespace termplace
