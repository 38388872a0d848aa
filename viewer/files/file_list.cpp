#include "viewer/files/file_list.h"

#include "platform/keys.h"
#include "viewer/core/own_document.h"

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
  viewer.hooks.AfterResize = [this, &viewer] { Resized(viewer); };
}

namespace {

std::size_t WordsIn(std::string_view text) {
  std::size_t words = 0;
  bool in_word = false;
  for (char c : text) {
    const bool blank = c == ' ' || c == '\t';
    if (!blank && !in_word) ++words;
    in_word = !blank;
  }
  return words;
}

}  // namespace

image::LineNumber SameTextLine(const image::Document& from, image::LineNumber top, const image::Document& to) {
  image::LineDecoderState decoder;
  std::size_t before = 0;
  for (image::LineNumber line = 1; line < top && line <= from.LineCount(); ++line)
    before += WordsIn(from.GetLineText(line, decoder, false));
  image::LineDecoderState other;
  std::size_t seen = 0;
  for (image::LineNumber line = 1; line <= to.LineCount(); ++line) {
    seen += WordsIn(to.GetLineText(line, other, false));
    if (seen > before) return line;
  }
  return std::max<image::LineNumber>(to.LineCount(), 1);
}

bool FileList::Refit(FileEntry& entry, int columns, std::optional<image::LineNumber> top) {
  if (entry.source.kind != SourceKind::Markdown) return false;
  const int width = ProseWidth(columns, state.AskedWidth);
  if (width == entry.width) return false;
  // Laid out where no one sees docimage's words: the screen is the viewer's.
  SourceImage image = ImageOf(entry.source, width, state.Cache, -1);
  if (!image.error.empty()) return false;  // the layout it has stays
  viewer::LoadedDocument now = viewer::DocumentFromBytes(image.bytes, image.keeper);
  viewer::LoadedDocument before = viewer::DocumentFromBytes(entry.image.bytes, entry.image.keeper);
  if (!now.document || !before.document) return false;
  if (!top) top = entry.place;
  if (top) entry.place = SameTextLine(*before.document, *top, *now.document);
  entry.image = std::move(image);
  entry.width = width;
  return true;
}

// A window of another width shows the Markdown laid out to it, at once:
// the command loop ends and the file is shown again at the same text.
void FileList::Resized(viewer::Viewer& viewer) {
  if (viewer.Shown() != viewer::ViewShown::Text) return;
  if (!Refit(state.Files[state.Current], viewer.platform().screen.Columns(), viewer.window().FirstLine)) return;
  state.Reopen = true;
  viewer.EndCommandLoop();
  viewer.platform().end_wait_after_resize = true;
}

bool FileList::TakeStep() {
  state.Reopen = false;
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
