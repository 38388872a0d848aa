#include "viewer/places/places.h"

#include <algorithm>
#include <cstdio>

#include "platform/cp437.h"
#include "platform/keys.h"
#include "platform/signal_cleanup.h"
#include "toolkit/toolkit.h"
#include "viewer/core/digest.h"
#include "viewer/core/list_window.h"

namespace places {

namespace {

// The bookmark window: columns and rows of its frame.
constexpr int kWindowLeft = 5, kWindowRight = 76, kWindowTop = 5;
constexpr int kFirstBookmarkRow = kWindowTop + 2;
constexpr int kHintRow = kFirstBookmarkRow + kBookmarks + 1;
constexpr int kWindowBottom = kHintRow + 1;
// Inside the frame, which stands one column in from the window's edges.
constexpr int kInsideLeft = kWindowLeft + 2, kInsideRight = kWindowRight - 2;
constexpr int kInsideWidth = kInsideRight - kInsideLeft + 1;
constexpr int kSectionWidth = 20;
constexpr std::string_view kWindowHint = "A or Ins adds, Del removes, Enter goes there, Esc closes";
constexpr std::string_view kMovedMark = " (moved?)";

// Cuts as well as pads: the result has exactly width characters.
std::string Padded(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

}  // namespace

std::string ResumeNotice(image::LineNumber line) { return "' returns to line " + std::to_string(line); }

Places::Places(viewer::Viewer& viewer, StateStore& store, Edition edition, std::string program)
    : viewer_(viewer), store_(store), edition_(std::move(edition)), program_(std::move(program)) {
  // Read from the members, since the parameters have been moved from by now. These values stand
  // when Load finds no state.
  state.Reading.title = edition_.title;
  state.Reading.program = program_;
  state.Reading.section_starts = edition_.section_starts;
}

void Places::Load() {
  LoadedState loaded = store_.Load(viewer_.document(), edition_, program_);
  if (loaded.state) {
    state.Reading = std::move(*loaded.state);
    state.ResumePlace = state.Reading.last;
  }
  state.PendingNotice = loaded.problem;
  if (state.PendingNotice.empty() && loaded.moved > 0)
    state.PendingNotice = "New edition: " + std::to_string(loaded.moved) + " place(s) not found, marked (moved?)";
  // The history is of lines of the edition it was made in.
  if (loaded.from_other_edition) state.Reading.history.clear();
  std::vector<viewer::JumpPlace> history;
  for (const auto& [line, offset] : state.Reading.history) history.push_back({line, offset});
  viewer_.SetHistory(std::move(history));
  // A new edition's places are kept under its own digest at once.
  if (loaded.from_other_edition) Save();
}

void Places::Install(const Opening& opening) {
  Load();
  if (!opening.notice.empty()) state.PendingNotice = opening.notice;
  viewer::ViewerHooks& hooks = viewer_.hooks;
  hooks.OpenAtPlace = [this, opening] {
    if (opening.hit) OpenAtFirstHit(*opening.hit, opening.find_text);
    else if (opening.line) OpenAtLine(*opening.line);
    else return false;
    return true;
  };
  hooks.AfterStart = [this] {
    started_ = true;
    NoteOpenedAt(viewer_.window().FirstLine);
    ShowPendingNotice();
    PrepareForSignal();
  };
  using viewer::Guard;
  viewer::CommandTable& commands = viewer_.commands;
  commands.Add({"ResumePlace", Guard::None, [this] { Resume(); }});
  commands.Add({"Bookmarks", Guard::None, [this] { BookmarkWindow(); }});
  commands.Add({"GoToBookmark", Guard::None, [this] { GoToBookmark(viewer_.state.CurrentKey - '0'); }});
  commands.Add({"Cite", Guard::None, [this] { Cite(); }});
  commands.Add({"History", Guard::None, [this] { HistoryList(); }});
  hooks.AfterKey = [this] { PrepareForSignal(); };
  platform::Platform& platform = viewer_.platform();
  platform.before_exit = [this, previous = std::move(platform.before_exit)] {
    if (started_) {
      platform::ForgetEndSignalFile();
      SaveLastPlace();
    }
    if (previous) previous();
  };
}

// The first hit as the text search finds it from the first line; without
// one, the hit's line in the middle of the window.
void Places::OpenAtFirstHit(image::LineNumber hit, std::string_view text) {
  viewer_.status().DrawStatusRows();
  if (FindFromTop && FindFromTop(text)) return;
  OpenAtLine(hit <= 10 ? 1 : hit - 10);
}

void Places::OpenAtLine(image::LineNumber line) {
  viewer_.OpenAt({line, 0});
  viewer_.status().DrawStatusRows();
}

void Places::PrepareForSignal() {
  if (!store_.Writable()) return;
  // Over a file another viewer changed since, only this one's last place
  // and search are written.
  const ReadingState reading = StateForSignal();
  const std::string text = SerializeState(reading);
  platform::WriteAtEndSignal(store_.PathFor(edition_.digest.Hex()), text, store_.Stamp(),
                             store_.ChangesForSignal(text, reading));
}

void Places::Refresh() {
  NameState();
  store_.Save(state.Reading, false);
}

void Places::NoteOpenedAt(image::LineNumber line) {
  if (state.PendingNotice.empty() && state.ResumePlace && state.ResumePlace->line != line)
    state.PendingNotice = ResumeNotice(state.ResumePlace->line);
}

void Places::ShowPendingNotice() {
  if (state.PendingNotice.empty()) return;
  ShowNotice(state.PendingNotice);
  state.PendingNotice.clear();
}

void Places::ShowNotice(std::string_view text) { viewer_.status().ShowStatusMessage(text); }

Place Places::CurrentPlace() {
  return MakePlace(viewer_.document(), decoder_, edition_, viewer_.window().FirstLine,
                   viewer_.window().HorizontalOffset);
}

void Places::GoToLine(image::LineNumber line, std::uint8_t offset) {
  viewer_.JumpTo({line, offset});
  viewer_.status().DrawStatusRows();
}

void Places::Resume() {
  if (!state.ResumePlace) return;
  GoToLine(state.ResumePlace->line, state.ResumePlace->offset);
}

void Places::GoToBookmark(int number) {
  Refresh();
  const std::optional<Place>& bookmark = state.Reading.bookmarks[static_cast<std::size_t>(number - 1)];
  if (!bookmark) {
    ShowNotice("No bookmark " + std::to_string(number) + "; B opens the bookmarks");
    return;
  }
  GoToLine(bookmark->line);
}

std::string Places::Citation() const {
  const image::LineNumber line = viewer_.window().FirstLine;
  std::string citation = edition_.title + " / ";
  const int section = edition_.SectionOf(line);
  if (section > 0) citation += std::string(edition_.SectionTitle(section)) + " / ";
  return citation + "line " + std::to_string(line) + " / " + viewer::ShortDigest(edition_.digest.Hex());
}

void Places::Cite() {
  const std::string citation = Citation();
  ShowNotice(citation);
  // The status row takes code page 437, the clipboard UTF-8.
  viewer_.platform().screen.CopyToClipboard(platform::Cp437ToUtf8(citation));
}

std::string Places::BookmarkRow(int number) const {
  const std::optional<Place>& bookmark = state.Reading.bookmarks[static_cast<std::size_t>(number - 1)];
  std::string row(1, ' ');
  row += std::to_string(number);
  row += "  ";
  if (!bookmark) return row + "-";
  char line[16];
  std::snprintf(line, sizeof line, "line %5u  ", static_cast<unsigned>(bookmark->line));
  row += Padded(bookmark->section.substr(0, kSectionWidth), kSectionWidth) + "  " + line;
  const std::size_t room =
      static_cast<std::size_t>(kInsideWidth) - row.size() - (bookmark->moved ? kMovedMark.size() : 0);
  std::string words = bookmark->text;
  words.erase(0, std::min(words.find_first_not_of(' '), words.size()));
  row += words.substr(0, room);
  if (bookmark->moved) row += kMovedMark;
  return row;
}

void Places::DrawBookmarkWindow(const std::string& hint) {
  toolkit::Toolkit& tk = viewer_.toolkit();
  const bool colour = viewer_.toolkit().IsColourScreen();
  const int fore = colour ? 15 : 7, back = colour ? 1 : 0;
  const std::uint8_t normal = toolkit::MakeAttr(fore, back);
  const std::uint8_t selected = colour ? toolkit::MakeAttr(0, 3) : 0x70;
  tk.DrawPanel(kWindowLeft, kWindowTop, kWindowRight, kWindowBottom, fore, back, 1);
  tk.PutCentred(kInsideLeft, kInsideRight, kWindowTop + 1, fore, back, "Bookmarks");
  for (int number = 1; number <= kBookmarks; ++number) {
    const std::uint8_t attr = number == state.BookmarkChoice ? selected : normal;
    tk.PutString(kInsideLeft, kFirstBookmarkRow + number - 1, attr,
                 Padded(BookmarkRow(number), static_cast<std::size_t>(kInsideWidth)));
  }
  tk.PutString(kInsideLeft, kHintRow, normal, Padded("", static_cast<std::size_t>(kInsideWidth)));
  tk.PutCentred(kInsideLeft, kInsideRight, kHintRow, fore, back, hint);
}

bool Places::AddBookmark() {
  auto& slots = state.Reading.bookmarks;
  auto free = std::find(slots.begin(), slots.end(), std::nullopt);
  if (free == slots.end()) return false;
  // The window took in what another viewer did before this key, so the
  // slot is free in the file too (or the write finds the next free one).
  *free = CurrentPlace();
  (*free)->offset = 0;
  state.BookmarkChoice = static_cast<int>(free - slots.begin()) + 1;
  Save();
  return true;
}

void Places::BookmarkWindow() {
  toolkit::Toolkit& tk = viewer_.toolkit();
  std::string hint(kWindowHint);
  std::function<void()> saved_overlay = std::move(viewer_.hooks.RedrawOverlay);
  viewer_.hooks.RedrawOverlay = [this, &hint] { DrawBookmarkWindow(hint); };
  std::optional<image::LineNumber> go;
  for (bool open = true; open;) {
    // What another viewer of the document did meanwhile shows at once.
    Refresh();
    DrawBookmarkWindow(hint);
    hint = kWindowHint;
    const std::uint8_t key = tk.GetKey();
    const bool extended = tk.key_reader.ExtendedKey;
    std::optional<Place>& chosen = state.Reading.bookmarks[static_cast<std::size_t>(state.BookmarkChoice - 1)];
    if (extended && key == platform::scan::kUp) {
      state.BookmarkChoice = state.BookmarkChoice == 1 ? kBookmarks : state.BookmarkChoice - 1;
    } else if (extended && key == platform::scan::kDown) {
      state.BookmarkChoice = state.BookmarkChoice == kBookmarks ? 1 : state.BookmarkChoice + 1;
    } else if ((extended && key == platform::scan::kIns) || (!extended && (key == 'A' || key == 'a'))) {
      if (!AddBookmark()) hint = "All nine bookmarks are in use: Del removes one";
    } else if (extended && key == platform::scan::kDel) {
      if (chosen) {
        chosen.reset();
        Save();
      }
    } else if (!extended && key == platform::key::kEnter) {
      if (chosen) {
        go = chosen->line;
        open = false;
      }
    } else if (!extended && key == platform::key::kEsc) {
      open = false;
    } else if (!extended && key >= '1' && key <= '9') {
      state.BookmarkChoice = key - '0';
    }
  }
  viewer_.hooks.RedrawOverlay = std::move(saved_overlay);
  if (go) {
    GoToLine(*go);
  } else {
    viewer_.status().DrawStatusRows();
    viewer_.RedrawWindow();
  }
  if (!state.SaveProblem.empty()) {
    ShowNotice(state.SaveProblem);
    state.SaveProblem.clear();
  }
}

void Places::NameState() {
  if (state.Reading.digest.empty()) state.Reading.digest = edition_.digest.Hex();
}

void Places::Save() {
  if (!store_.Writable()) return;
  NameState();
  if (LatestSearchText) state.Reading.search_text = LatestSearchText();
  TakeHistory(state.Reading);
  std::string problem = store_.Save(state.Reading);
  if (!problem.empty()) state.SaveProblem = std::move(problem);
}

void Places::TakeHistory(ReadingState& reading) const {
  reading.history.clear();
  for (const viewer::JumpPlace& p : viewer_.jumps().Places)
    reading.history.emplace_back(p.FirstLine, p.HorizontalOffset);
}

void Places::HistoryList() {
  const std::vector<viewer::JumpPlace>& places = viewer_.jumps().Places;
  if (places.empty()) {
    viewer_.status().ShowStatusMessage("No earlier place to go back to");
    return;
  }
  viewer::ListWindowSetup list;
  list.title = "Places gone from, the latest first";
  list.hint = " Enter goes there, Esc closes the list";
  image::LineDecoderState decoder;
  for (auto it = places.rbegin(); it != places.rend(); ++it) {
    const Place place = MakePlace(viewer_.document(), decoder, edition_, it->FirstLine);
    std::string number = std::to_string(place.line);
    number.insert(0, number.size() < 7 ? 7 - number.size() : 0, ' ');
    list.lines.push_back(number + "  " + Padded(place.section.substr(0, kSectionWidth), kSectionWidth) + "  " +
                         place.text);
  }
  const int chosen = viewer::ListWindow(viewer_, std::move(list)).Run();
  if (chosen < 0) return;
  const viewer::JumpPlace to = places[places.size() - 1 - static_cast<std::size_t>(chosen)];
  viewer_.JumpTo(to);
}

void Places::SaveLastPlace() {
  // Bookmark saves leave this field alone, so until exit the file still holds the previous run's
  // last place.
  state.Reading.last = CurrentPlace();
  Save();
}

ReadingState Places::StateForSignal() {
  NameState();
  ReadingState reading = state.Reading;
  if (LatestSearchText) reading.search_text = LatestSearchText();
  TakeHistory(reading);
  reading.last = CurrentPlace();
  return reading;
}

}  // namespace places
