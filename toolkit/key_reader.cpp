// The key reader. The idle call of the old system is the platform's wait,
// which blocks in the kernel; it is counted so the waiting can be checked.
#include "toolkit/toolkit.h"

namespace toolkit {

std::uint8_t Toolkit::GetKey() {
  ++key_reader.IdleCalls;
  const platform::KeyEvent key = platform_.WaitKey();
  key_reader.LastEvent = key;
  key_reader.ExtendedKey = key.Extended();
  return key.Extended() ? key.scan : key.ch;
}

}  // namespace toolkit
