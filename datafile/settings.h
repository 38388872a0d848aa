// The launcher's settings file: lines of "name = value"; blank lines and
// lines starting with '#' are ignored; blanks around the name and the value
// are dropped. The file is the package's launcher.settings (see
// package_layout.h), or the file the environment variable LAUNCHER_SETTINGS
// names.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "datafile/secret.h"

namespace datafile {

constexpr const char* kSettingsFileName = "launcher.settings";
constexpr const char* kSettingsVariable = "LAUNCHER_SETTINGS";
constexpr const char* kOwnerPasswordSetting = "owner_password";

// The value of the first line that sets name in the text of a settings
// file, pointing into the text.
std::optional<std::string_view> FindSetting(std::string_view text, std::string_view name);
// The value of a setting, or nothing when the file or the setting is
// missing. The file is read whole (a regular file up to
// platform::kWholeFileLimit); when it cannot be, error (if given) gets the
// one-line reason.
std::optional<std::string> ReadSetting(const std::string& path, const std::string& name, std::string* error = nullptr);
// The same for a secret, which is copied nowhere but into the result.
std::optional<Secret> ReadSecretSetting(const std::string& path, const std::string& name, std::string* error = nullptr);
// Where the settings file is: LAUNCHER_SETTINGS, or the package's own.
std::string SettingsPath(const std::string& packaged);

}  // namespace datafile
