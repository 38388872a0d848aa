// The round trip both command splitters must pass: words put back together,
// each in double quotes, split into the same words.
#pragma once

#include <string>
#include <vector>

namespace fuzzing {

inline std::string QuotedWords(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words) text += (text.empty() ? "\"" : " \"") + word + "\"";
  return text;
}

// Empty when the words survive; otherwise what went wrong.
template <typename Split>
std::string RoundTripFault(const std::vector<std::string>& words, Split split) {
  for (const std::string& word : words)
    if (word.find('"') != std::string::npos) return "a word keeps a double quote: " + word;
  if (split(QuotedWords(words)) != words) return "the quoted words split differently: " + QuotedWords(words);
  return {};
}

}  // namespace fuzzing
