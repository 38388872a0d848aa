// launcher: checks the data file FD_LAW.DAT, then shows the picture menu that
// starts the package's two documents. The data file, its key file and the
// two readers are found beside the launcher's own executable, whatever the
// current folder.
#include <cstdio>
#include <optional>
#include <string>

#include "launcher/launcher.h"
#include "launcher/record_file.h"
#include "launcher/settings.h"
#include "launcher/viewer_starter.h"
#include "platform/files.h"
#include "platform/terminal.h"

int main() {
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
