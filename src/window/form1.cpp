// The main window: every control at its designed place, with its text and settings; the
// handlers of its controls; and the display of what the session reports.
#include "window/form1.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTimer>
#include <QToolTip>

#include <algorithm>

#include "model/layouts.h"
#include "text/float_text.h"
#include "window/system_locale.h"
#include "window/window_seams.h"

namespace termplace {


namespace {

constexpr int kClientWidth = 847;
constexpr int kClientHeight = 829;
constexpr int kRowHeight = 24;

// Columns of the population's result grid.
constexpr int kReliabilityColumn = 0;
constexpr int kUnreliabilityColumn = 1;
constexpr int kTerminalsColumn = 2;
constexpr int kRepeatColumn = 3;
constexpr int kPopColumns = 4;

QLabel* MakeLabel(QWidget* parent, const char* name, QRect place, const char* caption) {
  auto* label = new QLabel(QString::fromUtf8(caption), parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setGeometry(place);
  label->adjustSize();  // labels size themselves to their caption
  return label;
}

QPushButton* MakeButton(QWidget* parent, const char* name, QRect place, const char* caption) {
  auto* button = new QPushButton(QString::fromUtf8(caption), parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setGeometry(place);
  button->setAutoDefault(false);
  return button;
}

QLineEdit* MakeEdit(QWidget* parent, const char* name, QRect place, const QString& text) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QString::fromLatin1(name));
  edit->setGeometry(place);
  edit->setText(text);
  return edit;
}

/// A check box at its designed place. Where the font or the style needs more room for the
/// caption than the design gives, the box widens up to `maxWidth` rather than cut it off.
QCheckBox* MakeCheckBox(QWidget* parent, const char* name, QRect place, const char* caption,
                        int maxWidth) {
  auto* box = new QCheckBox(QString::fromUtf8(caption), parent);
  box->setObjectName(QString::fromLatin1(name));
  place.setWidth(std::clamp(box->sizeHint().width(), place.width(), maxWidth));
  box->setGeometry(place);
  return box;
}

/// A text grid without a fixed row; with `headerColumn` its vertical header is the fixed
/// first column (of the same width as the other columns), otherwise it has no fixed column.
/// `columns` counts the fixed column too.
QTableWidget* MakeGrid(QWidget* parent, const char* name, QRect place, int columns, int rows,
                       int columnWidth, bool headerColumn) {
  auto* grid = new QTableWidget(parent);
  grid->setObjectName(QString::fromLatin1(name));
  grid->setGeometry(place);
  QHeaderView* top = grid->horizontalHeader();
  top->hide();
  top->setMinimumSectionSize(1);
  top->setDefaultSectionSize(columnWidth);
  QHeaderView* side = grid->verticalHeader();
  side->setMinimumSectionSize(1);
  side->setDefaultSectionSize(kRowHeight);
  side->setSectionResizeMode(QHeaderView::Fixed);
  if (headerColumn) {
    side->setFixedWidth(columnWidth);
    side->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    --columns;
  } else {
    side->hide();
  }
  grid->setColumnCount(columns);
  grid->setRowCount(rows);
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->setSelectionMode(QAbstractItemView::ContiguousSelection);
  grid->setSelectionBehavior(QAbstractItemView::SelectItems);
  grid->setWordWrap(false);
  grid->setTabKeyNavigation(false);  // Tab moves on to the next control, not to the next cell
  return grid;
}

/// Draws reliabilities: a text with an exponent loses digits from its middle, so that the
/// exponent stays in sight; any other loses its last digits.
class ReliabilityDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    const bool exponent = option->text.contains(u'E') || option->text.contains(u'e');
    option->textElideMode = exponent ? Qt::ElideMiddle : Qt::ElideRight;
  }
};

constexpr const char* kIncompleteTime = "Invalid input value.  Use escape key to abandon changes";

bool IsEnter(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

void SetCell(QTableWidget* grid, int row, int column, const QString& text) {
  if (QTableWidgetItem* item = grid->item(row, column)) {
    item->setText(text);
  } else {
    grid->setItem(row, column, new QTableWidgetItem(text));
  }
}

}  // namespace

bool RefusedByDigitsOnly(const QKeyEvent& event) {
  // Shortcuts (paste, select all, ...) are not typing, whatever text the platform attaches.
  if (event.modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) return false;
  const QString text = event.text();
  for (QChar c : text) {
    const bool control = c.unicode() < 0x20 || c.unicode() == 0x7f;
    if (!control && !(c >= u'0' && c <= u'9')) return true;
  }
  return false;
}

bool RefusedByDecimalField(const QKeyEvent& event, const QString& separator,
                           const QString& keptText) {
  if (!RefusedByDigitsOnly(event)) return false;
  // One separator is let through where the field has none left after the typing.
  return separator.isEmpty() || event.text() != separator || keptText.contains(separator);
}

QString TimeFieldMask(const QString& separator) {
  // Mask characters: 0 = optional digit, 9 = required digit; anything else is a literal,
  // so a separator that is itself a mask character is escaped.
  static const QString kMaskChars = QStringLiteral("AaNnXx90Dd#HhBb><!;[]{}\\");
  QString literal;
  for (QChar c : separator) {
    if (kMaskChars.contains(c)) literal += u'\\';
    literal += c;
  }
  return QStringLiteral("09") + literal + QStringLiteral("99") + literal + QStringLiteral("99");
}

TForm1::TForm1(QWidget* parent) : TForm1(ProcessRandom(), systemClock_, parent) {}

TForm1::TForm1(RandomSource& random, Clock& clock, QWidget* parent)
    : QWidget(parent),
      random_(random),
      clock_(clock),
      session_(*this, random, clock, SystemLocaleFormat()) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Form1"));
  // The window evaluates with auto and, where no exact engine can finish in about a second,
  // accepts an estimate (shown with "≈"); the command line stays exact unless asked.
  session_.engine.allowEstimate = true;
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

void TForm1::ApplyLook() {
  QFont font;
  if (QFontDatabase::families().contains(QStringLiteral("Tahoma"))) {
    font = QFont(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
  } else {
    // The system sans font at the same pixel height, narrowed to the width Tahoma gives the
    // captions, so that they fit the controls they were sized for.
    font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(11);
    const QFontMetrics metrics(font);
    constexpr int kTahomaWidth = 46 + 53 + 54;  // "VertProb:", "Size of Pop", "Population:"
    const int width = metrics.horizontalAdvance(QStringLiteral("VertProb:")) +
                      metrics.horizontalAdvance(QStringLiteral("Size of Pop")) +
                      metrics.horizontalAdvance(QStringLiteral("Population:"));
    if (width > kTahomaWidth) font.setStretch(std::max(75, 100 * kTahomaWidth / width));
  }
  font.setWeight(QFont::Normal);
  font.setItalic(false);
  setFont(font);
  QPalette look = palette();
  look.setColor(QPalette::Window, look.color(QPalette::Button));
  setPalette(look);
  setAutoFillBackground(true);
}

void TForm1::BuildControls() {
  Label1 = MakeLabel(client_, "Label1", {8, 15, 46, 13}, "VertProb:");
  Label2 = MakeLabel(client_, "Label2", {8, 74, 17, 13}, "T =");
  Label3 = MakeLabel(client_, "Label3", {8, 125, 53, 13}, "Size of Pop");
  Label4 = MakeLabel(client_, "Label4", {8, 148, 18, 13}, "Iter");
  Label5 = MakeLabel(client_, "Label5", {8, 172, 43, 13}, "Mut Prob");
  Label01 = MakeLabel(client_, "Label01", {8, 268, 19, 13}, "VP: ");
  Label6 = MakeLabel(client_, "Label6", {8, 101, 38, 13}, "Numb =");
  Label7 = MakeLabel(client_, "Label7", {8, 364, 54, 13}, "Population:");
  Label8 = MakeLabel(client_, "Label8", {128, 101, 26, 13}, "Time:");
  Label9 = MakeLabel(client_, "Label9", {8, 287, 38, 13}, "ResOld:");
  Label10 = MakeLabel(client_, "Label10", {128, 120, 33, 13}, "Terms:");
  LabelUnrel = MakeLabel(client_, "LabelUnrel", {128, 139, 30, 13}, "");
  Button1 = MakeButton(client_, "Button1", {8, 40, 105, 25}, "Load");
  Edit1 = MakeEdit(client_, "Edit1", {60, 12, 53, 21}, QStringLiteral("0,5"));
  KAOFOGrid = MakeGrid(client_, "KAOFOGrid", {128, 8, 696, 81}, 5, 2, 40, true);
  Edit2 = MakeEdit(client_, "Edit2", {31, 71, 82, 21}, QStringLiteral("3"));
  Button2 = MakeButton(client_, "Button2", {304, 148, 217, 69}, "Start GA");
  EPop = MakeEdit(client_, "EPop", {67, 122, 46, 21}, QStringLiteral("10"));
  EIter = MakeEdit(client_, "EIter", {32, 145, 81, 21}, QStringLiteral("5"));
  // The design value 0.1, written with the user's decimal separator so that it reads as 0.1.
  const QString decimal = QString::fromStdString(session_.locale.decimalSeparator);
  EMut = MakeEdit(client_, "EMut", {57, 169, 56, 21}, QStringLiteral("0") + decimal + u'1');
  Button3 = MakeButton(client_, "Button3", {679, 184, 129, 65}, "Close");
  Edit3 = MakeEdit(client_, "Edit3", {52, 98, 61, 21}, QStringLiteral("18"));
  TermLay = MakeGrid(client_, "TermLay", {24, 306, 800, 43}, 20, 1, 25, false);
  // The population: reliability, 1 - R, terminals and repeats of each member on the left,
  // wide enough to read them whole; the marks of every vertex on the right.
  sgPopLay = MakeGrid(client_, "sgPopLay", {544, 394, 280, 419}, 20, 1, 25, false);
  sgPopProb = MakeGrid(client_, "sgPopProb", {15, 394, 521, 419}, kPopColumns, 10, 100, false);
  Button4 = MakeButton(client_, "Button4", {680, 108, 128, 39}, "One Layout");
  // Both check boxes may widen up to where EStag begins (x = 88).
  ChBStag = MakeCheckBox(client_, "ChBStag", {9, 196, 73, 17}, "Stagnation", 79);
  EStag = MakeEdit(client_, "EStag", {88, 196, 25, 21}, QStringLiteral("3"));
  ChBTime = MakeCheckBox(client_, "ChBTime", {9, 223, 73, 17}, "Time Limit", 79);
  ETime = MakeEdit(client_, "ETime", {8, 246, 115, 21}, QString());
  // Under "Start GA": the search improves its best layout locally unless this is unticked.
  ChBLocal = MakeCheckBox(client_, "ChBLocal", {304, 222, 100, 17}, "Local search", 217);
  ChBLocal->setChecked(true);
  ChBLocal->setToolTip(QStringLiteral(
      "After the generations, improve the best layout by handing single terminals over to "
      "other vertices; unticked, the plain genetic search"));
  const QString sep = QString::fromStdString(session_.locale.timeSeparator);
  ETime->setInputMask(TimeFieldMask(sep) + QStringLiteral(";_"));
  ETime->setText(QStringLiteral("00") + sep + QStringLiteral("05") + sep + QStringLiteral("00"));

  connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
  connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
  connect(Button3, &QPushButton::clicked, this, &TForm1::Button3Click);
  connect(Button4, &QPushButton::clicked, this, &TForm1::Button4Click);

  fields_ = {
      {Edit1, &TForm1::Edit1Exit, &TForm1::Edit1KeyDown, FieldTyping::Decimal,
       ParameterField::Probability},
      {Edit2, &TForm1::Edit2Exit, &TForm1::Edit2KeyDown, FieldTyping::Digits,
       ParameterField::TerminalCount},
      {EPop, &TForm1::EPopExit, &TForm1::EPopKeyDown, FieldTyping::Digits, ParameterField::PopSize},
      {EIter, &TForm1::EIterExit, &TForm1::EIterKeyDown, FieldTyping::Digits,
       ParameterField::Iterations},
      {EMut, &TForm1::EMutExit, &TForm1::EMutKeyDown, FieldTyping::Decimal,
       ParameterField::MutationProb},
      {Edit3, &TForm1::Edit3Exit, &TForm1::Edit3KeyDown, FieldTyping::Digits, ParameterField::Numb},
      {EStag, &TForm1::EStagExit, &TForm1::EStagKeyDown, FieldTyping::Any,
       ParameterField::Stagnation},
      {ETime, &TForm1::ETimeExit, nullptr, FieldTyping::Any, ParameterField::TimeLimit},
  };
  for (const FieldBinding& f : fields_) f.edit->installEventFilter(this);
  // Tooltips name what a cell of a layout or reliability grid stands for.
  for (QTableWidget* grid : {TermLay, sgPopLay, sgPopProb}) grid->viewport()->installEventFilter(this);
  // A double click anywhere on the arrays asks for the network view.
  KAOFOGrid->viewport()->installEventFilter(this);
}

void TForm1::SetTabOrder() {
  QWidget* const order[] = {Button1, Edit1,    KAOFOGrid, Edit2,     Button2, ChBLocal, EPop,
                            EIter,   EMut,     Button3,   Edit3,     TermLay, sgPopLay,
                            sgPopProb, Button4, ChBStag,  EStag,     ChBTime, ETime};
  for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
}

void TForm1::JoinPopulationGrids() {
  // Both grids show a header row of the same height: the results grid names its columns, the
  // layout grid its vertices, so that row k of each is the same member.
  sgPopProb->setHorizontalHeaderLabels({QStringLiteral("R"), QStringLiteral("1 \u2212 R"),
                                        QStringLiteral("Terminals"), QStringLiteral("Same as")});
  for (QTableWidget* grid : {sgPopProb, sgPopLay}) {
    QHeaderView* top = grid->horizontalHeader();
    top->show();
    top->setFixedHeight(kRowHeight);
    top->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  }
  // Column widths follow the content, so that every digit and terminal can be read; 1 - R
  // shows only once the core gives it.
  QHeaderView* columns = sgPopProb->horizontalHeader();
  columns->setSectionResizeMode(QHeaderView::ResizeToContents);
  columns->setStretchLastSection(true);
  sgPopProb->setColumnHidden(kUnreliabilityColumn, true);
  // The results grid numbers its rows (members from 1) in its own header column.
  QHeaderView* rows = sgPopProb->verticalHeader();
  rows->setDefaultAlignment(Qt::AlignRight | Qt::AlignVCenter);
  rows->show();
  sgPopProb->setItemDelegate(new ReliabilityDelegate(sgPopProb));
  // The layout grid carries the vertical scroll bar; the two grids scroll as one. Both keep a
  // horizontal bar so that their viewports have the same height.
  sgPopProb->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  for (QTableWidget* grid : {sgPopProb, sgPopLay})
    grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QScrollBar* lay = sgPopLay->verticalScrollBar();
  QScrollBar* prob = sgPopProb->verticalScrollBar();
  connect(lay, &QScrollBar::valueChanged, prob, &QScrollBar::setValue);
  connect(prob, &QScrollBar::valueChanged, lay, &QScrollBar::setValue);
}

const TForm1::FieldBinding* TForm1::BindingOf(const QObject* watched) const {
  for (const FieldBinding& f : fields_)
    if (f.edit == watched) return &f;
  return nullptr;
}

// ---------------------------------------------------------------- handlers and display

void TForm1::FormCreate() {
  KAOFOGrid->setVerticalHeaderLabels({QStringLiteral("KAO"), QStringLiteral("FO")});
  InitData();
  CommitStartValues();
}

void TForm1::CommitStartValues() {
  // Every parameter takes the value its field shows, as if the field had been left once; the
  // stagnation limit is taken whether or not its check box is ticked, so that ticking it later
  // finds the value shown. The status line keeps its design text.
  struct Start {
    ParameterField field;
    QLineEdit* edit;
  };
  const Start starts[] = {
      {ParameterField::TerminalCount, Edit2}, {ParameterField::Numb, Edit3},
      {ParameterField::PopSize, EPop},        {ParameterField::Iterations, EIter},
      {ParameterField::MutationProb, EMut},   {ParameterField::Stagnation, EStag},
      {ParameterField::TimeLimit, ETime},
  };
  for (const Start& start : starts) {
    const std::string text = start.field == ParameterField::TimeLimit
                                 ? TimeFieldText().toStdString()
                                 : start.edit->text().toStdString();
    FieldCommit commit;
    std::string err;
    const bool committed = session_.CommitField(start.field, text, true, &commit, &err);
    if (commit.message) ShowMessage(*commit.message);
    if (!committed) {
      ShowMessageBox(this, MessageKind::Error, QString::fromStdString(err));
      continue;
    }
    if (commit.fieldText && start.field != ParameterField::TimeLimit)
      start.edit->setText(QString::fromStdString(*commit.fieldText));
  }
}

void TForm1::InitData() {
  const std::string text = Edit1->text().toStdString();
  const FieldCommit commit = session_.InitData(text);
  if (commit.message) ShowMessage(*commit.message);
  Edit1->setText(QString::fromStdString(commit.fieldText.value_or(text)));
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
  kGraph graph;
  FillWorkGraph(session_.state.LoadedGraph, graph);
  emit graphLoaded(graph);
  emit networkViewRequested();
}

void TForm1::FillArrayGrid() {
  const Graph& graph = session_.state.LoadedGraph;
  // Cells of a longer earlier graph are cleared. KAO values beyond the FO columns have no
  // column to stand in, as the grid is as wide as FO.
  KAOFOGrid->clearContents();
  const int columns = static_cast<int>(graph.FO.size());
  KAOFOGrid->setColumnCount(columns);
  const int kaoShown = std::min(columns, static_cast<int>(graph.KAO.size()));
  for (int i = 0; i < kaoShown; ++i)
    SetCell(KAOFOGrid, 0, i, QString::number(graph.KAO[static_cast<std::size_t>(i)]));
  for (int i = 0; i < columns; ++i)
    SetCell(KAOFOGrid, 1, i, QString::number(graph.FO[static_cast<std::size_t>(i)]));
}

void TForm1::ClearResults() {
  for (QTableWidget* grid : {TermLay, sgPopLay, sgPopProb}) {
    grid->clearContents();
    grid->scrollToTop();
    grid->horizontalScrollBar()->setValue(0);
  }
  sgPopProb->setColumnHidden(kUnreliabilityColumn, true);
  KAOFOGrid->scrollToTop();
  KAOFOGrid->horizontalScrollBar()->setValue(0);
  Label8->setText(QStringLiteral("Time:"));
  Label9->setText(QStringLiteral("ResOld:"));
  Label10->setText(QStringLiteral("Terms:"));
  Label01->setText(QStringLiteral("VP: "));
  Label01->setToolTip(QString());
  LabelUnrel->clear();
  for (QLabel* label : {Label8, Label9, Label10, Label01, LabelUnrel}) label->adjustSize();
}

void TForm1::Button2Click() {
  if (run_ != nullptr) {
    // "Stop": the search ends and shows what its last complete population held.
    if (run_->command() == BackgroundRun::Command::Search) StopRun();
    return;
  }
  StartRun(BackgroundRun::Command::Search);
}

void TForm1::Button3Click() { close(); }

void TForm1::Button4Click() {
  if (run_ != nullptr) {
    if (run_->command() == BackgroundRun::Command::OneLayout) StopRun();
    return;
  }
  StartRun(BackgroundRun::Command::OneLayout);
}

void TForm1::StopRun() {
  if (run_ == nullptr) return;
  run_->Stop();
  // The click is taken at once; the button says so until the run has ended.
  QPushButton* button = run_->command() == BackgroundRun::Command::Search ? Button2 : Button4;
  button->setText(QStringLiteral("Stopping\u2026"));
}

bool TForm1::CommitFieldsForRun() {
  for (const FieldBinding& f : fields_) {
    const bool time = f.field == ParameterField::TimeLimit;
    const std::string text = time ? TimeFieldText().toStdString() : f.edit->text().toStdString();
    FieldCommit commit;
    std::string err;
    const bool accepted = session_.CommitFieldForRun(f.field, text, &commit, &err);
    // The time field keeps its text when accepted; every other field shows what was stored.
    if (commit.fieldText && (!accepted || !time))
      f.edit->setText(QString::fromStdString(*commit.fieldText));
    if (accepted) continue;
    ShowMessage(err);
    f.edit->setFocus();
    return false;
  }
  return true;
}

void TForm1::StartRun(BackgroundRun::Command command) {
  // Every field is committed and checked, ticked or not: a bad one refuses the run by name.
  if (!CommitFieldsForRun()) return;
  if (const std::string warning = session_.NumbWarning(); !warning.empty()) ShowMessage(warning);
  // Nothing of an earlier command stays in sight beside the new one (without a graph the
  // command does nothing, and nothing changes).
  if (session_.state.GraphLoaded) {
    if (command == BackgroundRun::Command::Search) {
      ClearResults();
    } else {
      TermLay->clearContents();
      Label8->setText(QStringLiteral("Time:"));
      Label9->setText(QStringLiteral("ResOld:"));
      Label10->setText(QStringLiteral("Terms:"));
      Label01->setText(QStringLiteral("Evaluating one layout\u2026"));
      Label01->setToolTip(QString());
      LabelUnrel->clear();
      for (QLabel* label : {Label8, Label9, Label10, Label01, LabelUnrel}) label->adjustSize();
    }
    emit resultsCleared();
  }
  // Controls are disabled first: a field that loses the focus this way is committed, and the
  // run's copy of the parameters then holds what every field shows.
  ShowRunning(true, command);
  const StopRules rules{ChBStag->isChecked(), ChBTime->isChecked(), nullptr};
  session_.localSearch = ChBLocal->isChecked();
  run_ = std::make_unique<BackgroundRun>(command, session_, rules, *this, random_, clock_);
  runTime_.start();
  bestSoFar_ = 0;
  lastGeneration_.reset();
  searchAnnounced_ = false;
  initialShown_ = false;
  runStatusShown_ = false;
  run_->Start(this, [this] { RunFinished(); });
  drainTimer_->start();
}

void TForm1::RunFinished() {
  if (run_ == nullptr) return;
  run_->Wait(-1);  // the thread has returned from the command; let it end
  drainTimer_->stop();
  run_->Drain();  // the last of what the command showed
  const std::unique_ptr<BackgroundRun> run = std::move(run_);
  // The command's run state (population, work graph, ResOld, ...) is the window's from now on;
  // its parameters are the ones it copied, which no field could change meanwhile.
  session_.state = run->session().state;
  ShowRunning(false, run->command());
  // A refusal's message box comes last, over a window that is already back from the run (its
  // controls enabled, "Start GA" in place of "Stop"). The box is modal, so nothing starts
  // before it is closed.
  if (std::string reason; run->refused(&reason)) ShowMessage(reason);
  if (run->command() == BackgroundRun::Command::OneLayout) {
    const OneLayoutReport& report = run->oneLayoutReport();
    if (report.ran && !report.stopped)
      emit layoutEvaluated(session_.state.WorkGraph.Targets, report.reliability,
                           report.unreliability, run->estimated(), run->halfWidth());
  } else {
    const SearchReport& report = run->searchReport();
    if (report.stoppedBy == StopReason::Stopped && !report.hasPopulation)
      ShowLabel(Label01, "Stopped before the first population was complete");
    if (report.stoppedBy != StopReason::NotRun && report.hasPopulation &&
        report.bestIndex < session_.state.Pop.Layouts.size())
      emit layoutEvaluated(session_.state.Pop.Layouts[report.bestIndex], report.best,
                           report.bestUnrel, run->estimated(), run->halfWidth());
  }
}

bool TForm1::WaitForRun(int ms) { return run_ == nullptr || run_->Wait(ms); }

void TForm1::ShowRunning(bool running, BackgroundRun::Command command) {
  const bool search = command == BackgroundRun::Command::Search;
  for (QWidget* control : std::initializer_list<QWidget*>{Button1, Edit1, Edit2, Edit3, EPop, EIter,
                                                          EMut, EStag, ETime, ChBStag, ChBTime,
                                                          ChBLocal})
    control->setEnabled(!running);
  // A command can be stopped with the button that started it, or Escape.
  Button2->setEnabled(!running || search);
  Button2->setText(running && search ? QStringLiteral("Stop") : QStringLiteral("Start GA"));
  Button4->setEnabled(!running || !search);
  Button4->setText(running && !search ? QStringLiteral("Stop") : QStringLiteral("One Layout"));
  stopKey_->setEnabled(running);
  for (QTableWidget* grid : {KAOFOGrid, TermLay, sgPopLay, sgPopProb}) {
    if (running) {
      grid->viewport()->setCursor(Qt::BusyCursor);
    } else {
      grid->viewport()->unsetCursor();
    }
  }
  // One Layout gave the focus away when its button was disabled; it gets it back.
  if (!running && !search && isActiveWindow() && QApplication::focusWidget() != nullptr &&
      !QApplication::focusWidget()->inherits("QLineEdit"))
    Button4->setFocus();
}

double TForm1::TimeStop(double TimeStart) { return session_.TimeStop(TimeStart); }

void TForm1::CommitField(ParameterField field, QLineEdit* edit) {
  const std::string text =
      field == ParameterField::TimeLimit ? TimeFieldText().toStdString() : edit->text().toStdString();
  FieldCommit commit;
  std::string err;
  const bool committed = session_.CommitField(field, text, ChBStag->isChecked(), &commit, &err);
  // An input message comes first; the value it reports is already stored.
  if (commit.message) ShowMessage(*commit.message);
  if (!committed) {
    // A strict conversion error ends the commit: the variable and the status line stay, and
    // the field shows the value in effect again.
    ShowMessageBox(this, MessageKind::Error, QString::fromStdString(err));
    if (commit.fieldText) edit->setText(QString::fromStdString(*commit.fieldText));
    return;
  }
  if (commit.fieldText) edit->setText(QString::fromStdString(*commit.fieldText));
  if (commit.statusText) ShowLabel(Label01, *commit.statusText);
}

void TForm1::Edit1Exit() { CommitField(ParameterField::Probability, Edit1); }
void TForm1::Edit2Exit() { CommitField(ParameterField::TerminalCount, Edit2); }
void TForm1::Edit3Exit() { CommitField(ParameterField::Numb, Edit3); }
void TForm1::EIterExit() { CommitField(ParameterField::Iterations, EIter); }
void TForm1::EMutExit() { CommitField(ParameterField::MutationProb, EMut); }
void TForm1::EPopExit() { CommitField(ParameterField::PopSize, EPop); }
void TForm1::EStagExit() { CommitField(ParameterField::Stagnation, EStag); }
void TForm1::ETimeExit() { CommitField(ParameterField::TimeLimit, ETime); }

void TForm1::Edit1KeyDown(int key, Qt::KeyboardModifiers) { if (IsEnter(key)) Edit1Exit(); }
void TForm1::Edit2KeyDown(int key, Qt::KeyboardModifiers) { if (IsEnter(key)) Edit2Exit(); }
void TForm1::Edit3KeyDown(int key, Qt::KeyboardModifiers) { if (IsEnter(key)) Edit3Exit(); }
void TForm1::EIterKeyDown(int key, Qt::KeyboardModifiers) { if (IsEnter(key)) EIterExit(); }
void TForm1::EMutKeyDown(int key, Qt::KeyboardModifiers) { if (IsEnter(key)) EMutExit(); }
void TForm1::EPopKeyDown(int key, Qt::KeyboardModifiers) { if (IsEnter(key)) EPopExit(); }
void TForm1::EStagKeyDown(int key, Qt::KeyboardModifiers) { if (IsEnter(key)) EStagExit(); }

QString TForm1::TimeFieldText() const {
  // The mask shows an empty position as '_'; the time conversion reads it as a blank.
  QString text = ETime->displayText();
  text.replace(u'_', u' ');
  return text;
}

bool TForm1::RefuseIncompleteTime() {
  if (ETime->hasAcceptableInput()) return false;
  QApplication::beep();
  // The focus goes back once the focus change under way has finished. The control that held
  // it meanwhile was never really entered, so leaving it commits nothing.
  timeRefocusPending_ = true;
  QTimer::singleShot(0, ETime, [this] {
    ETime->setFocus(Qt::OtherFocusReason);
    timeRefocusPending_ = false;
  });
  ShowMessageBox(this, MessageKind::Error, QString::fromUtf8(kIncompleteTime));
  return true;
}

QString TForm1::CellToolTip(const QTableWidget* grid, int row, int column) const {
  if (grid == sgPopProb) {
    // The whole row: every figure of the member, whatever column the pointer is on.
    auto text = [&](int c) {
      const QTableWidgetItem* item = grid->item(row, c);
      return item == nullptr ? QString() : item->text();
    };
    if (text(column).isEmpty()) return {};
    QStringList lines{QStringLiteral("Member %1").arg(row + 1)};
    if (!text(kReliabilityColumn).isEmpty())
      lines << QStringLiteral("R: ") + text(kReliabilityColumn);
    if (!text(kUnreliabilityColumn).isEmpty())
      lines << QStringLiteral("1 \u2212 R: ") + text(kUnreliabilityColumn);
    if (!text(kTerminalsColumn).isEmpty())
      lines << QStringLiteral("Terminals: ") + text(kTerminalsColumn);
    if (!text(kRepeatColumn).isEmpty())
      lines << QStringLiteral("Same terminals as member ") + text(kRepeatColumn).mid(2);
    return lines.join(u'\n');
  }
  // Column c of a layout grid is vertex c + 1.
  if (grid == sgPopLay) return QStringLiteral("%1, vertex %2").arg(row + 1).arg(column + 1);
  return QStringLiteral("vertex %1").arg(column + 1);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonDblClick && watched == KAOFOGrid->viewport())
    emit networkViewRequested();
  if (event->type() == QEvent::ToolTip) {
    for (QTableWidget* grid : {TermLay, sgPopLay, sgPopProb}) {
      if (watched != grid->viewport()) continue;
      const QPoint at = static_cast<QHelpEvent*>(event)->pos();
      const QModelIndex cell = grid->indexAt(at);
      const QString tip = cell.isValid() ? CellToolTip(grid, cell.row(), cell.column()) : QString();
      if (tip.isEmpty()) {
        QToolTip::hideText();
      } else {
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), tip, grid->viewport(),
                           grid->visualRect(cell));
      }
      return true;
    }
  }
  const FieldBinding* field = BindingOf(watched);
  if (field == nullptr) return QWidget::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::KeyPress: {
      auto* key = static_cast<QKeyEvent*>(event);
      if (field->edit == ETime && key->key() == Qt::Key_Escape &&
          ETime->text() != timeTextOnEntry_) {
        ETime->setText(timeTextOnEntry_);  // abandon the changes made since entering
        return true;
      }
      if (field->keyDown != nullptr) (this->*(field->keyDown))(key->key(), key->modifiers());
      if (field->typing == FieldTyping::Digits && RefusedByDigitsOnly(*key)) return true;
      if (field->typing == FieldTyping::Decimal) {
        QString kept = field->edit->text();
        if (field->edit->hasSelectedText())
          kept.remove(field->edit->selectionStart(), field->edit->selectedText().size());
        const QString separator = QString::fromStdString(session_.locale.decimalSeparator);
        if (RefusedByDecimalField(*key, separator, kept)) return true;
      }
      break;
    }
    case QEvent::FocusIn:
      if (field->edit == ETime && ETime->hasAcceptableInput()) timeTextOnEntry_ = ETime->text();
      break;
    case QEvent::FocusOut: {
      // Only a move of the focus to another control of this window leaves a field; the
      // window losing activation (another window, a message box, a menu) does not.
      const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
      if (closing_ || timeRefocusPending_ || reason == Qt::ActiveWindowFocusReason ||
          reason == Qt::PopupFocusReason)
        break;
      if (field->edit == ETime && RefuseIncompleteTime()) break;
      (this->*(field->exit))();
      break;
    }
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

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

void TForm1::ShowLayout(const massiv& MasD, int k) {
  const int n = MasD.empty() ? 0 : static_cast<int>(MasD.size()) - 1;
  QTableWidget* grid = k == 0 ? TermLay : sgPopLay;
  const int row = k == 0 ? 0 : k - 1;
  if (grid->columnCount() != std::max(n, 1)) {
    grid->setColumnCount(std::max(n, 1));  // a grid keeps at least one column
    if (grid == sgPopLay) {
      // Its header names the vertex of each column.
      QStringList vertices;
      for (int c = 0; c < n; ++c) vertices << QString::number(c + 1);
      sgPopLay->setHorizontalHeaderLabels(vertices);
    }
  }
  if (row < 0 || row >= grid->rowCount()) return;
  for (int c = 0; c < n; ++c)
    SetCell(grid, row, c, QString::number(MasD[static_cast<std::size_t>(c) + 1]));
  if (grid == sgPopLay && row < sgPopProb->rowCount()) {
    SetCell(sgPopProb, row, kTerminalsColumn, QString::fromStdString(TerminalListText(MasD, ", ")));
    MarkIdenticalMembers();
  }
}

void TForm1::MarkIdenticalMembers() {
  // Each member that repeats an earlier member's terminals points to the first of them.
  QHash<QString, int> first;
  for (int row = 0; row < sgPopProb->rowCount(); ++row) {
    const QTableWidgetItem* item = sgPopProb->item(row, kTerminalsColumn);
    QString mark;
    if (item != nullptr && !item->text().isEmpty()) {
      const auto at = first.constFind(item->text());
      if (at == first.constEnd()) {
        first.insert(item->text(), row);
      } else {
        mark = QStringLiteral("= %1").arg(at.value() + 1);
      }
    }
    const QTableWidgetItem* shown = sgPopProb->item(row, kRepeatColumn);
    if ((shown == nullptr ? QString() : shown->text()) != mark)
      SetCell(sgPopProb, row, kRepeatColumn, mark);
  }
}

void TForm1::SetPopulationRows(int rows) {
  sgPopLay->setRowCount(std::max(rows, 0));
  sgPopProb->setRowCount(std::max(rows, 0));
  // A search shows its population rows once, after its checks: the search has begun.
  if (run_ != nullptr && run_->command() == BackgroundRun::Command::Search && !searchAnnounced_) {
    searchAnnounced_ = true;
    emit searchStarted();
    ShowProgress();
  }
}

void TForm1::ShowReliability(int row, const std::string& text) {
  if (row < 0 || row >= sgPopProb->rowCount()) return;
  SetCell(sgPopProb, row, kReliabilityColumn, QString::fromStdString(text));
}

void TForm1::ShowUnreliability(int row, const std::string& text) {
  if (row < 0 || row >= sgPopProb->rowCount()) return;
  sgPopProb->setColumnHidden(kUnreliabilityColumn, false);
  SetCell(sgPopProb, row, kUnreliabilityColumn, QString::fromStdString(text));
}

void TForm1::GenerationDone(const GenerationStats& stats) {
  if (stats.generation <= 1 || stats.best > bestSoFar_) bestSoFar_ = stats.best;
  lastGeneration_ = stats;
  ShowProgress();
  emit generationFinished(stats);
}

void TForm1::ShowProgress() {
  // Only a search that has begun and not yet written its result shows progress.
  if (run_ == nullptr || run_->command() != BackgroundRun::Command::Search || !searchAnnounced_ ||
      runStatusShown_)
    return;
  // Layouts evaluated so far: counted as they finish where the search evaluates through the
  // session, else as the last generation reported them. Layouts the run's memory answered are
  // counted apart: they were not evaluated again.
  std::uint64_t layouts = run_->evaluationsSoFar();
  if (lastGeneration_) layouts = std::max(layouts, lastGeneration_->evaluations);
  const std::uint64_t fromMemory = lastGeneration_ ? lastGeneration_->fromMemory : 0;
  const double seconds = static_cast<double>(runTime_.elapsed()) / 1000.0;
  const double rate = seconds > 0 ? static_cast<double>(layouts) / seconds : 0;
  const QString rateText = QString::number(rate, 'f', rate >= 100 ? 0 : 1);
  QString text;
  if (!initialShown_) {
    // The first population: the members whose reliability is shown.
    const int members = sgPopProb->rowCount();
    int shown = 0;
    for (int row = 0; row < members; ++row) {
      const QTableWidgetItem* item = sgPopProb->item(row, kReliabilityColumn);
      if (item != nullptr && !item->text().isEmpty()) ++shown;
    }
    text = QStringLiteral("Initial population: %1 of %2 layouts evaluated, %3 layouts/s")
               .arg(shown)
               .arg(members)
               .arg(rateText);
  } else {
    const int total = static_cast<int>(session_.state.IterSz);
    const int running = lastGeneration_ ? lastGeneration_->generation + 1 : 1;
    text = QStringLiteral("Generation %1 of %2").arg(std::min(running, total)).arg(total);
    if (lastGeneration_) {
      text += QStringLiteral(", best so far ") +
              QString::fromStdString(FloatText(bestSoFar_, session_.locale));
    }
    text += QStringLiteral(", %1 layouts evaluated in all").arg(layouts);
    if (fromMemory > 0) text += QStringLiteral(" (%1 more from memory)").arg(fromMemory);
    text += QStringLiteral(", %1 layouts/s").arg(rateText);
  }
  Label01->setText(text);
  Label01->adjustSize();
}

void TForm1::ShowEvaluatedLayout(const massiv& layout, double reliability, double unreliability,
                                 bool estimated, double halfWidth) {
  emit layoutEvaluated(layout, reliability, unreliability, estimated, halfWidth);
}

void TForm1::ShowLabel(QLabel* label, const std::string& text) {
  label->setText(QString::fromStdString(text));
  label->adjustSize();
}

void TForm1::SetLabel(ResultLabel label, const std::string& text) {
  QLabel* target = Label01;
  switch (label) {
    case ResultLabel::ElapsedTime: target = Label8; break;
    case ResultLabel::InitialBest: target = Label9; break;
    case ResultLabel::BestTerminals: target = Label10; break;
    case ResultLabel::Status: target = Label01; break;
    case ResultLabel::Unreliability:
      // Beside the status line and in its tooltip: R rounds to 1 for reliable networks.
      target = LabelUnrel;
      Label01->setToolTip(QString::fromStdString(text));
      break;
  }
  ShowLabel(target, text);
  // The running command's own status text (its result) ends the progress reports of its run.
  if (label == ResultLabel::Status && run_ != nullptr) runStatusShown_ = true;
  if (label == ResultLabel::InitialBest && run_ != nullptr) {
    initialShown_ = true;
    ShowProgress();
  }
}

}  // namespace termplace
