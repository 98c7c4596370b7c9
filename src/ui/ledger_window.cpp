/*
 * Shows an energy ledger as a table of each line's joules and share of the drawn energy, with a
 * bar chart beside it when the ledger has shares. Without a ledger it shows only a notice. Keys go
 * through handleClosingWindowKey before the default handling.
 */
#include "ui/ledger_window.h"

#include "ui/window_keys.h"

#include "ui/text.h"
#include "platform/number_text.h"
#include "ui/fonts.h"
#include "ui/ledger_chart.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <qcustomplot.h>

namespace quarvel::ui {

namespace {

QLabel* cell(QWidget* parent, const QString& text, Qt::Alignment alignment = Qt::AlignLeft)
{
    auto* label = new QLabel(text, parent);
    label->setAlignment(alignment | Qt::AlignVCenter);
    // Selectable, so values can be copied from the window.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

LedgerWindow::LedgerWindow(QWidget& results, const std::optional<EnergyLedger>& ledger) : QWidget(&results, Qt::Window)
{
    setObjectName(QStringLiteral("LedgerWindow"));
    setWindowTitle(QStringLiteral("能量平衡"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFont(songFont(12, false));
    // The table, and beside it the same shares as bars.
    auto* columns = new QHBoxLayout(this);
    columns->setSpacing(18);
    auto* grid = new QGridLayout;
    columns->addLayout(grid);
    grid->setHorizontalSpacing(18);

    // Returns before the fixed width is set, so this window keeps its default sizing.
    if (!ledger) {
        grid->addWidget(cell(this, QStringLiteral("结果窗口中还没有一次完整发射的结果。")), 0, 0);
        return;
    }
    QFont bold = songFont(12, true);
    const QString headings[] = {QStringLiteral("去向"), QStringLiteral("能量 (J)"), QStringLiteral("占释放能量 (%)")};
    for (int c = 0; c < 3; ++c) {
        QLabel* heading = cell(this, headings[c], c == 0 ? Qt::AlignLeft : Qt::AlignRight);
        heading->setFont(bold);
        grid->addWidget(heading, 0, c);
    }
    int row = 1;
    for (const LedgerLine& line : ledgerLines) {
        // Each line names its ledger member through a pointer to member.
        const double joules = (*ledger).*line.value;
        QLabel* name = cell(this, toQString(line.label));
        name->setObjectName(toQString(line.name));
        grid->addWidget(name, row, 0);
        QLabel* value = cell(this, QString::fromStdString(formatNumber(joules)), Qt::AlignRight);
        value->setObjectName(toQString(line.name) + QStringLiteral("Joules"));
        grid->addWidget(value, row, 1);
        // The share is left blank when nothing was drawn, to avoid dividing by zero; otherwise,
        // for example, 50 J out of 200 J drawn passes 25 to formatNumber.
        const QString share = ledger->drawnEnergy == 0.0
                                  ? QString()
                                  : QString::fromStdString(formatNumber(joules / ledger->drawnEnergy * 100.0));
        grid->addWidget(cell(this, share, Qt::AlignRight), row, 2);
        ++row;
    }
    if (const auto note = gradientNote(*ledger)) {
        QLabel* remark = cell(this, QString::fromStdString(*note));
        remark->setObjectName(QStringLiteral("GradientNote"));
        remark->setWordWrap(true);
        remark->setStyleSheet(QStringLiteral("color: #a05000"));
        // The note spans all three columns below the last line.
        grid->addWidget(remark, row, 0, 1, 3);
    }
    // The stretch row below takes the spare height, keeping the rows at the top.
    grid->setRowStretch(row + 1, 1);
    if (!ledgerShares(*ledger).empty())
        columns->addWidget(makeLedgerChart(this, *ledger), 1);
    // Fixes the width to what the table and chart ask for, plus 40 pixels of margin.
    setFixedWidth(sizeHint().width() + 40);
}

void LedgerWindow::keyPressEvent(QKeyEvent* event)
{
    if (!handleClosingWindowKey(*this, *event))
        QWidget::keyPressEvent(event);
}

} // namespace quarvel::ui
