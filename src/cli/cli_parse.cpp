/*
 * Turns the text of command-line options into numbers and vertex masks. Real numbers go through
 * ReadFiniteDouble; whole numbers, counts, seeds and list items go through ParseWholeNumber, which
 * adds the range check. The list readers split at commas and pass a null error pointer for each
 * item, because they word the refusal themselves with the whole list in it. Results are built in
 * locals and stored only after the last check, so a refused text leaves the caller's value alone.
 */
#include "cli/cli_parse.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "model/layouts.h"

namespace termplace {
namespace {

/// Longest option text echoed in a message; a longer one is cut with "...".
constexpr std::size_t kEchoLimit = 100;

// A text of 250 bytes is echoed as its first 100 and "...", which keeps the message short whatever
// was typed.
std::string Quote(std::string_view text) {
  if (text.size() > kEchoLimit) return "'" + std::string(text.substr(0, kEchoLimit)) + "...'";
  return "'" + std::string(text) + "'";
}

// Refuses the empty text, signs and blanks, so "", "-1" and "12 " all fail before any conversion.
bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

/// Reads a finite double from the whole text; std::from_chars is locale-independent, takes
/// no leading blanks and no "+", and we refuse what it reads as nan or inf.
bool ReadFiniteDouble(std::string_view text, double& value) {
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value, std::chars_format::general);
  // std::from_chars stops at the first character it cannot use and still reports success, so the
  // end is compared too: "0.5x" reads 0.5 but is refused. A value out of range, such as "1e999",
  // fails through `ec`.
  return ec == std::errc{} && ptr == end && std::isfinite(value);
}

/// Stores `reason` in *err (when given) and returns false.
bool Refuse(std::string* err, std::string reason) {
  // A null `err` is a normal case: the list readers pass one when they test an item.
  if (err) *err = std::move(reason);
  return false;
}

}  // namespace

bool ParseProbability(std::string_view option, std::string_view text, double* value,
                      std::string* err) {
  double read = 0;
  // The conversion has to be tested first, as `read` means nothing when it fails. 1 passes; 0 and
  // -0.5 do not.
  if (!ReadFiniteDouble(text, read) || !(read > 0.0) || read > 1.0) {
    return Refuse(err, std::string(option) +
                           ": expected a probability above 0 and at most 1, got " + Quote(text));
  }
  *value = read;
  return true;
}

bool ParseWholeNumber(std::string_view option, std::string_view text, std::uint64_t low,
                      std::uint64_t high, std::uint64_t* value, std::string* err) {
  std::uint64_t read = 0;
  bool ok = AllDigits(text);
  if (ok) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, read);
    // Digits alone can still overflow: 18446744073709551616 is one above the largest 64-bit value
    // and fails through `ec`. Leading zeros are accepted, so "007" is 7. When `low` is above
    // `high`, no text passes.
    ok = ec == std::errc{} && ptr == end && read >= low && read <= high;
  }
  if (!ok) {
    return Refuse(err, std::string(option) + ": expected a whole number from " +
                           std::to_string(low) + " to " + std::to_string(high) + ", got " +
                           Quote(text));
  }
  *value = read;
  return true;
}

bool ParseCount(std::string_view option, std::string_view text, std::uint16_t* value,
                std::string* err) {
  std::uint64_t wide = 0;
  // The limit is checked on the 64-bit value, so the narrowing cast below loses nothing: 70000 is
  // refused here instead of turning into 4464.
  if (!ParseWholeNumber(option, text, 1, std::numeric_limits<std::uint16_t>::max(), &wide, err)) {
    return false;
  }
  *value = static_cast<std::uint16_t>(wide);
  return true;
}

bool ParsePositiveSeconds(std::string_view option, std::string_view text, double* value,
                          std::string* err) {
  double read = 0;
  if (!ReadFiniteDouble(text, read) || !(read > 0.0)) {
    return Refuse(
        err, std::string(option) + ": expected a number of seconds above 0, got " + Quote(text));
  }
  *value = read;
  return true;
}

bool ParseSeed(std::string_view option, std::string_view text, std::uint64_t* value,
               std::string* err) {
  return ParseWholeNumber(option, text, 0, std::numeric_limits<std::uint64_t>::max(), value, err);
}

bool CheckTerminalCount(std::string_view option, std::uint16_t count, std::size_t n,
                        std::string* err) {
  if (TerminalCountFits(count, n)) return true;
  // Handled apart so that n - 1 in the message below is not computed for n = 0, where the unsigned
  // subtraction would wrap to a huge number.
  if (n < 2) {
    return Refuse(err, std::string(option) + ": the graph has " + std::to_string(n) +
                           " vertex, too few for a layout (it needs at least 1 terminal and 1 "
                           "non-terminal)");
  }
  return Refuse(err, std::string(option) + ": expected a terminal count from 1 to n-1 = " +
                         std::to_string(n - 1) + ", got " + std::to_string(count));
}

bool ParseTerminalList(std::string_view option, std::string_view text, std::size_t n,
                       massiv* layout, std::string* err) {
  const std::string prefix = std::string(option) + ": ";
  // Entry 0 belongs to no vertex, so that vertex numbers index directly: "1,3" on 5 vertices gives
  // 0 1 0 1 0 0.
  massiv read(n + 1, 0);
  std::size_t count = 0;
  std::size_t start = 0;
  while (true) {
    std::size_t comma = text.find(',', start);
    // The last item runs to the end of the text. An empty text is one empty item and "1,3," ends
    // with one; ParseWholeNumber refuses both.
    std::string_view item = text.substr(
        start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    std::uint64_t v = 0;
    if (!ParseWholeNumber(option, item, 1, n, &v, nullptr)) {
      return Refuse(err, prefix + "expected comma-separated vertex numbers from 1 to " +
                             std::to_string(n) + ", got " + Quote(item) + " in " + Quote(text));
    }
    // Refusing repeats keeps `count` equal to the number of entries set to 1, which the check
    // after the loop relies on.
    if (read[v] == 1) {
      return Refuse(err,
                    prefix + "vertex " + std::to_string(v) + " is listed twice in " + Quote(text));
    }
    read[v] = 1;
    ++count;
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  // The loop lets through up to n distinct vertices, so this is where a list of all 5 vertices of
  // a 5-vertex graph is refused: a layout needs a non-terminal too.
  if (!TerminalCountFits(count, n)) {
    return Refuse(err, prefix + "lists " + std::to_string(count) +
                           " terminals; a layout on this graph of " + std::to_string(n) +
                           " vertices holds at most n-1 = " + std::to_string(n == 0 ? 0 : n - 1));
  }
  *layout = std::move(read);
  return true;
}

bool ParseVertexList(std::string_view option, std::string_view text, std::size_t n,
                     const std::vector<std::string>& names, massiv* mask, std::string* err,
                     std::string* note) {
  const std::string prefix = std::string(option) + ": ";
  std::unordered_map<std::string_view, std::size_t> byName;
  // emplace keeps the first entry for a key, so a name shared by several vertices means the one
  // with the lowest number. The keys are views into `names`, which must stay unchanged while the
  // map is in use.
  for (std::size_t v = 0; v < names.size() && v < n; ++v) byName.emplace(names[v], v + 1);
  massiv read(n + 1, 0);
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = text.find(',', start);
    const std::string_view item = text.substr(
        start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    std::uint64_t v = 0;
    if (!ParseWholeNumber(option, item, 1, n, &v, nullptr)) {
      // Reached by anything that is not a number from 1 to n, including numbers outside that
      // range: with n = 5 the item "12" is looked up as a name and can match a vertex called "12".
      const auto found = byName.find(item);
      if (found == byName.end()) {
        const std::string expected =
            names.empty() ? "vertex numbers from 1 to " + std::to_string(n)
                          : "vertex numbers from 1 to " + std::to_string(n) + " or vertex names";
        return Refuse(err, prefix + "expected comma-separated " + expected + ", got " +
                               Quote(item) + " in " + Quote(text));
      }
      // From here a name is handled as its number, so a vertex given once by name and once by
      // number is caught below as listed twice.
      v = found->second;
    } else if (const auto named = byName.find(item);
               note != nullptr && note->empty() && named != byName.end() && named->second != v) {
      *note = prefix + std::string(item) + " is taken as vertex number " + std::string(item) +
              "; the vertex named " + Quote(item) + " is number " + std::to_string(named->second) +
              " (a number always means the vertex of that number)";
    }
    if (read[v] == 1) {
      return Refuse(err,
                    prefix + "vertex " + std::to_string(v) + " is listed twice in " + Quote(text));
    }
    read[v] = 1;
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  *mask = std::move(read);
  // Unlike ParseTerminalList there is no limit on the count after the loop: a list of all n
  // vertices is accepted.
  return true;
}

}  // namespace termplace
