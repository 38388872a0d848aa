// Fuzzes the reading of the launcher's settings file: a value found never
// has blanks around it nor spans lines, and a setting written on the first
// line is the one found, whatever follows.
//
// Input: byte 0 is the length of the name looked for (taken from the bytes
// after it, 0..31); the rest is the settings text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "datafile/settings.h"

namespace {

[[noreturn]] void Found(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string name(rest.substr(0, data[0] % 32));
  std::string_view text = rest.substr(name.size());
  if (std::optional<std::string_view> value = datafile::FindSetting(text, name)) {
    if (value->find('\n') != std::string::npos) Found("a value spans lines");
    if (!value->empty() && (Blank(value->front()) || Blank(value->back()))) Found("a value keeps its blanks");
  }
  // A plain name on the first line is found there.
  const std::string plain = "owner_password";
  std::string first = plain + " = first value\n" + std::string(text);
  std::optional<std::string_view> found = datafile::FindSetting(first, plain);
  if (!found || *found != "first value") Found("the setting on the first line is not the one found");
  return 0;
}
