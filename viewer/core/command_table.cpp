#include "viewer/core/command_table.h"

#include <algorithm>

namespace viewer {

void CommandTable::Add(CommandEntry entry) {
  const auto same =
      std::find_if(entries_.begin(), entries_.end(), [&](const CommandEntry& e) { return e.name == entry.name; });
  if (same != entries_.end()) {
    *same = std::move(entry);
  } else {
    entries_.push_back(std::move(entry));
  }
}

const CommandEntry* CommandTable::Find(std::string_view name) const {
  for (const CommandEntry& entry : entries_)
    if (entry.name == name) return &entry;
  return nullptr;
}

}  // namespace viewer
