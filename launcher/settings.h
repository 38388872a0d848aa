// The launcher's settings file: lines of "name = value"; blank lines and
// lines starting with '#' are ignored; blanks around the name and the value
// are dropped. The file is launcher.settings beside the executable, or the
// file the environment variable LAUNCHER_SETTINGS names.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace launcher {

constexpr const char* kSettingsFileName = "launcher.settings";
constexpr const char* kSettingsVariable = "LAUNCHER_SETTINGS";
constexpr const char* kOwnerPasswordSetting = "owner_password";

// The value of the first line that sets name in the text of a settings file.
std::optional<std::string> FindSetting(std::string_view text, const std::string& name);
// The value of a setting, or nothing when the file or the setting is missing.
std::optional<std::string> ReadSetting(const std::string& path, const std::string& name);
// Where the settings file is: LAUNCHER_SETTINGS, or beside this executable.
std::string SettingsPath();

}  // namespace launcher
