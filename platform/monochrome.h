// How a monochrome adapter shows an attribute byte (video mode 7): black on
// black is nothing, a light grey background is reverse video, bit 3 is
// intensity (also in reverse video), blue on black is underlined. Bit 7
// (blink) is left to the display mode.
#pragma once

#include <cstdint>

namespace platform {

struct MonochromeLook {
  bool visible = false;
  bool bright = false;
  bool reverse = false;
  bool underline = false;
  friend constexpr bool operator==(const MonochromeLook&, const MonochromeLook&) = default;
};

constexpr MonochromeLook MonochromeLookOf(std::uint8_t attr) {
  const int colours = attr & 0x77;
  if (colours == 0x00) return {};
  MonochromeLook look;
  look.visible = true;
  look.reverse = (attr & 0x70) == 0x70;
  look.bright = (attr & 0x08) != 0;
  look.underline = colours == 0x01;
  return look;
}

}  // namespace platform
