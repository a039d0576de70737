#include "window/background_run.h"

#include <QMetaObject>
#include <QThread>

#include <utility>

namespace termplace {

QueuedDisplay::QueuedDisplay(QObject* context, BackgroundView& view)
    : context_(context), view_(view) {}

void QueuedDisplay::Post(std::function<void()> call) {
  QMetaObject::invokeMethod(context_, std::move(call), Qt::QueuedConnection);
}

void QueuedDisplay::ShowMessage(const std::string& text) {
  Post([this, text] { view_.ShowMessage(text); });
}

void QueuedDisplay::ShowLayout(const massiv& MasD, int k) {
  Post([this, MasD, k] { view_.ShowLayout(MasD, k); });
}

void QueuedDisplay::SetPopulationRows(int rows) {
  Post([this, rows] { view_.SetPopulationRows(rows); });
}

void QueuedDisplay::ShowReliability(int row, const std::string& text) {
  Post([this, row, text] { view_.ShowReliability(row, text); });
}

void QueuedDisplay::SetLabel(ResultLabel label, const std::string& text) {
  Post([this, label, text] { view_.SetLabel(label, text); });
}

void QueuedDisplay::GenerationDone(const GenerationStats& stats) {
  GenerationStats figures = stats;
  if (beforeGeneration) beforeGeneration(figures);
  Post([this, figures] { view_.GenerationDone(figures); });
}

/// A session that counts the layouts it evaluates through WSN, for the progress figures of a
/// search that does not report its own count.
class BackgroundRun::CountingSession : public Session {
 public:
  using Session::Session;
  double WSN(const massiv& Mas, std::uint16_t Numb) override {
    evaluations.fetch_add(1, std::memory_order_relaxed);
    return Session::WSN(Mas, Numb);
  }
  std::atomic<std::uint64_t> evaluations{0};
};

BackgroundRun::BackgroundRun(Command command, const Session& from, StopRules rules,
                             QObject* context, BackgroundView& view, RandomSource& random,
                             Clock& clock)
    : command_(command),
      rules_(rules),
      display_(context, view),
      session_(std::make_unique<CountingSession>(display_, random, clock, from.locale)) {
  rules_.cancel = &cancel_;
  session_->state = from.state;
  session_->engine = from.engine;
  session_->threads = from.threads;
  // After each generation the best member goes to the view with the figures. The population
  // is read here, on the command's thread, between generations.
  display_.beforeGeneration = [this, &view](GenerationStats& stats) {
    if (stats.evaluations == 0 && stats.fromMemory == 0)
      stats.evaluations = session_->evaluations.load(std::memory_order_relaxed);
    const PopLayProb& pop = session_->state.Pop;
    if (pop.Probs.empty()) return;
    const std::uint16_t best = BestIndex(pop.Probs);
    const massiv layout = pop.Layouts[best];
    const double reliability = pop.Probs[best];
    const bool sampled = estimated();
    display_.Post([&view, layout, reliability, sampled] {
      view.ShowEvaluatedLayout(layout, reliability, sampled);
    });
  };
}

BackgroundRun::~BackgroundRun() {
  if (thread_ != nullptr) {
    thread_->wait();
    delete thread_;
  }
}

const Session& BackgroundRun::session() const { return *session_; }

bool BackgroundRun::estimated() const {
  return session_->engine.kind == EngineKind::MonteCarlo;
}

void BackgroundRun::Execute() {
  if (command_ == Command::Search) {
    search_ = session_->StartGA(rules_);
  } else {
    single_ = session_->OneLayout();
  }
}

void BackgroundRun::Start(std::function<void()> finished) {
  thread_ = QThread::create([this] { Execute(); });
  thread_->setObjectName(command_ == Command::Search ? QStringLiteral("search")
                                                     : QStringLiteral("one layout"));
  // QThread::finished is emitted on the worker thread after the command's last queued call,
  // so the context receives it after everything the command showed.
  QObject::connect(thread_, &QThread::finished, display_.context(), std::move(finished),
                   Qt::QueuedConnection);
  thread_->start();
}

void BackgroundRun::Stop() { cancel_.store(true); }

bool BackgroundRun::Wait(int ms) {
  if (thread_ == nullptr) return true;
  return ms < 0 ? thread_->wait() : thread_->wait(QDeadlineTimer(ms));
}

}  // namespace termplace
