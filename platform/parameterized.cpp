/*
 * Expands a format taking two numbers. The constructor splits it once into pieces of text and
 * number for AppendTo to join. A format Split refuses goes to the caller's builder, whose output
 * lengths BuiltSize remembers per pair.
 */
#include "platform/parameterized.h"

#include <charconv>

namespace platform {

Parameterized::Parameterized(std::string_view format, Build other) {
  simple_ = Split(format);
  if (!simple_) {
    pieces_.clear();
    other_ = std::move(other);
  }
}

// Text, %%, %i before any number, %p1%d and %p2%d: nothing else.
bool Parameterized::Split(std::string_view format) {
  if (format.empty()) return false;
  pieces_.emplace_back();
  for (std::size_t i = 0; i < format.size(); ++i) {
    // In terminfo strings $< starts a delay, which must not be copied out as text.
    if (format[i] == '$' && i + 1 < format.size() && format[i + 1] == '<') return false;
    if (format[i] != '%') {
      pieces_.back().text += format[i];
      continue;
    }
    const std::string_view rest = format.substr(i + 1);
    if (rest.starts_with('%')) {
      pieces_.back().text += '%';
      i += 1;
    } else if (rest.starts_with('i') && pieces_.size() == 1 && pieces_.back().parameter == 0) {
      // The increment applies to both numbers, so %i is accepted only before the first.
      increment_ = 1;
      i += 1;
    } else if (rest.starts_with("p1%d") || rest.starts_with("p2%d")) {
      pieces_.back().parameter = rest[1] - '0';
      ++(pieces_.back().parameter == 1 ? firsts_ : seconds_);
      pieces_.emplace_back();
      i += 4;
    } else {
      return false;
    }
  }
  for (const Piece& piece : pieces_) text_size_ += piece.text.size();
  return true;
}

void Parameterized::AppendTo(std::string& out, int a, int b) const {
  if (!simple_) {
    if (other_) out += other_(a, b);
    return;
  }
  // The format [%i%p1%d;%p2%dH with 4 and 9 gives [5;10H; the last piece is text only.
  for (const Piece& piece : pieces_) {
    out += piece.text;
    if (piece.parameter == 0) continue;
    char number[16];
    const auto end = std::to_chars(number, number + sizeof number, (piece.parameter == 1 ? a : b) + increment_).ptr;
    out.append(number, end);
  }
}

std::size_t Parameterized::BuiltSize(int a, int b) const {
  // other_ is kept only for a refused format, so a split one reports 0.
  if (!other_) return 0;
  auto [at, added] = built_sizes_.try_emplace({a, b}, 0);
  if (added) at->second = other_(a, b).size();
  return at->second;
}

}  // namespace platform
