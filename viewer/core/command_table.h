// What each command of the key table does. The key table names a command;
// the viewer and the modules each add an entry under that name, with the
// guard the document's permissions or sections set on it. Adding a command
// is one row of the key table and one entry here.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

namespace viewer {

// When a command may run: always, or only for a document that allows
// printing, sending to a file, or that has two or more sections.
enum class Guard { None, MayPrint, MaySendToFile, HasSections, Grows };

struct CommandEntry {
  std::string_view name;  // as the key table's rows give it
  Guard guard = Guard::None;
  std::function<void()> run;
};

class CommandTable {
 public:
  // Adds an entry, or replaces the one of the same name.
  void Add(CommandEntry entry);
  // nullptr when nothing has been added under the name.
  const CommandEntry* Find(std::string_view name) const;

 private:
  std::vector<CommandEntry> entries_;
};

}  // namespace viewer
