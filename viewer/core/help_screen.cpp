#include "viewer/core/help_screen.h"

#include <algorithm>

#include "platform/keys.h"
#include "viewer/core/list_window.h"

namespace viewer {
namespace {

constexpr std::size_t kIndent = 2;
constexpr std::size_t kGap = 2;

}  // namespace

std::vector<std::string> HelpLines(std::span<const Binding> table, std::size_t width) {
  const std::vector<KeyHelpRow> rows = KeyHelpRows(table);
  std::size_t keys_width = 0;
  for (const KeyHelpRow& row : rows) keys_width = std::max(keys_width, row.keys.size());
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const KeyHelpRow& row = rows[i];
    if (i == 0 || rows[i - 1].group != row.group) {
      if (i > 0) lines.emplace_back();
      lines.emplace_back(GroupName(row.group));
    }
    std::string line(kIndent, ' ');
    line += row.keys;
    line.resize(kIndent + keys_width + kGap, ' ');
    const std::size_t lead = line.size();
    std::string_view rest = row.description;
    while (!rest.empty()) {
      const std::size_t end = std::min(rest.find(' '), rest.size());
      const std::string_view word = rest.substr(0, end);
      rest.remove_prefix(std::min(end + 1, rest.size()));
      if (line.size() > lead && line.size() + 1 + word.size() > width) {
        lines.push_back(std::move(line));
        line.assign(lead, ' ');
      }
      if (line.size() > lead) line += ' ';
      line += word;
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

std::vector<Binding> HelpBindings(const Viewer& viewer) {
  std::vector<Binding> shown;
  for (const Binding& b : CommandBindings())
    if (b.group != KeyGroup::Files || viewer.commands.Find(b.command)) shown.push_back(b);
  return shown;
}

void ShowHelp(Viewer& viewer) {
  ListWindowSetup setup;
  setup.title = "Keys";
  setup.lines = HelpLines(HelpBindings(viewer));
  setup.enter_chooses = false;
  setup.closing_keys = {platform::scan::kF1};
  setup.hint = "Up, Down, PgUp, PgDn: move   Esc or F1: back to the text";
  ListWindow(viewer, std::move(setup)).Run();
}

}  // namespace viewer
