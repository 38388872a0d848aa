// The files named on the command line, shown one at a time: ] and :n go to
// the next, [ and :p to the previous, and each keeps where its window
// stood, so that coming back to it shows the same text.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "image/document.h"
#include "viewer/core/viewer.h"
#include "viewer/files/file_source.h"
#include "viewer/files/image_cache.h"

namespace files {

struct FileEntry {
  FileSource source;
  SourceImage image;  // as laid out for the window
  std::optional<image::LineNumber> place;  // the window's top line when it was left
};

struct FileListState {
  std::vector<FileEntry> Files;
  std::size_t Current = 0;  // the file on show
  int Step = 0;  // asked for by a key: +1 next, -1 previous
};

class FileList {
 public:
  FileListState state;

  // The title row's name of the file on show: "README.md (2 of 5)", or the
  // name alone for a single file.
  std::string Title() const;
  // Joins the viewer that shows the current file: its keys and title row.
  void Install(viewer::Viewer& viewer);
  // The step the keys asked for is taken; false when none was.
  bool TakeStep();

 private:
  void Go(viewer::Viewer& viewer, int step);
  void FileCommand(viewer::Viewer& viewer);
};

}  // namespace files
