/*
 * Keeps the application's options in memory and writes chosen groups of keys from them to the
 * config file. Each dialog signal first merges its edit through takeEdit, so a write that follows
 * uses the merged value. load() has to come before editWith(), which fills the dialog from the
 * loaded options. Failures of dialog writes leave through writeFailed, while the public keep
 * methods return theirs to the caller.
 */
#include "shell/app/SettingsStore.h"

#include "settings/SimulatedModules.h"
#include "shell/installation/FileNames.h"
#include "shell/options/OptionsDialog.h"

namespace qx::shell {

SettingsStore::SettingsStore(const QString& configFile, QObject* parent)
    : QObject(parent), m_file(filesystemPath(configFile)) {}

settings::WriteResult SettingsStore::load() {
  settings::StartupSettings loaded = settings::loadForStartUp(m_file);
  m_options = std::move(loaded.options);
  m_windowAtStart = loaded.window;
  m_storedDevicePath = m_options.devicePath;
  return loaded.firstFailure;
}

void SettingsStore::editWith(OptionsDialog& dialog) {
  m_dialog = &dialog;
  dialog.setSettings(m_options);
  connect(&dialog, &OptionsDialog::settingsEdited, this, &SettingsStore::takeEdit);
  connect(&dialog, &OptionsDialog::connectionChanged, this,
          [this](const settings::Options& edited) {
            takeEdit(edited);
            report(m_file.write(m_options, settings::kConnectionKeys));
          });
  connect(&dialog, &OptionsDialog::okPressed, this, [this](const settings::Options& edited) {
    takeEdit(edited);
    const settings::WriteResult result = m_file.write(m_options, settings::kDialogKeys);
    // On a failure the dialog stays open with the user's values, so nothing is lost.
    if (result.ok()) m_dialog->hide();
    report(result);
  });
  connect(&dialog, &OptionsDialog::deviceEntered, this, [this](const settings::Options& edited) {
    takeEdit(edited);
    report(keepDevice());
  });
}

void SettingsStore::takeEdit(const settings::Options& edited) {
  // The dialog's copy was filled in editWith() and may be older than these three values, which the
  // keep methods below change; taking them from the edit would undo a later choice.
  settings::Options next = edited;
  next.autoLoadFile = m_options.autoLoadFile;
  next.simulatedModules = m_options.simulatedModules;
  next.stimulusFile = m_options.stimulusFile;
  m_options = std::move(next);
}

void SettingsStore::report(const settings::WriteResult& result) {
  if (!result.ok()) emit writeFailed(fileNameFromBytes(result.error));
}

settings::WriteResult SettingsStore::keepDevice() {
  if (m_options.devicePath == m_storedDevicePath) return {};
  settings::WriteResult result =
      m_file.write(m_options, std::array{settings::OptionKey::ConDevice});
  // Moves only after a successful write, so entering the same device again after a failure tries
  // the write once more.
  if (result.ok()) m_storedDevicePath = m_options.devicePath;
  return result;
}

settings::WriteResult SettingsStore::keepAutoLoadFile(const QString& programFile) {
  if (programFile.isEmpty()) return {};
  // Written from a copy, so a failed write leaves the previous file name in m_options.
  settings::Options next = m_options;
  next.autoLoadFile = fileNameBytes(programFile);
  settings::WriteResult result = m_file.write(next, std::array{settings::OptionKey::AutoLoadFile});
  if (result.ok()) m_options = std::move(next);
  return result;
}

settings::WriteResult SettingsStore::keepWindow(const settings::WindowSettings& window) {
  return m_file.write(window);
}

settings::WriteResult SettingsStore::keepSimulatedModules(std::vector<std::uint8_t> modules) {
  // Changed before the write, so the running application uses the new modules even if storing them
  // fails.
  m_options.simulatedModules = std::move(modules);
  return settings::writeSimulatedModules(m_file, m_options.simulatedModules);
}

settings::WriteResult SettingsStore::keepStimulusFile(const QString& path) {
  m_options.stimulusFile = fileNameBytes(path);
  return m_file.writeStimulusFile(m_options.stimulusFile);
}

}  // namespace qx::shell
