// launcher: checks the data file FD_LAW.DAT, then shows the picture menu that
// starts the package's two documents. Its files are found from the folder of
// its own executable, whatever the current folder (package_layout.h).
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "datafile/law_file.h"
#include "datafile/record_file.h"
#include "datafile/settings.h"
#include "launcher/launcher.h"
#include "launcher/package_layout.h"
#include "launcher/screens.h"
#include "launcher/viewer_starter.h"
#include "platform/files.h"
#include "platform/terminal/terminal.h"

namespace {

constexpr const char* kUsage = "usage: launcher [--help | --version]\n";
constexpr const char* kHelp =
    "The docview package's picture menu: checks the data file FD_LAW.DAT and\n"
    "starts the package's two documents. Enter starts the highlighted item, F1\n"
    "shows the information window, Esc or Quit ends.\n"
    "Settings: LAUNCHER_SETTINGS names the settings file, COMSPEC a command\n"
    "interpreter to start the documents with (see the README).\n";

// --help and --version; anything else is a usage error.
int AnswerArguments(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::printf("%s%s", kUsage, kHelp);
    // Output is buffered, so a failed write may show only at the flush; it then gives exit code 1
    // instead of a false success.
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("launcher %s\n", DOCVIEW_VERSION);
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
  }
  std::fprintf(stderr, "%s", kUsage);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) return AnswerArguments(argc, argv);
  // Before the password is read: it must not reach a core dump.
  datafile::KeepOutOfCoreDumps();
  const launcher::PackageLayout layout =
      launcher::FindLayout(platform::OwnFolder(), DOCVIEW_INSTALLED_DATA_DIR, DOCVIEW_INSTALLED_READERS_DIR);
  std::string settings = datafile::SettingsPath(layout.settings);
  std::string error;
  std::optional<datafile::Secret> password =
      datafile::ReadSecretSetting(settings, datafile::kOwnerPasswordSetting, &error);
  if (!error.empty()) {
    std::fprintf(stderr, "launcher: settings file: %s\n", error.c_str());
    return 255;
  }
  if (!password || password->empty()) {
    std::fprintf(stderr, "launcher: the settings file %s has no %s setting\n", settings.c_str(),
                 datafile::kOwnerPasswordSetting);
    return 255;
  }
  const std::string data = launcher::DataFolderFor(layout.data, launcher::UserDataFolder(), error);
  if (data.empty()) {
    std::fprintf(stderr, "launcher: data file: %s\n", error.c_str());
    return 255;
  }
  try {
    platform::TerminalPlatform terminal(launcher::kMenuRows);
    datafile::RecordFile data_file(datafile::LawFileDeclaration(), data, std::move(*password),
                                   [&terminal](int code, std::string_view text) {
                                     launcher::ReportFatal(terminal, code, text, launcher::ReportToStandardError);
                                   });
    launcher::ProcessViewerStarter starter(layout.readers);
    launcher::Launcher program(terminal, data_file, starter);
    int code = program.Run();
    terminal.Exit(code);
  } catch (const platform::TerminalError& error) {
    std::fprintf(stderr, "launcher: %s\n", error.what());
    return 1;
  }
}
