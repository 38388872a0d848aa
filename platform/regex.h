// Regular expressions (PCRE2, loaded the first time one is asked for): a
// pattern in UTF mode that also reads subjects which are not valid UTF-8
// (code page 437 text), with a match limit so that a pathological pattern
// gives up instead of hanging.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace platform::regex {

// True when the library can be loaded.
bool Available();

class Pattern {
 public:
  // Compiles pattern; on failure Valid() is false and error says why.
  Pattern(std::string_view pattern, bool caseless);
  ~Pattern();
  Pattern(const Pattern&) = delete;
  Pattern& operator=(const Pattern&) = delete;

  bool Valid() const { return code_ != nullptr; }
  const std::string& error() const { return error_; }
  // The first match in subject at or after from: true with [begin, end);
  // false when there is none or the match limit was reached (LimitReached).
  bool Find(std::string_view subject, std::size_t from, std::size_t& begin, std::size_t& end);
  bool LimitReached() const { return limit_reached_; }

 private:
  void* code_ = nullptr;
  void* match_data_ = nullptr;
  void* context_ = nullptr;
  std::string error_;
  bool limit_reached_ = false;
};

}  // namespace platform::regex
