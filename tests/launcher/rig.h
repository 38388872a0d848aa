// Shared pieces of the launcher tests: a launcher on the scripted platform
// with a data file that opens, a runner that records what it was asked to
// run, and probes that look at the screen while the launcher waits.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "launcher/keys.h"
#include "launcher/launcher.h"
#include "platform/scripted.h"

namespace launcher_test {

// A data file whose operations give the codes a test scripts.
class ScriptedDataFile : public datafile::DataFile {
 public:
  std::string Name() const override { return "FD_LAW.DAT"; }
  void Open() override { ++opens; code = open_code; }
  void Build() override { ++builds; code = build_code; }
  void Create() override { ++creates; code = create_code; }
  int ErrorCode() const override { return code; }
  std::string ErrorText() const override { return std::string(datafile::FileErrorText(code)); }

  int open_code = 0, build_code = 0, create_code = datafile::file_error::kNoCreateAttribute;
  int code = 0, opens = 0, builds = 0, creates = 0;
};

class RecordingStarter : public launcher::ViewerStarter {
 public:
  int Start(const std::string& name) override {
    commands.push_back(name);
    if (during) during();
    return status;
  }
  std::vector<std::string> commands;
  std::function<void()> during;
  int status = 0;  // what Start reports
};

struct LauncherRig {
  explicit LauncherRig(datafile::DataFile* file = nullptr) : launcher(p, file ? *file : default_file, starter) {}

  // Runs the whole program; the exit code (0 when Run returns).
  int Run() {
    try {
      return launcher.Run();
    } catch (const platform::ScriptedExit& e) {
      return e.code;
    } catch (const platform::ScriptExhausted&) {
      ADD_FAILURE() << "the launcher waited for a key the test did not give\n" << platform::DescribeScreen(p.screen);
      return -1;
    }
  }

  void Key(launcher::KeyCode code);
  void Keys(std::initializer_list<launcher::KeyCode> codes) {
    for (launcher::KeyCode c : codes) Key(c);
  }
  // Runs when the launcher next waits for a key.
  void Probe(std::function<void()> look) { p.scripted_keyboard.PushAction(std::move(look)); }

  platform::ScriptedPlatform p;
  ScriptedDataFile default_file;
  RecordingStarter starter;
  launcher::Launcher launcher;
};

// Which menu item (1-3) is shown highlighted; 0 for none.
int HighlightedItem(const platform::Screen& screen);
// Row, column text of the screen.
std::string TextAt(const platform::Screen& screen, int row, int column, int length);

}  // namespace launcher_test
