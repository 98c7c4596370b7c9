#pragma once

#include "core/energy_ledger.h"

#include <QString>

class QCustomPlot;
class QWidget;

namespace quarvel::ui {

// A bar chart of where the drawn energy went: one bar per sink of the ledger,
// as its share of what the capacitor gave up, and the subtracted growth of
// the inductance as a bar of its own below zero. Made only for a ledger that
// has shares (the capacitor gave something up).
QCustomPlot* makeLedgerChart(QWidget* parent, const EnergyLedger& ledger);

// A bar's label: the share to a tenth of a percent, "62.4 %"; a share that
// rounds to zero is "0.0 %" whichever its sign.
QString shareLabel(double percent);

} // namespace quarvel::ui
