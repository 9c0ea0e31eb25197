#include "shell/app/Startup.h"

#include <QFileInfo>

#include "shell/installation/FileNames.h"

namespace qx::shell {

void runStartupActions(const settings::Options& options, StartupActions& actions) {
  if (options.autoLoad) {
    const QString path = fileNameFromBytes(options.autoLoadFile);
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
