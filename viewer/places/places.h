// Places that last between runs: the reading state of the document on
// show (last place, bookmarks, last search text), resuming with ', the
// bookmark window (B), going to a bookmark (1..9), citations (C) and
// opening at a place named on the command line. Everything here is best
// effort: a state that cannot be kept costs one notice on the status row.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "viewer/core/viewer.h"
#include "viewer/places/edition.h"
#include "viewer/places/opening.h"
#include "viewer/places/reading_state.h"
#include "viewer/places/state_store.h"

namespace places {

// The notice a known last place gives on the first screen: "' returns to
// line 523".
std::string ResumeNotice(image::LineNumber line);

struct PlacesState {
  ReadingState Reading;               // what is kept for the document
  std::optional<Place> ResumePlace;   // where the previous run stopped
  std::string PendingNotice;          // for the status row of the first screen
  int BookmarkChoice = 1;             // selected row of the bookmark window
  std::string SaveProblem;            // the last failed write, reported once
};

class Places {
 public:
  Places(viewer::Viewer& viewer, StateStore& store, Edition edition, std::string program);

  PlacesState state;
  const Edition& edition() const { return edition_; }
  // The text search, when the program has one: its search from the
  // window's top line for a text (false when it finds nothing), and its
  // latest text, kept with the state.
  std::function<bool(std::string_view)> FindFromTop;
  std::function<std::string()> LatestSearchText;

  // Reads the state and joins the viewer: the opening place, the notice of
  // the first screen, the keeping of the last place at every end.
  void Install(const Opening& opening);

  // Reads the state; the notice it gives waits for ShowPendingNotice.
  void Load();
  // The state was loaded from another edition's file or not at all.
  // Opening place: the notice for the first screen, once the viewer shows it.
  void NoteOpenedAt(image::LineNumber line);
  void ShowPendingNotice();
  // A notice on the status row until the next key.
  void ShowNotice(std::string_view text);

  // Keys.
  void Resume();
  void BookmarkWindow();
  void GoToBookmark(int number);
  void Cite();

  // The citation of the top line.
  std::string Citation() const;
  // The current place, as the state keeps it.
  Place CurrentPlace();
  // Jumps to line (top of the window), redrawing the text view.
  void GoToLine(image::LineNumber line, std::uint8_t offset = 0);

  // Keeps the current place as the last place and writes the state.
  void SaveLastPlace();
  // Y: the places of the history, the latest first; Enter goes to one.
  void HistoryList();
  // The state as an ending signal would leave it.
  ReadingState StateForSignal();

 private:
  // The state is kept under the edition's digest, worked out when it is
  // first written.
  void NameState();
  void Save();
  // The viewer's history into a reading state.
  void TakeHistory(ReadingState& reading) const;
  // Takes in what another viewer of the document wrote meanwhile.
  void Refresh();
  void PrepareForSignal();
  void OpenAtFirstHit(image::LineNumber hit, std::string_view text);
  // The opening place: nothing to jump back to before it.
  void OpenAtLine(image::LineNumber line);
  void DrawBookmarkWindow(const std::string& hint);
  std::string BookmarkRow(int number) const;
  bool AddBookmark();

  viewer::Viewer& viewer_;
  StateStore& store_;
  Edition edition_;
  std::string program_;
  image::LineDecoderState decoder_;
  bool started_ = false;
};

}  // namespace places
