// The main window's controls: each at its designed place, with its text and settings, the
// font and colours of the design, the tab order and the two population grids joined as one.
#include <QCheckBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableWidget>

#include <algorithm>

#include "window/form1.h"
#include "window/form1_grids.h"

namespace termplace {

using namespace form1;

namespace {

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

}  // namespace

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
  LabelUnrel->setWordWrap(true);
  LabelUnrel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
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
  for (QTableWidget* grid : {TermLay, sgPopLay, sgPopProb})
    grid->viewport()->installEventFilter(this);
  // A double click anywhere on the arrays asks for the network view.
  KAOFOGrid->viewport()->installEventFilter(this);
}

void TForm1::SetTabOrder() {
  QWidget* const order[] = {Button1, Edit1,   KAOFOGrid, Edit2,   Button2, ChBLocal, EPop,
                            EIter,   EMut,    Button3,   Edit3,   TermLay, sgPopLay, sgPopProb,
                            Button4, ChBStag, EStag,     ChBTime, ETime};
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
  // "Same as" is shown before the terminals, whose list grows with T: it stays in sight while
  // the list runs on to the right (the scroll bar and the row's tooltip reach the rest).
  columns->moveSection(columns->visualIndex(kRepeatColumn), columns->visualIndex(kTerminalsColumn));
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

}  // namespace termplace
