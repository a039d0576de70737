// The main window: every control of the program, its handlers, and the display of results.
#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "drawing/graph_layout.h"
#include "model/layout_score.h"
#include "search/clock.h"
#include "search/random_source.h"
#include "search/run_display.h"
#include "search/session.h"
#include "text/parameter_fields.h"
#include "window/background_run.h"

class QCheckBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QShortcut;
class QTableWidget;
class QTimer;

namespace termplace {

/// What typing a parameter field accepts.
enum class FieldTyping {
  Any,      ///< every character
  Digits,   ///< the digits 0 to 9
  Decimal,  ///< the digits and one decimal separator of the user's locale
};

/// The program's one window. It owns the Session (the run state and every command) and draws
/// what the session reports; it computes nothing itself. "One Layout" and "Start GA" run on a
/// worker thread (BackgroundRun) while the window keeps answering; either can be stopped.
///
/// The controls are private; they carry their design names as object names (tests and other
/// windows find them with findChild). They stand on a client area of the designed size inside
/// a scroll area, so that a window smaller than the design still reaches every control.
///
/// Text grids have no fixed row. The fixed first column of KAOFOGrid is the grid's vertical
/// header ("KAO", "FO"), so that it stays in place while the cells scroll; grid column i of
/// the design is table column i - 1 there. The other grids have no fixed column.
class TForm1 : public QWidget, public BackgroundView {
  Q_OBJECT

 public:
  /// The window with the process's random source and the system clock.
  explicit TForm1(QWidget* parent = nullptr);
  /// The window with a given random source and clock (tests make runs reproducible with it).
  TForm1(RandomSource& random, Clock& clock, QWidget* parent = nullptr);
  ~TForm1() override;

  /// The core object: run state and commands.
  Session& session() { return session_; }

  /// True while a command runs in the background.
  bool Running() const { return run_ != nullptr; }
  /// Waits up to `ms` milliseconds (-1: without limit) for a command in the background to
  /// end; true when none runs any more. Its results are then shown by the event loop.
  bool WaitForRun(int ms);
  /// Stops the command running in the background, as its Stop button and Escape do (Escape
  /// in another window of the program); nothing when none runs.
  void StopCommand() { StopRun(); }

  // Handlers.
  /// Creation: row titles of KAOFOGrid, then the start values of the run state.
  void FormCreate();
  /// Start values of the run state, reading Edit1.
  void InitData();
  /// "Load": asks for a graph file, loads it and lists its arrays.
  void Button1Click();
  /// "Start GA": the genetic search with the stop rules ticked, in the background; while a
  /// search runs the button reads "Stop" and a click ends the search.
  void Button2Click();
  /// "Close": closes the window, which ends the program.
  void Button3Click();
  /// "One Layout": one random layout, shown, evaluated and timed, in the background; while it
  /// runs the button reads "Stop" and a click ends it.
  void Button4Click();
  /// Focus-lost handlers: each commits its field.
  void Edit1Exit();
  void Edit2Exit();  ///< commits Edit2
  void Edit3Exit();  ///< commits Edit3
  void EIterExit();  ///< commits EIter
  void EMutExit();   ///< commits EMut
  void EPopExit();   ///< commits EPop
  void EStagExit();  ///< commits EStag (only while ChBStag is ticked)
  void ETimeExit();  ///< commits ETime
  /// Key-down handlers: each commits its field on Enter, whatever the modifiers.
  void Edit1KeyDown(int key, Qt::KeyboardModifiers shift);
  void Edit2KeyDown(int key, Qt::KeyboardModifiers shift);  ///< Enter commits Edit2
  void Edit3KeyDown(int key, Qt::KeyboardModifiers shift);  ///< Enter commits Edit3
  void EIterKeyDown(int key, Qt::KeyboardModifiers shift);  ///< Enter commits EIter
  void EMutKeyDown(int key, Qt::KeyboardModifiers shift);   ///< Enter commits EMut
  void EPopKeyDown(int key, Qt::KeyboardModifiers shift);   ///< Enter commits EPop
  void EStagKeyDown(int key, Qt::KeyboardModifiers shift);  ///< Enter commits EStag
  /// Shows the time from TimeStart to now on Label8; returns it in days.
  double TimeStop(double TimeStart);

  /// Message box with one text (through the message hook when one is set): the input
  /// messages of the fields and the reasons the session gives for refusing a command.
  void ShowMessage(const std::string& text);

  // What the session shows.
  /// Entries 1..n of MasD into TermLay row 0 (k = 0) or sgPopLay row k - 1.
  void ShowLayout(const massiv& MasD, int k) override;
  /// Row count of sgPopLay and sgPopProb.
  void SetPopulationRows(int rows) override;
  /// Reliability text of population member `row` in sgPopProb.
  void ShowReliability(int row, const std::string& text) override;
  /// Unreliability (1 - R) text of population member `row`, in its own column of sgPopProb.
  void ShowUnreliability(int row, const std::string& text) override;
  /// Replaces a result label's text; the label grows or shrinks with it.
  void SetLabel(ResultLabel label, const std::string& text) override;
  /// Progress of a search on the status line: generation, best so far, layouts per second.
  void GenerationDone(const GenerationStats& stats) override;
  /// Progress of a search's local improvement on the status line: layouts scored of about how
  /// many, the best 1 − R so far and the time left.
  void PhaseProgressed(const PhaseProgress& progress) override;
  /// Hands an evaluated layout on to whoever listens (layoutEvaluated).
  void ShowEvaluatedLayout(const massiv& layout, double reliability, double unreliability,
                           bool estimated, double halfWidth) override;

  /// The text of ETime as the time conversion reads it: separators kept, an empty
  /// optional first position as a blank.
  QString TimeFieldText() const;

 signals:
  /// A graph file was loaded (the graph with every vertex at the probability of the load).
  void graphLoaded(const termplace::kGraph& graph, const std::vector<termplace::Point>& sites);
  /// The network view is wanted: after a successful load and on a double click on KAOFOGrid.
  void networkViewRequested();
  /// A "Start GA" search begins.
  void searchStarted();
  /// A command starts: results shown elsewhere of an earlier one are out of date.
  void resultsCleared();
  /// A generation of the search has finished.
  void generationFinished(const termplace::GenerationStats& stats);
  /// A layout's reliability is known: One Layout's result, the best layout after each
  /// generation and at the end of a search. `estimated`: the value is a sampled estimate,
  /// `halfWidth` half its interval's width (0 when exact).
  void layoutEvaluated(const termplace::massiv& layout, double reliability, double unreliability,
                       bool estimated, double halfWidth = 0);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Controls, in order of creation; object names are the member names.
  QScrollArea* scroll_ = nullptr;  ///< fills the window; scrolls the client area
  QWidget* client_ = nullptr;      ///< the designed client area, inside a scroll area
  QLabel* Label1 = nullptr;        ///< "VertProb:"
  QLabel* Label2 = nullptr;        ///< "T ="
  QLabel* Label3 = nullptr;        ///< "Size of Pop"
  QLabel* Label4 = nullptr;        ///< "Iter"
  QLabel* Label5 = nullptr;        ///< "Mut Prob"
  QLabel* Label01 = nullptr;       ///< status line
  /// 1 - R of the layout the status line reports, where R may round to 1 (also Label01's tooltip)
  QLabel* LabelUnrel = nullptr;
  QLabel* Label6 = nullptr;           ///< "Numb ="
  QLabel* Label7 = nullptr;           ///< "Population:"
  QLabel* Label8 = nullptr;           ///< elapsed time
  QLabel* Label9 = nullptr;           ///< best reliability of the first population
  QLabel* Label10 = nullptr;          ///< terminals of the best layout
  QPushButton* Button1 = nullptr;     ///< "Load"
  QLineEdit* Edit1 = nullptr;         ///< VertProb
  QTableWidget* KAOFOGrid = nullptr;  ///< the loaded arrays
  QLineEdit* Edit2 = nullptr;         ///< TermCount
  QPushButton* Button2 = nullptr;     ///< "Start GA"
  QLineEdit* EPop = nullptr;          ///< PopSize
  QLineEdit* EIter = nullptr;         ///< IterSz
  QLineEdit* EMut = nullptr;          ///< MutProb
  QPushButton* Button3 = nullptr;     ///< "Close"
  QLineEdit* Edit3 = nullptr;         ///< Numb
  QTableWidget* TermLay = nullptr;    ///< the layout of One Layout
  QTableWidget* sgPopLay = nullptr;   ///< the layouts of the population
  QTableWidget* sgPopProb = nullptr;  ///< the reliabilities of the population
  QPushButton* Button4 = nullptr;     ///< "One Layout"
  QCheckBox* ChBStag = nullptr;       ///< stop on stagnation
  QLineEdit* EStag = nullptr;         ///< StagQt
  QCheckBox* ChBTime = nullptr;       ///< stop on the time limit
  QCheckBox* ChBLocal = nullptr;  ///< improve the search's best layout locally (ticked at start)
  QLineEdit* ETime = nullptr;     ///< TimeLim, masked as a time of day

  /// One parameter field with its handlers (no key handler for ETime).
  struct FieldBinding {
    QLineEdit* edit;
    void (TForm1::*exit)();
    void (TForm1::*keyDown)(int, Qt::KeyboardModifiers);
    FieldTyping typing;
    ParameterField field;
  };

  void BuildControls();
  void SetTabOrder();
  void ApplyLook();
  void JoinPopulationGrids();
  /// Commits every field's design value, as if each had been left once.
  void CommitStartValues();
  void CommitField(ParameterField field, QLineEdit* edit);
  /// Replaces a label's text; the label grows or shrinks with it.
  void ShowLabel(QLabel* label, const std::string& text);
  void FillArrayGrid();
  /// Each vertex's name and probability as the tooltip of its KAO cell. O(n).
  void ShowVertexProbabilities();
  /// Empties the layout and population grids and puts the result labels back to their design
  /// captions; the grids scroll back to their start.
  void ClearResults();
  /// Commits and checks every field, as a run start does; false after showing the refusal of
  /// the first bad one (its field restored and focused).
  bool CommitFieldsForRun();
  /// Asks the running command to stop; its button reads "Stopping…" until it has.
  void StopRun();
  /// Column 3 of sgPopProb: "= k" where a member repeats member k's terminals.
  void MarkIdenticalMembers();
  /// Starts `command` in the background on a copy of the run state.
  void StartRun(BackgroundRun::Command command);
  /// The background command has ended: its run state becomes the window's.
  void RunFinished();
  /// Progress of the running search on the status line: the generation, the best so far, the
  /// layouts evaluated and how many per second.
  void ShowProgress();
  /// Enables or disables what may not change during a run; the busy cursor over the grids.
  void ShowRunning(bool running, BackgroundRun::Command command);
  /// Tooltip text for a cell of a grid: the vertex of a layout column, the full reliability.
  QString CellToolTip(const QTableWidget* grid, int row, int column) const;
  bool RefuseIncompleteTime();
  const FieldBinding* BindingOf(const QObject* watched) const;

  SystemClock systemClock_;
  RandomSource& random_;
  Clock& clock_;
  Session session_;
  std::unique_ptr<BackgroundRun> run_;  ///< the command running in the background, if any
  QElapsedTimer runTime_;               ///< wall-clock time since the run began
  LayoutScore bestSoFar_;               ///< best member of the search's generations so far
  std::string bestUnrelText_;           ///< its 1 - R as the run shows it
  std::optional<GenerationStats> lastGeneration_;  ///< figures of the last finished generation
  std::optional<PhaseProgress> localSearch_;       ///< the latest report of the local improvement
  bool runStatusShown_ = false;                    ///< the running command has written its result
  bool searchAnnounced_ = false;  ///< searchStarted was emitted for the running search
  bool initialShown_ = false;     ///< the running search has shown its first population
  QShortcut* stopKey_ = nullptr;  ///< Escape: stops the running command
  QTimer* drainTimer_ = nullptr;  ///< shows what the running command showed, 20 times a second
  std::vector<FieldBinding> fields_;
  QString timeTextOnEntry_;  ///< ETime's text when it took the focus (Escape restores it)
  bool closing_ = false;     ///< the window is closing: fields losing the focus commit nothing
  bool timeRefocusPending_ = false;  ///< ETime refused to be left and takes the focus back
};

/// True for a typed key that a digits-only field refuses: a printable character other than
/// the digits 0 to 9. Control keys, Enter, Backspace and shortcuts such as paste pass.
bool RefusedByDigitsOnly(const QKeyEvent& event);

/// True for a typed key that a decimal field refuses: what a digits-only field refuses, except
/// one `separator` when `keptText` (the text the typing leaves in place) holds none yet.
bool RefusedByDecimalField(const QKeyEvent& event, const QString& separator,
                           const QString& keptText);

/// Qt input mask of the time field for a time separator: an optional digit, a required
/// digit, the separator, two required digits, the separator, two required digits.
QString TimeFieldMask(const QString& separator);

}  // namespace termplace
