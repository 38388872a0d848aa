// Searching from where the window stands, in either direction, with every
// hit of the whole document counted and every hit on the screen marked;
// the hit list, going to a line, share or section, and the case switch.
// The text search of F and R (search.h) is a separate thing and keeps
// its own state.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "viewer/core/list_window.h"
#include "viewer/core/prompts.h"
#include "viewer/core/viewer.h"
#include "viewer/search/text_index.h"
#include "viewer/search/utf8_find.h"

namespace search {

inline constexpr std::string_view kFindPrompt = "Find: ";
inline constexpr std::string_view kFindRegexPrompt = "Find (regular expression): ";
// Longest search text.
inline constexpr int kFindTextLength = 78;

// The find module.
struct FindState {
  std::string FindText;  // the latest text searched for, as typed (UTF-8 in a UTF-8 image)
  bool FindBackward = false;  // the latest search was ? (n goes backward)
  bool CaseBlind = true;  // Alt-I; a text with a capital matches exactly anyway
  bool Regex = false;  // Alt-R: / and ? take a regular expression, matched line by line
  std::vector<Hit> Hits;  // every hit of FindText in the document
  int CurrentHit = -1;  // index into Hits; -1 before the first move
  bool HighlightsShown = false;
  // An image longer than this shows on the status row how far the making
  // of the index (or the search of a long image) has come, and Esc stops it.
  std::size_t ProgressFromBytes = std::size_t{2} << 20;
};

class FindCommands {
 public:
  FindCommands(viewer::Viewer& viewer, viewer::Prompts& prompts);
  ~FindCommands();
  FindCommands(const FindCommands&) = delete;
  FindCommands& operator=(const FindCommands&) = delete;

  FindState state;

  // Adds the commands of /, ?, n, N, L, Alt-I, G, F1 and H, and the hook of
  // Esc's taking the marks away.
  void Install(viewer::CommandTable& commands, viewer::ViewerHooks& hooks);

  // / and ?: asks for the text, then searches from the window's top line.
  void AskAndFind(bool backward);
  // The search of / (or ? when backward) for text, as if it had been typed:
  // the window goes to the first hit from its top line on (wrapping round),
  // all hits are marked. False, with the window unmoved, when there is none.
  bool FindFromWindow(std::string_view text, bool backward);
  // n (forward true) and N: the next hit in the direction of the latest
  // search, or against it.
  void NextHit(bool same_direction);
  // Alt-I.
  void ToggleCaseBlind();
  // Alt-R.
  void ToggleRegex();
  // Esc: true when there were marks to take away.
  bool ClearHighlights();
  // L.
  void ShowHitList();
  // G.
  void GoTo();

  // The index over the document (made on first use).
  const TextIndex& Index();
  // Where a hit of the list stands.
  HitPlace PlaceOf(int hit) { return Index().Locate(state.Hits[static_cast<std::size_t>(hit)]); }
  // Is the text typed for a search case-blind, taking smart case in?
  bool MatchesCaseBlind(std::string_view text) const;
  // The text searched for as messages show it.
  std::string Shown(std::string_view text) const;

 private:
  // False when Esc stopped the making of the index: nothing changed.
  bool Recount();
  // The hits of FindText as a regular expression, line by line; false when
  // it does not compile (said on the status row) or Esc stopped it.
  bool FindRegex(const TextIndex::Progress& progress, std::vector<Hit>& hits);
  bool MakeIndex();
  TextIndex::Progress ProgressShown();
  bool ShowIndexProgress(double made);
  // Moves the window to hit `index`, marks and reports it.
  void GoToHit(int index, std::string_view note);
  // The first hit from the window on (forward) or the last one before it;
  // wrapped tells when it came round the end.
  int HitFromWindow(bool forward, bool& wrapped);
  image::LineNumber HitLine(int index) { return PlaceOf(index).first.line; }
  void DecorateLine(image::LineNumber line, int row);
  void ShowNotFound(std::string_view text);
  // The hit's line in the list, with the section's title in title_width
  // columns; mark gets the hit's cells in it.
  std::string HitListLine(const HitPlace& place, const std::string& title, std::size_t title_width,
                          viewer::ListMark& mark);
  std::string SectionTitleOf(image::LineNumber line) const;
  std::optional<std::string> AskFindText();
  void ShowRefusedCharacter(char32_t typed);

  viewer::Viewer& viewer_;
  viewer::Prompts& prompts_;
  std::unique_ptr<TextIndex> index_;
  std::uint64_t progress_began_ms_ = 0;
  std::string presented_figure_;  // the figure the terminal shows
};

// The horizontal offset, a multiple of 8, that shows layout columns
// first..last of a line whose layout ends at line_end; current when it
// shows them already.
int OffsetShowing(int first, int last, int line_end, int current);

}  // namespace search
