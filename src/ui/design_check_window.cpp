/*
 * Shows how the design's ratings stand against the main window's last shot. Edits in the rating
 * fields reach applyRatings, which turns fieldTexts into ratings and hands them to the design. The
 * design's followers then call showRatings and checkShot on every window following it, this one
 * included. checkShot recomputes the shot's quantities and check lines from the design's last
 * outcome and fills both tables and the summary. showingRatings_ is set while showRatings writes
 * the fields, so that those writes do not apply the ratings again.
 */
#include "ui/design_check_window.h"

#include "ui/design_access.h"
#include "ui/text.h"
#include "ui/window_keys.h"
#include "ui/window_registry.h"

#include "platform/number_text.h"
#include "platform/runtime_error.h"

#include <QAbstractItemView>
#include <QBrush>
#include <QColor>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace quarvel::ui {

namespace {

// What each quantity of the checks is, in a line: the tooltips of its row.
constexpr std::array<const char*, std::tuple_size_v<decltype(checkQuantityTable)>> kQuantityNotes{{
    "整次发射中电流平方对时间的积分 ∫I²dt：电流流经的每个导体都按它发热",
    "电容放电阶段的 ∫I²dt：开关承受的部分",
    "续流阶段的 ∫I²dt：续流二极管承受的部分",
    "续流阶段的最大电流：续流二极管承受的峰值",
    "电容放电阶段电流上升最快时的 dI/dt",
    "电容电压反向（低于 0）的最大幅度，以充电电压的百分数计",
    "电枢从 20 °C 起的温升：绝热、电流在截面上均匀分布",
    "轨道（炮尾处截面）从 20 °C 起的温升：绝热、电流在截面上均匀分布",
}};

// The unit a check line's value and limit are in: its rating's, from the
// parentheses of the rating's label ("开关峰值电流（A）"); K for the
// armature's and the rails' heating, checked against their melting.
QString lineUnit(const CheckLine& line)
{
    // Only a Number rating with the same name gives a unit. Any other line, or a label without a
    // pair of full-width parentheses, falls through to K.
    for (const RatingInfo& info : ratingTable) {
        if (info.name != line.name || info.kind != RatingKind::Number)
            continue;
        const QString label = toQString(info.label);
        // Example: "开关峰值电流（A）" has open before close, so mid takes the one character between them,
        // "A". The last pair is used, so parentheses earlier in a label do not count.
        const qsizetype open = label.lastIndexOf(QStringLiteral("（"));
        const qsizetype close = label.lastIndexOf(QStringLiteral("）"));
        if (open >= 0 && close > open)
            return label.mid(open + 1, close - open - 1);
    }
    return QStringLiteral("K");
}

QTableWidgetItem* cell(const QString& text, bool numeric)
{
    // The item has no owner until setItem gives it to a table.
    auto* item = new QTableWidgetItem(text);
    if (numeric)
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

QTableWidget* table(int rows, const QStringList& headings, QWidget* parent)
{
    auto* t = new QTableWidget(rows, int(headings.size()), parent);
    t->setHorizontalHeaderLabels(headings);
    t->verticalHeader()->setVisible(false);
    t->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Rows get a fixed height of the font's height plus 6 pixels instead of following their
    // contents.
    t->verticalHeader()->setDefaultSectionSize(t->fontMetrics().height() + 6);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    return t;
}

QString verdictText(CheckVerdict verdict)
{
    switch (verdict) {
    case CheckVerdict::Ok: return QStringLiteral("合格");
    case CheckVerdict::Warn: return QStringLiteral("接近");
    case CheckVerdict::Fail: return QStringLiteral("超限");
    }
    // Reached only for a value outside the three enumerators. It gives an empty tooltip.
    return {};
}

} // namespace

QColor DesignCheckWindow::markColour(CheckVerdict verdict)
{
    switch (verdict) {
    case CheckVerdict::Ok: return QColor(0x2e, 0x9d, 0x3c);
    case CheckVerdict::Warn: return QColor(0xe0, 0x9a, 0x10);
    case CheckVerdict::Fail: return QColor(0xd0, 0x30, 0x20);
    }
    // As in verdictText, a value outside the enumerators gives an invalid QColor.
    return {};
}

DesignCheckWindow::DesignCheckWindow(WindowRegistry& windows, QWidget& owner, DesignAccess& design)
    : ToolWindow(windows, owner, QStringLiteral("DesignCheckWindow"), QStringLiteral("设计校核"), QSize(720, 780)),
      windows_(windows), design_(design)
{
    // The ratings in two columns of label and field.
    auto* ratingsBox = new QGroupBox(QStringLiteral("额定值（留空则不校核）"), this);
    auto* grid = new QGridLayout(ratingsBox);
    // Ratings fill the first column pair, then the second. With 7 ratings, half is 4: i 0–3 go to
    // rows 0–3 of columns 0/1, and i 4–6 go to rows 0–2 of columns 2/3.
    const std::size_t half = (ratingTable.size() + 1) / 2;
    for (std::size_t i = 0; i < ratingTable.size(); ++i) {
        const RatingInfo& info = ratingTable[i];
        const int row = int(i % half);
        const int column = int(i / half) * 2;
        auto* label = new QLabel(toQString(info.label), ratingsBox);
        QWidget* field = nullptr;
        const QString name = toQString(info.name);
        if (info.kind == RatingKind::Material) {
            auto* box = new QComboBox(ratingsBox);
            // The blank first entry has empty data: no material, so nothing is checked.
            // showRatings falls back to it for any key the list lacks.
            box->addItem(QString(), QString());
            for (const ConductorMaterial& material : conductorTable)
                box->addItem(toQString(material.label), toQString(material.key));
            // A chosen material applies at once. A change made by showRatings itself is skipped by
            // the flag, so it does not loop back into applyRatings.
            connect(box, &QComboBox::currentIndexChanged, this, [this] {
                if (!showingRatings_)
                    windows_.guard([this] { applyRatings(); });
            });
            // For each index exactly one of materialBoxes and ratingFields is set. fieldTexts and
            // showRatings depend on this to pick the non-null one.
            materialBoxes[i] = box;
            field = box;
        } else {
            auto* edit = new QLineEdit(ratingsBox);
            connect(edit, &QLineEdit::returnPressed, this, [this] { windows_.guard([this] { applyRatings(); }); });
            ratingFields[i] = edit;
            field = edit;
        }
        // Named as the rating ("armature-area"), for the tools that address controls by name.
        field->setObjectName(name);
        label->setBuddy(field);
        grid->addWidget(label, row, column);
        grid->addWidget(field, row, column + 1);
    }
    // Only the field columns, 1 and 3, take spare width; the label columns keep their natural
    // size.
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);

    check = new QPushButton(QStringLiteral("校核"), this);
    shot = new QLabel(this);
    shot->setWordWrap(true);

    quantities = table(int(checkQuantityTable.size()), {QStringLiteral("本次发射"), QStringLiteral("数值")}, this);
    quantities->horizontalHeader()->setSectionResizeMode(QuantityNameColumn, QHeaderView::Stretch);
    for (std::size_t q = 0; q < checkQuantityTable.size(); ++q) {
        QTableWidgetItem* name = cell(toQString(checkQuantityTable[q].label), false);
        // kQuantityNotes is declared with the same size as checkQuantityTable, so index q names
        // the same quantity in both.
        name->setToolTip(QString::fromUtf8(kQuantityNotes[q]));
        quantities->setItem(int(q), QuantityNameColumn, name);
        // The value cells start empty. checkShot fills them, or leaves them empty when there is no
        // result.
        quantities->setItem(int(q), QuantityValueColumn, cell(QString(), true));
    }

    // The table has no rows until checkShot sets the row count to the number of check lines.
    checks = table(0,
                   {QString(), QStringLiteral("额定值"), QStringLiteral("本次发射"), QStringLiteral("限值"),
                    QStringLiteral("裕度")},
                   this);
    checks->horizontalHeaderItem(MarginColumn)->setToolTip(QStringLiteral("（限值 − 本次发射）/ 限值"));
    checks->horizontalHeader()->setSectionResizeMode(RatingColumn, QHeaderView::Stretch);
    summary = new QLabel(this);
    summary->setWordWrap(true);

    check->setObjectName(QStringLiteral("check"));
    shot->setObjectName(QStringLiteral("shot"));
    quantities->setObjectName(QStringLiteral("quantities"));
    checks->setObjectName(QStringLiteral("checks"));
    summary->setObjectName(QStringLiteral("summary"));
    showFocusFrames(*this);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(check);
    buttons->addStretch(1);
    auto* note = new QLabel(QStringLiteral("温升按绝热、电流在截面上均匀分布、从 20 °C 起算；电枢和轨道以升到熔点的温升为限。"
                                           "标记：绿色在限值以内，琥珀色距限值不到 10 %，红色超过限值。"),
                            this);
    note->setWordWrap(true);
    auto* layout = new QVBoxLayout(body());
    layout->addWidget(ratingsBox);
    layout->addLayout(buttons);
    layout->addWidget(shot);
    layout->addWidget(quantities, 3);
    layout->addWidget(checks, 2);
    layout->addWidget(summary);
    layout->addWidget(note);

    // Clicking, pressing Enter in a field and choosing a material all run applyRatings inside the
    // registry's guard.
    connect(check, &QPushButton::clicked, this, [this] { windows_.guard([this] { applyRatings(); }); });
    design_.followShots(*this, [this](const ShotCurvesRecord& record) { checkShot(record); });
    // A change of ratings from anywhere rewrites the fields in the design's form and checks the
    // last shot against the new ratings.
    design_.followRatings(*this, [this] {
        showRatings();
        checkShot(design_.lastShot());
    });
    // Fills the window once at construction, since the followers only act on later changes.
    showRatings();
    checkShot(design_.lastShot());
}

RatingTexts DesignCheckWindow::fieldTexts() const
{
    RatingTexts texts;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // A line edit gives its trimmed text. A combo box gives the selected entry's key, which is
        // empty for the blank entry.
        texts[i] = ratingFields[i] ? ratingFields[i]->text().trimmed().toStdString()
                                   : materialBoxes[i]->currentData().toString().toStdString();
    }
    return texts;
}

void DesignCheckWindow::applyRatings()
{
    // ratingsFromTexts can throw on a bad text. setRatings is then never reached, so the design's
    // ratings stay as they were.
    const DesignRatings ratings = ratingsFromTexts(fieldTexts());
    // With equal ratings, setRatings is not called, so this window refreshes itself. For example,
    // a field typed in another form of the same value is rewritten to the design's own text.
    if (ratings == design_.ratings()) {
        // Nothing new for the design; the fields still show its ratings in their
        // own form.
        showRatings();
        checkShot(design_.lastShot());
        return;
    }
    // The followers, this window among them, check again.
    design_.setRatings(ratings);
}

void DesignCheckWindow::showRatings()
{
    const RatingTexts texts = ratingTexts(design_.ratings());
    // setText on a line edit does not emit returnPressed, but setCurrentIndex does emit
    // currentIndexChanged. The flag covers that second case.
    showingRatings_ = true;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (ratingFields[i]) {
            ratingFields[i]->setText(QString::fromStdString(texts[i]));
        } else {
            const int index = materialBoxes[i]->findData(QString::fromStdString(texts[i]));
            // findData gives -1 for a key not in the list, and -1 selects the blank entry.
            materialBoxes[i]->setCurrentIndex(index < 0 ? 0 : index);
        }
    }
    showingRatings_ = false;
}

void DesignCheckWindow::checkShot(const std::optional<ShotCurvesRecord>& record)
{
    // Cleared first, so that a missing or failed shot leaves an empty checks table.
    lines_.clear();
    std::optional<CheckQuantities> computed;
    const std::optional<ShotOutcome> outcome = design_.lastOutcome();
    const DesignRatings ratings = design_.ratings();
    if (!record) {
        shot->setText(QStringLiteral("还没有求解：在主窗口按“求解”后，这里校核那次发射。"));
    } else if (!record->finished || !outcome) {
        shot->setText(QStringLiteral("本次求解以错误结束，没有校核。"));
    } else {
        computed = checkQuantities(outcome->params, outcome->outcome, ratings);
        lines_ = checkLines(*computed, outcome->outcome, ratings);
        shot->setText(QStringLiteral("校核主窗口最近一次求解的发射。"));
    }

    for (std::size_t q = 0; q < checkQuantityTable.size(); ++q) {
        QString text;
        // Without a result, each value cell is set to empty text, clearing any earlier shot's
        // values.
        if (computed) {
            const std::optional<double> value = checkQuantity(*computed, q);
            // The unit is in the quantity's name.
            text = value ? QString::fromStdString(formatSignificant(*value, 4)) : QStringLiteral("未给出面积或材料");
        }
        quantities->item(int(q), QuantityValueColumn)->setText(text);
    }

    checks->setRowCount(int(lines_.size()));
    int counts[3] = {0, 0, 0};
    for (std::size_t l = 0; l < lines_.size(); ++l) {
        const CheckLine& line = lines_[l];
        const int row = int(l);
        const QColor colour = markColour(line.verdict);
        // Each line counts toward its verdict. The summary reads the counts by the same integer of
        // each verdict.
        ++counts[int(line.verdict)];
        QTableWidgetItem* mark = cell(QStringLiteral("●"), false);
        mark->setForeground(QBrush(colour));
        mark->setTextAlignment(Qt::AlignCenter);
        // The verdict's name goes with the mark as item data. verdictName is a string_view, so its
        // size is passed explicitly instead of reading up to a terminator.
        mark->setData(Qt::UserRole, QString::fromUtf8(verdictName(line.verdict).data(),
                                                      qsizetype(verdictName(line.verdict).size())));
        mark->setToolTip(verdictText(line.verdict));
        checks->setItem(row, MarkColumn, mark);
        checks->setItem(row, RatingColumn, cell(toQString(line.label), false));
        // Value and limit share the line's unit, e.g. " A" for a rating labelled "开关峰值电流（A）".
        // Heating lines get " K".
        const QString suffix = QLatin1Char(' ') + lineUnit(line);
        checks->setItem(row, ValueColumn,
                        cell(QString::fromStdString(formatSignificant(line.value, 4)) + suffix, true));
        checks->setItem(row, LimitColumn,
                        cell(QString::fromStdString(formatSignificant(line.limit, 4)) + suffix, true));
        // The margin is shown to 3 significant figures and takes the mark's colour, so it reads
        // green, amber or red as well.
        QTableWidgetItem* margin =
            cell(QString::fromStdString(formatSignificant(line.margin, 3)) + QStringLiteral(" %"), true);
        margin->setForeground(QBrush(colour));
        checks->setItem(row, MarginColumn, margin);
    }

    // The summary is empty without a result. A result with no check lines means no ratings were
    // given, so only the shot's values are listed.
    if (!computed)
        summary->setText(QString());
    else if (lines_.empty())
        summary->setText(QStringLiteral("没有给出额定值：只列出本次发射的数值。"));
    else
        summary->setText(QStringLiteral("%1 项合格，%2 项接近限值，%3 项超限。")
                             .arg(counts[int(CheckVerdict::Ok)])
                             .arg(counts[int(CheckVerdict::Warn)])
                             .arg(counts[int(CheckVerdict::Fail)]));
}

} // namespace quarvel::ui
