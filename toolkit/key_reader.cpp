// The key reader. The idle call of the old system is the platform's wait,
// which blocks in the kernel.
#include "toolkit/toolkit.h"

namespace toolkit {

platform::KeyEvent Toolkit::ReadKey() {
  const platform::KeyEvent key = platform_.WaitKey();
  key_reader.ExtendedKey = key.Extended();
  return key;
}

}  // namespace toolkit
