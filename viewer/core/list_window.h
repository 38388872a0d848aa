// A framed window over the text window listing lines, one of them
// selected: the hit list and the help screen. Up, Down, PgUp, PgDn, Home and
// End move the selection, and the list scrolls to keep it in view; a mouse
// click selects the line clicked. The window follows a change of the
// screen's size.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "viewer/core/viewer.h"

namespace viewer {

// Cells of a line shown in the mark colour (the hit of a hit list line).
struct ListMark {
  std::size_t first = 0, length = 0;  // 0-based column in the line, cells
};

struct ListWindowSetup {
  std::string title;
  std::vector<std::string> lines;
  std::vector<ListMark> marks;  // one a line, or none
  int selected = 0;  // 0-based
  bool enter_chooses = true;  // Enter ends the window with the selected line
  // Extended keys that close the window like Esc (F1 for the help screen).
  std::vector<std::uint8_t> closing_keys;
  std::string hint;  // on the status row while the window is shown
};

// The state of one open list window.
struct ListWindowState {
  int selected = 0;
  int top = 0;  // first line shown
};

class ListWindow {
 public:
  ListWindow(Viewer& viewer, ListWindowSetup setup) : viewer_(viewer), setup_(std::move(setup)) {
    state.selected = setup_.selected;
  }

  ListWindowState state;

  // Shows the window until Enter (the selected line, when enter_chooses) or
  // Esc or a closing key (-1); the text view is drawn again afterwards.
  int Run();

  // Rows of lines the window shows on the current screen.
  int VisibleRows() const;
  void Draw();

 private:
  void Move(int to);
  // A mouse click on a row of the screen selects the line shown there.
  void Click(int row);

  Viewer& viewer_;
  ListWindowSetup setup_;
};

}  // namespace viewer
