// Shared pieces of the window tests: a window whose modal boxes and file dialog are answered by
// the test, a clock the test moves, and graph files written on the fly.
#pragma once

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "fake_clock.h"
#include "search/clock.h"
#include "search/random_source.h"
#include "window/form1.h"
#include "window/window_seams.h"

namespace termplace::testing {

/// The window's control of kind W named `name` (its design name); a missing one ends the test
/// program, since every name is fixed by the design.
template <class W>
W* Control(const TForm1& form, const char* name) {
  W* widget = form.findChild<W*>(QString::fromLatin1(name));
  if (widget == nullptr) qFatal("the window has no control %s", name);
  return widget;
}

/// One box the window would have shown.
struct ShownBox {
  MessageKind kind;
  QString text;
  bool windowIdle;  ///< no command was running when the box came
};

/// A shown, active window with seeded randomness; every message box is recorded instead of
/// shown and the file dialog answers with `nextFile`.
class WindowUnderTest {
 public:
  explicit WindowUnderTest(std::uint64_t seed = 7) : random(seed) {
    WindowSeams::messageHook = [this](MessageKind kind, const QString& text) {
      boxes.push_back({kind, text, form == nullptr || !form->Running()});
    };
    WindowSeams::fileDialogHook = [this] { return nextFile; };
    form = std::make_unique<TForm1>(random, clock);
    form->show();
    activated = QTest::qWaitForWindowActive(form.get());
  }
  ~WindowUnderTest() {
    form.reset();
    WindowSeams::messageHook = nullptr;
    WindowSeams::fileDialogHook = nullptr;
  }
  WindowUnderTest(const WindowUnderTest&) = delete;
  WindowUnderTest& operator=(const WindowUnderTest&) = delete;

  RunState& state() { return form->session().state; }

  QLineEdit* edit(const char* name) const { return Control<QLineEdit>(*form, name); }
  QLabel* label(const char* name) const { return Control<QLabel>(*form, name); }
  QTableWidget* grid(const char* name) const { return Control<QTableWidget>(*form, name); }
  QPushButton* button(const char* name) const { return Control<QPushButton>(*form, name); }
  QCheckBox* check(const char* name) const { return Control<QCheckBox>(*form, name); }

  /// Waits until no command runs in the background and all it showed is on the window.
  [[nodiscard]] bool Idle(int ms = 120000) {
    const bool ended = QTest::qWaitFor([this] { return !form->Running(); }, ms);
    QCoreApplication::processEvents();
    return ended;
  }

  /// Clicks a command button and waits until the command it started has ended.
  [[nodiscard]] bool Run(const char* name) {
    QTest::mouseClick(button(name), Qt::LeftButton);
    return Idle();
  }

  /// "Load" answered with `path` in the file dialog.
  void Load(const QString& path) {
    nextFile = path;
    QTest::mouseClick(button("Button1"), Qt::LeftButton);
  }

  /// Texts of the boxes of one kind, in the order shown.
  QStringList Texts(MessageKind kind) const {
    QStringList out;
    for (const ShownBox& box : boxes)
      if (box.kind == kind) out << box.text;
    return out;
  }

  RandomSource random;
  FakeClock clock;
  std::unique_ptr<TForm1> form;
  std::vector<ShownBox> boxes;
  std::optional<QString> nextFile;
  bool activated = false;
};

/// Writes `bytes` to `name` in `dir` and returns its path.
inline QString WriteFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
  const QString path = dir.filePath(name);
  QFile file(path);
  if (file.open(QIODevice::WriteOnly)) file.write(bytes);
  return path;
}

/// The locale's decimal separator, as the window writes numbers.
inline QString Dec() { return QLocale::system().decimalPoint(); }

/// Texts of one row of a grid, column by column.
inline QStringList RowTexts(const QTableWidget* grid, int row) {
  QStringList out;
  for (int c = 0; c < grid->columnCount(); ++c) {
    const QTableWidgetItem* item = grid->item(row, c);
    out << (item ? item->text() : QString());
  }
  return out;
}

/// Types `text` into `edit` and leaves it with Tab, committing it.
inline void Commit(QLineEdit* edit, const QString& text) {
  edit->setFocus();
  edit->selectAll();
  QTest::keyClicks(edit, text);
  QTest::keyClick(edit, Qt::Key_Tab);
}

}  // namespace termplace::testing
