/*
 * Gives the settings tests a scratch folder that lives as long as its object, whole-file byte
 * access, and the text expected of a newly created settings file. Tests build paths from the
 * folder, put bytes there, run the code and compare what is read back byte for byte.
 */
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>

namespace qx::settings::testing {

// A fresh folder under the system temp folder, removed with everything in it.
class TempFolder {
 public:
  TempFolder() {
    // mkdtemp replaces the six X characters in place, so it needs a writable string, which then
    // holds the real path.
    std::string pattern = (std::filesystem::temp_directory_path() / "qx-settings-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
  }
  ~TempFolder() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
  }
  // A copy would remove the same folder a second time, while the other object still used it.
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return m_path; }

 private:
  std::filesystem::path m_path;
};

// Binary mode keeps \r\n as it is. A file that cannot be opened reads as an empty string.
inline std::string readBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces the old content. A failed open or write is not reported to the caller.
inline void writeBytes(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The file the editor creates at first start, written out by hand.
inline constexpr std::string_view kCreatedFile =
    "[Options]\r\n"
    "LogParameters=1\r\n"
    "LogFunctions=1\r\n"
    "AutoSave=1\r\n"
    "AutoSaveTime=5\r\n"
    "AutoLoad=1\r\n"
    "AutoLoadFile=c:\\\r\n"
    "DebugFile=1\r\n"
    "SaveComp=1\r\n"
    "CommentLine=50\r\n"
    "ProgQx0=0\r\n"
    "ProgQx1=0\r\n"
    "ProgQx2=0\r\n"
    "ProgQx3=0\r\n"
    "ProgQx4=0\r\n"
    "ProgQx5=0\r\n"
    "ProgQx6=0\r\n"
    "ProgQx7=0\r\n"
    "ProgQx8=0\r\n"
    "ProgQx9=0\r\n"
    "ProgQx10=0\r\n"
    "ProgQx11=0\r\n"
    "ProgQx12=0\r\n"
    "ProgQx13=0\r\n"
    "ProgQx14=0\r\n"
    "ProgQx15=0\r\n"
    "AutoConnect=0\r\n"
    "CommandHelp=0\r\n"
    "ConUsb=0\r\n"
    "ConRS=1\r\n"
    "ConCom=0\r\n"
    "ConBr=0\r\n";

}  // namespace qx::settings::testing
