#include "launcher/package_layout.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "datafile/law_file.h"
#include "datafile/settings.h"
#include "platform/files.h"

namespace launcher {

namespace {

bool Exists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0;
}

// The folder and the folders above it, made private to this user where new.
bool MakeFolders(const std::string& folder) {
  if (folder.empty() || Exists(folder)) return true;
  if (!MakeFolders(platform::FolderOf(folder))) return false;
  return mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

// Copies one file into the folder, private to this user.
bool CopyInto(const std::string& from, const std::string& folder, const std::string& name, std::string& error) {
  std::vector<std::uint8_t> bytes;
  if (!platform::ReadWholeFile(from, bytes, error)) return false;
  std::string to = platform::Join(folder, name);
  if (int code = platform::ReplaceFile(to, bytes, 0600); code != 0) {
    error = "cannot write " + to + ": " + std::strerror(code);
    return false;
  }
  return true;
}

}  // namespace

PackageLayout FindLayout(const std::string& here, const std::string& installed_data, const std::string& installed_readers) {
  if (Exists(platform::Join(here, datafile::kSettingsFileName)))
    return {platform::Join(here, datafile::kSettingsFileName), here, here};
  std::string data = platform::Join(here, installed_data);
  return {platform::Join(data, datafile::kSettingsFileName), data, platform::Join(here, installed_readers)};
}

std::string UserDataFolder() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg == '/') return platform::Join(xdg, "docview");
  std::string home;
  if (const char* h = std::getenv("HOME"); h != nullptr && *h != '\0') home = h;
  else if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr) home = entry->pw_dir;
  return platform::Join(home, ".local/share/docview");
}

std::string DataFolderFor(const std::string& data, const std::string& user_folder, std::string& error) {
  const datafile::FileDeclaration declaration = datafile::LawFileDeclaration();
  const std::string shipped = platform::Join(data, declaration.name);
  struct stat info {};
  if (stat(shipped.c_str(), &info) != 0 || info.st_uid == geteuid() || access(shipped.c_str(), W_OK) == 0) return data;
  // The launcher never writes the data file itself, so a copy unlike the
  // installed file means the package was updated: the copy is made again.
  std::vector<std::uint8_t> installed, copied;
  std::string unused;
  if (platform::ReadWholeFile(shipped, installed, unused) &&
      platform::ReadWholeFile(platform::Join(user_folder, declaration.name), copied, unused) && copied == installed)
    return user_folder;
  if (!MakeFolders(user_folder)) {
    error = "cannot make " + user_folder + ": " + std::strerror(errno);
    return {};
  }
  // The key file first: a data file without it is rebuilt, not the reverse.
  for (int key = 1; key <= static_cast<int>(declaration.keys.size()); ++key) {
    std::string name = declaration.KeyFileName(key);
    if (Exists(platform::Join(data, name)) && !CopyInto(platform::Join(data, name), user_folder, name, error)) return {};
  }
  if (!CopyInto(shipped, user_folder, declaration.name, error)) return {};
  return user_folder;
}

}  // namespace launcher
