// What the parts of the main window share about its grids: the columns of the population's
// result grid and the writing of one cell.
#pragma once

#include <QString>
#include <QTableWidget>

namespace termplace::form1 {

/// Height of every grid row and of the header rows of the population grids.
inline constexpr int kRowHeight = 24;

/// Width of the 1 - R label: from its place (x = 128) to short of "Start GA" (x = 304).
inline constexpr int kUnrelWidth = 170;

// Columns of the population's result grid.
inline constexpr int kReliabilityColumn = 0;    ///< R
inline constexpr int kUnreliabilityColumn = 1;  ///< 1 - R, hidden until the core gives it
inline constexpr int kTerminalsColumn = 2;      ///< the member's terminals
inline constexpr int kRepeatColumn = 3;         ///< "= k": same terminals as member k
inline constexpr int kPopColumns = 4;           ///< columns in all

/// Sets the text of a cell, creating its item when it has none. Cost O(1).
inline void SetCell(QTableWidget* grid, int row, int column, const QString& text) {
  if (QTableWidgetItem* item = grid->item(row, column)) {
    item->setText(text);
  } else {
    grid->setItem(row, column, new QTableWidgetItem(text));
  }
}

}  // namespace termplace::form1
