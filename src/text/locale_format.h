// The parts of the user's locale that shape how numbers and times are read and written.
#pragma once

#include <string>

namespace termplace {

/// Locale settings handed to every text conversion; the window fills it from the
/// system locale, tests and the command line choose one.
struct LocaleFormat {
  std::string decimalSeparator = ".";       ///< UTF-8 text between integer and fraction digits
  std::string timeSeparator = ":";          ///< UTF-8 text between hours, minutes and seconds
  std::string longTimeFormat = "HH:mm:ss";  ///< pattern: h/hh/H/HH, m/mm, s/ss, z/zzz, AP/ap
  bool operator==(const LocaleFormat&) const = default;
};

}  // namespace termplace
