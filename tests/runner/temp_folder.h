// A private folder for one test, with helpers to make programs in it, and
// environment changes that are undone when the test ends.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>

namespace runner_test {

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "runner_test_XXXXXX").string();
    char* made = mkdtemp(pattern.data());
    if (made != nullptr) path_ = made;
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  std::string Folder(const std::string& name) const {
    std::filesystem::create_directories(*this / name);
    return *this / name;
  }
  // A file with the given content and permission bits.
  std::string File(const std::string& name, const std::string& content, mode_t mode = 0644) const {
    std::string file = *this / name;
    std::ofstream(file, std::ios::binary) << content;
    chmod(file.c_str(), mode);
    return file;
  }
  // A shell script that writes its name as "ran <name>" and then each of
  // its arguments on a line of its own into the file `out`.
  std::string Script(const std::string& name, const std::string& out, mode_t mode = 0755) const {
    return File(name, "#!/bin/sh\n{ echo \"ran " + name + "\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > '" + out + "'\n", mode);
  }

 private:
  std::string path_;
};

inline std::string ReadAll(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Environment variables and the current folder, put back on destruction.
class Environment {
 public:
  ~Environment() {
    for (auto& [name, value] : saved_) {
      if (value) setenv(name.c_str(), value->c_str(), 1);
      else unsetenv(name.c_str());
    }
    if (!cwd_.empty()) std::filesystem::current_path(cwd_);
  }
  void Set(const std::string& name, const std::string& value) {
    Remember(name);
    setenv(name.c_str(), value.c_str(), 1);
  }
  void ChangeFolder(const std::string& folder) {
    if (cwd_.empty()) cwd_ = std::filesystem::current_path().string();
    std::filesystem::current_path(folder);
  }

 private:
  void Remember(const std::string& name) {
    if (saved_.count(name)) return;
    const char* value = std::getenv(name.c_str());
    saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
  }
  std::map<std::string, std::optional<std::string>> saved_;
  std::string cwd_;
};

}  // namespace runner_test
