// The main window: its making and ending, the client area in its scroll area, and the buttons
// that neither start nor stop a command. Its controls are built in form1_controls.cpp, its
// fields handled in form1_fields.cpp, its commands run in form1_run.cpp and their results shown
// in form1_results.cpp.
#include "window/form1.h"

#include <QCloseEvent>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QTableWidget>
#include <QTimer>

#include "model/layouts.h"
#include "window/system_locale.h"
#include "window/window_seams.h"

namespace termplace {
namespace {

constexpr int kClientWidth = 847;
constexpr int kClientHeight = 829;

}  // namespace

TForm1::TForm1(QWidget* parent) : TForm1(ProcessRandom(), systemClock_, parent) {}

TForm1::TForm1(RandomSource& random, Clock& clock, QWidget* parent)
    : QWidget(parent),
      random_(random),
      clock_(clock),
      session_(*this, random, clock, SystemLocaleFormat()) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Form1"));
  // The window evaluates with auto, as the command line does: where no exact engine is
  // expected to finish, the value is an estimate, shown with "≈".
  ApplyLook();
  // The designed client area keeps its size; when the window is smaller, the scroll area
  // around it shows scroll bars (at the design size it shows none).
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("ClientScroll"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setFocusPolicy(Qt::NoFocus);  // Tab walks the controls, not their frame
  scroll->setWidgetResizable(false);
  client_ = new QWidget;
  client_->setObjectName(QStringLiteral("ClientArea"));
  client_->setFixedSize(kClientWidth, kClientHeight);
  scroll->setWidget(client_);
  scroll->viewport()->setAutoFillBackground(false);
  client_->setAutoFillBackground(false);
  scroll_ = scroll;
  resize(kClientWidth, kClientHeight);
  BuildControls();
  SetTabOrder();
  JoinPopulationGrids();
  stopKey_ = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  stopKey_->setEnabled(false);  // only while a command runs
  connect(stopKey_, &QShortcut::activated, this, [this] { StopRun(); });
  drainTimer_ = new QTimer(this);
  drainTimer_->setInterval(50);
  connect(drainTimer_, &QTimer::timeout, this, [this] {
    if (run_ == nullptr) return;
    run_->Drain();
    ShowProgress();  // the count of layouts moves on within a generation too
  });
  FormCreate();
  Button1->setFocus();
}

TForm1::~TForm1() {
  // A command still running reads only its own copy of the run state, but it shows through
  // this window and uses the random source and clock: it must end first.
  if (run_ != nullptr) {
    run_->Stop();
    run_->Wait(-1);
    run_.reset();
  }
  // Children outlive the session during QWidget's destruction; stop watching them first.
  for (const FieldBinding& f : fields_) f.edit->removeEventFilter(this);
  for (QTableWidget* grid : {KAOFOGrid, TermLay, sgPopLay, sgPopProb})
    grid->viewport()->removeEventFilter(this);
}

void TForm1::resizeEvent(QResizeEvent* event) {
  scroll_->setGeometry(rect());  // the scroll area fills the window
  QWidget::resizeEvent(event);
}

void TForm1::FormCreate() {
  KAOFOGrid->setVerticalHeaderLabels({QStringLiteral("KAO"), QStringLiteral("FO")});
  InitData();
  CommitStartValues();
}

void TForm1::Button1Click() {
  const std::optional<QString> path = ChooseGraphFile(this);
  if (!path) return;
  std::string err;
  if (!session_.LoadGraph(QFile::encodeName(*path).toStdString(), &err)) {
    ShowMessage(err);
    return;
  }
  FillArrayGrid();
  ClearResults();
  // What the file held but the network leaves out (self loops, repeated edges, positions of
  // only some vertices) is told once.
  if (!session_.network.warnings.empty()) {
    std::string told = "Read with warnings:";
    for (const std::string& warning : session_.network.warnings) told += "\n" + warning;
    ShowMessage(told);
  }
  kGraph graph;
  FillWorkGraph(session_.state.LoadedGraph, graph);
  // Where the file places its vertices, the drawing keeps them there.
  std::vector<Point> sites;
  for (const SitePosition& at : session_.network.positions) sites.push_back({at.x, at.y});
  emit graphLoaded(graph, sites);
  emit networkViewRequested();
}

void TForm1::Button3Click() { close(); }

void TForm1::closeEvent(QCloseEvent* event) {
  closing_ = true;
  // A command in the background is asked to stop; the window closes at once without waiting
  // for it (the program's main decides how long the process waits before it ends anyway).
  if (run_ != nullptr) run_->Stop();
  QWidget::closeEvent(event);
}

void TForm1::ShowMessage(const std::string& text) {
  ShowMessageBox(this, MessageKind::Message, QString::fromStdString(text));
}

}  // namespace termplace
