/*
 * Connects the viewer's command hooks to the search, file and printing objects.
 */
#include "viewer/output/output_commands.h"

namespace output {

// The hooks capture this, so the object must outlive their use.
void OutputCommands::Install(viewer::ViewerCommands& commands) {
  commands.FindNew = [this] { search.FindText(false); };
  commands.FindRepeat = [this] {
    if (!search.state.SearchText.empty()) search.FindText(true);
  };
  commands.SendToFile = [this] { sender.SendToFile(); };
  commands.PrintText = [this] { printing.PrintText(); };
}

}  // namespace output
