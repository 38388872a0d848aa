// The one-line editor and the prompt, written through the console.
#include <algorithm>
#include <functional>

#include "platform/cp437.h"
#include "platform/unicode.h"
#include "toolkit/toolkit.h"
#include "toolkit/utf8_field.h"

namespace toolkit {

namespace {

// Writes s at x, y through the console, in its colour.
void WriteAtCursor(Toolkit& tk, int x, int y, std::string_view s) {
  tk.cursor().MoveCursor(x, y);
  tk.platform().console.Write(s);
}

namespace key = platform::key;
namespace scan = platform::scan;

constexpr int kMaxString = 255;

bool Accepted(std::uint8_t key, bool extended) { return !extended && key >= 32 && key <= 125; }

// Codes the console acts on instead of showing them.
bool ConsoleControl(std::uint8_t ch) { return ch == 0 || ch == 7 || ch == 8 || ch == 10 || ch == 13; }

// While alive, the keyboard reports typed characters that are no key.
class ReportingTyped {
 public:
  ReportingTyped(platform::Keyboard& keyboard, bool on) : keyboard_(keyboard), on_(on) {
    if (on_) keyboard_.ReportTypedCharacters(true);
  }
  ~ReportingTyped() {
    if (on_) keyboard_.ReportTypedCharacters(false);
  }
  ReportingTyped(const ReportingTyped&) = delete;
  ReportingTyped& operator=(const ReportingTyped&) = delete;

 private:
  platform::Keyboard& keyboard_;
  bool on_;
};

bool EndsEdit(std::uint8_t key, bool extended) {
  return extended ? (key == scan::kUp || key == scan::kDown) : (key == key::kEnter || key == key::kEsc);
}

std::string Spaces(int count) { return std::string(static_cast<std::size_t>(std::max(count, 0)), ' '); }

// While alive, runs `after` once the program's own resize handling is done.
// An empty `after` leaves the resize handling alone.
class AfterResize {
 public:
  AfterResize(platform::Platform& platform, std::function<void()> after)
      : platform_(platform), saved_(platform.on_resize), active_(static_cast<bool>(after)) {
    if (!active_) return;
    platform_.on_resize = [under = saved_, after = std::move(after)] {
      if (under) under();
      after();
    };
  }
  ~AfterResize() {
    if (active_) platform_.on_resize = std::move(saved_);
  }
  AfterResize(const AfterResize&) = delete;
  AfterResize& operator=(const AfterResize&) = delete;

 private:
  platform::Platform& platform_;
  std::function<void()> saved_;
  bool active_;
};

// One edit of a line of text in a field on the screen. pos is the 1-based
// place in the text that the cursor stands on; the cursor always stands at
// startX + pos - 1, which is how a resize puts it back.
class LineEdit {
 public:
  LineEdit(Toolkit& tk, int x, int y, int max_len, std::string_view default_text, const LineEditOptions& options)
      : tk_(tk), console_(tk.platform().console), x_(x), max_len_(max_len),
        view_(options.view_width > 0 ? std::min(options.view_width, max_len) : max_len), options_(options),
        saved_(default_text), work_(default_text), field_attr_(console_.Attr()) {
    tk_.cursor().MoveCursor(x, y);
    start_x_ = tk_.cursor().CursorX();
    row_ = tk_.cursor().CursorY();
    WriteAtCursor(tk_, start_x_, row_, Visible(work_));
    ShowCursor();
    pos_ = Length() + 1;
    KeepCursorInView();
  }

  const std::string& Text() const { return work_; }

  // One key; the first key of the edit, a character, replaces the default.
  void Apply(std::uint8_t key, bool extended, bool first_key, char32_t typed) {
    bool taken_glyph = false;
    if (typed != 0) {
      if (!options_.any_code_page_character || !TakeGlyph(key, typed)) {
        if (options_.refused) options_.refused(typed);
        KeepCursorInView();
        return;
      }
      extended = false;
      taken_glyph = true;
    }
    const bool accepted = taken_glyph || Accepted(key, extended) ||
                          (options_.any_code_page_character && !extended && key >= 0x80 && key != 0xFF);
    if (first_key && accepted) ClearForTyping();
    if (pos_ <= max_len_ && accepted) {
      Type(static_cast<char>(key));
    } else if (!extended && key == key::kBackspace) {
      Backspace();
    } else if (!extended && key == key::kEsc) {
      RestoreDefault();
    } else if (extended) {
      EditingKey(key);
    }
    KeepCursorInView();
  }

  // Draws the field again on the given row, with the text and the cursor as
  // they were.
  void MoveToRow(int row) {
    row_ = row;
    console_.SetAttr(field_attr_);
    WriteAtCursor(tk_, start_x_, row_, Spaces(view_));
    WriteAtCursor(tk_, start_x_, row_, Visible(work_));
    tk_.cursor().MoveCursor(start_x_ + pos_ - 1 - first_, row_);
    ShowCursor();
  }

 private:
  // A typed glyph with a code page 437 code the console shows becomes that
  // character (key then holds it).
  static bool TakeGlyph(std::uint8_t& key, char32_t typed) {
    std::optional<std::uint8_t> ch = platform::UnicodeToCp437(typed);
    if (!ch || ConsoleControl(*ch)) return false;
    key = *ch;
    return true;
  }

  // What of a text the field shows: all of it, or the part from the first
  // column shown when the field is narrower than the text may be.
  std::string Visible(const std::string& text) const {
    if (view_ == max_len_) return text;
    return text.substr(std::min(first_, text.size()), static_cast<std::size_t>(view_));
  }

  // A narrower field scrolls so that the cursor stays in it, and is drawn
  // whole.
  void KeepCursorInView() {
    if (view_ == max_len_) return;
    const auto cursor = static_cast<std::size_t>(pos_ - 1);
    if (cursor < first_) first_ = cursor;
    if (cursor >= first_ + static_cast<std::size_t>(view_)) first_ = cursor - static_cast<std::size_t>(view_) + 1;
    std::string shown = Visible(work_);
    shown.resize(static_cast<std::size_t>(view_), ' ');
    WriteAtCursor(tk_, start_x_, row_, shown);
    tk_.cursor().MoveCursor(start_x_ + pos_ - 1 - static_cast<int>(first_), row_);
  }

  int Length() const { return static_cast<int>(work_.size()); }
  std::size_t Index() const { return static_cast<std::size_t>(pos_ - 1); }

  void ShowCursor() {
    if (tk_.input.MonoDisplay) {
      tk_.cursor().SetCursorShape(12, 13);
    } else {
      tk_.cursor().SetCursorShape(6, 7);
    }
  }

  void ClearForTyping() {
    work_.clear();
    pos_ = 1;
    first_ = 0;
    tk_.cursor().MoveCursor(start_x_, row_);
    console_.Write(Spaces(view_));
    tk_.cursor().MoveCursor(start_x_, row_);
  }

  void Type(char c) {
    if (tk_.input.InsertMode) {
      TypeInserting(c);
    } else {
      TypeOver(c);
    }
  }

  // Nothing is taken once the text is full.
  void TypeInserting(char c) {
    if (Length() >= max_len_) {
      if (options_.full) options_.full();
      return;
    }
    const int column = tk_.cursor().CursorX();
    work_.insert(Index(), 1, c);
    WriteAtCursor(tk_, start_x_, row_, Visible(work_));
    if (pos_ == max_len_) {
      tk_.cursor().MoveCursor(column, row_);
    } else {
      tk_.cursor().MoveCursor(column + 1, row_);
      pos_ += 1;
    }
  }

  // At the last place the cursor stays, so the next key replaces it again.
  void TypeOver(char c) {
    const int column = tk_.cursor().CursorX();
    if (Index() < work_.size()) {
      work_[Index()] = c;
    } else {
      work_.push_back(c);
    }
    console_.Write(std::string(1, c));
    if (pos_ == max_len_) {
      tk_.cursor().MoveCursor(column, row_);
    } else {
      pos_ += 1;
    }
  }

  void Backspace() {
    if (pos_ <= 1) return;
    const int column = tk_.cursor().CursorX();
    pos_ -= 1;
    work_.erase(Index(), 1);
    WriteAtCursor(tk_, x_, row_, Visible(work_ + ' '));
    tk_.cursor().MoveCursor(column - 1, row_);
  }

  void RestoreDefault() {
    work_ = saved_;
    const std::string shown = Visible(work_);
    WriteAtCursor(tk_, x_, row_, shown);
    console_.Write(Spaces(view_ - static_cast<int>(shown.size())));
  }

  void EditingKey(std::uint8_t code) {
    switch (code) {
      case scan::kDel: DeleteHere(); break;
      case scan::kIns: tk_.input.InsertMode = !tk_.input.InsertMode; break;
      case scan::kLeft:
        if (pos_ != 1) Step(-1);
        break;
      case scan::kRight:
        if (pos_ < max_len_ && pos_ <= Length()) Step(1);
        break;
      case scan::kHome: MoveTo(1); break;
      // After the text, or on its last place when it is full.
      case scan::kEnd: MoveTo(Length() < max_len_ ? Length() + 1 : Length()); break;
      default: break;
    }
  }

  void DeleteHere() {
    const int column = tk_.cursor().CursorX();
    if (Index() < work_.size()) work_.erase(Index(), 1);
    WriteAtCursor(tk_, x_, row_, Visible(work_ + ' '));
    tk_.cursor().MoveCursor(column, row_);
  }

  void Step(int by) {
    tk_.cursor().MoveCursor(tk_.cursor().CursorX() + by, row_);
    pos_ += by;
  }

  void MoveTo(int pos) {
    tk_.cursor().MoveCursor(start_x_ + pos - 1, row_);
    pos_ = pos;
  }

  Toolkit& tk_;
  platform::Console& console_;
  const int x_;  // the field's column as the caller gave it
  const int max_len_;
  const int view_;  // columns of the field
  const LineEditOptions& options_;
  std::size_t first_ = 0;  // index of the first character shown
  const std::string saved_;
  std::string work_;
  const std::uint8_t field_attr_;
  int start_x_ = 0;
  int row_ = 0;
  int pos_ = 1;
};

}  // namespace

std::string ShownInCodePage(std::string_view text) {
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    const platform::unicode::Cluster cluster = platform::unicode::NextCluster(text.substr(at));
    const platform::unicode::Decoded d = platform::unicode::Decode(text.substr(at));
    std::optional<std::uint8_t> code;
    if (d.valid && cluster.size == static_cast<std::size_t>(d.size)) code = platform::UnicodeToCp437(d.character);
    if (code && !ConsoleControl(*code)) {
      out.push_back(static_cast<char>(*code));
    } else {
      out.append(static_cast<std::size_t>(cluster.width), '?');
    }
    at += cluster.size;
  }
  return out;
}

namespace {

// Writes UTF-8 text at x, y (the console's coordinates) into the screen's
// cells, cluster by cluster, in the console's colour.
void PutUtf8(Toolkit& tk, int x, int y, std::string_view text) {
  platform::Console& console = tk.platform().console;
  int column = console.WindowLeft() + x - 1;
  const int row = console.WindowTop() + y - 1;
  std::string shown;
  for (std::size_t at = 0; at < text.size() && column <= platform::kColumns;) {
    shown.clear();
    const platform::unicode::Cluster cluster = platform::unicode::NextCluster(text.substr(at), &shown);
    if (cluster.width > 0) column += tk.platform().screen.PutText(column, row, shown, cluster.width, console.Attr());
    at += cluster.size;
  }
}

// The edit of a UTF-8 text: keys as in LineEdit, by grapheme.
[[gnu::noinline]] std::string EditUtf8(Toolkit& tk, int x, int y, int max_len, std::string_view default_text,
                                       std::uint8_t& last_key, const LineFollow& follow,
                                       const LineEditOptions& options) {
  const int view = options.view_width > 0 ? std::min(options.view_width, max_len) : max_len;
  Utf8Field field(default_text, max_len, view);
  platform::Console& console = tk.platform().console;
  const std::uint8_t attr = console.Attr();
  tk.cursor().MoveCursor(x, y);
  const int start_x = tk.cursor().CursorX();
  int row = tk.cursor().CursorY();
  const auto draw = [&] {
    const Utf8Field::View shown = field.Shown();
    console.SetAttr(attr);
    WriteAtCursor(tk, start_x, row, Spaces(view));
    PutUtf8(tk, start_x, row, shown.text);
    tk.cursor().MoveCursor(start_x + shown.cursor_column, row);
    tk.cursor().SetCursorShape(tk.input.MonoDisplay ? 12 : 6, tk.input.MonoDisplay ? 13 : 7);
  };
  const AfterResize following(tk.platform(), follow.Row ? std::function<void()>([&] {
                                row = follow.Row();
                                if (follow.DrawLead) follow.DrawLead(row);
                                draw();
                              })
                                                        : nullptr);
  const ReportingTyped reporting(tk.platform().keyboard, true);
  draw();
  for (bool first = true;; first = false) {
    const platform::KeyEvent key = tk.ReadKey();
    const std::uint8_t code = key.Code();
    if (const char32_t character = key.IsClick() ? 0 : key.CodePoint(); character != 0) {
      if (first) field.SetText("");
      const Utf8Field::Typed typed = field.Type(character, tk.input.InsertMode);
      if (typed == Utf8Field::Typed::kFull && options.full) options.full();
      if (typed == Utf8Field::Typed::kRefused && options.refused) options.refused(character);
    } else if (EndsEdit(code, key.Extended())) {
      last_key = code;
      return code == key::kEsc ? std::string(default_text) : field.Text();
    } else if (!key.Extended() && code == key::kBackspace) {
      field.Backspace();
    } else if (key.Extended()) {
      switch (code) {
        case scan::kDel: field.Delete(); break;
        case scan::kIns: tk.input.InsertMode = !tk.input.InsertMode; break;
        case scan::kLeft: field.Left(); break;
        case scan::kRight: field.Right(); break;
        case scan::kHome: field.Home(); break;
        case scan::kEnd: field.End(); break;
        default: break;
      }
    }
    draw();
  }
}

}  // namespace

std::string Toolkit::EditLine(int x, int y, int max_len, std::string_view default_text, std::uint8_t& last_key,
                              const LineFollow& follow, const LineEditOptions& options) {
  if (options.utf8) return EditUtf8(*this, x, y, max_len, default_text, last_key, follow, options);
  const ReportingTyped reporting(platform_.keyboard, options.any_code_page_character);
  // Only a field that scrolls takes a text longer than a string of 255.
  LineEdit edit(*this, x, y, options.view_width > 0 ? max_len : std::min(max_len, kMaxString), default_text, options);
  const auto move_to_current_row = [&] {
    const int row = follow.Row();
    if (follow.DrawLead) follow.DrawLead(row);
    edit.MoveToRow(row);
  };
  const AfterResize following(platform_, follow.Row ? std::function<void()>(move_to_current_row) : nullptr);
  std::uint8_t key = 0;
  bool extended = false;
  bool first_key = true;
  do {
    const platform::KeyEvent typed = ReadKey();
    key = typed.Code();
    extended = typed.Extended();
    edit.Apply(key, extended, first_key, typed.IsTypedOnly() ? typed.typed : 0);
    first_key = false;
  } while (!EndsEdit(key, extended));
  last_key = key;
  return edit.Text();
}

void Toolkit::PromptLine(int x, int y, int max_len, std::string_view prompt, std::string& answer,
                         std::uint8_t& last_key, const LineFollow& follow, const LineEditOptions& options) {
  if (options.view_width == 0) max_len = static_cast<std::uint8_t>(max_len);
  const int view = options.view_width > 0 ? std::min(options.view_width, max_len) : max_len;
  cursor_.MoveCursor(x, y);
  const std::uint8_t normal = console().Attr();
  const auto prompt_attr = static_cast<std::uint8_t>((normal & 0x70) | 0x0F);
  console().SetAttr(prompt_attr);
  console().Write(prompt);
  console().SetAttr(input.MonoDisplay ? 0x70 : 0x1F);
  console().Write(Spaces(view));

  LineFollow with_prompt;
  if (follow.Row) {
    with_prompt.Row = follow.Row;
    with_prompt.DrawLead = [&, this](int row) {
      if (follow.DrawLead) follow.DrawLead(row);
      y = row;
      console().SetAttr(prompt_attr);
      WriteAtCursor(*this, x, row, prompt);
    };
  }
  answer = EditLine(x + static_cast<int>(prompt.size()), y, max_len, answer, last_key, with_prompt, options);
  console().SetAttr(normal);
  if (options.utf8) {
    WriteAtCursor(*this, x, y, std::string(prompt) + Spaces(view));
    PutUtf8(*this, x + static_cast<int>(prompt.size()), y, platform::unicode::CutToCells(answer, view));
    return;
  }
  const std::string shown = answer.substr(0, static_cast<std::size_t>(view));
  WriteAtCursor(*this, x, y, std::string(prompt) + shown);
  console().Write(Spaces(view - static_cast<int>(shown.size())));
}

}  // namespace toolkit
