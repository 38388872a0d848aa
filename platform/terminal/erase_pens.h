// Which pens erase the blanks of each row to the way they look, counted
// once a presentation: the writer erases and scrolls in a row's (or a
// block's) commonest such pen, so that most of its blanks are then done.
#pragma once

#include <array>
#include <utility>
#include <vector>

#include "platform/screen.h"
#include "platform/terminal/pens.h"

namespace platform {

class ErasePens {
 public:
  explicit ErasePens(const Pens& pens) : pens_(pens) {}

  // The cells changed: the rows are counted again when asked.
  void Forget();
  // The commonest pen that erases blanks of a row to the way they look,
  // kNoErase when no blank of the row can be erased.
  int OfRow(const Screen& screen, int row);
  // The commonest of rows first..last (1-based).
  int OfRows(const Screen& screen, int first, int last);

 private:
  // How many of a row's blanks each pen erases, for the first six pens it
  // has (few rows have more; such a row is counted again when asked), and
  // the commonest.
  struct RowPens {
    bool known = false, overflow = false;
    int commonest = kNoErase, count = 0;
    std::array<std::pair<int, int>, 6> pens{};
  };
  const RowPens& PensOfRow(const Screen& screen, int row);
  int Counted(const Screen& screen, int row) const;

  const Pens& pens_;
  std::vector<RowPens> rows_;
};

}  // namespace platform
