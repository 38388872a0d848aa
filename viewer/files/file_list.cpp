#include "viewer/files/file_list.h"

#include "platform/keys.h"

namespace files {

std::string FileList::Title() const {
  std::string title = state.Files[state.Current].source.name;
  if (state.Files.size() > 1)
    title += " (" + std::to_string(state.Current + 1) + " of " + std::to_string(state.Files.size()) + ")";
  return title;
}

void FileList::Install(viewer::Viewer& viewer) {
  state.Step = 0;
  viewer.status().SetFileName(Title());
  viewer.commands.Add({"NextFile", viewer::Guard::None, [this, &viewer] { Go(viewer, 1); }});
  viewer.commands.Add({"PreviousFile", viewer::Guard::None, [this, &viewer] { Go(viewer, -1); }});
  viewer.commands.Add({"FileCommand", viewer::Guard::None, [this, &viewer] { FileCommand(viewer); }});
}

bool FileList::TakeStep() {
  if (state.Step == 0) return false;
  state.Current = static_cast<std::size_t>(static_cast<long>(state.Current) + state.Step);
  state.Step = 0;
  return true;
}

void FileList::Go(viewer::Viewer& viewer, int step) {
  const long to = static_cast<long>(state.Current) + step;
  if (to < 0 || to >= static_cast<long>(state.Files.size())) {
    viewer.status().ShowStatusMessage(step > 0 ? "No next file" : "No previous file");
    return;
  }
  state.Files[state.Current].place = viewer.window().FirstLine;
  state.Step = step;
  viewer.EndCommandLoop();
}

// ":" then a letter, as less users type it.
void FileList::FileCommand(viewer::Viewer& viewer) {
  viewer.status().ShowStatusMessage(":");
  const platform::KeyEvent typed = viewer.toolkit().ReadKey();
  viewer.status().EndMessage();
  if (typed.Extended()) return;
  if (typed.ch == 'n' || typed.ch == 'N') Go(viewer, 1);
  else if (typed.ch == 'p' || typed.ch == 'P') Go(viewer, -1);
}

}  // namespace files
