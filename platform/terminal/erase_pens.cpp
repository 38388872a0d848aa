#include "platform/terminal/erase_pens.h"

#include <algorithm>

namespace platform {

void ErasePens::Forget() {
  for (RowPens& pens : rows_) pens.known = false;
}

int ErasePens::OfRow(const Screen& screen, int row) { return PensOfRow(screen, row).commonest; }

int ErasePens::OfRows(const Screen& screen, int first, int last) {
  // The pens of rows first..last with their counts; a row with more pens
  // than it keeps is counted cell by cell.
  std::array<std::pair<int, int>, 257> counts;
  int pens_seen = 0;
  auto add = [&](int pen, int n) {
    int i = 0;
    while (i < pens_seen && counts[static_cast<std::size_t>(i)].first != pen) ++i;
    if (i == pens_seen) counts[static_cast<std::size_t>(pens_seen++)] = {pen, 0};
    counts[static_cast<std::size_t>(i)].second += n;
  };
  for (int row = first; row <= last; ++row) {
    const RowPens& pens = PensOfRow(screen, row);
    if (!pens.overflow) {
      for (int i = 0; i < pens.count; ++i)
        add(pens.pens[static_cast<std::size_t>(i)].first, pens.pens[static_cast<std::size_t>(i)].second);
      continue;
    }
    for (int column = 1; column <= screen.Columns(); ++column) {
      int pen = pens_.ErasePen(screen.At(column, row));
      if (pen != kNoErase) add(pen, 1);
    }
  }
  // The most counted, the lowest pen of those counted as often; pen 0
  // when there is none.
  std::pair<int, int> best{0, 0};
  for (int i = 0; i < pens_seen; ++i) {
    const auto [pen, n] = counts[static_cast<std::size_t>(i)];
    if (n > best.second || (n == best.second && pen < best.first)) best = {pen, n};
  }
  return best.first;
}

const ErasePens::RowPens& ErasePens::PensOfRow(const Screen& screen, int row) {
  if (rows_.size() <= static_cast<std::size_t>(row)) rows_.resize(static_cast<std::size_t>(row) + 1);
  RowPens& pens = rows_[static_cast<std::size_t>(row)];
  if (pens.known) return pens;
  pens = RowPens{};
  pens.known = true;
  int most = 0;
  for (int column = 1; column <= screen.Columns(); ++column) {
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
  for (int column = 1; column <= screen.Columns(); ++column) {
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
