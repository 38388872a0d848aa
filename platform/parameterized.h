// A terminal string that takes one or two numbers, such as a cursor move.
// One in terminfo's notation made of text, %%, %i (numbers counted from 1)
// and %p1%d / %p2%d alone is split once into its pieces and put together
// here, and its size is known without building it; any other is built by
// a function given with it (the terminfo library's interpreter), and its
// size is that of the string built, kept for each set of numbers.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

class Parameterized {
 public:
  using Build = std::function<std::string(int a, int b)>;
  Parameterized() = default;  // none: the terminal has no such string
  // `other` builds a format that is not made of text and decimal numbers
  // alone; without it such a format counts as none.
  explicit Parameterized(std::string_view format, Build other = {});

  explicit operator bool() const { return simple_ || other_; }
  std::string operator()(int a, int b = 0) const {
    std::string out;
    AppendTo(out, a, b);
    return out;
  }
  void AppendTo(std::string& out, int a, int b = 0) const;
  std::size_t Size(int a, int b = 0) const {
    if (!simple_) return BuiltSize(a, b);
    return text_size_ + static_cast<std::size_t>(firsts_) * Digits(a + increment_) + static_cast<std::size_t>(seconds_) * Digits(b + increment_);
  }

 private:
  struct Piece {
    std::string text;   // sent as it is
    int parameter = 0;  // then the first or second number, 0 for none
  };
  bool Split(std::string_view format);
  // Of the number in decimal, its sign included.
  static std::size_t Digits(int n) {
    if (n >= 0 && n < 10) return 1;
    if (n >= 0 && n < 100) return 2;
    long long v = n;
    std::size_t digits = v < 0 ? 2 : 1;
    for (v = v < 0 ? -v : v; v >= 10; v /= 10) ++digits;
    return digits;
  }
  std::size_t BuiltSize(int a, int b) const;  // of `other`'s string, kept

  std::vector<Piece> pieces_;
  std::size_t text_size_ = 0;           // of all the pieces' text
  int firsts_ = 0, seconds_ = 0;        // how often each number is sent
  int increment_ = 0;                   // 1 after %i
  bool simple_ = false;
  Build other_;
  mutable std::map<std::pair<int, int>, std::size_t> built_sizes_;  // of `other`'s strings
};

}  // namespace platform
