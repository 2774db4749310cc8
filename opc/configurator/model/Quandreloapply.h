#pragma once
// The checks the configurator runs over the typed clock schedule before it
// writes the configuration: the server reads the minute and the hour as
// single numbers, the other fields as lists.

#include <array>
#include <string>
#include <string_view>

// The text without every byte at or below U+0020 (blanks, tabs, line
// breaks, other control characters); UTF-8 sequences are left whole.
std::string StripBlanks(std::string_view text);

// One decimal integer, blanks allowed before it and nothing after it.
bool IsIntegerText(std::string_view text);

// The typed fields in line order (minute, hour, day of month, month, day of
// week). Returns -1 when every field passes, stripped then holding the
// texts to store; else the index of the first faulty field.
int CheckSchedule(const std::array<std::string, 5>& typed, std::array<std::string, 5>& stripped);
