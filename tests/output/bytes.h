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

const std::string kCrLf = "\r\n";

// n line ends.
inline std::string Ends(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += kCrLf;
  return s;
}

// A printed page header as a job's expected bytes: the page number and a
// full stop ending in column 74, then six line ends.
inline std::string Header(int page) {
  std::string number = std::to_string(page);
  return std::string(73 - number.size(), ' ') + number + "." + Ends(6);
}

}  // namespace output_test
