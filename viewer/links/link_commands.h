// Following links: a long image's links are underlined on the screen,
// Tab and Shift-Tab select them (the sideways shift while none is on the
// screen), Enter follows the selected one (a place in the document, where
// the window jumps to; a URL, shown on the status row for C to copy and !
// to open), and a click follows the link clicked.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "image/long_image.h"
#include "viewer/core/list_window.h"
#include "viewer/core/prompts.h"
#include "viewer/core/viewer.h"

namespace links {

// Where a followed link went: marked on the screen until the next key.
struct MarkedPlace {
  image::LineNumber line = 0;
  int first = 0, end = 0;  // cells; end 0: the whole line
};

struct LinksState {
  // The selected link: the index of its first record.
  std::optional<std::uint32_t> Selected;
  // The URL shown on the status row by Enter, for C and the next !.
  std::string ShownUrl;
  bool UrlJustShown = false;
  std::optional<MarkedPlace> Marked;
  bool MarkShownOnce = false;
};

// The program that opens URLs: $BROWSER, else xdg-open, found on PATH;
// empty when there is none.
std::string BrowserProgram();

class LinkCommands {
 public:
  LinkCommands(viewer::Viewer& viewer, viewer::Prompts& prompts) : viewer_(viewer), prompts_(prompts) {}
  LinkCommands(const LinkCommands&) = delete;
  LinkCommands& operator=(const LinkCommands&) = delete;

  LinksState state;

  // Tab, Shift-Tab, Enter, ! and the C of a URL, the underlining of the
  // links on each line drawn and the status row's hint.
  void Install(viewer::CommandTable& commands, viewer::ViewerHooks& hooks);

  void NextLink(bool forward);
  void FollowLink();
  void OpenUrl();
  // K: the links whose target lies in the section on show, in a list;
  // Enter goes to the one chosen.
  void LinksHere();
  // A click at a column and row of the text window follows the link there.
  bool Click(int column, int row);
  // The links of a line as the window shows it, for its decoration.
  void DecorateLine(image::LineNumber line, int row);

 private:
  const image::longimage::LongImage* Linked() const;
  // The first record of the links on the window's lines, and the one past them.
  std::pair<std::uint32_t, std::uint32_t> OnScreen() const;
  std::uint32_t HeadOf(std::uint32_t record) const;
  void Select(std::uint32_t head);
  void Follow(std::uint32_t head);
  // Screen columns first..last of cells [first, end) of a line; false when
  // none of them shows.
  bool Columns(int first_cell, int end_cell, int& first, int& last) const;
  void Paint(int row, int first, int last, std::uint8_t attr);
  void UpdateHint();

  viewer::Viewer& viewer_;
  viewer::Prompts& prompts_;
  std::function<void()> cite_;
  bool hint_shown_ = false;
  bool url_seen_ = false;  // the key that showed the URL has ended
};

}  // namespace links
