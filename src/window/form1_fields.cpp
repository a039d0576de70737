// The main window's parameter fields: what typing each accepts, committing a field when it is
// left or Enter is pressed, the time field's mask, and committing every field for a run.
#include <QApplication>
#include <QCheckBox>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableWidget>
#include <QTimer>
#include <QToolTip>

#include "window/form1.h"
#include "window/window_seams.h"

namespace termplace {
namespace {

constexpr const char* kIncompleteTime = "Invalid input value.  Use escape key to abandon changes";

bool IsEnter(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

}  // namespace

bool RefusedByDigitsOnly(const QKeyEvent& event) {
  // Shortcuts (paste, select all, ...) are not typing, whatever text the platform attaches.
  if (event.modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) return false;
  const QString text = event.text();
  for (QChar c : text) {
    const bool control = c.unicode() < 0x20 || c.unicode() == 0x7f;
    if (!control && !(c >= u'0' && c <= u'9')) return true;
  }
  return false;
}

bool RefusedByDecimalField(const QKeyEvent& event, const QString& separator,
                           const QString& keptText) {
  if (!RefusedByDigitsOnly(event)) return false;
  // One separator is let through where the field has none left after the typing.
  return separator.isEmpty() || event.text() != separator || keptText.contains(separator);
}

QString TimeFieldMask(const QString& separator) {
  // Mask characters: 0 = optional digit, 9 = required digit; anything else is a literal,
  // so a separator that is itself a mask character is escaped.
  static const QString kMaskChars = QStringLiteral("AaNnXx90Dd#HhBb><!;[]{}\\");
  QString literal;
  for (QChar c : separator) {
    if (kMaskChars.contains(c)) literal += u'\\';
    literal += c;
  }
  return QStringLiteral("09") + literal + QStringLiteral("99") + literal + QStringLiteral("99");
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

bool TForm1::CommitFieldsForRun() {
  for (const FieldBinding& f : fields_) {
    const bool time = f.field == ParameterField::TimeLimit;
    const std::string text = time ? TimeFieldText().toStdString() : f.edit->text().toStdString();
    FieldCommit commit;
    std::string err;
    const bool accepted = session_.CommitFieldForRun(f.field, text, &commit, &err);
    // The time field keeps its text when accepted; every other field shows what was stored.
    if (commit.fieldText && (!accepted || !time))
      f.edit->setText(QString::fromStdString(*commit.fieldText));
    if (accepted) continue;
    ShowMessage(err);
    f.edit->setFocus();
    return false;
  }
  return true;
}

void TForm1::CommitField(ParameterField field, QLineEdit* edit) {
  const std::string text = field == ParameterField::TimeLimit ? TimeFieldText().toStdString()
                                                              : edit->text().toStdString();
  FieldCommit commit;
  std::string err;
  const bool committed = session_.CommitField(field, text, ChBStag->isChecked(), &commit, &err);
  // An input message comes first; the value it reports is already stored.
  if (commit.message) ShowMessage(*commit.message);
  if (!committed) {
    // A strict conversion error ends the commit: the variable and the status line stay, and
    // the field shows the value in effect again.
    ShowMessageBox(this, MessageKind::Error, QString::fromStdString(err));
    if (commit.fieldText) edit->setText(QString::fromStdString(*commit.fieldText));
    return;
  }
  if (commit.fieldText) edit->setText(QString::fromStdString(*commit.fieldText));
  if (commit.statusText) ShowLabel(Label01, *commit.statusText);
  if (field == ParameterField::Probability) ShowVertexProbabilities();
}

void TForm1::Edit1Exit() { CommitField(ParameterField::Probability, Edit1); }
void TForm1::Edit2Exit() { CommitField(ParameterField::TerminalCount, Edit2); }
void TForm1::Edit3Exit() { CommitField(ParameterField::Numb, Edit3); }
void TForm1::EIterExit() { CommitField(ParameterField::Iterations, EIter); }
void TForm1::EMutExit() { CommitField(ParameterField::MutationProb, EMut); }
void TForm1::EPopExit() { CommitField(ParameterField::PopSize, EPop); }
void TForm1::EStagExit() { CommitField(ParameterField::Stagnation, EStag); }
void TForm1::ETimeExit() { CommitField(ParameterField::TimeLimit, ETime); }

void TForm1::Edit1KeyDown(int key, Qt::KeyboardModifiers) {
  if (IsEnter(key)) Edit1Exit();
}
void TForm1::Edit2KeyDown(int key, Qt::KeyboardModifiers) {
  if (IsEnter(key)) Edit2Exit();
}
void TForm1::Edit3KeyDown(int key, Qt::KeyboardModifiers) {
  if (IsEnter(key)) Edit3Exit();
}
void TForm1::EIterKeyDown(int key, Qt::KeyboardModifiers) {
  if (IsEnter(key)) EIterExit();
}
void TForm1::EMutKeyDown(int key, Qt::KeyboardModifiers) {
  if (IsEnter(key)) EMutExit();
}
void TForm1::EPopKeyDown(int key, Qt::KeyboardModifiers) {
  if (IsEnter(key)) EPopExit();
}
void TForm1::EStagKeyDown(int key, Qt::KeyboardModifiers) {
  if (IsEnter(key)) EStagExit();
}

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

}  // namespace termplace
