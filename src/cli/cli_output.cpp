/*
 * Formats reliabilities, estimates, sample counts, times and arrays as text, without shared state
 * or any order of calls. FormatEstimate builds its text from FormatReliability and
 * FormatSampleCount; the other functions do not call one another.
 */
#include "cli/cli_output.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "search/run_report.h"

namespace termplace {

std::string FormatReliability(double value) {
  char buffer[64];
  // The digits that make the value read back exactly also show its binary rounding: 0.1 prints as
  // 0.10000000000000001.
  std::snprintf(buffer, sizeof buffer, "%.17g", value);
  return buffer;
}

std::string FormatSampleCount(std::uint64_t count) {
  if (count < 100000) return std::to_string(count);
  int exponent = 0;
  double mantissa = static_cast<double>(count);
  while (mantissa >= 10.0) {
    mantissa /= 10.0;
    ++exponent;
  }
  mantissa = std::round(mantissa * 10.0) / 10.0;
  // Rounding can carry the mantissa up to 10: 9960000 gives 9.96, then 10.0, which is brought back
  // to 1.0 with exponent 7 and prints as "1e7".
  if (mantissa >= 10.0) {
    mantissa /= 10.0;
    ++exponent;
  }
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.1fe%d", mantissa, exponent);
  std::string text = buffer;
  if (text.compare(1, 2, ".0") == 0) text.erase(1, 2);  // "1e6" rather than "1.0e6"
  return text;
}

std::string FormatEstimate(const Evaluation& e) {
  const double half = std::max(e.value - e.low, e.high - e.value);
  const std::string tail = " (95%, " + FormatSampleCount(e.samples) + " samples)";
  // Written as a negation so that a NaN half-width also ends here; it keeps zero away from the
  // log10 below.
  if (!(half > 0.0)) return FormatReliability(e.value) + " ± 0" + tail;
  // Two significant digits of the half-width, rounded up so the shown interval is not narrower.
  const int decimals = std::max(0, 1 - static_cast<int>(std::floor(std::log10(half))));
  // For a half-width of 0.0000123 the logarithm's floor is -5, so decimals is 6 and the scale
  // 10^6; 12.3 is rounded up to 13 and shown as 0.000013.
  const double scale = std::pow(10.0, decimals);
  // (a last-bit excess of the double, as in 0.99994 - 0.99993, does not round up)
  const double shownHalf = std::ceil(half * scale - 1e-6) / scale;
  char value[64];
  char width[64];
  std::snprintf(value, sizeof value, "%.*f", decimals, e.value);
  std::snprintf(width, sizeof width, "%.*f", decimals, shownHalf);
  return std::string(value) + " ± " + width + tail;
}

std::string FormatUnreliabilityEstimate(const Evaluation& e) {
  // One digit count serves the value and both ends, so the three can be compared digit by digit.
  const int digits = EstimateIntervalDigits(e);
  char buffer[200];
  // The certain lower bound beside the interval, with three digits: it is exact, not estimated.
  std::snprintf(buffer, sizeof buffer, "%.*g (95%%: %.*g to %.*g; at least %.3g%s)", digits,
                e.unreliability, digits, e.unreliabilityLow, digits, e.unreliabilityHigh,
                e.unreliabilityBound, e.belowBound ? "; the samples fell below it" : "");
  return buffer;
}

std::string FormatSeconds(double seconds) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.6f", seconds);
  return buffer;
}

std::string ArrayText(const massiv& values) {
  std::string text;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) text += ' ';
    text += std::to_string(values[i]);
  }
  return text;
}

std::string RateText(double count, double seconds) {
  if (!(seconds > 0)) return "0";
  char buffer[64];
  // floor(x + 0.5) rounds halves up, where "%.0f" alone usually rounds them to even: 5 in 2
  // seconds gives "3", not "2".
  std::snprintf(buffer, sizeof buffer, "%.0f", std::floor(count / seconds + 0.5));
  return buffer;
}

}  // namespace termplace
