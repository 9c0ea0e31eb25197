#pragma once

// Answers the main window's questions and dialogs from a script and records every one of
// them, so tests run without a person.

#include <QList>
#include <QPrinter>
#include <QStringList>
#include <functional>

#include "shell/window/Prompts.h"

namespace qx::shell::test {

struct PromptCall {
  QString kind;  // "open", "save", "ask", "warn", "error", "inform", "print", "encoding"
  QString caption;
  QString text;
};

class ScriptedPrompts : public Prompts {
 public:
  // Answers, taken in order. An empty path dismisses a file dialog. A question with no
  // answer left is recorded as unexpected and answered Cancel (No for Yes/No).
  QStringList openPaths;
  QStringList savePaths;
  QList<Answer> answers;
  std::function<bool(QPrinter&)> printerSetup;
  QList<EncodingChoice> encodingChoices;

  QList<PromptCall> calls;
  int unexpected = 0;

  QString chooseFileToOpen(QWidget*, const QString& folder) override {
    calls.append({"open", {}, folder});
    if (openPaths.isEmpty()) return ++unexpected, QString();
    return openPaths.takeFirst();
  }
  QString chooseFileToSave(QWidget*, const QString& folder) override {
    calls.append({"save", {}, folder});
    if (savePaths.isEmpty()) return ++unexpected, QString();
    return savePaths.takeFirst();
  }
  Answer ask(QWidget*, const QString& caption, const QString& text, Choices choices) override {
    calls.append({"ask", caption, text});
    if (answers.isEmpty()) {
      ++unexpected;
      return choices == Choices::YesNoCancel ? Answer::Cancel : Answer::No;
    }
    return answers.takeFirst();
  }
  void warn(const QString& caption, const QString& text) override {
    calls.append({"warn", caption, text});
  }
  void showError(QWidget*, const QString& caption, const QString& text) override {
    calls.append({"error", caption, text});
  }
  void inform(QWidget*, const QString& caption, const QString& text) override {
    calls.append({"inform", caption, text});
  }
  bool choosePrinter(QWidget*, QPrinter& printer) override {
    calls.append({"print", {}, {}});
    return printerSetup && printerSetup(printer);
  }

  EncodingChoice chooseEncoding(QWidget*, const QString& fileName) override {
    calls.append({"encoding", {}, fileName});
    if (encodingChoices.isEmpty()) return ++unexpected, EncodingChoice::Cancel;
    return encodingChoices.takeFirst();
  }

  QStringList kinds() const {
    QStringList result;
    for (const PromptCall& call : calls) result.append(call.kind);
    return result;
  }
};

}  // namespace qx::shell::test
