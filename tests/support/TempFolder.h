#pragma once

// The one temporary folder of the tests: fresh under the system temp folder, removed with
// everything in it; and whole files read and written as bytes.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>

namespace qx::test {

class TempFolder {
 public:
  // A name nobody holds, taken by creating it (as mkdtemp does, and on Windows too).
  TempFolder() {
    static std::mt19937_64 random{std::random_device{}()};
    static constexpr char kLetters[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    const auto base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string name = "qx-test-";
      for (int i = 0; i < 8; ++i) name += kLetters[random() % 36];
      std::error_code error;
      if (std::filesystem::create_directory(base / name, error)) {
        m_path = base / name;
        return;
      }
      if (error) break;
    }
    throw std::runtime_error("cannot make a temporary folder");
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return m_path; }

 private:
  std::filesystem::path m_path;
};

inline std::string readBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeBytes(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace qx::test
