#include "launcher/settings.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "platform/files.h"

namespace launcher {

namespace {

std::string Trimmed(const std::string& text) {
  std::size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  std::size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

}  // namespace

std::optional<std::string> FindSetting(std::string_view text, const std::string& name) {
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string trimmed = Trimmed(std::string(text.substr(0, end)));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (trimmed.empty() || trimmed[0] == '#') continue;
    std::size_t equals = trimmed.find('=');
    if (equals == std::string::npos) continue;
    if (Trimmed(trimmed.substr(0, equals)) == name) return Trimmed(trimmed.substr(equals + 1));
  }
  return std::nullopt;
}

std::optional<std::string> ReadSetting(const std::string& path, const std::string& name) {
  std::ifstream in(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return FindSetting(text, name);
}

std::string SettingsPath() {
  if (const char* named = std::getenv(kSettingsVariable); named != nullptr && *named != '\0') return named;
  return platform::Join(platform::OwnFolder(), kSettingsFileName);
}

}  // namespace launcher
