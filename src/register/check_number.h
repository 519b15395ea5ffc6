#pragma once
// The check numbers as numbers: the value of a number field, the number that
// follows it, and the proposed next number a month carries over and starts
// from.

#include "register/register_data.h"

#include <string>
#include <string_view>

namespace pelkora {

// Numeric value of a check number: its digits, spaces ignored; 0 without one.
int checkNumberValue(std::string_view number);
// The number after a check's: after 9999, which leaves no room in the field,
// the numbering starts again at 1.
int numberAfter(int value);
// Four characters, digits right-aligned (" 101").
std::string fourDigits(int value);
// A next number with no value while checks have numbers becomes the last
// number plus one, so the month after never starts from a blank or proposes
// a number already used.
void carryNextNumber(RegisterData &reg);
// The proposed next number read from the files put into the next-number
// slot, as start-up does before it shows it: the number carried over, else
// the one after the last numbered check, else (no check has a number) the
// first slot's, the start value on an empty list.
void placeSavedNextNumber(RegisterData &reg);

} // namespace pelkora
