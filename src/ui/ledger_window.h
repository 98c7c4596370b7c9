#pragma once

#include "core/energy_ledger.h"

#include <QWidget>

#include <optional>

namespace quarvel::ui {

// A small window beside the results window: where the energy of the shot
// went, line by line in joules and as shares of what the capacitor gave up,
// and beside the table the same shares as bars.
class LedgerWindow : public QWidget {
    Q_OBJECT

public:
    // ledger: that of the shot the results window shows, if there is one.
    LedgerWindow(QWidget& results, const std::optional<EnergyLedger>& ledger);

protected:
    // Escape closes the window.
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace quarvel::ui
