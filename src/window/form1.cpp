// Building the window: every control at its designed place, with its text and settings.
#include "window/form1.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include <algorithm>

#include "window/system_locale.h"

namespace termplace {

namespace {

constexpr int kClientWidth = 847;
constexpr int kClientHeight = 829;
constexpr int kRowHeight = 24;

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
    : QWidget(parent), session_(*this, random, clock, SystemLocaleFormat()) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Form1"));
  ApplyLook();
  resize(kClientWidth, kClientHeight);
  BuildControls();
  SetTabOrder();
  FormCreate();
  Button1->setFocus();
}

TForm1::~TForm1() {
  // Children outlive the session during QWidget's destruction; stop watching them first.
  for (const FieldBinding& f : fields_) f.edit->removeEventFilter(this);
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
  Label1 = MakeLabel(this, "Label1", {8, 15, 46, 13}, "VertProb:");
  Label2 = MakeLabel(this, "Label2", {8, 74, 17, 13}, "T =");
  Label3 = MakeLabel(this, "Label3", {8, 125, 53, 13}, "Size of Pop");
  Label4 = MakeLabel(this, "Label4", {8, 148, 18, 13}, "Iter");
  Label5 = MakeLabel(this, "Label5", {8, 172, 43, 13}, "Mut Prob");
  Label01 = MakeLabel(this, "Label01", {8, 268, 19, 13}, "VP: ");
  Label6 = MakeLabel(this, "Label6", {8, 101, 38, 13}, "Numb =");
  Label7 = MakeLabel(this, "Label7", {8, 364, 54, 13}, "Population:");
  Label8 = MakeLabel(this, "Label8", {128, 101, 26, 13}, "Time:");
  Label9 = MakeLabel(this, "Label9", {8, 287, 38, 13}, "ResOld:");
  Label10 = MakeLabel(this, "Label10", {128, 120, 33, 13}, "Terms:");
  Button1 = MakeButton(this, "Button1", {8, 40, 105, 25}, "Load");
  Edit1 = MakeEdit(this, "Edit1", {60, 12, 53, 21}, QStringLiteral("0,5"));
  KAOFOGrid = MakeGrid(this, "KAOFOGrid", {128, 8, 696, 81}, 5, 2, 40, true);
  Edit2 = MakeEdit(this, "Edit2", {31, 71, 82, 21}, QStringLiteral("3"));
  Button2 = MakeButton(this, "Button2", {304, 148, 217, 69}, "Start GA");
  EPop = MakeEdit(this, "EPop", {67, 122, 46, 21}, QStringLiteral("10"));
  EIter = MakeEdit(this, "EIter", {32, 145, 81, 21}, QStringLiteral("5"));
  EMut = MakeEdit(this, "EMut", {57, 169, 56, 21}, QStringLiteral("0,1"));
  Button3 = MakeButton(this, "Button3", {679, 184, 129, 65}, "Close");
  Edit3 = MakeEdit(this, "Edit3", {52, 98, 61, 21}, QStringLiteral("18"));
  TermLay = MakeGrid(this, "TermLay", {24, 306, 800, 43}, 20, 1, 25, false);
  sgPopLay = MakeGrid(this, "sgPopLay", {144, 394, 680, 419}, 20, 1, 25, false);
  sgPopProb = MakeGrid(this, "sgPopProb", {15, 394, 114, 419}, 1, 10, 100, false);
  Button4 = MakeButton(this, "Button4", {680, 108, 128, 39}, "One Layout");
  // Both check boxes may widen up to where EStag begins (x = 88).
  ChBStag = MakeCheckBox(this, "ChBStag", {9, 196, 73, 17}, "Stagnation", 79);
  EStag = MakeEdit(this, "EStag", {88, 196, 25, 21}, QStringLiteral("3"));
  ChBTime = MakeCheckBox(this, "ChBTime", {9, 223, 73, 17}, "Time Limit", 79);
  ETime = MakeEdit(this, "ETime", {8, 246, 115, 21}, QString());
  const QString sep = QString::fromStdString(session_.locale.timeSeparator);
  ETime->setInputMask(TimeFieldMask(sep) + QStringLiteral(";_"));
  ETime->setText(QStringLiteral("00") + sep + QStringLiteral("05") + sep + QStringLiteral("00"));

  connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
  connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
  connect(Button3, &QPushButton::clicked, this, &TForm1::Button3Click);
  connect(Button4, &QPushButton::clicked, this, &TForm1::Button4Click);
  connect(KAOFOGrid, &QTableWidget::cellDoubleClicked, this, [this] { emit networkViewRequested(); });

  fields_ = {
      {Edit1, &TForm1::Edit1Exit, &TForm1::Edit1KeyDown, true},
      {Edit2, &TForm1::Edit2Exit, &TForm1::Edit2KeyDown, true},
      {EPop, &TForm1::EPopExit, &TForm1::EPopKeyDown, true},
      {EIter, &TForm1::EIterExit, &TForm1::EIterKeyDown, true},
      {EMut, &TForm1::EMutExit, &TForm1::EMutKeyDown, true},
      {Edit3, &TForm1::Edit3Exit, &TForm1::Edit3KeyDown, true},
      {EStag, &TForm1::EStagExit, &TForm1::EStagKeyDown, false},
      {ETime, &TForm1::ETimeExit, nullptr, false},
  };
  for (const FieldBinding& f : fields_) f.edit->installEventFilter(this);
}

void TForm1::SetTabOrder() {
  QWidget* const order[] = {Button1, Edit1,    KAOFOGrid, Edit2,     Button2, EPop,
                            EIter,   EMut,     Button3,   Edit3,     TermLay, sgPopLay,
                            sgPopProb, Button4, ChBStag,  EStag,     ChBTime, ETime};
  for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
}

const TForm1::FieldBinding* TForm1::BindingOf(const QObject* watched) const {
  for (const FieldBinding& f : fields_)
    if (f.edit == watched) return &f;
  return nullptr;
}

}  // namespace termplace
