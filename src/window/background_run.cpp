#include "window/background_run.h"

#include <QThread>

#include <exception>
#include <new>
#include <utility>

#include "search/genetic_operators.h"

namespace termplace {

BufferedDisplay::BufferedDisplay(BackgroundView& view) : view_(view) {}

void BufferedDisplay::ShowLayout(const massiv& MasD, int k) {
  const std::lock_guard lock(mutex_);
  pending_.layouts[k] = MasD;
}

void BufferedDisplay::SetPopulationRows(int rows) {
  const std::lock_guard lock(mutex_);
  // Rows written before belong to the grid as it was; the new rows start empty.
  pending_.rows = rows;
  pending_.reliabilities.clear();
  pending_.unreliabilities.clear();
  std::erase_if(pending_.layouts, [](const auto& entry) { return entry.first >= 1; });
}

void BufferedDisplay::ShowReliability(int row, const std::string& text) {
  const std::lock_guard lock(mutex_);
  pending_.reliabilities[row] = text;
}

void BufferedDisplay::ShowUnreliability(int row, const std::string& text) {
  const std::lock_guard lock(mutex_);
  pending_.unreliabilities[row] = text;
}

void BufferedDisplay::SetLabel(ResultLabel label, const std::string& text) {
  const std::lock_guard lock(mutex_);
  pending_.labels[label] = text;
}

void BufferedDisplay::GenerationDone(const GenerationStats& stats) {
  GenerationStats figures = stats;
  if (beforeGeneration) beforeGeneration(figures);
  const std::lock_guard lock(mutex_);
  pending_.generations.push_back(figures);
}

void BufferedDisplay::PhaseProgressed(const PhaseProgress& progress) {
  const std::lock_guard lock(mutex_);
  pending_.phase = progress;
}

void BufferedDisplay::ShowEvaluatedLayout(const massiv& layout, double reliability,
                                          double unreliability, bool estimated, double halfWidth) {
  const std::lock_guard lock(mutex_);
  pending_.evaluated.emplace(layout, reliability, unreliability, estimated, halfWidth);
}

void BufferedDisplay::Drain() {
  Pending batch;
  {
    const std::lock_guard lock(mutex_);
    std::swap(batch, pending_);
  }
  // The view outlives this display; nothing of `this` is used after the swap, so a view that
  // runs a nested event loop (in which the run may end) is safe.
  BackgroundView& view = view_;
  // The status line's progress comes before the labels: a command writes its final status
  // after its last generation.
  if (batch.rows) view.SetPopulationRows(*batch.rows);
  for (const auto& [k, layout] : batch.layouts) view.ShowLayout(layout, k);
  for (const auto& [row, text] : batch.reliabilities) view.ShowReliability(row, text);
  for (const auto& [row, text] : batch.unreliabilities) view.ShowUnreliability(row, text);
  for (const GenerationStats& stats : batch.generations) view.GenerationDone(stats);
  if (batch.phase) view.PhaseProgressed(*batch.phase);
  if (batch.evaluated) {
    const auto& [layout, reliability, unreliability, estimated, halfWidth] = *batch.evaluated;
    view.ShowEvaluatedLayout(layout, reliability, unreliability, estimated, halfWidth);
  }
  for (const auto& [label, text] : batch.labels) view.SetLabel(label, text);
}

BackgroundRun::BackgroundRun(Command command, RunState state, RunInputs inputs, LocaleFormat locale,
                             StopRules rules, BackgroundView& view, RandomSource& random,
                             Clock& clock)
    : command_(command),
      rules_(rules),
      display_(view),
      session_(std::make_unique<Session>(display_, random, clock, std::move(locale))) {
  rules_.stop = &stop_;
  session_->state = std::move(state);
  session_->inputs = std::move(inputs);
  // The run counts what it evaluates, for the progress figures of a search that does not
  // report its own count, and keeps whether any value was an estimate; a decorator the inputs
  // brought stays inside the count.
  session_->inputs.wrapScorer = [this, given = std::move(session_->inputs.wrapScorer)](
                                    const LayoutScorer& inner) -> std::unique_ptr<LayoutScorer> {
    struct Chain final : LayoutScorer {
      std::unique_ptr<LayoutScorer> given;
      std::unique_ptr<LayoutScorer> counting;
      ScoreResult Score(const massiv& layout) const override { return counting->Score(layout); }
      ScoreResult Rescore(const massiv& layout, const ScorePrecision& precision) const override {
        return counting->Rescore(layout, precision);
      }
    };
    auto chain = std::make_unique<Chain>();
    if (given) chain->given = given(inner);
    chain->counting =
        std::make_unique<CountingScorer>(chain->given ? *chain->given : inner, count_);
    return chain;
  };
  // After each generation the best member goes to the view with the figures. The population
  // is read here, on the command's thread, between generations.
  display_.beforeGeneration = [this](GenerationStats& stats) {
    if (stats.evaluations == 0 && stats.fromMemory == 0) stats.evaluations = count_.scored();
    const PopLayProb& pop = session_->state.Pop;
    if (pop.Probs.empty()) return;
    const std::uint16_t best = BestIndex(pop.Probs, pop.Unrel);
    const LayoutScore score = ScoreAt(pop.Probs, pop.Unrel, best);
    display_.ShowEvaluatedLayout(pop.Layouts[best], score.r, score.q, estimated(), halfWidth());
  };
}

BackgroundRun::~BackgroundRun() {
  if (thread_ != nullptr) {
    thread_->wait();
    delete thread_;
  }
}

const Session& BackgroundRun::session() const { return *session_; }

std::uint64_t BackgroundRun::evaluationsSoFar() const { return count_.scored(); }

bool BackgroundRun::estimated() const { return count_.estimated(); }

double BackgroundRun::halfWidth() const { return count_.halfWidth(); }

std::function<void()> BackgroundRun::beforeCommand;

void BackgroundRun::Execute() {
  // Whatever the command throws on this thread (memory running out in an engine, say) ends
  // it as a refusal with the reason, never the program.
  try {
    if (beforeCommand) beforeCommand();
    ran_ = command_ == Command::Search ? session_->StartGA(rules_, &search_, &refusal_)
                                       : session_->OneLayout(&single_, &refusal_, &stop_);
  } catch (const std::bad_alloc&) {
    ran_ = false;
    refusal_ = "The run was ended: not enough memory";
  } catch (const std::exception& e) {
    ran_ = false;
    refusal_ = std::string("The run was ended by an error: ") + e.what();
  } catch (...) {
    ran_ = false;
    refusal_ = "The run was ended by an unknown error";
  }
}

void BackgroundRun::Start(QObject* context, std::function<void()> finished) {
  thread_ = QThread::create([this] { Execute(); });
  thread_->setObjectName(command_ == Command::Search ? QStringLiteral("search")
                                                     : QStringLiteral("one layout"));
  QObject::connect(thread_, &QThread::finished, context, std::move(finished), Qt::QueuedConnection);
  thread_->start();
}

void BackgroundRun::Stop() { stop_.store(true); }

bool BackgroundRun::Wait(int ms) {
  if (thread_ == nullptr) return true;
  return ms < 0 ? thread_->wait() : thread_->wait(QDeadlineTimer(ms));
}

}  // namespace termplace
