#include "shell/window/Prompts.h"

#include <QApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>

namespace qx::shell {
namespace {

// The message texts break lines with LF CR; a label shows the CR as a second break.
QString displayText(const QString& text) {
  QString shown = text;
  shown.replace(QStringLiteral("\n\r"), QStringLiteral("\n"));
  return shown;
}

// A box stands above its window and also above the stay-on-top windows (Settings, the
// transmission preview, the hint panel) that would otherwise hide it while it holds the input.
void standAbove(QWidget& dialog) {
  dialog.setWindowFlags(dialog.windowFlags() | Qt::WindowStaysOnTopHint);
}

QString runFileDialog(QWidget* owner, const QString& folder, QFileDialog::AcceptMode mode) {
  QFileDialog dialog(owner);
  standAbove(dialog);
  dialog.setObjectName(mode == QFileDialog::AcceptOpen ? QStringLiteral("OpenDialog")
                                                       : QStringLiteral("SaveDialog"));
  dialog.setAcceptMode(mode);
  dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                     : QFileDialog::AnyFile);
  dialog.setNameFilter(QStringLiteral("Plik tekstowy (*.txt)"));
  dialog.setDefaultSuffix(QStringLiteral("txt"));
  // Save as asks about an existing file itself.
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  if (!folder.isEmpty()) dialog.setDirectory(folder);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().constFirst();
}

void showBox(QWidget* owner, QMessageBox::Icon icon, const QString& caption, const QString& text) {
  QMessageBox box(icon, caption, displayText(text), QMessageBox::Ok, owner);
  standAbove(box);
  keepCaptionWhole(box);
  box.exec();
}

}  // namespace

int captionWidth(const QString& caption) {
  // Title bars draw a larger, bold face of the system font, beside an icon and three buttons.
  QFont titleFont = QApplication::font();
  titleFont.setBold(true);
  const int text = QFontMetrics(titleFont).horizontalAdvance(caption);
  constexpr int kTitleBarButtons = 130;
  return text + text / 4 + kTitleBarButtons;
}

void keepCaptionWhole(QMessageBox& box) {
  // A short text makes a box narrower than its caption, which the title bar then cuts.
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
    grid->addItem(new QSpacerItem(captionWidth(box.windowTitle()), 0, QSizePolicy::Minimum,
                                  QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, grid->columnCount());
  }
}

// The window the user acted in.
QWidget* DialogPrompts::ownerWindow(QWidget* owner) const {
  if (owner != nullptr) return owner->window();
  QWidget* active = QApplication::activeWindow();
  return active != nullptr ? active : m_mainWindow;
}

QString DialogPrompts::chooseFileToOpen(QWidget* owner, const QString& folder) {
  return runFileDialog(ownerWindow(owner), folder, QFileDialog::AcceptOpen);
}

QString DialogPrompts::chooseFileToSave(QWidget* owner, const QString& folder) {
  return runFileDialog(ownerWindow(owner), folder, QFileDialog::AcceptSave);
}

Answer DialogPrompts::ask(QWidget* owner, const QString& caption, const QString& text,
                          Choices choices) {
  QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No;
  if (choices == Choices::YesNoCancel) buttons |= QMessageBox::Cancel;
  QMessageBox box(QMessageBox::Question, caption, displayText(text), buttons, ownerWindow(owner));
  standAbove(box);
  keepCaptionWhole(box);
  switch (box.exec()) {
    case QMessageBox::Yes:
      return Answer::Yes;
    case QMessageBox::No:
      return Answer::No;
    default:
      // Escape or the close box of a Yes/No box is the safe answer.
      return choices == Choices::YesNoCancel ? Answer::Cancel : Answer::No;
  }
}

void DialogPrompts::warn(const QString& caption, const QString& text) {
  showBox(ownerWindow(nullptr), QMessageBox::Warning, caption, text);
}

void DialogPrompts::showError(QWidget* owner, const QString& caption, const QString& text) {
  showBox(ownerWindow(owner), QMessageBox::Critical, caption, text);
}

void DialogPrompts::inform(QWidget* owner, const QString& caption, const QString& text) {
  showBox(ownerWindow(owner), QMessageBox::Information, caption, text);
}

bool DialogPrompts::choosePrinter(QWidget* owner, QPrinter& printer) {
  QPrintDialog dialog(&printer, ownerWindow(owner));
  standAbove(dialog);
  return dialog.exec() == QDialog::Accepted;
}

EncodingChoice DialogPrompts::chooseEncoding(QWidget* owner, const QString& fileName) {
  QMessageBox box(QMessageBox::Question, QStringLiteral("Save file"),
                  QStringLiteral("\"%1\" is a Windows-1250 file, but the program now holds "
                                 "characters Windows-1250 cannot write.\n"
                                 "Keep Windows-1250 and write each of them as \"?\", or save the "
                                 "file as UTF-8?")
                      .arg(fileName),
                  QMessageBox::NoButton, owner);
  box.setObjectName(QStringLiteral("EncodingQuestion"));
  QPushButton* keep = box.addButton(QStringLiteral("&Keep Windows-1250"), QMessageBox::AcceptRole);
  QPushButton* utf8 = box.addButton(QStringLiteral("Save as &UTF-8"), QMessageBox::AcceptRole);
  box.addButton(QMessageBox::Cancel);
  box.setDefaultButton(utf8);
  box.exec();
  if (box.clickedButton() == keep) return EncodingChoice::KeepWindows1250;
  if (box.clickedButton() == utf8) return EncodingChoice::SaveAsUtf8;
  return EncodingChoice::Cancel;
}

}  // namespace qx::shell
