#pragma once

// The application's settings value and the one writer of config.ini: every key is written from
// this value through the core's store, at the moments the user's actions name. The options
// dialog edits the value; the windows that keep a choice hand it here.

#include <QObject>
#include <QString>
#include <array>
#include <cstdint>
#include <vector>

#include "settings/ConfigFile.h"
#include "settings/Options.h"

namespace qx::shell {

class OptionsDialog;

class SettingsStore final : public QObject {
  Q_OBJECT

 public:
  // `configFile` is the full path of config.ini. Nothing is read before load().
  explicit SettingsStore(const QString& configFile, QObject* parent = nullptr);

  // Reads config.ini, creating it when missing, and writes the connection keys back as the
  // options dialog shows them. The first write that failed is for the caller to show once a
  // window exists.
  [[nodiscard]] settings::WriteResult load();

  // The value as the user last left it; what config.ini holds may be older (Cancel).
  const settings::Options& options() const { return m_options; }
  // Top, Left and ProgQx0..ProgQx15 as load() found them.
  const settings::WindowSettings& windowAtStart() const { return m_windowAtStart; }

  // Shows the value in `dialog` and follows it: every edit changes the value; a connection
  // control writes the connection keys, OK the dialog's keys (then hides it), the device entry
  // the device. A failure is told through writeFailed. `dialog` must outlive this object.
  void editWith(OptionsDialog& dialog);

  // AutoLoadFile := `programFile`, unless that is empty (a never-saved program).
  [[nodiscard]] settings::WriteResult keepAutoLoadFile(const QString& programFile);
  // ProgQx0..ProgQx15, Top and Left.
  [[nodiscard]] settings::WriteResult keepWindow(const settings::WindowSettings& window);
  // SimModules: the modules chosen in "Simulated modules...".
  [[nodiscard]] settings::WriteResult keepSimulatedModules(std::vector<std::uint8_t> modules);
  // SimInputs: the simulation's stimulus file.
  [[nodiscard]] settings::WriteResult keepStimulusFile(const QString& path);

 signals:
  // "Unable to write to " + the file's path, once per action of the dialog.
  void writeFailed(const QString& message);

 private:
  // The dialog's edit, with the values it does not edit kept from this value.
  void takeEdit(const settings::Options& edited);
  void report(const settings::WriteResult& result);
  settings::WriteResult keepDevice();

  settings::ConfigFile m_file;
  settings::Options m_options;
  settings::WindowSettings m_windowAtStart;
  // ConDevice as last read or written: an entry that changes nothing is not written.
  std::string m_storedDevicePath;
  OptionsDialog* m_dialog = nullptr;
};

}  // namespace qx::shell
