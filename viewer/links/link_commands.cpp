#include "viewer/links/link_commands.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "platform/process.h"

namespace links {
namespace {

using image::longimage::Link;
using image::longimage::Target;
using image::longimage::TargetKind;

constexpr std::string_view kLinkHint = "Tab: next link, ";

// A URL the browser is not given without asking: it runs code or opens a
// local file.
bool AsksFirst(std::string_view url) {
  const auto starts = [url](std::string_view scheme) {
    if (url.size() < scheme.size()) return false;
    for (std::size_t i = 0; i < scheme.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return false;
    return true;
  };
  return starts("javascript:") || starts("file:") || starts("vbscript:") || starts("data:");
}

// A URL as the status row shows it: UTF-8 characters beyond code page 437
// as "?" and every control character left out.
std::string Shown(std::string_view url) {
  std::string out;
  for (std::size_t i = 0; i < url.size(); ++i) {
    const auto c = static_cast<unsigned char>(url[i]);
    if (c < 0x20 || c == 0x7F) continue;
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      continue;
    }
    while (i + 1 < url.size() && (static_cast<unsigned char>(url[i + 1]) & 0xC0) == 0x80) ++i;
    out.push_back('?');
  }
  return out;
}

}  // namespace

std::string BrowserProgram() {
  const char* browser = std::getenv("BROWSER");
  std::string name = browser && *browser ? browser : "xdg-open";
  // $BROWSER may name several, split by ":"; the first is taken.
  name = name.substr(0, name.find(':'));
  if (name.find('/') != std::string::npos) return access(name.c_str(), X_OK) == 0 ? name : std::string();
  const char* path = std::getenv("PATH");
  const std::string folders = path ? path : "/usr/bin:/bin";
  for (std::size_t at = 0; at <= folders.size();) {
    std::size_t end = folders.find(':', at);
    if (end == std::string::npos) end = folders.size();
    const std::string candidate = folders.substr(at, end - at) + "/" + name;
    if (end > at && access(candidate.c_str(), X_OK) == 0) return candidate;
    at = end + 1;
  }
  return {};
}

void LinkCommands::Install(viewer::CommandTable& commands, viewer::ViewerHooks& hooks) {
  commands.Add({"NextLink", viewer::Guard::None, [this] { NextLink(true); }});
  commands.Add({"PreviousLink", viewer::Guard::None, [this] { NextLink(false); }});
  commands.Add({"FollowLink", viewer::Guard::None, [this] { FollowLink(); }});
  commands.Add({"OpenLink", viewer::Guard::None, [this] { OpenUrl(); }});
  commands.Add({"LinksHere", viewer::Guard::None, [this] { LinksHere(); }});
  // C copies a URL Enter has just shown, and cites the top line otherwise.
  if (const viewer::CommandEntry* cite = commands.Find("Cite")) cite_ = cite->run;
  commands.Add({"Cite", viewer::Guard::None, [this] {
                  if (!state.UrlJustShown) {
                    if (cite_) cite_();
                    return;
                  }
                  const bool copied = viewer_.platform().screen.CopyToClipboard(state.ShownUrl);
                  viewer_.status().ShowStatusMessage(copied ? "Copied: " + Shown(state.ShownUrl)
                                                            : "This terminal offers no clipboard: " +
                                                                  Shown(state.ShownUrl));
                }});
  std::function<void(image::LineNumber, int)> before = hooks.DecorateLine;
  hooks.DecorateLine = [this, before](image::LineNumber line, int row) {
    DecorateLine(line, row);
    if (before) before(line, row);
  };
  std::function<void()> after = hooks.AfterKey;
  hooks.AfterKey = [this, after] {
    if (after) after();
    // A URL shown is there for the C right after it.
    state.UrlJustShown = state.UrlJustShown && !url_seen_;
    url_seen_ = state.UrlJustShown;
    // The mark of a place gone to lasts until the next key.
    if (state.Marked && state.MarkShownOnce) {
      state.Marked.reset();
      viewer_.RedrawWindow();
    } else if (state.Marked) {
      state.MarkShownOnce = true;
    }
    UpdateHint();
  };
  hooks.ClickText = [this](int column, int row) { Click(column, row); };
  viewer_.status().KeyHint = [this] {
    const auto [begin, end] = OnScreen();
    hint_shown_ = begin != end;
    return hint_shown_ ? kLinkHint : std::string_view();
  };
}

const image::longimage::LongImage* LinkCommands::Linked() const {
  const image::longimage::LongImage* image = viewer_.document().Long();
  return image && image->LinkCount() > 0 ? image : nullptr;
}

std::pair<std::uint32_t, std::uint32_t> LinkCommands::OnScreen() const {
  const image::longimage::LongImage* image = Linked();
  if (!image) return {0, 0};
  const image::LineNumber first = viewer_.window().FirstLine;
  const image::LineNumber past = first + static_cast<image::LineNumber>(viewer_.state.ScreenRows - 2);
  return {image->FirstLinkFrom(first), image->FirstLinkFrom(past)};
}

std::uint32_t LinkCommands::HeadOf(std::uint32_t record) const {
  const image::longimage::LongImage* image = Linked();
  while (record > 0 && image->LinkAt(record).continues) --record;
  return record;
}

void LinkCommands::Select(std::uint32_t head) {
  state.Selected = head;
  viewer_.RedrawWindow();
}

// Tab: the next link on the screen; past the last one the window goes on to
// the next link's line. With no link on the screen, the sideways shift.
void LinkCommands::NextLink(bool forward) {
  const auto [begin, end] = OnScreen();
  if (begin == end) {
    viewer_.RunCommand(forward ? "ShiftRight" : "ShiftLeft");
    return;
  }
  const image::longimage::LongImage* image = Linked();
  const std::uint32_t count = image->LinkCount();
  const bool shown = state.Selected && *state.Selected >= HeadOf(begin) && *state.Selected < end;
  std::int64_t at = shown ? *state.Selected : forward ? static_cast<std::int64_t>(begin) - 1 : end;
  // The next first record in the direction asked for.
  do {
    at += forward ? 1 : -1;
  } while (at >= 0 && at < count && image->LinkAt(static_cast<std::uint32_t>(at)).continues);
  if (at < 0 || at >= count) {
    viewer_.status().ShowStatusMessage(forward ? "No more links after this one" : "No more links before this one");
    return;
  }
  const std::uint32_t head = static_cast<std::uint32_t>(at);
  state.Selected = head;
  if (head >= end || head < begin) {
    viewer_.JumpTo({image->LinkAt(head).line, viewer_.window().HorizontalOffset});
    return;
  }
  Select(head);
}

void LinkCommands::FollowLink() {
  if (!Linked()) return;
  const auto [begin, end] = OnScreen();
  if (!state.Selected || *state.Selected >= end || *state.Selected < HeadOf(begin)) {
    viewer_.status().ShowStatusMessage("No link is selected: Tab selects one");
    return;
  }
  Follow(*state.Selected);
}

void LinkCommands::Follow(std::uint32_t head) {
  const image::longimage::LongImage* image = Linked();
  const Target target = image->TargetAt(image->LinkAt(head).target);
  switch (target.kind) {
    case TargetKind::kHere: {
      state.Selected.reset();
      state.Marked = MarkedPlace{target.line, target.cell, target.width == 0 ? 0 : target.cell + target.width};
      state.MarkShownOnce = false;
      // The place's cells show: the window shifts only when they would not.
      const int offset = viewer_.window().HorizontalOffset;
      const int column = viewer_.document().Margin() + target.cell + 1 - offset;
      const int shift = column >= 1 && column <= platform::kColumns ? offset : target.cell / 8 * 8;
      viewer_.JumpTo({target.line, static_cast<std::uint8_t>(std::min(shift, 193))});
      viewer_.status().ShowStatusMessage("Line " + std::to_string(target.line) + " (Backspace goes back)");
      return;
    }
    case TargetKind::kUrl:
      state.ShownUrl = target.text;
      state.UrlJustShown = true;
      viewer_.status().ShowStatusMessage(Shown(target.text) + "  C copies, ! opens");
      return;
    case TargetKind::kOther:
      viewer_.status().ShowStatusMessage("A link to another document: " + Shown(target.text));
      return;
  }
}

void LinkCommands::OpenUrl() {
  if (state.ShownUrl.empty()) {
    viewer_.status().ShowStatusMessage("No link's address is shown: Enter on a link shows it");
    return;
  }
  if (AsksFirst(state.ShownUrl)) {
    bool open = false;
    prompts_.AskYesNo("This link runs code or opens a local file. Open it", open);
    viewer_.status().DrawStatusRows();
    if (!open) return;
  }
  const std::string program = BrowserProgram();
  if (program.empty()) {
    viewer_.status().ShowStatusMessage("No browser: set BROWSER, or install xdg-open");
    return;
  }
  // The browser gets the terminal while it runs, as a program line does.
  viewer_.platform().Suspend();
  const int error = platform::SpawnAndWait({program, state.ShownUrl});
  viewer_.platform().Resume();
  viewer_.RedrawWindow();
  viewer_.status().DrawStatusRows();
  viewer_.status().ShowStatusMessage(error == 0 ? "Handed to " + program : "Could not start " + program);
}

void LinkCommands::LinksHere() {
  const image::longimage::LongImage* image = Linked();
  if (!image) {
    viewer_.status().ShowStatusMessage("The document has no links");
    return;
  }
  const image::Document& document = viewer_.document();
  const image::LineNumber top = viewer_.window().FirstLine;
  const image::LineNumber first = viewer::SectionStartOf(document, top), last = viewer::SectionEndOf(document, top);
  std::vector<std::uint32_t> heads;
  viewer::ListWindowSetup list;
  image::LineLayout layout;
  for (std::uint32_t i = 0; i < image->LinkCount(); ++i) {
    const Link link = image->LinkAt(i);
    if (link.continues) continue;
    const Target target = image->TargetAt(link.target);
    if (target.kind != TargetKind::kHere || target.line < first || target.line > last) continue;
    image::LayOutLine(document.Line(link.line), document.Compressed(), document.Margin(), 0, viewer_.decoder, layout,
                      image::LayoutParts::kVisible);
    const std::size_t section = document.SectionOf(link.line);
    std::string row = std::to_string(link.line);
    row.insert(0, row.size() < 7 ? 7 - row.size() : 0, ' ');
    row += "  " + (section > 0 ? std::string(document.SectionTitle(section)) : std::string()) + "  ";
    row += layout.visible.substr(std::min<std::size_t>(link.first, layout.visible.size()), link.end - link.first);
    list.lines.push_back(std::move(row));
    heads.push_back(i);
  }
  if (heads.empty()) {
    viewer_.status().ShowStatusMessage("No link leads to this section");
    return;
  }
  list.title = "Links to this section";
  list.hint = " Enter goes to the link, Esc closes the list";
  const int chosen = viewer::ListWindow(viewer_, std::move(list)).Run();
  if (chosen < 0) return;
  state.Selected = heads[static_cast<std::size_t>(chosen)];
  viewer_.JumpTo({image->LinkAt(*state.Selected).line, viewer_.window().HorizontalOffset});
}

bool LinkCommands::Click(int column, int row) {
  const image::longimage::LongImage* image = Linked();
  if (!image || row < 2 || row > viewer_.state.ScreenRows - 1) return false;
  const image::LineNumber line = viewer_.window().FirstLine + static_cast<image::LineNumber>(row - 2);
  for (std::uint32_t i = image->FirstLinkFrom(line); i < image->LinkCount(); ++i) {
    const Link link = image->LinkAt(i);
    if (link.line != line) break;
    int first = 0, last = 0;
    if (Columns(link.first, link.end, first, last) && column >= first && column <= last) {
      state.Selected = HeadOf(i);
      Follow(HeadOf(i));
      return true;
    }
  }
  return false;
}

bool LinkCommands::Columns(int first_cell, int end_cell, int& first, int& last) const {
  const int offset = viewer_.window().HorizontalOffset;
  const int text = viewer_.document().Margin() + 1 - offset;
  // Column 1 holds the mark of a shifted window.
  first = std::max(text + first_cell, offset > 0 ? 2 : 1);
  last = std::min(text + end_cell - 1, platform::kColumns);
  return first <= last;
}

void LinkCommands::Paint(int row, int first, int last, std::uint8_t attr) {
  toolkit::Toolkit& tk = viewer_.toolkit();
  for (int column = first; column <= last; ++column) {
    const platform::Cell cell = tk.ReadCell(column, row);
    tk.PutString(column, row, attr, std::string(1, static_cast<char>(cell.ch)),
                 static_cast<std::uint8_t>(cell.style | platform::text_style::kUnderline));
  }
}

void LinkCommands::DecorateLine(image::LineNumber line, int row) {
  const image::longimage::LongImage* image = Linked();
  if (!image) return;
  const viewer::WindowViewState& window = viewer_.window();
  // Links in the highlight colour (underlined where the screen is
  // monochrome), the selected one as the current hit.
  const std::uint8_t link_attr = viewer_.toolkit().IsColourScreen() ? window.HighlightAttr : 0x01;
  for (std::uint32_t i = image->FirstLinkFrom(line); i < image->LinkCount(); ++i) {
    const Link link = image->LinkAt(i);
    if (link.line != line) break;
    int first = 0, last = 0;
    if (!Columns(link.first, link.end, first, last)) continue;
    Paint(row, first, last, state.Selected && HeadOf(i) == *state.Selected ? window.HitColour : link_attr);
  }
  if (state.Marked && state.Marked->line == line) {
    int first = 1, last = platform::kColumns;
    if (state.Marked->end == 0 || Columns(state.Marked->first, state.Marked->end, first, last))
      viewer_.toolkit().PutAttrs(first, row, window.HitColour, last - first + 1);
  }
}

void LinkCommands::UpdateHint() {
  const auto [begin, end] = OnScreen();
  if ((begin != end) != hint_shown_) viewer_.status().DrawStatusRows();
}

}  // namespace links
