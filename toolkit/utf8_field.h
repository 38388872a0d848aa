// The text of a one-line edit in UTF-8: moved through, deleted and typed
// over by grapheme, and shown by cells (a wide character takes two columns
// of the field, a combining mark none). Pure: the line editor draws what
// Shown gives.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace toolkit {

class Utf8Field {
 public:
  // max_graphemes: how many characters (graphemes) the text may hold;
  // columns: how wide the field is.
  Utf8Field(std::string_view text, int max_graphemes, int columns);

  const std::string& Text() const { return text_; }
  // The cursor, as a byte offset of the text (always between graphemes).
  std::size_t Cursor() const { return cursor_; }
  int Graphemes() const;
  bool Full() const { return Graphemes() >= max_graphemes_; }

  // Why a character was not taken.
  enum class Typed { kTaken, kFull, kRefused };
  // A character typed at the cursor, inserted or (insert false) over the
  // grapheme there. A combining mark or joiner joins the grapheme before
  // it; a control character is refused.
  Typed Type(char32_t character, bool insert);
  void Backspace();
  void Delete();
  void Left();
  void Right();
  void Home() { cursor_ = 0; }
  void End() { cursor_ = text_.size(); }
  void SetText(std::string_view text);

  // What the field shows: the text from its first shown grapheme, cut to
  // the field's columns between clusters, its width in cells, and the
  // column of the cursor in it (from 0). The first grapheme shown follows
  // the cursor so that the cursor's grapheme is always whole in view.
  struct View {
    std::string text;
    int cells = 0;
    int cursor_column = 0;
  };
  View Shown();

 private:
  std::string text_;
  std::size_t cursor_ = 0;
  std::size_t first_ = 0;  // byte offset of the first grapheme shown
  int max_graphemes_;
  int columns_;
};

}  // namespace toolkit
