// The keys of the command loop as data: which key runs which command, with
// the group and short description a help screen or the README lists. The
// dispatcher (Viewer::RunCommand) runs commands by name and knows nothing of
// keys.
//
// A command is added by one row here per key and one entry in the command
// table (command_table.h) under the name the rows give.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/keyboard.h"

namespace viewer {

// The command the command loop ends on.
inline constexpr std::string_view kQuitCommand = "Quit";

enum class KeyGroup : std::uint8_t {
  Moving,
  Finding,
  Sections,
  Places,
  Information,
  Output,
  Programs,
  Colours,
  Files,
  Leaving
};

// How a plain letter is matched. The command loop upper-cases every key
// before it reaches the commands, so AnyCase is the old behaviour; a row
// with ExactCase sees the key as typed (n and N apart) and wins over an
// AnyCase row for the same letter.
enum class LetterCase : std::uint8_t { AnyCase, ExactCase };

// The texts are plain C strings, never null: the table is data the program
// carries, and pointers keep each row small.
struct Binding {
  bool extended;     // code is a scan code (scan::), else a character (key::)
  std::uint8_t code;
  const char* command;  // the name of the command it runs
  KeyGroup group;
  const char* key_name;  // as a help screen shows the key: "PgDn", "Ctrl-Right", "M"
  const char* description;  // what the key does, for the help screen and the README
  LetterCase letter_case = LetterCase::AnyCase;
  // Not listed: a key that acts only because upper-casing turns its scan
  // code into a bound one (Alt-F1, 68h, arrives as 48h, Up).
  bool hidden = false;
  // The key leaves EnterRepeatsSearch as it is; every other key clears it.
  bool keeps_search_repeat = false;
  // The row applies only while EnterRepeatsSearch is set.
  bool only_after_find = false;
  // The plain key this one is dispatched as (CurrentKey, ExtendedKey).
  std::optional<std::uint8_t> dispatched_as = std::nullopt;
};

// The command loop's table, in the order a help screen lists it.
std::span<const Binding> CommandBindings();

// The row bound to a key as the keyboard gave it (before upper-casing);
// nullptr when the key does nothing. after_find: EnterRepeatsSearch is set.
const Binding* FindBinding(std::span<const Binding> table, platform::KeyEvent typed, bool after_find);

std::string_view GroupName(KeyGroup group);

// One line of a key list: the listed keys of one command ("Home, Ctrl-PgUp")
// and what they do.
struct KeyHelpRow {
  KeyGroup group;
  std::string keys;
  std::string_view description;
};
// The listed rows of a table, keys of one command and description joined,
// in the table's order.
std::vector<KeyHelpRow> KeyHelpRows(std::span<const Binding> table);

}  // namespace viewer
