// Typing into the parameter fields and leaving them (or pressing Enter): what is stored, what
// the field and the status line then show, and which boxes appear.
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>

#include "window_test_support.h"

using namespace termplace;
using namespace termplace::testing;

namespace {

const QString kProbMessage =
    QString::fromUtf8("Вводимое число должно быть больше 0 и не превышать 1");
const QString kIntMessage = QString::fromUtf8("Вводимое число должно быть больше 0");
const QString kIncompleteTime =
    QStringLiteral("Invalid input value.  Use escape key to abandon changes");

/// Gives `edit` the focus and types `text` over its whole content (nothing typed for null).
void TypeInto(QLineEdit* edit, const char* text) {
  edit->setFocus();
  if (text == nullptr) return;
  edit->selectAll();
  if (*text == '\0') {
    QTest::keyClick(edit, Qt::Key_Backspace);
  } else {
    QTest::keyClicks(edit, QString::fromUtf8(text));
  }
}

/// Moves the focus on with Tab, as a user leaving the field does.
void LeaveWithTab() { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab); }

double DaysOf(int h, int m, int s) { return (h * 3600.0 + m * 60.0 + s) / 86400.0; }

}  // namespace

class ParameterFieldsWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void leavingCommitsField();
  void pastedTextIsNotFiltered();
  void enterCommitsWhateverTheModifiers();
  void timeFieldCommitsOnLeavingOnly();
  void timeFieldRefusesIncompleteTime();
  void runStartChecksEveryField();
};

void ParameterFieldsWindowTest::leavingCommitsField() {
  const QString d = Dec();
  const bool comma = d == ",";
  struct Case {
    const char* field;
    const char* typed;  // null: focus passes through without typing; "": cleared
    bool stagTicked;
    double (*value)(const RunState&);
    double expected;
    QString text;
    QString status;
    QString message;  // input message box, if any
    QString error;    // error box, if any
  };
  auto vertProb = [](const RunState& s) { return s.VertProb; };
  auto mutProb = [](const RunState& s) { return s.MutProb; };
  auto termCount = [](const RunState& s) { return double(s.TermCount); };
  auto numb = [](const RunState& s) { return double(s.Numb); };
  auto iterSz = [](const RunState& s) { return double(s.IterSz); };
  auto popSize = [](const RunState& s) { return double(s.PopSize); };
  auto stagQt = [](const RunState& s) { return double(s.StagQt); };
  const Case cases[] = {
      {"Edit3", nullptr, false, numb, 18, "18", "Numb: 18", {}, {}},
      // A refused entry, an emptied field included, keeps the value in effect and shows it.
      {"EPop", "", false, popSize, 10, "10", "PopSize: 10", kIntMessage, {}},
      {"Edit2", "0", false, termCount, 3, "3", "T: 3", kIntMessage, {}},
      {"EIter", "65536", false, iterSz, 5, "5", "IterSz: 5", kIntMessage, {}},
      {"Edit3", "70000", false, numb, 4464, "4464", "Numb: 4464", {}, {}},
      // Typing refuses everything but digits: "-1" arrives as "1".
      {"EPop", "-1", false, popSize, 1, "1", "PopSize: 1", {}, {}},
      {"Edit1", "1", false, vertProb, 1, "1", "VP: 1", {}, {}},
      // The locale's decimal separator can be typed, once; the other one cannot.
      {"Edit1",
       comma ? "0,3" : "0.3",
       false,
       vertProb,
       0.3,
       "0" + d + "3",
       "VP: 0" + d + "3",
       {},
       {}},
      {"EMut",
       comma ? "0,,2" : "0..2",
       false,
       mutProb,
       0.2,
       "0" + d + "2",
       "VP: 0" + d + "2",
       {},
       {}},
      // "0,3" under a point locale (or "0.3" under a comma one) arrives as "03": out of range.
      {"Edit1",
       comma ? "0.3" : "0,3",
       false,
       vertProb,
       0.5,
       "0" + d + "5",
       "VP: 0" + d + "5",
       kProbMessage,
       {}},
      // Integer fields stay digits only.
      {"Edit2", comma ? "1,5" : "1.5", false, termCount, 15, "15", "T: 15", {}, {}},
      {"Edit1", "2", false, vertProb, 0.5, "0" + d + "5", "VP: 0" + d + "5", kProbMessage, {}},
      // Letters cannot be typed.
      {"Edit2", "a5b", false, termCount, 5, "5", "T: 5", {}, {}},
      {"EMut", "", false, mutProb, 0.1, "0" + d + "1", "VP: 0" + d + "1", kProbMessage, {}},
      // The design value is written in the user's locale and reads as 0.1 in every locale.
      {"EMut", nullptr, false, mutProb, 0.1, "0" + d + "1", "VP: 0" + d + "1", {}, {}},
      // The stagnation field commits only while its check box is ticked.
      // Either way StagQt keeps its start value 3; a refusal shows it again.
      {"EStag", "abc", false, stagQt, 3, "abc", "VP: ", {}, {}},
      {"EStag", "abc", true, stagQt, 3, "3", "VP: ", {}, "'abc' is not a valid integer value"},
      {"EStag", "5", true, stagQt, 5, "5", "StagQt: 5", {}, {}},
      {"EStag", "0", true, stagQt, 3, "3", "StagQt: 3", kIntMessage, {}},
  };
  for (const Case& c : cases) {
    const QByteArray name = QByteArray(c.field) + " <- " + (c.typed ? c.typed : "(untouched)") +
                            (c.stagTicked ? " ticked" : "");
    WindowUnderTest w;
    QVERIFY2(w.activated, name);
    w.check("ChBStag")->setChecked(c.stagTicked);
    auto* edit = w.form->findChild<QLineEdit*>(QString::fromLatin1(c.field));
    TypeInto(edit, c.typed);
    LeaveWithTab();
    QVERIFY2(QApplication::focusWidget() != edit, name);
    QVERIFY2(c.value(w.state()) == c.expected, name);
    QCOMPARE(edit->text(), c.text);
    QCOMPARE(w.label("Label01")->text(), c.status);
    QCOMPARE(w.Texts(MessageKind::Message),
             c.message.isEmpty() ? QStringList{} : QStringList{c.message});
    QCOMPARE(w.Texts(MessageKind::Error), c.error.isEmpty() ? QStringList{} : QStringList{c.error});
  }
}

void ParameterFieldsWindowTest::pastedTextIsNotFiltered() {
  WindowUnderTest w;
  QVERIFY(w.activated);
  const QString text = "0" + Dec() + "3";
  QApplication::clipboard()->setText(text);
  w.edit("Edit1")->setFocus();
  w.edit("Edit1")->selectAll();
  QTest::keyClick(w.edit("Edit1"), Qt::Key_V, Qt::ControlModifier);
  QCOMPARE(w.edit("Edit1")->text(), text);
  LeaveWithTab();
  QCOMPARE(w.state().VertProb, 0.3);
  QCOMPARE(w.label("Label01")->text(), "VP: " + text);
}

void ParameterFieldsWindowTest::enterCommitsWhateverTheModifiers() {
  struct Case {
    const char* field;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    const char* status;
  };
  const Case cases[] = {
      {"Edit2", Qt::Key_Return, Qt::ShiftModifier, "T: 7"},
      {"EPop", Qt::Key_Enter, Qt::KeypadModifier | Qt::ControlModifier, "PopSize: 7"},
      {"EIter", Qt::Key_Return, Qt::AltModifier, "IterSz: 7"},
  };
  for (const Case& c : cases) {
    WindowUnderTest w;
    QVERIFY(w.activated);
    auto* edit = w.form->findChild<QLineEdit*>(QString::fromLatin1(c.field));
    TypeInto(edit, "7");
    QCOMPARE(w.label("Label01")->text(), "VP: ");  // typing alone commits nothing
    QTest::keyClick(edit, c.key, c.modifiers);
    QCOMPARE(w.label("Label01")->text(), QString::fromLatin1(c.status));
    QCOMPARE(QApplication::focusWidget(), edit);  // a commit never moves the focus
  }
}

void ParameterFieldsWindowTest::timeFieldCommitsOnLeavingOnly() {
  struct Case {
    const char* typed;  // typed from the first position on; null: the design text
    double timeLim;
    QString status;
    QString error;
  };
  const Case cases[] = {
      {nullptr, DaysOf(0, 5, 0), "TimeLim: 00:05:00", {}},
      {"012345", DaysOf(1, 23, 45), "TimeLim: 01:23:45", {}},
      {"250000", 0, "VP: ", "'25:00:00' is not a valid time"},
      {"006100", 0, "VP: ", "'00:61:00' is not a valid time"},
  };
  for (const Case& c : cases) {
    WindowUnderTest w;
    QVERIFY(w.activated);
    w.state().TimeLim = 0;  // the start commit's value, cleared so that a new commit shows
    QLineEdit* time = w.edit("ETime");
    time->setFocus();
    if (c.typed) {
      time->setCursorPosition(0);
      QTest::keyClicks(time, QString::fromLatin1(c.typed));
    }
    QTest::keyClick(time, Qt::Key_Return);  // Enter commits nothing here
    QCOMPARE(w.state().TimeLim, 0.0);
    QCOMPARE(w.label("Label01")->text(), "VP: ");
    LeaveWithTab();
    QVERIFY(qAbs(w.state().TimeLim - c.timeLim) < 1e-12);
    QCOMPARE(w.label("Label01")->text(), c.status);
    QCOMPARE(w.Texts(MessageKind::Error), c.error.isEmpty() ? QStringList{} : QStringList{c.error});
    if (!c.error.isEmpty()) QCOMPARE(time->text(), "00:00:00");  // the value in effect again
  }

  // An empty first (optional) position reads as a blank: " 0:07:00" is seven minutes.
  WindowUnderTest w;
  w.edit("ETime")->setFocus();
  w.edit("ETime")->setCursorPosition(0);
  QTest::keyClicks(w.edit("ETime"), "000700");
  w.edit("ETime")->setCursorPosition(0);
  QTest::keyClick(w.edit("ETime"), Qt::Key_Delete);
  QCOMPARE(w.form->TimeFieldText(), " 0:07:00");
  LeaveWithTab();
  QVERIFY(w.boxes.empty());
  QVERIFY(qAbs(w.state().TimeLim - DaysOf(0, 7, 0)) < 1e-12);
}

void ParameterFieldsWindowTest::timeFieldRefusesIncompleteTime() {
  WindowUnderTest w;
  QVERIFY(w.activated);
  w.state().TimeLim = 0;  // the start commit's value, cleared so that a new commit shows
  QLineEdit* time = w.edit("ETime");
  time->setFocus();
  time->setCursorPosition(3);
  QTest::keyClick(time, Qt::Key_Delete);  // a required minute digit left empty
  w.edit("Edit1")->setFocus();
  QCOMPARE(w.Texts(MessageKind::Error), QStringList{kIncompleteTime});
  QCOMPARE(w.state().TimeLim, 0.0);  // ETimeExit did not run
  QCOMPARE(w.label("Label01")->text(), "VP: ");
  QTRY_COMPARE(QApplication::focusWidget(), time);
  // Edit1 held the focus only until it went back: it is not committed.
  QCOMPARE(w.label("Label01")->text(), "VP: ");
  // Escape abandons the edit; leaving then commits the restored text.
  QTest::keyClick(time, Qt::Key_Escape);
  QCOMPARE(time->text(), "00:05:00");
  LeaveWithTab();
  QCOMPARE(w.Texts(MessageKind::Error).size(), 1);
  QVERIFY(qAbs(w.state().TimeLim - DaysOf(0, 5, 0)) < 1e-12);
}

void ParameterFieldsWindowTest::runStartChecksEveryField() {
  // Texts that never went through a commit (typed while the stagnation rule was off, or set
  // while the field kept the focus) are checked when a run starts: the first bad one refuses
  // the run by its field's name, and the field shows the value in effect again.
  const struct {
    const char* field;
    const char* text;
    QString refusal;
    QString restored;
  } cases[] = {
      {"EStag", "abc", "Stagnation: 'abc' is not a valid integer value", "3"},
      {"Edit3", "", "Numb: " + kIntMessage, "18"},
      {"EPop", "0", "Size of Pop: " + kIntMessage, "10"},
      {"Edit1", "7", "VertProb: " + kProbMessage, "0" + Dec() + "5"},
  };
  for (const auto& c : cases) {
    for (const char* button : {"Button2", "Button4"}) {
      WindowUnderTest w;
      QVERIFY(w.activated);
      w.Load(QStringLiteral(TERMPLACE_EXAMPLES_DIR "/grid5x5.txt"));
      w.edit(c.field)->setText(QString::fromUtf8(c.text));
      QVERIFY(w.Run(button));
      QCOMPARE(w.Texts(MessageKind::Message), QStringList{c.refusal});
      QCOMPARE(w.edit(c.field)->text(), c.restored);
      QCOMPARE(w.label("Label8")->text(), "Time:");  // nothing ran
    }
  }
}

QTEST_MAIN(ParameterFieldsWindowTest)
#include "parameter_fields_window_test.moc"
