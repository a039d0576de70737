#include "window/window_seams.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QMessageBox>

namespace termplace {

std::function<void(MessageKind, const QString&)> WindowSeams::messageHook;
std::function<std::optional<QString>()> WindowSeams::fileDialogHook;

void ShowMessageBox(QWidget* parent, MessageKind kind, const QString& text) {
  if (WindowSeams::messageHook) {
    WindowSeams::messageHook(kind, text);
    return;
  }
  // The program sets no title of its own: boxes carry the name of the executable.
  QMessageBox box(kind == MessageKind::Error ? QMessageBox::Critical : QMessageBox::NoIcon,
                  QCoreApplication::applicationName(), text, QMessageBox::Ok, parent);
  box.exec();
}

std::optional<QString> ChooseGraphFile(QWidget* parent) {
  if (WindowSeams::fileDialogHook) return WindowSeams::fileDialogHook();
  // No filter, no starting folder and no title of our own: the dialog's defaults.
  QString path = QFileDialog::getOpenFileName(parent);
  if (path.isEmpty()) return std::nullopt;
  return path;
}

}  // namespace termplace
