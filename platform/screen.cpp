#include "platform/screen.h"

namespace platform {

std::uint16_t Screen::TextOf(std::string_view cluster) {
  std::string key(cluster);
  if (auto it = text_numbers_.find(key); it != text_numbers_.end()) return it->second;
  if (free_numbers_.empty() && texts_.size() == kMostTexts) ForgetUnusedTexts();
  std::uint16_t number;
  if (!free_numbers_.empty()) {
    number = free_numbers_.back();
    free_numbers_.pop_back();
    texts_[number] = key;
  } else if (texts_.size() < kMostTexts) {
    number = static_cast<std::uint16_t>(texts_.size());
    texts_.push_back(key);
  } else {
    // Every number is on the screen: the text shows as the last one kept.
    return static_cast<std::uint16_t>(kMostTexts - 1);
  }
  text_numbers_.emplace(std::move(key), number);
  return number;
}

void Screen::ForgetUnusedTexts() {
  std::vector<bool> used(texts_.size());
  for (const Cell& cell : cells_)
    if (cell.IsText()) used[cell.TextNumber()] = true;
  for (std::size_t number = 1; number < texts_.size(); ++number) {
    if (used[number] || texts_[number].empty()) continue;
    text_numbers_.erase(texts_[number]);
    texts_[number].clear();
    free_numbers_.push_back(static_cast<std::uint16_t>(number));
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
