// The two places where the window talks to the user modally: message boxes and the file dialog.
// Each goes through a replaceable hook so that tests can answer without a modal box.
#pragma once

#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace termplace {

/// The kind of modal box: a plain message, or the standard error box of a failed handler.
enum class MessageKind { Message, Error };

/// Hooks for every modal interaction of the window. Empty hooks show the real boxes.
struct WindowSeams {
  /// Replaces every message box and error box; receives the kind and the text.
  static std::function<void(MessageKind, const QString&)> messageHook;
  /// Replaces the open-file dialog; returns the chosen path, or nothing on cancel.
  static std::function<std::optional<QString>()> fileDialogHook;
};

/// Shows `text` in a modal box with an OK button (or hands it to the message hook).
void ShowMessageBox(QWidget* parent, MessageKind kind, const QString& text);

/// Asks for one existing file (or asks the file-dialog hook); nothing on cancel.
std::optional<QString> ChooseGraphFile(QWidget* parent);

}  // namespace termplace
