#include "viewer/output/output_commands.h"

namespace output {

void OutputCommands::Install(viewer::CommandTable& commands) {
  using viewer::Guard;
  commands.Add({"SendToFile", Guard::MaySendToFile, [this] { sender.SendToFile(); }});
  commands.Add({"PrintText", Guard::MayPrint, [this] { printing.PrintText(); }});
}

}  // namespace output
