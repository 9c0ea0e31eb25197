#include "settings/ConfigFile.h"

#include <fstream>
#include <iterator>
#include <random>
#include <utility>

#include "settings/IniText.h"

namespace qx::settings {

ConfigFile::ConfigFile(std::filesystem::path path) : m_path(std::move(path)) {}

bool ConfigFile::exists() const {
  std::error_code error;
  return std::filesystem::is_regular_file(m_path, error);
}

std::optional<std::string> ConfigFile::readText() const {
  // A folder opens as a stream that reads nothing; only a regular file has text.
  if (!exists()) return std::nullopt;
  std::ifstream in(m_path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) return std::nullopt;
  return text;
}

WriteResult ConfigFile::failure() const { return {"Unable to write to " + m_path.string()}; }

WriteResult ConfigFile::writeText(std::string_view text) const {
  std::error_code error;
  std::filesystem::path target = m_path;
  // A link to the file stays a link: the file it names is the one replaced.
  if (std::filesystem::is_symlink(m_path, error)) {
    target = std::filesystem::weakly_canonical(m_path, error);
    if (error) return failure();
  }
  const bool existed = std::filesystem::exists(target, error);
  // A file that may not be written stays as it is, though its folder would let it be replaced.
  if (existed && !std::ofstream(target, std::ios::binary | std::ios::app)) return failure();

  // The whole new text goes to a file beside it that then takes its place, so that a write that
  // fails half way (a full disk) leaves the old file whole instead of cut short.
  std::filesystem::path temporary = target;
  temporary += ".new-" + std::to_string(std::random_device{}());
  std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
  if (!out) return failure();
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.close();
  if (out && existed) {
    const auto permissions = std::filesystem::status(target, error).permissions();
    if (!error) std::filesystem::permissions(temporary, permissions, error);
  }
  if (out) std::filesystem::rename(temporary, target, error);
  if (!out || error) {
    std::filesystem::remove(temporary, error);
    return failure();
  }
  return {};
}

WriteResult ConfigFile::create() const { return writeText(createdFileText()); }

Options ConfigFile::readOptions() const { return settings::readOptions(readText().value_or("")); }

WindowSettings ConfigFile::readWindowSettings() const {
  return settings::readWindowSettings(readText().value_or(""));
}

std::optional<std::string> ConfigFile::readValue(std::string_view key) const {
  const std::optional<std::string> text = readText();
  if (!text) return std::nullopt;
  return IniText::parse(*text).value(kSection, key);
}

WriteResult ConfigFile::writeValue(std::string_view key, std::string_view value) const {
  std::string text;
  std::error_code error;
  if (std::filesystem::exists(m_path, error)) {
    // Whatever is there and cannot be read must not be overwritten with one key.
    auto current = readText();
    if (!current) return failure();
    text = std::move(*current);
  }
  IniText ini = IniText::parse(text);
  ini.setValue(kSection, key, value);
  return writeText(ini.text());
}

std::string ConfigFile::readStimulusFile() const {
  return readValue(kStimulusFileKey).value_or("");
}

WriteResult ConfigFile::writeStimulusFile(std::string_view path) const {
  return writeValue(kStimulusFileKey, path);
}

WriteResult ConfigFile::write(const Options& options, std::span<const OptionKey> keys) const {
  for (const OptionKey key : keys) {
    if (auto result = writeValue(keyName(key), valueText(options, key)); !result.ok()) {
      return result;
    }
  }
  return {};
}

WriteResult ConfigFile::write(const WindowSettings& window) const {
  for (std::size_t module = 0; module < kModuleCount; ++module) {
    auto result = writeValue(moduleKey(module), window.selectedModules[module] ? "1" : "0");
    if (!result.ok()) return result;
  }
  if (auto result = writeValue("Top", std::to_string(window.top)); !result.ok()) return result;
  return writeValue("Left", std::to_string(window.left));
}

StartupSettings loadForStartUp(const ConfigFile& file) {
  StartupSettings loaded;
  const auto note = [&loaded](const WriteResult& result) {
    if (!result.ok() && loaded.firstFailure.ok()) loaded.firstFailure = result;
  };
  // Read before the file is created, as the main window reads them first; a created file
  // holds no other values for them.
  loaded.window = file.readWindowSettings();
  if (file.exists()) {
    loaded.options = file.readOptions();
  } else {
    const WriteResult created = file.create();
    note(created);
    // Without a file the values it would have held, not the read defaults, stand.
    loaded.options = created.ok() ? file.readOptions() : createdOptions();
  }
  loaded.options = heldByControls(loaded.options);
  // The connection keys go back at once as the dialog shows them.
  note(file.write(loaded.options, kConnectionKeys));
  return loaded;
}

}  // namespace qx::settings
