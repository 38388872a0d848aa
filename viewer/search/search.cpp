#include "viewer/search/search.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "platform/unicode.h"

namespace search {

namespace key = platform::key;

void Search::Install(viewer::CommandTable& commands) {
  using viewer::Guard;
  commands.Add({"FindNew", Guard::None, [this] { FindText(false); }});
  commands.Add({"FindRepeat", Guard::None, [this] {
                  if (!state.SearchText.empty()) FindText(true);
                }});
}

bool Search::AskSearch() {
  prompts_.LastPromptKey() = 0;
  const bool utf8 = viewer_.document().IsUtf8();
  state.SearchText = prompts_.AskLine("Text to find: ", state.SearchText, viewer::kPromptFieldWidth, utf8);
  const bool cancelled = prompts_.LastPromptKey() == key::kEsc;
  viewer_.state.EnterRepeatsSearch = !cancelled;
  if (cancelled) return false;
  state.SearchTextUpper = toolkit::UpperCase(state.SearchText);
  utf8_finder_.reset();
  // By smart case: a capital letter makes the search exact.
  if (utf8) utf8_finder_ = std::make_unique<Utf8Finder>(state.SearchText, !HasCapitalLetter(state.SearchText));
  std::string scope = std::string(" <G>lobal or <L>ocal search? ") + (state.SearchGlobal ? "G " : "L ");
  std::uint8_t key = prompts_.AskChoice(scope, "GL\r\x1b");
  if (key == key::kEsc) prompts_.LastPromptKey() = key::kEsc;
  if (key == 'G') state.SearchGlobal = true;
  if (key == 'L') state.SearchGlobal = false;
  SetRange();
  return key != key::kEsc;
}

void Search::SetRange() {
  if (state.SearchGlobal) {
    state.SearchFirstLine = 1;
    state.SearchLastLine = viewer_.LineCount();
  } else {
    state.SearchFirstLine = viewer::SectionStartOf(viewer_.document(), viewer_.window().FirstLine);
    state.SearchLastLine = viewer::SectionEndOf(viewer_.document(), viewer_.window().FirstLine);
  }
}

long Search::Scan(image::LineNumber start, bool repeat) {
  toolkit::Toolkit& tk = viewer_.toolkit();
  platform::Platform& platform = viewer_.platform();
  const std::uint8_t attr = viewer_.window().MessageAttr;
  std::string progress = "    ";
  auto draw = [&progress, this, attr] {
    viewer::WriteStatusRow(viewer_, std::string(kSearchingLabel) + progress + ") ", attr);
  };
  draw();
  viewer::OverlayWhileShown overlay(viewer_, draw);
  const long first = state.SearchFirstLine;
  const long last = state.SearchLastLine;
  const long size = last - first + 1;
  if (!scanner_) scanner_ = std::make_unique<LineScanner>(viewer_.document());
  // The figure reaches the terminal once the search has taken a while, and
  // then whenever it changes.
  const std::uint64_t began = platform.clock.NowMs();
  std::string presented;
  long shown_percent = -1;
  for (long n = start; n <= last;) {
    if (n % kSearchPollLines == 0 && !(repeat && n == start)) {
      if (platform.KeyAvailable()) {
        std::uint8_t key = tk.GetKey();
        if (key == key::kEsc && !tk.key_reader.ExtendedKey) return -1;
      }
      // Rounded to the nearest whole percent, halves up.
      const long percent = std::clamp(n > first ? (200 * (n - first) + size) / (2 * size) : 0, 0L, 100L);
      if (percent != shown_percent) {
        char figure[16];
        std::snprintf(figure, sizeof figure, "%3d%%", static_cast<int>(percent));
        progress = figure;
        tk.PutString(13, viewer_.state.ScreenRows, attr, progress);
        shown_percent = percent;
      }
      if (progress != presented && platform.clock.NowMs() - began >= kSearchFigureAfterMs) {
        platform.screen.Present();
        presented = progress;
      }
    }
    // Up to the next line the keyboard is looked at on.
    const long to = std::min(last, (n / kSearchPollLines + 1) * kSearchPollLines - 1);
    const auto from_line = static_cast<image::LineNumber>(n), to_line = static_cast<image::LineNumber>(to);
    const LineHit hit = utf8_finder_ ? scanner_->Find(*utf8_finder_, from_line, to_line)
                                     : scanner_->Find(state.SearchTextUpper, from_line, to_line);
    if (hit.line != 0) {
      ShowHit(hit.line, hit.position, hit.length);
      return hit.line;
    }
    n = to + 1;
  }
  return 0;
}

void Search::ShowHit(image::LineNumber line, int position, int length) {
  state.NextSearchLine = line + 1;
  const image::Document& document = viewer_.document();
  image::LayOutLine(document.Line(line), document.Compressed(), document.Margin(), viewer_.window().NormalAttr,
                    viewer_.decoder, layout_, image::LayoutParts::kText);
  const image::LineNumber top = line <= 10 ? 1 : line - 10;
  const int row = line <= 10 ? static_cast<int>(line) + 1 : kHitRow;
  viewer_.JumpTo({top, viewer_.window().HorizontalOffset});  // Backspace comes back
  // The hit's characters are marked where the line's layout puts them,
  // those on the hit's own row only.
  const int shift = viewer_.window().HorizontalOffset;
  const auto first = static_cast<std::size_t>(position - 1);
  const auto mark = [&](int column) {
    if (column >= 1 && column <= platform::kColumns)
      viewer_.toolkit().PutAttrs(column, row, viewer_.window().HitColour, 1);
  };
  if (utf8_finder_) {
    // Each cluster's cells: a wide character two.
    const std::string_view plain(layout_.plain);
    const std::size_t end = std::min(plain.size(), first + static_cast<std::size_t>(length));
    for (std::size_t i = first; i < end;) {
      const platform::unicode::Cluster cluster = platform::unicode::NextCluster(plain.substr(i, end - i));
      if (const std::optional<int> column = layout_.ScreenColumn(i, shift))
        for (int k = 0; k < cluster.width; ++k) mark(*column + k);
      i += std::max<std::size_t>(cluster.size, 1);
    }
  } else {
    for (std::size_t i = first; i < first + state.SearchText.size(); ++i)
      if (const std::optional<int> column = layout_.ScreenColumn(i, shift)) mark(*column);
  }
  image::ResetLineDecoder(viewer_.decoder);
  viewer_.status().DrawStatusRows();
}

void Search::ShowSearchFailure(bool repeat) {
  const char* message;
  if (repeat)
    message = state.SearchGlobal ? "- Repeat (global) search unsuccessful -" : "- Repeat (local) search unsuccessful -";
  else message = state.SearchGlobal ? "- Global search unsuccessful -" : "- Local search unsuccessful -";
  viewer_.toolkit().PutCentred(1, platform::kColumns, viewer_.state.ScreenRows, 14, 0, message);
}

void Search::FindText(bool repeat) {
  image::LineNumber start;
  if (repeat) {
    start = state.NextSearchLine;
  } else {
    if (!AskSearch()) return;
    start = state.SearchGlobal ? 1 : state.SearchFirstLine;
  }
  long hit = Scan(start, repeat);
  if (hit < 0) {
    viewer_.status().DrawStatusRows();
    viewer_.RedrawWindow();
    return;
  }
  if (hit > 0) return;
  viewer_.status().ClearStatusRow();
  ShowSearchFailure(repeat);
  viewer_.platform().Delay(kSearchFailureMs);
  image::ResetLineDecoder(viewer_.decoder);
  viewer_.status().DrawStatusRows();
}

}  // namespace search
