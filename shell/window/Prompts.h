#pragma once

// Every question, warning and file dialog of the main window goes through this interface, so
// that tests answer them instead of a person.

#include <QString>

class QMessageBox;
class QPrinter;
class QWidget;

namespace qx::shell {

// The application's name, the caption of its error boxes.
inline QString applicationCaption() { return QStringLiteral("QX-Rur"); }

enum class Answer { Yes, No, Cancel };
enum class Choices { YesNo, YesNoCancel };
enum class EncodingChoice { KeepWindows1250, SaveAsUtf8, Cancel };

class Prompts {
 public:
  virtual ~Prompts() = default;

  // The chosen path, or an empty text when the dialog was dismissed.
  virtual QString chooseFileToOpen(QWidget* owner, const QString& folder) = 0;
  virtual QString chooseFileToSave(QWidget* owner, const QString& folder) = 0;

  // A question with the question icon.
  virtual Answer ask(QWidget* owner, const QString& caption, const QString& text,
                     Choices choices) = 0;
  // Warning icon, OK button; it belongs to the window the user acted in.
  virtual void warn(const QString& caption, const QString& text) = 0;
  // The error box that shows a failure's reason.
  virtual void showError(QWidget* owner, const QString& caption, const QString& text) = 0;
  // Information icon, OK button.
  virtual void inform(QWidget* owner, const QString& caption, const QString& text) = 0;
  // Lets the user set up `printer`; false when printing was cancelled.
  virtual bool choosePrinter(QWidget* owner, QPrinter& printer) = 0;
  // A Windows-1250 program holds characters the code page lacks: keep the encoding and
  // replace them, save the file as UTF-8, or do not save.
  virtual EncodingChoice chooseEncoding(QWidget* owner, const QString& fileName) = 0;
};

// The width a window needs for a title bar that shows `caption` whole.
int captionWidth(const QString& caption);
// Widens `box` (before it is shown) to at least captionWidth of its title.
void keepCaptionWhole(QMessageBox& box);

// The file dialogs, message boxes and print dialog of Qt. Each belongs to its owner's window,
// or to the active window when there is no owner (`mainWindow` when none is active), and stands
// above the stay-on-top windows.
class DialogPrompts : public Prompts {
 public:
  explicit DialogPrompts(QWidget* mainWindow = nullptr) : m_mainWindow(mainWindow) {}

  QString chooseFileToOpen(QWidget* owner, const QString& folder) override;
  QString chooseFileToSave(QWidget* owner, const QString& folder) override;
  Answer ask(QWidget* owner, const QString& caption, const QString& text, Choices choices) override;
  void warn(const QString& caption, const QString& text) override;
  void showError(QWidget* owner, const QString& caption, const QString& text) override;
  void inform(QWidget* owner, const QString& caption, const QString& text) override;
  bool choosePrinter(QWidget* owner, QPrinter& printer) override;
  EncodingChoice chooseEncoding(QWidget* owner, const QString& fileName) override;

 private:
  QWidget* ownerWindow(QWidget* owner) const;

  QWidget* m_mainWindow;
};

}  // namespace qx::shell
