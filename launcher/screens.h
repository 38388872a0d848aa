// The launcher's screen definitions: the main menu picture with its fields,
// the information window, and the date and time texts of the menu.
#pragma once

#include <string>

#include "launcher/field_layer.h"
#include "platform/clock.h"

namespace launcher {

// Rows of the main menu's picture: the launcher needs a screen this high.
constexpr int kMenuRows = 25;

// Fields of the main menu, numbered from 1.
constexpr int kStartField = 1;
constexpr int kPreMenuField = 2;
constexpr int kMenuField = 3;

// The main menu: picture, texts and the three fields; the menu field's value
// is *menu_choice. The monochrome picture is drawn for a screen that shows
// only light grey backgrounds.
ScreenDefinition MainMenuScreen(std::string* menu_choice, bool monochrome = false);
// An empty full-screen definition of one colour.
ScreenDefinition BlankScreen(std::uint8_t colour);
// The information window: its picture and its start, pause and end fields.
ScreenDefinition InfoScreen();

constexpr int kInfoStartField = 1;
constexpr int kInfoPauseField = 2;
constexpr int kInfoEndField = 3;

// Where the date and time fields stand, and their colour.
constexpr int kDateRow = 3, kDateColumn = 5;
constexpr int kTimeRow = 3, kTimeColumn = 70;
constexpr std::uint8_t kDateTimeAttr = 0x4F;

// "MM/DD/YY" with a leading zero of the month shown as a blank.
std::string DateText(const platform::LocalTime& now);
// "HH:MMAM" on the 12-hour clock (hour 0 is 12), a leading zero of the hour a blank.
std::string TimeText(const platform::LocalTime& now);

}  // namespace launcher
