#include "toolkit/utf8_field.h"

#include <algorithm>

#include "platform/unicode.h"

namespace toolkit {
namespace {

namespace unicode = platform::unicode;

bool IsControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0x2028 || c == 0x2029; }

std::string Utf8(char32_t c) {
  std::string out;
  unicode::AppendUtf8(out, c);
  return out;
}

}  // namespace

Utf8Field::Utf8Field(std::string_view text, int max_graphemes, int columns)
    : max_graphemes_(max_graphemes), columns_(std::max(columns, 1)) {
  SetText(text);
}

void Utf8Field::SetText(std::string_view text) {
  text_.clear();
  // Whole graphemes up to the limit.
  for (std::size_t at = 0; at < text.size() && !Full();) {
    const std::size_t size = unicode::NextGrapheme(text.substr(at));
    text_.append(text.substr(at, size));
    at += size;
  }
  cursor_ = text_.size();
  first_ = 0;
}

int Utf8Field::Graphemes() const {
  int count = 0;
  for (std::size_t at = 0; at < text_.size(); at += unicode::NextGrapheme(std::string_view(text_).substr(at))) ++count;
  return count;
}

Utf8Field::Typed Utf8Field::Type(char32_t character, bool insert) {
  if (IsControl(character) || character > 0x10FFFF || (character >= 0xD800 && character <= 0xDFFF))
    return Typed::kRefused;
  const std::string bytes = Utf8(character);
  const bool joins = unicode::Place(character) == unicode::Placement::kJoins;
  if (joins && cursor_ > 0) {
    // With the grapheme before the cursor.
    text_.insert(cursor_, bytes);
    cursor_ += bytes.size();
    return Typed::kTaken;
  }
  const std::size_t here = cursor_ < text_.size() ? unicode::NextGrapheme(std::string_view(text_).substr(cursor_)) : 0;
  if (!insert && here > 0) {
    text_.replace(cursor_, here, bytes);
  } else {
    if (Full()) return Typed::kFull;
    text_.insert(cursor_, bytes);
  }
  // After the grapheme the character ended up in: one that joins what
  // follows it (a regional indicator pair) makes one grapheme with it.
  const std::size_t past = cursor_ + bytes.size();
  std::size_t at = 0;
  while (at < past) at += unicode::NextGrapheme(std::string_view(text_).substr(at));
  cursor_ = at;
  return Typed::kTaken;
}

void Utf8Field::Backspace() {
  if (cursor_ == 0) return;
  const std::size_t start = unicode::PreviousGrapheme(text_, cursor_);
  text_.erase(start, cursor_ - start);
  cursor_ = start;
}

void Utf8Field::Delete() {
  if (cursor_ >= text_.size()) return;
  text_.erase(cursor_, unicode::NextGrapheme(std::string_view(text_).substr(cursor_)));
}

void Utf8Field::Left() {
  if (cursor_ > 0) cursor_ = unicode::PreviousGrapheme(text_, cursor_);
}

void Utf8Field::Right() {
  if (cursor_ < text_.size()) cursor_ += unicode::NextGrapheme(std::string_view(text_).substr(cursor_));
}

Utf8Field::View Utf8Field::Shown() {
  const std::string_view all(text_);
  if (first_ > cursor_) first_ = cursor_;
  // The cursor's grapheme (a blank after the text) must fit whole.
  const auto cursor_cells = [&] {
    const std::size_t here = cursor_ < text_.size() ? unicode::NextGrapheme(all.substr(cursor_)) : 0;
    const int width = here > 0 ? std::max(unicode::TextWidth(all.substr(cursor_, here)), 1) : 1;
    return unicode::TextWidth(all.substr(first_, cursor_ - first_)) + width;
  };
  while (first_ < cursor_ && cursor_cells() > columns_) first_ += unicode::NextGrapheme(all.substr(first_));
  View view;
  view.cursor_column = unicode::TextWidth(all.substr(first_, cursor_ - first_));
  view.text = std::string(unicode::CutToCells(all.substr(first_), columns_, &view.cells));
  return view;
}

}  // namespace toolkit
