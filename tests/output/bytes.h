// Byte strings for expectations: built from hex, shown readably on failure.
#pragma once

#include <cstdio>
#include <sstream>
#include <string>
#include <string_view>

namespace output_test {

// "1B 43 42" -> the three bytes.
inline std::string Hex(std::string_view hex) {
  std::string bytes;
  std::istringstream in{std::string(hex)};
  unsigned value;
  while (in >> std::hex >> value) bytes += static_cast<char>(value);
  return bytes;
}

// Printable ASCII as it is, everything else as <hh>, CR LF as <CRLF> and a
// line break, so that a failed comparison shows where the streams differ.
inline std::string Printable(std::string_view bytes) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    auto c = static_cast<unsigned char>(bytes[i]);
    if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
      out += "<CRLF>\n";
      ++i;
    } else if (c >= 32 && c < 127) {
      out += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "<%02X>", c);
      out += buf;
    }
  }
  return out;
}

}  // namespace output_test
