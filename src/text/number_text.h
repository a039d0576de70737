// Reading numbers typed into the parameter fields, and writing 16-bit values back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "text/locale_format.h"

namespace termplace {

/// Reads a decimal number: blanks around it, an optional sign, one or more digits, optionally
/// the locale's decimal separator followed by one or more digits (so ".5" and "5." are refused),
/// and optionally "E"/"e" with an optional sign and one or more digits. No thousands separators.
/// The value is correctly rounded to double; a value too large for a double does not convert,
/// one too small becomes 0.
std::optional<double> TextToFloat(const std::string& text, const LocaleFormat& locale);

/// TextToFloat, or `fallback` when the text does not convert.
double TextToFloatDef(const std::string& text, double fallback, const LocaleFormat& locale);

/// The one integer syntax of graph files and parameter fields: an optional sign, then decimal
/// digits or hexadecimal digits after "$", "x", "X", "0x" or "0X", and nothing else. Decimal
/// values outside the signed 32-bit range and hexadecimal values above FFFFFFFF (leading zeros
/// do not count) do not convert; hex values wrap into the signed range, a sign negates modulo 2^32.
std::optional<std::int32_t> ParseInt32(std::string_view text);

/// ParseInt32 after any blanks that lead the text (a parameter field may start with blanks).
std::optional<std::int32_t> TextToInt32(const std::string& text);

/// The low 16 bits of `value`, as stored in a 16-bit parameter ("-1" gives 65535).
std::uint16_t LowWord(std::int32_t value);

/// TextToInt32 cut to its low 16 bits, or `fallback` when the text does not convert.
std::uint16_t TextToIntDef(const std::string& text, std::uint16_t fallback);

/// The error text for an integer that does not convert: "'<text>' is not a valid integer value".
std::string InvalidIntegerMessage(const std::string& text);

/// TextToInt32 cut to its low 16 bits into *value; false with InvalidIntegerMessage in *err
/// when the text does not convert.
[[nodiscard]] bool StrictTextToInt(const std::string& text, std::uint16_t* value, std::string* err);

/// A 16-bit value as its unsigned decimal text without leading zeros.
std::string IntegerText(std::uint16_t value);

}  // namespace termplace
