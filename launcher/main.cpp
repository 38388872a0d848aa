// launcher: checks the data file FD_LAW.DAT, then shows the picture menu that
// starts the package's two documents. The data file, its key file and the
// two readers are found beside the launcher's own executable, whatever the
// current folder. It takes no arguments beyond --help and --version.
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "launcher/launcher.h"
#include "launcher/record_file.h"
#include "launcher/settings.h"
#include "launcher/viewer_starter.h"
#include "platform/files.h"
#include "platform/terminal.h"

namespace {

constexpr int kUsageExit = 2;

constexpr const char* kUsage =
    "Usage: launcher [--help | --version]\n"
    "Checks the data file FD_LAW.DAT, then shows the picture menu that starts\n"
    "either of the package's two documents; F1 shows the information window.\n"
    "The data file, its key file and the two readers are found beside the\n"
    "launcher. Settings:\n"
    "  LAUNCHER_SETTINGS  the settings file (default launcher.settings beside it)\n"
    "  COMSPEC            the command interpreter that starts a reader\n"
    "  NO_COLOR           show the menu as on a monochrome adapter\n";

// --help and --version answer and end; other options are refused. The
// exit code when the program ends here.
std::optional<int> AnswerCommandLine(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--help") return std::fputs(kUsage, stdout) >= 0 && std::fflush(stdout) == 0 ? 0 : 1;
    if (argument == "--version")
      return std::printf("launcher %s\n", DOCVIEW_VERSION) > 0 && std::fflush(stdout) == 0 ? 0 : 1;
    if (argument.starts_with("--")) {
      std::fprintf(stderr, "launcher: unknown option %s\nTry 'launcher --help' for the options.\n", argv[i]);
      return kUsageExit;
    }
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  if (std::optional<int> code = AnswerCommandLine(argc, argv)) return *code;
  // Before the password is read: it must not reach a core dump.
  launcher::KeepOutOfCoreDumps();
  std::string settings = launcher::SettingsPath();
  std::string error;
  std::optional<launcher::Secret> password = launcher::ReadSecretSetting(settings, launcher::kOwnerPasswordSetting, &error);
  if (!error.empty()) {
    std::fprintf(stderr, "launcher: settings file: %s\n", error.c_str());
    return 255;
  }
  if (!password || password->empty()) {
    std::fprintf(stderr, "launcher: the settings file %s has no %s setting\n", settings.c_str(), launcher::kOwnerPasswordSetting);
    return 255;
  }
  try {
    platform::TerminalPlatform terminal;
    const std::string folder = platform::OwnFolder();
    launcher::RecordFile data_file(launcher::LawFileDeclaration(), folder, std::move(*password), [&terminal](int code, std::string_view text) {
      launcher::ReportFatal(terminal, code, text, launcher::ReportToStandardError);
    });
    launcher::ProcessViewerStarter starter(folder);
    launcher::Launcher program(terminal, data_file, starter);
    int code = program.Run();
    terminal.Exit(code);
  } catch (const platform::TerminalError& error) {
    std::fprintf(stderr, "launcher: %s\n", error.what());
    return 1;
  }
}
