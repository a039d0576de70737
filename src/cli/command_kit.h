// What the subcommands share: their result fields (text lines or one JSON object) and the
// session as the command line runs it.
#pragma once

#include <chrono>
#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "cli/cli_commands.h"
#include "cli/cli_display.h"
#include "input/network_file.h"
#include "model/graph_types.h"
#include "reliability/engine.h"
#include "search/clock.h"
#include "search/random_source.h"
#include "search/session.h"

namespace termplace::cli {

using SteadyClock = std::chrono::steady_clock;

/// The JSON value of a result field: null, a number, a text, a list of numbers or a list of
/// vertex lists. Only Emit
/// turns it into JSON, so that the JSON library is compiled once.
class FieldValue {
 public:
  /// The value's forms.
  using Value = std::variant<std::nullptr_t, bool, double, std::int64_t, std::uint64_t, std::string,
                             massiv, std::vector<double>, std::vector<massiv>>;
  /// null
  FieldValue(std::nullptr_t = nullptr) {}
  /// true or false
  FieldValue(bool v) : value_(v) {}
  /// a floating-point number
  FieldValue(double v) : value_(v) {}
  /// true or false
  static FieldValue Flag(bool v) {
    FieldValue f;
    f.value_ = v;
    return f;
  }
  /// a whole number, signed or not
  template <std::integral T>
  FieldValue(T v) {
    if constexpr (std::is_signed_v<T>) {
      value_ = static_cast<std::int64_t>(v);
    } else {
      value_ = static_cast<std::uint64_t>(v);
    }
  }
  /// a text
  FieldValue(std::string v) : value_(std::move(v)) {}
  /// a text
  FieldValue(const char* v) : value_(std::string(v)) {}
  /// a list of vertices
  FieldValue(massiv v) : value_(std::move(v)) {}
  /// a list of floating-point numbers
  FieldValue(std::vector<double> v) : value_(std::move(v)) {}
  /// a list of vertex lists
  FieldValue(std::vector<massiv> v) : value_(std::move(v)) {}

  /// The value held.
  const Value& value() const { return value_; }

 private:
  Value value_;
};

/// One result value: the line "name: text", or the member name: json of the JSON object.
struct Field {
  std::string name;  ///< line label and JSON member name
  std::string text;  ///< the text after "name: " (empty: no text line, see EmitFields)
  FieldValue json;   ///< the JSON value
};

/// Writes the fields as "name: text" lines, or as one JSON object with `json`. Cost O(fields).
void Emit(CommandIo& io, const std::vector<Field>& fields, bool json);
/// Like Emit, but text lines only for fields with a text.
void EmitFields(CommandIo& io, const std::vector<Field>& fields, bool json);

/// A reliability with 17 significant digits.
Field ReliabilityField(const std::string& name, double value);
/// 1 - R as the engines computed it, with 17 significant digits like the reliability.
Field UnreliabilityField(const std::string& name, double q);
/// The terminals of a layout: "1,4" as text, [1, 4] in JSON.
Field TerminalsField(const massiv& layout);
/// A count of layouts or evaluations.
Field CountField(const std::string& name, std::uint64_t count);
/// The "seconds" since `start`.
Field SecondsSince(SteadyClock::time_point start);
/// The fields of a sampled estimate: the reliability line with its interval, and in JSON the
/// value with its standard error, interval, sample count, engine and "estimated": true.
std::vector<Field> EstimateFields(const Evaluation& e);
/// The fields of any evaluation under the names `name` (R) and `unrelName` (1 - R): an exact
/// value as ReliabilityField and UnreliabilityField; an estimate with "±" and its interval in
/// the text, and in JSON the interval of each and the sample count (NAME-low, NAME-high,
/// NAME-samples). Under the names "reliability" and "unreliability" an estimate has
/// EstimateFields' members. Cost O(1).
std::vector<Field> EvaluationFields(const std::string& name, const std::string& unrelName,
                                    const Evaluation& e);

/// The core session as the command line runs it: messages are collected, progress goes to the
/// progress line, the random source is one of its own, seeded when a seed is given, and every
/// evaluation first calls evaluationHookForTesting, on the thread that evaluates.
class CliSession {
 public:
  /// A session writing its progress to io.err; seeded with `seed` when given.
  CliSession(CommandIo& io, std::optional<std::uint64_t> seed);

  /// Ends what the session lent to io (the vertex names).
  ~CliSession();
  CliSession(const CliSession&) = delete;
  CliSession& operator=(const CliSession&) = delete;

  /// Loads the network file as the window's Load does, every vertex without its own
  /// probability at `prob`; false with the reason in *err. Cost: that of the load.
  [[nodiscard]] bool Load(const std::string& file, double prob, std::string* err);
  /// Loads the network file with `options` (LoadNetworkFile), writes its warnings to io.err and
  /// lends its vertex names to io; false with the reason in *err.
  [[nodiscard]] bool Load(const std::string& file, const LoadOptions& options, std::string* err);

  /// Vertices of the loaded graph.
  std::size_t VertexCount() const;
  /// Writes "termplace-cli: warning: " and `warning` to io.err (on process 0 alone).
  void Warn(const std::string& warning);

  /// A work graph built from the loaded graph, with an empty layout. Cost O(graph).
  kGraph WorkGraph() const;

  /// The session itself.
  Session& session() { return session_; }
  /// The progress line on io.err.
  ProgressLine& progress() { return progress_; }
  /// What the session shows.
  CliDisplay& display() { return display_; }

 private:
  CommandIo& io_;
  ProgressLine progress_;
  CliDisplay display_;
  SystemClock clock_;
  /// The run's own source, seeded or clock-seeded: commands run side by side (batch jobs)
  /// never draw from one source.
  RandomSource random_;
  Session session_;
};

/// No --seed: a clock-seeded source of the session's own.
inline std::optional<std::uint64_t> NoSeed() { return std::nullopt; }

/// The seed of a run that draws layouts: `seed` when --seed gave one, else one the clock
/// chooses (process 0's clock for all processes), below 2^53 so that every JSON reader keeps it
/// exact. True when the clock chose it: the result then names it, and --seed with it repeats
/// the run. Cost O(1) (one exchange under several processes).
bool ChooseSeed(CommandIo& io, std::optional<std::uint64_t>& seed);

/// The "seed" field of a run whose seed the clock chose.
Field SeedField(std::uint64_t seed);

/// Loads the graph file and checks the terminal count against it; on success the session holds
/// the graph with TermCount and Numb set. False with what is wrong in *err.
[[nodiscard]] bool LoadForLayouts(CliSession& cli, const RunOptions& options, std::string* err);

/// The status of a command that has printed its result: interrupted or not.
int ResultStatus(const CommandIo& io);

/// Writes the warning, when there is one, that `numb` cannot be reached by any layout.
void WarnUnreachableNumb(CommandIo& io, std::size_t vertices, std::uint16_t terms,
                         std::uint16_t numb);

}  // namespace termplace::cli
