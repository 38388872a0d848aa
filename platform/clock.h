// Time as the programs need it: a millisecond clock, a delay, the local date.
#pragma once

#include <cstdint>

namespace platform {

struct LocalTime {
  int year = 1980, month = 1, day = 1;
  int hour = 0, minute = 0, second = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::uint64_t NowMs() = 0;
  virtual void DelayMs(unsigned ms) = 0;
  virtual LocalTime Now() = 0;
};

}  // namespace platform
