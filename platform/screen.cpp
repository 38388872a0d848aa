#include "platform/screen.h"

namespace platform {

std::size_t Screen::TextSlot(std::string_view text) const {
  std::uint32_t hash = 2166136261u;  // FNV-1a
  for (char c : text) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  const std::size_t mask = text_index_.size() - 1;
  std::size_t slot = hash & mask;
  while (text_index_[slot] != 0 && texts_[text_index_[slot]] != text) slot = (slot + 1) & mask;
  return slot;
}

std::uint16_t Screen::TextOf(std::string_view cluster) {
  if (text_index_.empty()) text_index_.assign(2 * kMostTexts, 0);
  std::size_t slot = TextSlot(cluster);
  if (text_index_[slot] != 0) return text_index_[slot];
  if (texts_held_ + 1 == kMostTexts) {
    ForgetUnusedTexts();
    // Every number on the screen: the text shows as the last one kept.
    if (texts_held_ + 1 == kMostTexts) return static_cast<std::uint16_t>(kMostTexts - 1);
    slot = TextSlot(cluster);
  }
  if (texts_.size() < kMostTexts) texts_.emplace_back();
  std::size_t number = texts_.size() - 1;
  while (!texts_[number].empty()) number = number > 1 ? number - 1 : kMostTexts - 1;  // a number left free
  texts_[number] = cluster;
  text_index_[slot] = static_cast<std::uint16_t>(number);
  ++texts_held_;
  return static_cast<std::uint16_t>(number);
}

void Screen::ForgetUnusedTexts() {
  std::vector<bool> used(texts_.size());
  for (const Cell& cell : cells_)
    if (cell.IsText()) used[cell.TextNumber()] = true;
  std::fill(text_index_.begin(), text_index_.end(), 0);
  texts_held_ = 0;
  for (std::size_t number = 1; number < texts_.size(); ++number) {
    if (!used[number]) {
      texts_[number].clear();
    } else {
      text_index_[TextSlot(texts_[number])] = static_cast<std::uint16_t>(number);
      ++texts_held_;
    }
  }
  ++text_generation_;
}

int Screen::PutText(int column, int row, std::string_view cluster, int width, std::uint8_t attr, std::uint8_t style) {
  if (cluster.size() == 1 && static_cast<unsigned char>(cluster[0]) >= 0x20 &&
      static_cast<unsigned char>(cluster[0]) < 0x7F) {
    At(column, row) = Cell{static_cast<std::uint8_t>(cluster[0]), attr, style};  // ASCII is code page 437's too
    return 1;
  }
  if (width >= 2 && column >= columns_) {
    At(column, row) = Cell{' ', attr, style};
    return 1;
  }
  const std::uint16_t number = TextOf(cluster);
  if (width < 2) {
    At(column, row) = Cell::Text(number, cell_part::kWhole, attr, style);
    return 1;
  }
  At(column, row) = Cell::Text(number, cell_part::kLead, attr, style);
  At(column + 1, row) = Cell::Text(number, cell_part::kTrail, attr, style);
  return 2;
}

void Screen::MendWideCharacters() {
  for (int row = 1; row <= rows_; ++row) {
    Cell* cells = &At(1, row);
    for (int i = 0; i < columns_; ++i) {
      Cell& cell = cells[i];
      const std::uint8_t part = cell.Part();
      if (part <= cell_part::kWhole) continue;
      const bool paired = part == cell_part::kLead ? i + 1 < columns_ && cells[i + 1].Part() == cell_part::kTrail &&
                                                         cells[i + 1].TextNumber() == cell.TextNumber()
                                                   : i > 0 && cells[i - 1].Part() == cell_part::kLead &&
                                                         cells[i - 1].TextNumber() == cell.TextNumber();
      if (!paired) {
        cell = Cell{' ', cell.attr, cell.style};
      } else if (part == cell_part::kLead) {
        // Both halves in the lead's colours, as the terminal shows them.
        cells[i + 1].attr = cell.attr;
        cells[i + 1].style = cell.style;
        ++i;
      }
    }
  }
}

}  // namespace platform
