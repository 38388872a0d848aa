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
  int width = 0;  // the width Markdown was filled to
  std::optional<image::LineNumber> place;  // the window's top line when it was left
  std::string search;  // its last search when it was left
};

struct FileListState {
  std::vector<FileEntry> Files;
  std::size_t Current = 0;  // the file on show
  int Step = 0;  // asked for by a key: +1 next, -1 previous
  bool Reopen = false;  // the file on show was laid out anew: show it again
  CacheSetup Cache;  // where layouts are made and kept
  int AskedWidth = 0;  // --width, 0 for the window's
};

// The line of `to` that shows the text `from` shows at line `top`: the one
// that holds the same word of the document, counted from its start, so
// that text filled to another width keeps its place.
image::LineNumber SameTextLine(const image::Document& from, image::LineNumber top, const image::Document& to);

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
  // Lays Markdown out again when the window's width asks for another
  // width, keeping the place the entry has (or `top` of its present
  // layout); true when it did.
  bool Refit(FileEntry& entry, int columns, std::optional<image::LineNumber> top);

 private:
  void Go(viewer::Viewer& viewer, int step);
  void FileCommand(viewer::Viewer& viewer);
  void Resized(viewer::Viewer& viewer);
};

}  // namespace files
