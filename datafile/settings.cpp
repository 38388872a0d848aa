#include "datafile/settings.h"

#include <cstdlib>

#include "platform/files.h"

namespace datafile {

namespace {

std::string_view Trimmed(std::string_view text) {
  std::size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  std::size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

}  // namespace

std::optional<std::string_view> FindSetting(std::string_view text, std::string_view name) {
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = Trimmed(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.empty() || line[0] == '#') continue;
    std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    if (Trimmed(line.substr(0, equals)) == name) return Trimmed(line.substr(equals + 1));
  }
  return std::nullopt;
}

namespace {

// Looks the setting up in the whole file and hands its value to take. The
// file may hold a secret: its bytes are read into guarded memory only,
// which is wiped when it is let go.
template <typename Value, typename Take>
std::optional<Value> LookUp(const std::string& path, const std::string& name, std::string* error, Take take) {
  Secret bytes;
  std::size_t size = 0;
  std::string reason;
  auto storage = [&bytes](std::size_t file_size) {
    bytes = Secret(file_size);
    return bytes.data();
  };
  if (!platform::ReadWholeFileInto(path, storage, size, reason)) {
    if (error != nullptr) *error = reason;
    return std::nullopt;
  }
  std::optional<std::string_view> found =
      FindSetting(std::string_view(reinterpret_cast<const char*>(bytes.data()), size), name);
  std::optional<Value> value;
  if (found) value.emplace(take(*found));
  return value;
}

}  // namespace

std::optional<std::string> ReadSetting(const std::string& path, const std::string& name, std::string* error) {
  return LookUp<std::string>(path, name, error, [](std::string_view v) { return std::string(v); });
}

std::optional<Secret> ReadSecretSetting(const std::string& path, const std::string& name, std::string* error) {
  return LookUp<Secret>(path, name, error, [](std::string_view v) { return Secret(v); });
}

std::string SettingsPath(const std::string& packaged) {
  if (const char* named = std::getenv(kSettingsVariable); named != nullptr && *named != '\0') return named;
  return packaged;
}

}  // namespace datafile
