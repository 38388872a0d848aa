// Where the launcher's files are. Beside the executable when the settings
// file is there (the build's package folder); otherwise in the installed
// package's folders, given relative to the executable's folder. The data
// file and its key file are used where they are when this user owns the
// data file or may write it (a read-only file of the user's own is still
// refused, as the data-file layer says). A user who may do neither, as
// every user but the installer of a system-wide package, works on a copy of
// their own in the user's data folder, made from the installed files on the
// first start, and made again when the installed data file has changed.
#pragma once

#include <string>

namespace launcher {

struct PackageLayout {
  std::string settings;  // the settings file (LAUNCHER_SETTINGS overrides it)
  std::string data;      // the folder of the shipped data file and key file
  std::string readers;   // the folder of the two viewers
};

// The layout for an executable in the folder here.
PackageLayout FindLayout(const std::string& here, const std::string& installed_data, const std::string& installed_readers);

// This user's data folder for the package: $XDG_DATA_HOME/docview, or
// ~/.local/share/docview.
std::string UserDataFolder();

// The folder whose data file the launcher opens: data itself, or the user's
// own copy (made, with the key file, when it is missing). "" with a one-line
// reason in error when a copy was needed and could not be made.
std::string DataFolderFor(const std::string& data, const std::string& user_folder, std::string& error);

}  // namespace launcher
