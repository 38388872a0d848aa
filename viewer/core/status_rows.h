// The title and status rows: the document's title and the section on show,
// the keys' hints, the position indicator, a message behind it until the
// next key, and the notice of a damaged document.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "image/document.h"
#include "platform/platform.h"
#include "toolkit/toolkit.h"

namespace viewer {

struct ViewerState;
struct WindowViewState;

inline constexpr std::string_view kDamageNotice = " The document is damaged: some of its lines show as blank ";

class StatusRows {
 public:
  StatusRows(toolkit::Toolkit& toolkit, platform::Console& console, const image::Document& document,
             const ViewerState& state, const WindowViewState& window)
      : toolkit_(toolkit), console_(console), document_(document), state_(state), window_(window) {}

  void DrawStatusRows();
  // The line figure and share of the last line shown, and the section on show.
  void ShowPosition();
  int LineFigureDigits() const;
  void CentreAt(int x1, int x2, int row, std::uint8_t attr, std::string_view text);
  // Writes at the console cursor in its colour and moves the cursor on.
  void WriteHere(std::string_view text);
  void ClearStatusRow();
  // A message on the status row behind the position indicator, until the
  // next key.
  void ShowStatusMessage(std::string_view text);
  // A key has come: the status rows are drawn again if a message showed.
  void EndMessage();
  // Says once, on the status row, that reading met a damaged part of the
  // document (its lines show as blank).
  void NoteDamage();
  // A document opened from a file shows the file's name on the title row
  // ("README.md (2 of 5)") in place of the document's title.
  void SetFileName(std::string name) { file_name_ = std::move(name); }
  // A hint that stands in for the paging keys' one ("Tab: next link, " of
  // the same width), asked for each time the rows are drawn; empty (or no
  // function) for that one.
  std::function<std::string_view()> KeyHint;

 private:
  std::string_view ShownTitle() const { return file_name_.empty() ? document_.Title() : file_name_; }
  // The hints of the status row for a permission text, with room for the
  // position indicator.
  std::string StatusHints(const std::string& permission) const;

  toolkit::Toolkit& toolkit_;
  platform::Console& console_;
  const image::Document& document_;
  const ViewerState& state_;
  const WindowViewState& window_;
  bool message_shown_ = false;
  bool damage_noted_ = false;
  std::string file_name_;
};

}  // namespace viewer
