#pragma once

// config.ini on disk. Every write reads the file, changes one key and puts the whole new text in
// the file's place, so a failure leaves the keys written before it, and the file itself, whole.
// Nothing here throws or prints: a failed write comes back as the text the editor shows.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "result/Result.h"
#include "settings/Options.h"

namespace qx::settings {

// A failed write says "Unable to write to " + the file's path.
using WriteResult = qx::Result<>;

class ConfigFile {
 public:
  explicit ConfigFile(std::filesystem::path path);

  const std::filesystem::path& path() const { return m_path; }

  // A regular file, or a link to one, is at the path.
  bool exists() const;
  // Writes createdFileText() as the whole file.
  WriteResult create() const;

  // A missing or unreadable file reads as all defaults.
  Options readOptions() const;
  WindowSettings readWindowSettings() const;

  // Writes `keys` from `options` one at a time, in order; stops at the first failure.
  WriteResult write(const Options& options, std::span<const OptionKey> keys) const;
  // ProgQx0..ProgQx15, then Top and Left, one at a time; stops at the first failure.
  WriteResult write(const WindowSettings& window) const;
  // One key of section "Options" as written; nothing when the key or the file is absent.
  std::optional<std::string> readValue(std::string_view key) const;
  // One key of section "Options"; every other byte of the file stays as it was.
  WriteResult writeValue(std::string_view key, std::string_view value) const;

  // SimInputs: the stimulus file of the simulation window; empty while never set. The key is
  // written only when the user chooses a file.
  std::string readStimulusFile() const;
  WriteResult writeStimulusFile(std::string_view path) const;

 private:
  std::optional<std::string> readText() const;
  WriteResult writeText(std::string_view text) const;
  WriteResult failure() const;

  std::filesystem::path m_path;
};

// The settings a start of the editor works with, and the first write that failed on the way.
struct StartupSettings {
  Options options;
  WindowSettings window;
  WriteResult firstFailure;
};

// What a start reads, before any window exists: the window's keys, the file created when
// missing (the values it would have held stand when that fails), the options as the dialog's
// controls hold them; then the connection keys written back.
StartupSettings loadForStartUp(const ConfigFile& file);

}  // namespace qx::settings
