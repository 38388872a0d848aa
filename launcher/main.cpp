// launcher: checks the data file FD_LAW.DAT in the current folder, then shows
// the picture menu that starts the package's two documents.
#include <cstdio>
#include <optional>
#include <string>

#include "launcher/launcher.h"
#include "launcher/program_runner.h"
#include "launcher/record_file.h"
#include "launcher/settings.h"
#include "platform/terminal.h"

int main() {
  std::string settings = launcher::SettingsPath();
  std::optional<std::string> password = launcher::ReadSetting(settings, launcher::kOwnerPasswordSetting);
  if (!password || password->empty()) {
    std::fprintf(stderr, "launcher: the settings file %s has no %s setting\n", settings.c_str(), launcher::kOwnerPasswordSetting);
    return 255;
  }
  try {
    platform::TerminalPlatform terminal;
    launcher::RecordFile data_file(launcher::LawFileDeclaration(), "", std::move(*password), [&terminal](int code, std::string_view text) {
      launcher::ReportFatal(terminal, code, text, launcher::ReportToStandardError);
    });
    launcher::InterpreterRunner runner;
    launcher::Launcher program(terminal, data_file, runner);
    int code = program.FD_LAW();
    terminal.Exit(code);
  } catch (const platform::TerminalError& error) {
    std::fprintf(stderr, "launcher: %s\n", error.what());
    return 1;
  }
}
