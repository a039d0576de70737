#include "reliability/layout_engines.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "reliability/factoring/factoring.h"
#include "reliability/frontier/frontier_engine.h"
#include "reliability/network/prepared_graph.h"
#include "reliability/sampling/monte_carlo.h"

namespace termplace {
namespace {

// Each engine gets a number of its own, so that a scratch's work copy of the graph is made once
// per engine rather than once per layout (an address may be reused, a number is not).
std::uint64_t NextEngineId() {
  static std::atomic<std::uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

// A stopped evaluation: false with the reason, marked so that callers tell it from a refusal.
bool Stopped(Evaluation* out, std::string* err) {
  *out = Evaluation{};
  out->stopped = true;
  if (err) *err = kStoppedReason;
  return false;
}

// The query with buffers: the caller's, or `local` made for this call.
LayoutQuery WithScratch(const LayoutQuery& query, std::optional<EvaluationScratch>& local) {
  LayoutQuery q = query;
  if (q.scratch == nullptr) q.scratch = &local.emplace();
  return q;
}

}  // namespace

bool ReliabilityEngine::Precheck(const LayoutQuery& query, const Network& own, Evaluation* out,
                                 std::string* err, bool* done) const {
  *out = Evaluation{};
  *done = true;
  if (query.network.get() != &own) {
    if (err) *err = "the query's network is not the one this engine was made for";
    return false;
  }
  if (!own.FitsLayout(query.layout)) return true;  // measures 0
  if (StopRaised(query.stop)) return Stopped(out, err);
  *done = false;
  return true;
}

FactoringLayoutEngine::FactoringLayoutEngine(std::shared_ptr<const Network> network)
    : network_(std::move(network)), id_(NextEngineId()) {}

bool FactoringLayoutEngine::Evaluate(const LayoutQuery& query, Evaluation* out,
                                     std::string* err) const {
  // With unlimited levels only a refusal or the stop flag ends the factoring early.
  return EvaluateWithin(query, UINT64_MAX, out, err);
}

bool FactoringLayoutEngine::EvaluateWithin(const LayoutQuery& query, std::uint64_t levels,
                                           Evaluation* out, std::string* err) const {
  bool done = false;
  const bool ok = Precheck(query, *network_, out, err, &done);
  out->engine = EngineKind::Factoring;
  if (done) return ok;
  std::optional<EvaluationScratch> local;
  FactoringScratch& s = WithScratch(query, local).scratch->factoring;
  // The scratch's copy of the arrays, made once per engine, carries the layout: the prepared
  // graph reads it from there. The preparation is that of the plain factoring (WSN), so a
  // finished run gives its very bits.
  if (s.workOf != id_) {
    s.work = network_->Arrays();
    s.workOf = id_;
  }
  std::uint32_t possible = 0;
  network_->LayoutStates(query.layout, &s.states, &possible);
  std::copy(query.layout.begin(), query.layout.end(), s.work.Targets.begin());
  if (!PreparedGraph::Build(s.work, s.states, &s.prepared, err)) return false;
  MeasurePair value;
  if (!s.engine.EvaluateWithin(s.prepared, query.numb, levels, &value, query.stop)) {
    if (s.engine.stopped()) return Stopped(out, err);
    return false;
  }
  out->value = value.reliability;
  out->unreliability = value.unreliability;
  return true;
}

FrontierLayoutEngine::FrontierLayoutEngine(std::shared_ptr<const Network> network,
                                           std::size_t budgetBytes)
    : network_(std::move(network)) {
  auto engine = std::make_shared<FrontierEngine>();
  engine->SetMemoryBudget(budgetBytes);
  const kGraph& arrays = network_->Arrays();
  if (engine->Prepare(arrays.KAO, arrays.FO, &refusal_)) {
    engine_ = std::move(engine);
  } else {
    refusal_ = "the frontier engine cannot take this graph: " + refusal_;
  }
}

int FrontierLayoutEngine::width() const { return engine_ ? engine_->width() : -1; }

bool FrontierLayoutEngine::Evaluate(const LayoutQuery& query, Evaluation* out,
                                    std::string* err) const {
  return EvaluateNarrow(query, FrontierEngine::kMaxWidth, out, err);
}

bool FrontierLayoutEngine::EvaluateNarrow(const LayoutQuery& query, int maxWidth, Evaluation* out,
                                          std::string* err, std::size_t maxStates) const {
  bool done = false;
  const bool ok = Precheck(query, *network_, out, err, &done);
  out->engine = EngineKind::Frontier;
  if (done) return ok;
  if (!engine_) {
    if (err) *err = refusal_;
    return false;
  }
  std::optional<EvaluationScratch> local;
  EvaluationScratch& s = *WithScratch(query, local).scratch;
  std::uint32_t possible = 0;
  network_->LayoutStates(query.layout, &s.states, &possible);
  s.targets.assign(query.layout.begin(), query.layout.end());
  FrontierResult result;
  if (!engine_->Evaluate(s.frontier, s.targets, s.states, query.numb, &result, err, query.stop,
                         maxWidth, maxStates)) {
    if (result.stopped) return Stopped(out, err);
    out->frontierWidth = result.width;
    return false;
  }
  out->value = result.value;
  out->unreliability = result.unreliability;
  out->frontierWidth = result.width;
  return true;
}

MonteCarloLayoutEngine::MonteCarloLayoutEngine(std::shared_ptr<const Network> network,
                                               const EngineOptions& options)
    : network_(std::move(network)),
      options_(options),
      cutCache_(MakeCutSearchCache(network_->Arrays())) {}

bool MonteCarloLayoutEngine::Evaluate(const LayoutQuery& query, Evaluation* out,
                                      std::string* err) const {
  bool done = false;
  const bool ok = Precheck(query, *network_, out, err, &done);
  out->engine = EngineKind::MonteCarlo;
  if (done) return ok;
  std::optional<EvaluationScratch> local;
  massiv& layout = WithScratch(query, local).scratch->layout;
  layout.assign(query.layout.begin(), query.layout.end());
  if (EstimateLayout(network_->Arrays(), layout, query.numb, options_, out, err, cutCache_.get(),
                     query.stop)) {
    return true;
  }
  return out->stopped ? Stopped(out, err) : false;
}

std::uint64_t AutoEngine::AutoTrialLevels(int width) {
  if (width < kAutoTrialWidth || width > kExactFrontierWidth) return 0;
  return std::uint64_t{1} << std::min(width, 20);
}

std::uint64_t AutoEngine::FactoringTrialLevels(std::size_t vertices, std::size_t listed) {
  const std::uint64_t perLevel = std::max<std::uint64_t>(1, vertices + listed);
  return std::max<std::uint64_t>(4096, kFactoringTrialWork / perLevel);
}

AutoEngine::AutoEngine(std::shared_ptr<const Network> network, const EngineOptions& options,
                       bool exactOnly)
    : network_(network),
      exactOnly_(exactOnly),
      factoring_(network),
      frontier_(network, options.frontierBudgetBytes) {
  if (!exactOnly) estimate_ = std::make_unique<const MonteCarloLayoutEngine>(network, options);
  // Vertices by degree, and whether every layout's piece is the whole network (connected, no
  // vertex certain to be absent) with an order in the range the trial serves: O(n log n + m).
  const PlainGraph& g = network_->Adjacency();
  const auto n = static_cast<std::uint32_t>(g.size());
  const massiv2& p = network_->Arrays().PArray;
  if (n == 0 || std::find(p.begin(), p.end(), 0.0) != p.end() ||
      frontier_.width() < kAutoTrialWidth || frontier_.width() > kExactFrontierWidth) {
    return;
  }
  std::vector<char> seen(n, 0);
  std::vector<std::uint32_t> queue{0};
  seen[0] = 1;
  for (std::size_t head = 0; head < queue.size(); ++head) {
    for (std::uint32_t w : g.neighbours(queue[head])) {
      if (!seen[w]) {
        seen[w] = 1;
        queue.push_back(w);
      }
    }
  }
  wholeSweepTrial_ = queue.size() == n;
  if (!wholeSweepTrial_) return;
  for (std::uint32_t v = 1; v <= n; ++v) byDegree_.push_back(static_cast<std::uint16_t>(v));
  std::stable_sort(byDegree_.begin(), byDegree_.end(), [&](std::uint16_t a, std::uint16_t b) {
    return g.neighbours(a - 1u).size() > g.neighbours(b - 1u).size();
  });
}

bool AutoEngine::WholeSweepHopeless(std::size_t terms, std::uint16_t numb, StopFlag stop) const {
  if (!wholeSweepTrial_ || terms == 0 || terms > byDegree_.size()) return false;
  const std::lock_guard<std::mutex> lock(trialMutex_);
  const auto key = std::make_pair(terms, numb);
  if (const auto known = hopeless_.find(key); known != hopeless_.end()) return known->second;
  std::vector<std::uint16_t> layout(byDegree_.size() + 1, 0);
  for (std::size_t k = 0; k < terms; ++k) layout[byDegree_[k]] = 1;
  LayoutQuery trial;
  trial.network = network_;
  trial.layout = layout;
  trial.numb = numb;
  trial.stop = stop;
  Evaluation ignored;
  std::string why;
  const bool swept =
      frontier_.EvaluateNarrow(trial, kExactFrontierWidth, &ignored, &why, kAutoFrontierStates);
  if (!swept && ignored.stopped) return false;
  hopeless_.emplace(key, !swept);
  return !swept;
}

bool AutoEngine::Evaluate(const LayoutQuery& query, Evaluation* out, std::string* err) const {
  bool done = false;
  const bool ok = Precheck(query, *network_, out, err, &done);
  out->engine = EngineKind::Factoring;
  if (done) return ok;
  // One scratch for the whole choice: the engines tried in turn share it.
  std::optional<EvaluationScratch> local;
  const LayoutQuery q = WithScratch(query, local);
  std::uint32_t possible = 0;
  network_->LayoutStates(query.layout, &q.scratch->choiceStates, &possible);

  // 1. Small pieces: the factoring, quickest there and bit-identical to the transcription.
  if (possible <= kAutoFactoringNonTerminals) return factoring_.Evaluate(q, out, err);
  // 2. The frontier engine, by orders of magnitude faster wherever the order is narrow. Wide
  // orders: some pieces (dense ones) the factoring finishes in a small fraction of the sweep's
  // time, others (sparse ones) never. It gets a count of levels first, a few per cent of the
  // sweep's expected work; the sweep runs only when they are used up.
  std::string frontierWhy;
  const std::uint64_t levels = AutoTrialLevels(frontier_.width());
  if (levels != 0 && factoring_.EvaluateWithin(q, levels, out, err)) return true;
  if (out->stopped) return false;
  // (Where the trial serves, every vertex is possible: the layout has n - possible terminals.)
  if (WholeSweepHopeless(network_->VertexCount() - possible, query.numb, query.stop)) {
    frontierWhy = "the sweep of the whole network passes its budget";
  } else if (frontier_.EvaluateNarrow(q, kExactFrontierWidth, out, &frontierWhy,
                                      kAutoFrontierStates)) {
    return true;
  }
  if (out->stopped) return Stopped(out, err);
  // 3. Mid-size pieces the sweep cannot take: the factoring.
  if (possible <= kExactFactoringNonTerminals) return factoring_.Evaluate(q, out, err);
  // 4. A last, short trial of the factoring.
  const kGraph& arrays = network_->Arrays();
  if (factoring_.EvaluateWithin(q, FactoringTrialLevels(arrays.KAO.size(), arrays.FO.size()), out,
                                err)) {
    return true;
  }
  if (out->stopped) return false;
  // 5. No exact engine is expected to finish.
  if (estimate_) return estimate_->Evaluate(q, out, err);
  *out = Evaluation{};
  if (err) {
    *err = "no exact engine is expected to finish: " + frontierWhy + " (the sweep takes at most " +
           std::to_string(kExactFrontierWidth) + "), and the layout leaves " +
           std::to_string(possible) + " possible non-terminals (the factoring takes at most " +
           std::to_string(kExactFactoringNonTerminals) +
           ", and did not finish a short trial); auto or mc give an estimate";
  }
  return false;
}

std::unique_ptr<const ReliabilityEngine> MakeEngine(std::shared_ptr<const Network> network,
                                                    const EngineOptions& options) {
  switch (options.kind) {
    case EngineKind::Factoring:
      return std::make_unique<const FactoringLayoutEngine>(std::move(network));
    case EngineKind::Frontier:
      return std::make_unique<const FrontierLayoutEngine>(std::move(network),
                                                          options.frontierBudgetBytes);
    case EngineKind::MonteCarlo:
      return std::make_unique<const MonteCarloLayoutEngine>(std::move(network), options);
    case EngineKind::Exact:
      return std::make_unique<const AutoEngine>(std::move(network), options, true);
    case EngineKind::Auto:
      break;
  }
  return std::make_unique<const AutoEngine>(std::move(network), options, false);
}

}  // namespace termplace
