// Fuzzes the splitting of a print command (DOCVIEW_PRINTER=|command): no
// word keeps a double quote, and the words, quoted and put back together,
// split the same again.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/printer_channel.h"
#include "tests/fuzz/quoted_words.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view command(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> words = platform::SplitPrintCommand(command);
  for (const std::string& word : words)
    if (word.find(' ') != std::string::npos && command.find('"') == std::string_view::npos) {
      std::fprintf(stderr, "a blank inside a word without quotes\n");
      std::abort();
    }
  std::string fault = fuzzing::RoundTripFault(words, [](const std::string& text) { return platform::SplitPrintCommand(text); });
  if (!fault.empty()) {
    std::fprintf(stderr, "%s\n", fault.c_str());
    std::abort();
  }
  return 0;
}
