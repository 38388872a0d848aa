#include "platform/terminal/erase_pens.h"

#include <algorithm>

namespace platform {

void ErasePens::Forget() {
  for (RowPens& pens : rows_) pens.known = false;
}

int ErasePens::OfRow(const Screen& screen, int row) { return PensOfRow(screen, row).commonest; }

int ErasePens::OfRows(const Screen& screen, int first, int last) {
  std::array<int, 257> count{};
  for (int row = first; row <= last; ++row) {
    const RowPens& pens = PensOfRow(screen, row);
    if (!pens.overflow) {
      for (int i = 0; i < pens.count; ++i) {
        const auto& [pen, n] = pens.pens[static_cast<std::size_t>(i)];
        count[static_cast<std::size_t>(pen)] += n;
      }
      continue;
    }
    for (int column = 1; column <= kColumns; ++column) {
      int pen = pens_.ErasePen(screen.At(column, row));
      if (pen != kNoErase) ++count[static_cast<std::size_t>(pen)];
    }
  }
  return static_cast<int>(std::max_element(count.begin(), count.end()) - count.begin());
}

const ErasePens::RowPens& ErasePens::PensOfRow(const Screen& screen, int row) {
  if (rows_.size() <= static_cast<std::size_t>(row)) rows_.resize(static_cast<std::size_t>(row) + 1);
  RowPens& pens = rows_[static_cast<std::size_t>(row)];
  if (pens.known) return pens;
  pens = RowPens{};
  pens.known = true;
  int most = 0;
  for (int column = 1; column <= kColumns; ++column) {
    const int pen = pens_.ErasePen(screen.At(column, row));
    if (pen == kNoErase) continue;
    int i = 0;
    while (i < pens.count && pens.pens[static_cast<std::size_t>(i)].first != pen) ++i;
    if (i == pens.count) {
      if (pens.count == static_cast<int>(pens.pens.size())) {
        pens.overflow = true;
        break;
      }
      pens.pens[static_cast<std::size_t>(pens.count++)] = {pen, 0};
    }
    // The commonest is the first pen to reach the highest count.
    if (const int n = ++pens.pens[static_cast<std::size_t>(i)].second; n > most) {
      most = n;
      pens.commonest = pen;
    }
  }
  if (pens.overflow) pens.commonest = Counted(screen, row);
  return pens;
}

int ErasePens::Counted(const Screen& screen, int row) const {
  std::array<int, 257> count{};
  int best = kNoErase, most = 0;
  for (int column = 1; column <= kColumns; ++column) {
    int pen = pens_.ErasePen(screen.At(column, row));
    if (pen == kNoErase) continue;
    int n = ++count[static_cast<std::size_t>(pen)];
    if (n > most) {
      most = n;
      best = pen;
    }
  }
  return best;
}

}  // namespace platform
