// The launcher program: checks its data file, shows the picture menu, starts
// the two viewers and shows the information window. One Launcher object
// holds all of the program's state, so a test can run a fresh one on the
// scripted platform.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "datafile/record_file.h"
#include "launcher/field_layer.h"
#include "launcher/viewer_starter.h"
#include "platform/platform.h"

namespace launcher {

// The viewers, as the menu starts them; each name holds the byte 7Fh, which
// is part of the file's name on disk.
inline const std::string kFoundlawViewer = "FD\x7F" "LAW.EXE";
inline const std::string kAmendiaViewer = "AMENDS\x7F.EXE";

// State of the main menu.
struct MainMenuState {
  std::string MenuChoice = std::string(kMenuValueWidth, ' ');
};

// Ends the program after a fatal condition of the data-file layer: hands the
// terminal back, reports the code and text, exit code 255.
[[noreturn]] void ReportFatal(platform::Platform& platform, int code, std::string_view text,
                              const std::function<void(const std::string&)>& report);
// Writes the report to standard error.
void ReportToStandardError(const std::string& text);

class Launcher {
 public:
  Launcher(platform::Platform& platform, datafile::DataFile& data_file, ViewerStarter& starter)
      : platform_(platform), layer_(platform), data_file_(data_file), starter_(starter) {}

  // The whole program; returns its exit code.
  int Run();
  void OpenFiles();
  void OpenDataFile(datafile::DataFile& file);
  void RunMainMenu();
  void RunViewer(std::string_view name);
  void ShowInfo();

  FieldLayer& layer() { return layer_; }
  MainMenuState& menu() { return menu_; }

 private:
  void ShowDateAndTime();
  void CompleteWithCtrlEnter();
  [[noreturn]] void StopForever(const std::string& message);

  platform::Platform& platform_;
  FieldLayer layer_;
  datafile::DataFile& data_file_;
  ViewerStarter& starter_;
  MainMenuState menu_;
};

}  // namespace launcher
