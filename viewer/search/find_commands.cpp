#include "viewer/search/find_commands.h"

#include <algorithm>
#include <cstdio>

#include "platform/cp437.h"
#include "platform/keys.h"
#include "platform/regex.h"
#include "platform/unicode.h"
#include "viewer/core/help_screen.h"
#include "viewer/core/list_window.h"
#include "viewer/search/go_to.h"
#include "viewer/search/search_shared.h"

namespace search {
namespace {

// A hit's line comes to the row of F's hits, unless it is among the first lines.
constexpr image::LineNumber kNearTop = kHitRow - 2;
constexpr int kMaxOffset = 192;  // the widest shift in steps of 8
constexpr int kShiftStep = 8;
// A hit list line: the line number, the section's title as wide as the
// longest one listed (up to a section title's most), the text around the hit.
constexpr std::size_t kListNumberWidth = 6;
constexpr std::size_t kListTitleMost = 40;
constexpr int kListContextBefore = 16;
constexpr unsigned kRefusedMessageMs = 1500;

}  // namespace

int OffsetShowing(int first, int last, int line_end, int current) {
  const auto shows = [&](int offset) {
    const int left = offset > 0 ? 2 : 1;  // column 1 holds the shift mark
    const int right = line_end - offset > platform::kColumns ? platform::kColumns - 1 : platform::kColumns;
    return first - offset >= left && last - offset <= right;
  };
  if (shows(current)) return current;
  for (int offset = 0; offset <= kMaxOffset; offset += kShiftStep)
    if (shows(offset)) return offset;
  // Wider than the window: its start.
  return std::clamp((first - 2) / kShiftStep * kShiftStep, 0, kMaxOffset);
}

FindCommands::FindCommands(viewer::Viewer& viewer, viewer::Prompts& prompts) : viewer_(viewer), prompts_(prompts) {
  viewer_.hooks.DecorateLine = [this](image::LineNumber line, int row) { DecorateLine(line, row); };
}

FindCommands::~FindCommands() { viewer_.hooks.DecorateLine = nullptr; }

void FindCommands::Install(viewer::CommandTable& commands, viewer::ViewerHooks& hooks) {
  using viewer::Guard;
  commands.Add({"FindForward", Guard::None, [this] { AskAndFind(false); }});
  commands.Add({"FindBackward", Guard::None, [this] { AskAndFind(true); }});
  commands.Add({"FindNext", Guard::None, [this] { NextHit(true); }});
  commands.Add({"FindPrevious", Guard::None, [this] { NextHit(false); }});
  commands.Add({"HitList", Guard::None, [this] { ShowHitList(); }});
  commands.Add({"ToggleCaseBlind", Guard::None, [this] { ToggleCaseBlind(); }});
  commands.Add({"ToggleRegex", Guard::None, [this] { ToggleRegex(); }});
  commands.Add({"GoTo", Guard::None, [this] { GoTo(); }});
  commands.Add({"Help", Guard::None, [this] { viewer::ShowHelp(viewer_); }});
  hooks.ClearMarks = [this] { return ClearHighlights(); };
}

const TextIndex& FindCommands::Index() {
  if (!index_) index_ = std::make_unique<TextIndex>(viewer_.document());
  return *index_;
}

bool FindCommands::MatchesCaseBlind(std::string_view text) const {
  // In a UTF-8 image Alt-I turns smart case off: every search is then
  // case-blind.
  if (viewer_.document().IsUtf8()) return !state.CaseBlind || !HasCapitalLetter(text);
  return state.CaseBlind && !HasCapital(text);
}

bool FindCommands::Recount() {
  if (!MakeIndex()) return false;
  const bool blind = MatchesCaseBlind(state.FindText);
  std::vector<Hit> hits;
  // A long image is searched as it lies, a few thousand lines at a time.
  const TextIndex::Progress progress = viewer_.document().IsLong() ? ProgressShown() : TextIndex::Progress();
  const bool done = state.Regex
                        ? FindRegex(progress, hits)
                        : Index().FindAll(TextIndex::Normalise(state.FindText, blind, viewer_.document().IsUtf8()),
                                          blind, progress, hits);
  if (progress) viewer_.status().DrawStatusRows();  // the figure goes
  if (!done) return false;
  state.Hits = std::move(hits);
  state.CurrentHit = -1;
  return true;
}

bool FindCommands::FindRegex(const TextIndex::Progress& progress, std::vector<Hit>& hits) {
  platform::regex::Pattern pattern(state.FindText, MatchesCaseBlind(state.FindText));
  if (!pattern.Valid()) {
    viewer_.status().ShowStatusMessage("Regular expression: " + pattern.error());
    return false;
  }
  const TextIndex& index = Index();
  const image::LineNumber count = index.LineCount();
  for (image::LineNumber line = 1; line <= count; ++line) {
    if (progress && line % 4096 == 0 && !progress(static_cast<double>(line) / count)) return false;
    const std::string_view text = index.VisibleText(line);
    std::size_t begin = 0, end = 0;
    for (std::size_t from = 0; pattern.Find(text, from, begin, end);) {
      if (end > begin) {
        const auto at = [line](std::size_t offset) { return StreamPlace{line, static_cast<std::uint16_t>(offset)}; };
        hits.push_back({at(begin), at(begin), at(end - 1)});
      }
      from = std::max(end, begin + 1);
    }
    // A line that took the match past its limit would not be the last.
    if (pattern.LimitReached()) {
      viewer_.status().ShowStatusMessage("Regular expression too costly: the search gave up");
      return false;
    }
  }
  return true;
}

bool FindCommands::MakeIndex() {
  if (index_) return true;
  const image::Document& document = viewer_.document();
  const TextIndex::Progress progress = document.IsLong() ? TextIndex::Progress() : ProgressShown();
  auto made = std::make_unique<TextIndex>(document, progress);
  if (progress) viewer_.status().DrawStatusRows();  // the figure goes
  if (!made->Complete()) return false;
  index_ = std::move(made);
  return true;
}

// For an image longer than ProgressFromBytes: the figure, shown once the
// work has taken a while, and Esc to stop it.
TextIndex::Progress FindCommands::ProgressShown() {
  if (viewer_.document().ImageBytes().size() <= state.ProgressFromBytes) return {};
  progress_began_ms_ = viewer_.platform().clock.NowMs();
  presented_figure_.clear();
  return [this](double made) { return ShowIndexProgress(made); };
}

// The figure in whole percent; false once Esc is typed.
bool FindCommands::ShowIndexProgress(double made) {
  toolkit::Toolkit& tk = viewer_.toolkit();
  platform::Platform& platform = viewer_.platform();
  if (platform.KeyAvailable()) {
    const std::uint8_t key = tk.GetKey();
    if (key == platform::key::kEsc && !tk.key_reader.ExtendedKey) return false;
  }
  char figure[16];
  std::snprintf(figure, sizeof figure, "%3d%%", static_cast<int>(std::clamp(made * 100 + 0.5, 0.0, 100.0)));
  viewer::WriteStatusRow(viewer_, std::string(kSearchingLabel) + figure + ") ", viewer_.window().MessageAttr);
  if (figure != presented_figure_ && platform.clock.NowMs() - progress_began_ms_ >= kSearchFigureAfterMs) {
    platform.screen.Present();
    presented_figure_ = figure;
  }
  return true;
}

std::optional<std::string> FindCommands::AskFindText() {
  toolkit::Toolkit& tk = viewer_.toolkit();
  const int row = viewer_.state.ScreenRows;
  viewer_.platform().console.SetAttr(viewer_.window().MessageAttr);
  const std::string label = std::string(" ").append(state.Regex ? kFindRegexPrompt : kFindPrompt);
  std::string answer;
  std::uint8_t last_key = 0;
  const auto blank_row = [this](int) { viewer::WriteStatusRow(viewer_, "", viewer_.window().MessageAttr); };
  blank_row(row);
  const toolkit::LineFollow on_status_row{[this] { return viewer_.state.ScreenRows; }, blank_row};
  toolkit::LineEditOptions options;
  options.any_code_page_character = true;
  options.utf8 = viewer_.document().IsUtf8();
  // The field stops short of the last column (writing there would scroll)
  // and scrolls sideways for a longer text.
  options.view_width = platform::kColumns - 1 - static_cast<int>(label.size());
  options.refused = [this](char32_t typed) { ShowRefusedCharacter(typed); };
  tk.PromptLine(1, row, kFindTextLength, label, answer, last_key, on_status_row, options);
  tk.cursor().HideCursor();
  viewer_.platform().console.SetAttr(viewer_.window().NormalAttr);
  viewer_.status().DrawStatusRows();
  if (last_key == platform::key::kEsc) return std::nullopt;
  return answer;
}

// For a moment over the prompt, which then comes back as it was.
void FindCommands::ShowRefusedCharacter(char32_t typed) {
  toolkit::Toolkit& tk = viewer_.toolkit();
  const int row = viewer_.state.ScreenRows;
  std::string message;
  if (std::optional<std::uint8_t> ch = platform::UnicodeToCp437(typed)) {
    message = "  The character " + std::string(1, static_cast<char>(*ch)) + " cannot be typed here";
  } else {
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(typed));
    message = std::string("  The character ") + code + " has no code page 437 code: it cannot be searched for";
  }
  message.resize(platform::kColumns, ' ');
  std::vector<platform::Cell> under;
  tk.SaveCells(1, row, platform::kColumns, row, under);
  const toolkit::CursorState cursor = tk.cursor().ReadCursor();
  tk.PutString(1, row, viewer_.window().MessageAttr, message);
  viewer_.platform().Delay(kRefusedMessageMs);
  tk.RestoreCells(1, row, platform::kColumns, row, under);
  tk.cursor().PlaceCursor(cursor.column, cursor.row);
}

void FindCommands::AskAndFind(bool backward) {
  std::optional<std::string> text = AskFindText();
  if (!text) return;
  if (text->empty()) {
    // An empty search keeps the text for n and N and takes the marks away.
    state.FindBackward = backward;
    ClearHighlights();
    return;
  }
  FindFromWindow(*text, backward);
}

bool FindCommands::FindFromWindow(std::string_view text, bool backward) {
  const FindState before = state;
  // (UTF-8 is cut between characters.)
  state.FindText = viewer_.document().IsUtf8() ? std::string(platform::unicode::CutToCells(text, kFindTextLength))
                                               : std::string(text.substr(0, kFindTextLength));
  state.FindBackward = backward;
  if (!Recount()) {
    state = before;
    return false;
  }
  if (state.Hits.empty()) {
    ClearHighlights();
    ShowNotFound(state.FindText);
    return false;
  }
  bool wrapped = false;
  const int index = HitFromWindow(!backward, wrapped);
  GoToHit(index, wrapped ? (backward ? "Search wrapped to the bottom" : "Search wrapped to the top") : "");
  return true;
}

int FindCommands::HitFromWindow(bool forward, bool& wrapped) {
  const image::LineNumber top = viewer_.window().FirstLine;
  const int count = static_cast<int>(state.Hits.size());
  // The hits' lines ascend: the first hit on or after the top line.
  int low = 0, high = count;
  while (low < high) {
    const int mid = (low + high) / 2;
    if (HitLine(mid) < top) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  wrapped = forward ? low == count : low == 0;
  if (forward) return wrapped ? 0 : low;
  return wrapped ? count - 1 : low - 1;
}

void FindCommands::NextHit(bool same_direction) {
  if (state.FindText.empty()) {
    viewer_.status().ShowStatusMessage("No search yet: / or ? asks for a text");
    return;
  }
  if ((!state.HighlightsShown || state.Hits.empty()) && !Recount()) return;
  if (state.Hits.empty()) {
    ShowNotFound(state.FindText);
    return;
  }
  const bool forward = same_direction != state.FindBackward;
  const int count = static_cast<int>(state.Hits.size());
  const image::LineNumber top = viewer_.window().FirstLine;
  const image::LineNumber bottom = top + static_cast<image::LineNumber>((viewer_.state.ScreenRows - 2)) - 1;
  bool wrapped = false;
  int index;
  const int current = state.CurrentHit;
  if (current >= 0 && HitLine(current) >= top && HitLine(current) <= bottom) {
    // From the hit on the screen.
    index = forward ? current + 1 : current - 1;
    wrapped = index < 0 || index >= count;
    index = (index + count) % count;
  } else {
    index = HitFromWindow(forward, wrapped);
  }
  GoToHit(index, wrapped ? (forward ? "Search wrapped to the top" : "Search wrapped to the bottom") : "");
}

void FindCommands::GoToHit(int index, std::string_view note) {
  state.CurrentHit = index;
  state.HighlightsShown = true;
  const HitPlace place = PlaceOf(index);
  const image::LineNumber line = place.first.line;
  const image::LineNumber top = line <= kNearTop ? 1 : static_cast<image::LineNumber>(line - (kHitRow - 2));
  // The columns the hit covers on its rows.
  int first = place.first.column, last = place.last.column, line_end = 0;
  const TextIndex& index_ref = Index();
  for (image::LineNumber l = place.first.line; l <= place.last.line; ++l) {
    LineSpan span;
    if (!index_ref.SpanOnLine(state.Hits[static_cast<std::size_t>(index)], l, span)) continue;
    first = std::min(first, span.first_column);
    last = std::max(last, span.last_column);
    line_end = std::max(line_end, index_ref.FirstColumn(l) + static_cast<int>(index_ref.VisibleText(l).size()));
  }
  const int offset = OffsetShowing(first, last, line_end, viewer_.window().HorizontalOffset);
  viewer_.JumpTo({top, static_cast<std::uint8_t>(offset)});
  std::string message =
      "Hit " + WithThousands(static_cast<unsigned long>(index + 1)) + " of " + WithThousands(state.Hits.size());
  if (!note.empty()) message = std::string(note) + ".  " + message;
  viewer_.status().ShowStatusMessage(message);
}

std::string FindCommands::Shown(std::string_view text) const {
  return viewer_.document().IsUtf8() ? toolkit::ShownInCodePage(text) : std::string(text);
}

void FindCommands::ShowNotFound(std::string_view text) {
  viewer_.status().ShowStatusMessage("Not found: " + Shown(text));
}

bool FindCommands::ClearHighlights() {
  if (!state.HighlightsShown) return false;
  state.HighlightsShown = false;
  viewer_.RedrawWindow();
  return true;
}

void FindCommands::ToggleRegex() {
  state.Regex = !state.Regex;
  state.HighlightsShown = false;
  state.Hits.clear();
  viewer_.RedrawWindow();
  viewer_.status().ShowStatusMessage(state.Regex ? "Regular expressions for / and ?: on" : "Regular expressions: off");
}

void FindCommands::ToggleCaseBlind() {
  state.CaseBlind = !state.CaseBlind;
  if (state.HighlightsShown) {
    // The same text counted again; the current hit becomes the first one
    // from where the old one started.
    const StreamPlace at =
        state.CurrentHit >= 0 ? state.Hits[static_cast<std::size_t>(state.CurrentHit)].start : StreamPlace{};
    if (!Recount()) {
      // Esc stopped the count over a long image: nothing changes.
      state.CaseBlind = !state.CaseBlind;
      return;
    }
    auto it = std::lower_bound(state.Hits.begin(), state.Hits.end(), at,
                               [](const Hit& h, const StreamPlace& v) { return h.start < v; });
    state.HighlightsShown = !state.Hits.empty();
    if (state.HighlightsShown)
      state.CurrentHit = static_cast<int>(
          std::min<std::ptrdiff_t>(it - state.Hits.begin(), static_cast<std::ptrdiff_t>(state.Hits.size()) - 1));
    viewer_.RedrawWindow();
  }
  // In a UTF-8 image off means smart case off: every search case-blind.
  viewer_.status().ShowStatusMessage(state.CaseBlind ? "Case-blind search: on (a capital letter still matches exactly)"
                                     : viewer_.document().IsUtf8() ? "Case-blind search: on, for capitals too"
                                                                   : "Case-blind search: off");
}

void FindCommands::DecorateLine(image::LineNumber line, int row) {
  if (!state.HighlightsShown || state.Hits.empty()) return;
  const TextIndex& index = Index();
  const auto [begin, end] = index.HitsNearLine(state.Hits, line);
  const int offset = viewer_.window().HorizontalOffset;
  // Columns 1 and 80 may hold the marks of a shifted window and of a line
  // that goes on.
  const int line_end = index.FirstColumn(line) + static_cast<int>(index.VisibleText(line).size());
  const int leftmost = offset > 0 ? 2 : 1;
  const int rightmost = line_end - offset > platform::kColumns ? platform::kColumns - 1 : platform::kColumns;
  toolkit::Toolkit& tk = viewer_.toolkit();
  for (std::size_t i = begin; i < end; ++i) {
    LineSpan span;
    if (!index.SpanOnLine(state.Hits[i], line, span)) continue;
    const int a = std::max(span.first_column - offset, leftmost);
    const int b = std::min(span.last_column - offset, rightmost);
    if (a > b) continue;
    const bool current = static_cast<int>(i) == state.CurrentHit;
    tk.PutAttrs(a, row, current ? viewer_.window().HitColour : viewer_.window().AllHitsColour, b - a + 1);
  }
}

std::string FindCommands::SectionTitleOf(image::LineNumber line) const {
  const int sections = viewer_.SectionCount();
  int current = 0;
  for (int i = 1; i <= sections; ++i)
    if (viewer_.document().SectionStart(i) <= line) current = i;
  if (current == 0) return {};
  std::string_view title = viewer_.document().SectionTitle(current);
  while (!title.empty() && title.front() == ' ') title.remove_prefix(1);
  while (!title.empty() && title.back() == ' ') title.remove_suffix(1);
  return std::string(title);
}

std::string FindCommands::HitListLine(const HitPlace& place, const std::string& title, std::size_t title_width,
                                      viewer::ListMark& mark) {
  const image::LineNumber line = place.first.line;
  std::string number = std::to_string(line);
  std::string out = std::string(kListNumberWidth - std::min(number.size(), kListNumberWidth), ' ') + number + "  ";
  if (viewer_.SectionCount() > 0) {
    std::string shown = title;
    if (shown.size() > title_width) {
      const std::size_t cut = shown.rfind(' ', title_width);
      shown.resize(cut == std::string::npos || cut == 0 ? title_width : cut);
    }
    shown.resize(title_width, ' ');
    out += shown + "  ";
  }
  const std::string_view text = Index().VisibleText(line);
  const int at = place.first.column - Index().FirstColumn(line) - 1;
  const std::size_t start = static_cast<std::size_t>(std::max(0, at - kListContextBefore));
  std::string context = start > 0 ? "\xAE" : "";  // «: the line starts further left
  context += text.substr(std::min(start, text.size()));
  // The hit's cells, to the end of the line when it goes on to the next.
  const std::size_t hit = static_cast<std::size_t>(std::max(0, at));
  const std::size_t length = place.last.line == line
                                 ? static_cast<std::size_t>(place.last.column - place.first.column + 1)
                                 : text.size() - std::min(hit, text.size());
  mark.first = out.size() + (start > 0 ? 1 : 0) + (hit - start);
  mark.length = length;
  return out + context;
}

void FindCommands::ShowHitList() {
  if (state.FindText.empty()) {
    viewer_.status().ShowStatusMessage("No search yet: / or ? asks for a text");
    return;
  }
  if ((!state.HighlightsShown || state.Hits.empty()) && !Recount()) return;
  if (state.Hits.empty()) {
    viewer_.status().ShowStatusMessage("No hits to list: " + Shown(state.FindText) + " is not in the document");
    return;
  }
  viewer::ListWindowSetup setup;
  const int count = static_cast<int>(state.Hits.size());
  setup.title = WithThousands(static_cast<unsigned long>(count)) + (count == 1 ? " hit of " : " hits of ") +
                Shown(state.FindText);
  std::vector<HitPlace> places;
  std::vector<std::string> titles;
  std::size_t title_width = 0;
  places.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    places.push_back(PlaceOf(i));
    titles.push_back(SectionTitleOf(places.back().first.line));
    title_width = std::max(title_width, std::min(titles.back().size(), kListTitleMost));
  }
  setup.marks.resize(static_cast<std::size_t>(count));
  for (std::size_t i = 0; i < places.size(); ++i)
    setup.lines.push_back(HitListLine(places[i], titles[i], title_width, setup.marks[i]));
  setup.selected = std::max(state.CurrentHit, 0);
  setup.hint = "Enter: go to the hit   Esc: back to the text";
  viewer::ListWindow list(viewer_, std::move(setup));
  const int chosen = list.Run();
  if (chosen >= 0) GoToHit(chosen, "");
}

void FindCommands::GoTo() {
  const std::string answer = prompts_.AskLine(kGoToPrompt, "");
  if (prompts_.LastPromptKey() == platform::key::kEsc) return;
  std::optional<GoToTarget> target = ParseLineOrShare(answer, viewer_.LineCount());
  if (!target) {
    std::vector<SectionEntry> sections;
    sections.reserve(static_cast<std::size_t>(viewer_.SectionCount()));
    for (int i = 1; i <= viewer_.SectionCount(); ++i)
      sections.push_back(
          SectionEntry{std::string(viewer_.document().SectionTitle(i)), viewer_.document().SectionStart(i)});
    target = ParseGoTo(answer, viewer_.LineCount(), sections);
  }
  if (target->line == 0) {
    if (!target->message.empty()) viewer_.status().ShowStatusMessage(target->message);
    return;
  }
  viewer_.JumpTo({target->line, viewer_.window().HorizontalOffset});
}

}  // namespace search
