#include "viewer/output/output_commands.h"

namespace output {

void OutputCommands::Install(viewer::ViewerCommands& commands) {
  commands.SendToFile = [this] { sender.SendToFile(); };
  commands.PrintText = [this] { printing.PrintText(); };
}

}  // namespace output
