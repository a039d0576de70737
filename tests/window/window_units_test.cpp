// The window's small pure helpers: the user's locale as the core reads it, the time field's
// mask, and which typed keys a digits-only field refuses.
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>

#include "window/form1.h"
#include "window/system_locale.h"

using namespace termplace;

class WindowUnitsTest : public QObject {
  Q_OBJECT

 private slots:
  void localeFormats();
  void timeMaskAcceptsOnlyFullTimes();
  void digitsOnlyRefusesPrintableNonDigits();
};

void WindowUnitsTest::localeFormats() {
  struct Case {
    const char* locale;
    const char* decimal;
    const char* timeSep;
    const char* longTime;
  };
  const Case cases[] = {
      {"C", ".", ":", "HH:mm:ss"},
      {"de_DE", ",", ":", "HH:mm:ss"},
      {"en_US", ".", ":", "h:mm:ss AP"},
      {"fi_FI", ",", ".", "H.mm.ss"},
      // Words between the parts: no one-character separator, so ':' is used.
      {"fr_CA", ",", ":", "HH 'h' mm 'min' ss 's'"},
  };
  for (const Case& c : cases) {
    const LocaleFormat f = LocaleFormatFrom(QLocale(QString::fromLatin1(c.locale)));
    QVERIFY2(f.decimalSeparator == c.decimal, c.locale);
    QVERIFY2(f.timeSeparator == c.timeSep, c.locale);
    QCOMPARE(QString::fromStdString(f.longTimeFormat), QString::fromLatin1(c.longTime));
  }
  // The test runs under both kinds of locale; make sure the comma run really has a comma.
  if (qgetenv("LC_ALL").startsWith("de_DE")) QVERIFY(SystemLocaleFormat().decimalSeparator == ",");
  // A quoted 't' is text, not the time zone.
  QCOMPARE(WithoutTimeZone("HH:mm 'at' t"), "HH:mm 'at'");
}

void WindowUnitsTest::timeMaskAcceptsOnlyFullTimes() {
  struct Case {
    const char* separator;
    const char* text;
    int emptied;  // position cleared with Delete, or -1
    bool acceptable;
  };
  const Case cases[] = {
      {":", "00:05:00", -1, true}, {":", "00:05:00", 0, true},   // the first digit is optional
      {":", "00:05:00", 1, false}, {":", "00:05:00", 3, false},  // the others are required
      {":", "00:05:00", 7, false}, {".", "12.34.56", -1, true}, {".", "12.34.56", 4, false},
  };
  for (const Case& c : cases) {
    QLineEdit edit;
    edit.setInputMask(TimeFieldMask(QString::fromLatin1(c.separator)) + ";_");
    edit.setText(QString::fromLatin1(c.text));
    if (c.emptied >= 0) {
      edit.setCursorPosition(c.emptied);
      QTest::keyClick(&edit, Qt::Key_Delete);
    }
    QVERIFY2(edit.hasAcceptableInput() == c.acceptable, qPrintable(edit.displayText()));
  }
  // Separators that are mask characters themselves stay literal.
  QLineEdit edit;
  edit.setInputMask(TimeFieldMask("h") + ";_");
  edit.setText("12h34h56");
  QCOMPARE(edit.text(), "12h34h56");
  QCOMPARE(edit.maxLength(), 8);
}

void WindowUnitsTest::digitsOnlyRefusesPrintableNonDigits() {
  struct Case {
    int key;
    Qt::KeyboardModifiers modifiers;
    const char* text;
    bool refused;
  };
  const Case cases[] = {
      {Qt::Key_5, Qt::NoModifier, "5", false},
      {Qt::Key_A, Qt::NoModifier, "a", true},
      {Qt::Key_Comma, Qt::NoModifier, ",", true},
      {Qt::Key_Period, Qt::NoModifier, ".", true},
      {Qt::Key_Minus, Qt::NoModifier, "-", true},
      {Qt::Key_Space, Qt::NoModifier, " ", true},
      {Qt::Key_Backspace, Qt::NoModifier, "\b", false},
      {Qt::Key_Return, Qt::NoModifier, "\r", false},
      {Qt::Key_Left, Qt::NoModifier, "", false},
      {Qt::Key_V, Qt::ControlModifier, "\x16", false},  // paste
      {Qt::Key_V, Qt::ControlModifier, "v", false},     // paste where the text is the letter
      {Qt::Key_A, Qt::MetaModifier, "a", false},
  };
  for (const Case& c : cases) {
    QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers, QString::fromLatin1(c.text));
    QVERIFY2(RefusedByDigitsOnly(event) == c.refused, c.text);
  }
}

QTEST_MAIN(WindowUnitsTest)
#include "window_units_test.moc"
