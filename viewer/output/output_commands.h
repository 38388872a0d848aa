// The viewer's output and search commands together, and their place in
// the viewer's command hooks (F, R, T, P).
#pragma once

#include "platform/printer_channel.h"
#include "viewer/core/viewer.h"
#include "viewer/output/printing.h"
#include "viewer/output/prompts.h"
#include "viewer/output/search.h"
#include "viewer/output/send_to_file.h"

namespace output {

class OutputCommands {
 public:
  OutputCommands(viewer::Viewer& viewer, platform::PrinterChannel& printer)
      : prompts(viewer), search(viewer, prompts), sender(viewer, prompts), printing(viewer, prompts, printer) {}

  Prompts prompts;
  Search search;
  FileSender sender;
  Printing printing;

  // Fills the viewer's hooks for F, R, T and P.
  void Install(viewer::ViewerCommands& commands);
};

}  // namespace output
