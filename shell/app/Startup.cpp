#include "shell/app/Startup.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include "shell/options/OptionsDialog.h"

namespace qx::shell {

settings::StartupSettings loadSettings(OptionsDialog& dialog) {
  const settings::ConfigFile file(QFile::encodeName(dialog.configFile()).toStdString());
  settings::StartupSettings loaded = settings::loadForStartUp(file);
  dialog.setSettings(loaded.options);
  loaded.options = dialog.settings();
  const settings::WriteResult written = file.write(loaded.options, settings::kConnectionKeys);
  if (loaded.firstFailure.ok()) loaded.firstFailure = written;
  return loaded;
}

void runStartupActions(const settings::Options& options, StartupActions& actions) {
  if (options.autoLoad) {
    const QString path = QFile::decodeName(QByteArray::fromStdString(options.autoLoadFile));
    // The default "c:\" is no file, so a first start loads nothing.
    if (QFileInfo(path).isFile()) actions.loadProgram(path);
  }
  if (options.autoSave) {
    actions.startAutoSaveTimer(settings::autoSaveIntervalMs(options.autoSaveIndex));
  }
  actions.setRightEdgeColumn(settings::rightEdgeColumn(options.commentLineIndex));
  if (options.autoConnect) actions.connectLink();
}

}  // namespace qx::shell
