#pragma once

// `TFMain`: the editor's main window. It builds the menu, tool bar, program editor, preview
// pages, report pane, module boxes and status bar, holds the program document and shows what
// the document says changed, and runs the resize arithmetic. Its actions are connected by the
// application; the compile and the device windows show their results through the setters here.

#include <QMainWindow>
#include <array>
#include <functional>
#include <memory>

#include "compiler/Model.h"
#include "shell/installation/StoragePaths.h"
#include "shell/window/Layout.h"
#include "shell/window/StatusPanels.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QTabWidget;
class QTimer;
class QToolBar;
class QToolButton;
class QsciLexer;
class QsciScintilla;

namespace qx::shell {

class ProgramDocument;
class Prompts;
class ReportPane;

using qx::kModuleCount;

// One action per command; a tool button shares the action of its menu item. The application
// connects them all; those marked "device" go to the device windows.
struct MainActions {
  QAction* newProgram = nullptr;             // `Nowy1`, Ctrl+N
  QAction* openProgram = nullptr;            // `Otwrz1`, Ctrl+O
  QAction* save = nullptr;                   // `Zapisz1`, Ctrl+S
  QAction* saveAs = nullptr;                 // `Zapiszjako1`
  QAction* print = nullptr;                  // `Drukuj1`, Ctrl+P
  QAction* exit = nullptr;                   // `Wyj1`
  QAction* undo = nullptr;                   // `Cofnij1`, Ctrl+Z
  QAction* redo = nullptr;                   // `Ponw1`, Shift+Ctrl+Z
  QAction* options = nullptr;                // `Opcje1`: shows the options window
  QAction* compile = nullptr;                // `Kompiluj1`, F9
  QAction* simulate = nullptr;               // `Simulate`, Ctrl+F9: shows the Simulation window
  QAction* program = nullptr;                // `Programuj1`, F5, device
  QAction* runProgram = nullptr;             // `Uruchomprogram1`, device
  QAction* pauseProgram = nullptr;           // `Zatrzymajprogram1`, device
  QAction* stopProgram = nullptr;            // `Zakoczprogram1`, device
  QAction* connectLink = nullptr;            // `Pocz1`, device
  QAction* disconnectLink = nullptr;         // `Rozacz1`, device
  QAction* simulatedModules = nullptr;       // `SimulatedModules`, device
  QAction* searchDevices = nullptr;          // `Skanujmoduy1`, device
  QAction* changeAddress = nullptr;          // `NadajAdres1`, device (checks the link, then
                                             // shows the change-address window)
  QAction* transmissionPreview = nullptr;    // `Podgldtransmisji1`: shows the preview window
  QAction* communicationSettings = nullptr;  // `Ustawieniakomunikacji1`: shows the options
  QAction* hintPanel = nullptr;              // `Panelpodpiowiedzikomend1`: shows the hint panel
  QAction* about = nullptr;                  // `Oprogramie1`
  QAction* moveLeft = nullptr;               // tool bar `SpeedButton21`, device
  QAction* moveRight = nullptr;              // tool bar `SpeedButton24`, device
  QAction* goHome = nullptr;                 // tool bar `SpeedButton22`, device
};

class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  explicit MainWindow(const StoragePaths& storage, QWidget* parent = nullptr);
  ~MainWindow() override;

  const MainActions& actions() const { return m_actions; }
  const StoragePaths& storage() const { return m_storage; }

  // Questions, warnings and dialogs; tests put their own answers here.
  void setPrompts(std::unique_ptr<Prompts> prompts);
  Prompts& prompts() const { return *m_prompts; }

  // The program editor `ProgramEdit`.
  QsciScintilla* programEditor() const { return m_programEdit; }
  // The program it holds, with its file and the file commands.
  ProgramDocument& document() const { return *m_document; }
  // Brings the program editor's page to the front.
  void showProgramEditor();
  // Brings it forward with the caret at the start of `line` (1-based) and the keyboard there.
  void showProgramLine(int line);
  void setRightEdgeColumn(int column);
  // Takes the lexer over; nullptr removes the highlighting.
  void setProgramLexer(QsciLexer* lexer);
  // Called once per preview editor, as each needs a lexer of its own.
  void setPreviewLexers(const std::function<QsciLexer*()>& makeLexer);

  // The preview pages: `qx0edit` … `qx15edit` for modules 0..15, `const_val` for variables.
  void setModuleProgram(int module, const QStringList& lines);
  void setVariables(const QStringList& lines);
  void clearPreviews();
  QsciScintilla* modulePreview(int module) const { return m_modulePreviews.at(module); }
  QsciScintilla* variablesPreview() const { return m_variablesPreview; }

  // The report pane `ErrorEdit`: appendLine, replaceLastLine, clearLines.
  ReportPane* report() const { return m_report; }

  void setStatusText(StatusPanel panel, const QString& text);
  QString statusText(StatusPanel panel) const;
  QProgressBar* progressBar() const;
  void setProgressRange(int maximum);  // minimum stays 0
  void setProgress(int value);

  // The module boxes `m0` … `m15`.
  std::array<bool, kModuleCount> moduleSelection() const;
  void setModuleSelection(const std::array<bool, kModuleCount>& selected);
  QCheckBox* moduleBox(int module) const { return m_moduleBoxes.at(module); }

  // The jog group of the tool bar, hidden at start.
  void setJogGroupVisible(bool visible);
  void setPositionReadout(const QString& text);  // the caption of `Pos`
  QString positionReadout() const;
  QComboBox* stepBox() const { return m_stepBox; }  // `move`

  // The resize arithmetic as the window applies it.
  const MainLayout& layout() const { return m_layout; }

  // The About box: version and where the settings are kept.
  void showAbout();

 signals:
  // A module box was clicked; the position read-out has already been reset.
  void moduleBoxClicked(int module);
  // The window has agreed to close; the link is to be disconnected now.
  void closing();

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void createActions();
  void createMenus();
  void createToolBar();
  void createPages();
  void createModuleRow();
  void applyLayout();
  // The document's changes on the title, the status bar, the pages, the report and the bar.
  void showDocumentChanges();

  StoragePaths m_storage;
  std::unique_ptr<Prompts> m_prompts;
  MainActions m_actions;

  QWidget* m_client = nullptr;
  QToolBar* m_toolBar = nullptr;
  QTabWidget* m_programTabs = nullptr;
  QsciScintilla* m_programEdit = nullptr;
  QTabWidget* m_program = nullptr;
  std::array<QsciScintilla*, kModuleCount> m_modulePreviews{};
  QsciScintilla* m_variablesPreview = nullptr;
  ReportPane* m_report = nullptr;
  StatusPanels* m_statusPanels = nullptr;
  std::array<QCheckBox*, kModuleCount> m_moduleBoxes{};
  std::array<QLabel*, kModuleCount> m_moduleLabels{};
  QToolButton* m_positionReadout = nullptr;
  QComboBox* m_stepBox = nullptr;
  QList<QAction*> m_jogGroup;  // tool bar entries shown and hidden together
  ProgramDocument* m_document = nullptr;

  MainLayout m_layout = designedLayout();
};

// "QX editor  -  [" followed by the path, or by "New" for an untitled program, and "]".
QString windowTitleFor(const QString& programFile);

// "QX editor \n\rversion: 1.17 EN", the version written with the locale's decimal separator.
QString aboutText();

}  // namespace qx::shell
