/*
 * Shows the latest shot's curves in an AnalysisView beside up to kMaxReferences pinned references,
 * and exports what is drawn as PNG, SVG or CSV. The constructor shows the design's last shot and
 * then follows later shots and rating changes. showShot replaces the shot and unpins it, and
 * pinReference copies it into references_. Every change goes through redraw, which rebuilds the
 * view's sets, the reference list, the status line and which buttons are enabled. shotPinned_
 * records that the last reference is a copy of the shown shot, so that shot is drawn once, as that
 * reference. Button handlers and menu actions run their work inside windows_.guard, which receives
 * the RuntimeErrors the work throws.
 */
#include "ui/analysis_window.h"

#include "platform/runtime_error.h"
#include "ui/design_access.h"
#include "ui/analysis_view.h"
#include "ui/dialogs.h"
#include "ui/file_device.h"
#include "ui/fonts.h"
#include "ui/plot_kit.h"
#include "ui/text.h"
#include "ui/window_keys.h"
#include "ui/window_registry.h"

#include <QHBoxLayout>
#include <QIODevice>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <qcustomplot.h>

#include <algorithm>

namespace quarvel::ui {

namespace {

// The size of a picture exported while the plot is not on the screen.
constexpr QSize kPictureSize(1200, 900);

// The size the window opens at where the screen has room.
constexpr QSize kPreferredSize(1000, 820);

// A small square of a reference's colour, beside its name in the list.
QIcon swatch(const QColor& colour)
{
    // The icon's size is fixed at 12 × 12 pixels, filled with the one colour, and does not follow
    // the list's icon size.
    QPixmap square(12, 12);
    square.fill(colour);
    return QIcon(square);
}

} // namespace

CurveAnalysisWindow::CurveAnalysisWindow(WindowRegistry& windows, QWidget& owner, DesignAccess& design)
    : ToolWindow(windows, owner, QStringLiteral("CurveAnalysisWindow"), QStringLiteral("曲线分析"), kPreferredSize),
      windows_(windows), design_(design)
{

    // The message page stands in for the view until a shot exists; redraw switches between the two
    // pages on shot_.
    view = new AnalysisView(this);
    message = new QLabel(QStringLiteral("还没有求解过。在主窗口点“求解”，这里就会显示那一次发射的电流、电容电压、"
                                        "速度、位移和受力曲线。"),
                         this);
    message->setAlignment(Qt::AlignCenter);
    message->setWordWrap(true);
    pages = new QStackedWidget(this);
    pages->addWidget(message);
    pages->addWidget(view);
    status = new QLabel(this);
    status->setWordWrap(true);
    pin = new QPushButton(QStringLiteral("固定为对照"), this);
    references = new QListWidget(this);
    references->setMaximumHeight(110);
    // A long name on lines of its own, not beyond the list's edge.
    references->setWordWrap(true);
    references->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    remove = new QPushButton(QStringLiteral("移除"), this);
    savePng = new QPushButton(QStringLiteral("导出 PNG…"), this);
    saveSvg = new QPushButton(QStringLiteral("导出 SVG…"), this);
    saveCsv = new QPushButton(QStringLiteral("导出 CSV…"), this);
    // Named as the members, for the tools that address controls by name.
    pages->setObjectName(QStringLiteral("pages"));
    message->setObjectName(QStringLiteral("message"));
    status->setObjectName(QStringLiteral("status"));
    pin->setObjectName(QStringLiteral("pin"));
    references->setObjectName(QStringLiteral("references"));
    remove->setObjectName(QStringLiteral("remove"));
    savePng->setObjectName(QStringLiteral("savePng"));
    saveSvg->setObjectName(QStringLiteral("saveSvg"));
    saveCsv->setObjectName(QStringLiteral("saveCsv"));
    showFocusFrames(*this);

    // The side column holds pinning, the reference list with its remove button, a gap, then the
    // three exports, all pushed to the top by the stretch.
    auto* side = new QVBoxLayout;
    side->addWidget(pin);
    side->addWidget(new QLabel(QStringLiteral("对照（最多 4 个）："), this));
    side->addWidget(references);
    side->addWidget(remove);
    side->addSpacing(16);
    side->addWidget(savePng);
    side->addWidget(saveSvg);
    side->addWidget(saveCsv);
    side->addStretch(1);
    auto* columns = new QHBoxLayout;
    columns->addWidget(pages, 1);
    columns->addLayout(side);
    // The status line sits on top; below it the pages take all spare width and height beside the
    // side column.
    auto* layout = new QVBoxLayout(body());
    layout->addWidget(status);
    layout->addLayout(columns, 1);

    connect(pin, &QPushButton::clicked, this, &CurveAnalysisWindow::pinClicked);
    connect(remove, &QPushButton::clicked, this, &CurveAnalysisWindow::removeClicked);
    connect(savePng, &QPushButton::clicked, this, &CurveAnalysisWindow::savePngClicked);
    connect(saveSvg, &QPushButton::clicked, this, &CurveAnalysisWindow::saveSvgClicked);
    connect(saveCsv, &QPushButton::clicked, this, &CurveAnalysisWindow::saveCsvClicked);
    connect(view, &AnalysisView::panelMenuRequested, this, &CurveAnalysisWindow::showPanelMenu);
    // The shot whose figures the results window shows, then each shot run.
    showShot(design_.lastShot());
    design_.followShots(*this, [this](const ShotCurvesRecord& shot) { showShot(shot); });
    // Where the design states an armature's or a rail's area and material,
    // a panel below the five draws their heating.
    view->setHeatedConductors(heatedConductors(design_.ratings()));
    // Each change to the ratings recomputes the conductors, so the heating panel appears or goes
    // as an area and a material are stated or dropped.
    design_.followRatings(*this, [this] { view->setHeatedConductors(heatedConductors(design_.ratings())); });
}

void CurveAnalysisWindow::showShot(const std::optional<ShotCurvesRecord>& shot)
{
    // A new shot always starts unpinned, even when its texts match a reference; referenceName then
    // calls that reference the same as this shot.
    shot_ = shot;
    shotPinned_ = false;
    redraw();
}

void CurveAnalysisWindow::pinReference()
{
    // A shot can be pinned once: shotPinned_ holds until a new shot arrives or its reference is
    // removed.
    if (!shot_ || shotPinned_)
        throw RuntimeError(ErrorKind::InvalidArgument, "没有新的求解结果可以固定为对照：先在主窗口求解一次");
    if (!shot_->finished)
        throw RuntimeError(ErrorKind::InvalidArgument, "本次求解没有完成，它的曲线不能固定为对照");
    if (references_.size() >= kMaxReferences)
        throw RuntimeError(ErrorKind::InvalidArgument, "对照已满（最多 4 个）：先移除一个再固定");
    // Numbers only rise, because pinCount_ is never lowered on removal: removing 对照 2 of 1 to 3
    // and pinning again gives 对照 4.
    references_.push_back({++pinCount_, freeColour(), *shot_});
    shotPinned_ = true;
    redraw();
}

void CurveAnalysisWindow::removeReference(std::size_t index)
{
    if (index >= references_.size())
        throw RuntimeError(ErrorKind::InvalidArgument, "先在对照列表中选中要移除的对照");
    references_.erase(references_.begin() + std::ptrdiff_t(index));
    // The shot stays shown, drawn again once no reference stands for it.
    shotPinned_ = shotPinned_ && index != references_.size();
    redraw();
}

QColor CurveAnalysisWindow::freeColour() const
{
    // The first colour is the shot's.
    const std::vector<QColor>& colours = plotkit::seriesColours();
    // The loop starts at 1 because colour 0 belongs to the unpinned shot. With references in
    // colours 1 and 3 it returns colour 2; when every colour from 1 on is taken, the last one is
    // shared.
    for (std::size_t i = 1; i < colours.size(); ++i) {
        const bool taken = std::any_of(references_.begin(), references_.end(),
                                       [&](const Reference& reference) { return reference.colour == colours[i]; });
        if (!taken)
            return colours[i];
    }
    return colours.back();
}

QString CurveAnalysisWindow::referenceName(const Reference& reference) const
{
    const QString name = QStringLiteral("对照 ") + QString::number(reference.number);
    if (!shot_)
        return name;
    // Texts are compared, not curves, so a reference solved from the same inputs as the shot reads
    // as the same.
    if (reference.record.texts == shot_->texts) {
        // The reference pinned from the shot shown stands for it.
        const bool standsForShot = shotPinned_ && &reference == &references_.back();
        return name + (standsForShot ? QStringLiteral("（本次）") : QStringLiteral("：与本次相同"));
    }
    return name + QStringLiteral("：") + toQString(differenceLabel(shot_->texts, reference.record.texts));
}

void CurveAnalysisWindow::redraw()
{
    // References are drawn first, in the order pinned, and the shot last, so the legend and the
    // readout rows follow that order.
    std::vector<LabelledCurves> sets;
    std::vector<QColor> colours;
    references->clear();
    for (const Reference& reference : references_) {
        const QString name = referenceName(reference);
        sets.push_back({name.toStdString(), reference.record.curves});
        colours.push_back(reference.colour);
        auto* item = new QListWidgetItem(swatch(reference.colour), name, references);
        item->setToolTip(name);
    }
    // 移除 takes the reference pinned last unless another is chosen.
    references->setCurrentRow(references->count() - 1);
    // A pinned shot is drawn only as its reference, so it never appears twice.
    if (shot_ && !shotPinned_) {
        std::string label = "本次";
        if (!shot_->finished)
            label += "（未完成）";
        sets.push_back({label, shot_->curves});
        colours.push_back(plotkit::seriesColours().front());
    }

    // The status is chosen in order: no shot, an unfinished shot, a full reference list, and
    // otherwise the mouse and key controls.
    if (!shot_)
        status->setText(QString());
    else if (!shot_->finished)
        status->setText(QStringLiteral("本次求解没有完成：曲线画到出错的那一步为止。"));
    else if (references_.size() >= kMaxReferences)
        status->setText(QStringLiteral("对照已满（最多 4 个）：要固定新的对照，先移除一个。"));
    else
        status->setText(QStringLiteral("移动鼠标读数；滚轮缩放时间轴，拖动平移；按住 Shift 拖动框选放大，Shift+单击设标记读差值；"
                                       "右键复制数值、导出或复原；双击复原。"));
    pages->setCurrentWidget(shot_ ? static_cast<QWidget*>(view) : message);
    view->setCurveSets(std::move(sets), std::move(colours));

    // drawn is empty only when there is no shot and no reference, so exports stay enabled while a
    // pinned shot is drawn only as its reference.
    const bool drawn = !view->curveSets().empty();
    // Pin stays enabled for an unfinished shot; pinReference then throws the reason it cannot be
    // pinned.
    pin->setEnabled(shot_.has_value() && !shotPinned_);
    remove->setEnabled(!references_.empty());
    savePng->setEnabled(drawn);
    saveSvg->setEnabled(drawn);
    saveCsv->setEnabled(drawn);
}

QMenu* CurveAnalysisWindow::panelMenu(double tMs)
{
    // A new menu is built for each right click, parented to the window; showPanelMenu makes it
    // delete itself when closed.
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("PanelMenu"));
    // tMs is captured when the menu opens, so the copied values are those at the right click, not
    // wherever the mouse is when the item is chosen.
    menu->addAction(QStringLiteral("复制数值"), this, [this, tMs] { windows_.guard([this, tMs] { copyValuesAt(tMs); }); });
    QMenu* exports = menu->addMenu(QStringLiteral("导出"));
    // The export items reuse the buttons' texts and slots, so they run the same guarded exports.
    exports->addAction(savePng->text(), this, &CurveAnalysisWindow::savePngClicked);
    exports->addAction(saveSvg->text(), this, &CurveAnalysisWindow::saveSvgClicked);
    exports->addAction(saveCsv->text(), this, &CurveAnalysisWindow::saveCsvClicked);
    // This restores every set's whole time, as a double click does, then replots the plot.
    menu->addAction(QStringLiteral("复原"), this, [this] {
        view->showAll();
        view->plot()->replot();
    });
    // Clearing is offered only while a marker is set.
    if (view->marker())
        menu->addAction(QStringLiteral("清除标记"), this, [this] { view->setMarker(std::nullopt); });
    return menu;
}

void CurveAnalysisWindow::showPanelMenu(double tMs, const QPoint& globalPos)
{
    QMenu* menu = panelMenu(tMs);
    // popup returns at once, so the menu deletes itself when closed rather than being deleted
    // here.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPos);
}

void CurveAnalysisWindow::copyValuesAt(double tMs)
{
    // The check runs before reading, so an empty view throws a message instead of copying an empty
    // table.
    if (view->curveSets().empty())
        throw RuntimeError(ErrorKind::InvalidArgument, "还没有曲线可以读数：先在主窗口求解一次");
    windows_.dialogs().setClipboardText(view->valuesAt(tMs));
}

void CurveAnalysisWindow::pinClicked()
{
    windows_.guard([this] { pinReference(); });
}

void CurveAnalysisWindow::removeClicked()
{
    windows_.guard([this] {
        const int row = references->currentRow();
        // With no row chosen, references_.size() is out of range, so removeReference throws its
        // message asking for a selection.
        removeReference(row < 0 ? references_.size() : std::size_t(row));
    });
}

void CurveAnalysisWindow::savePngClicked()
{
    windows_.guard([this] { exportPng(); });
}

void CurveAnalysisWindow::saveSvgClicked()
{
    windows_.guard([this] { exportSvg(); });
}

void CurveAnalysisWindow::saveCsvClicked()
{
    windows_.guard([this] { exportCsv(); });
}

QString CurveAnalysisWindow::exportPath(const QString& title, const QString& filter, const QString& suffix)
{
    // The check comes before the dialog, so no path is asked for when there is nothing to export.
    if (view->curveSets().empty())
        throw RuntimeError(ErrorKind::InvalidArgument, "还没有曲线可以导出：先在主窗口求解一次");
    return windows_.dialogs().saveFile(this, title, filter, suffix);
}

void CurveAnalysisWindow::savePicture(const QByteArray& bytes, const QString& path)
{
    // An empty result from png or svg counts as a failed picture: it throws with the path, and no
    // file is written.
    if (bytes.isEmpty())
        throw RuntimeError(ErrorKind::File, "无法生成图片“" + escapeControls(path.toStdString()) + "”");
    // The callback reports success only when every byte went out; writeFileWhole receives that
    // result.
    writeFileWhole(path, [&bytes](QIODevice& file) { return file.write(bytes) == bytes.size(); });
}

namespace {

// The picture's size: the plot's as it shows, or a default while it is hidden.
QSize pictureSize(const AnalysisView& view)
{
    // A hidden plot, or one with an empty size, gives no usable size, so its exports use 1200 ×
    // 900.
    const QSize shown = view.plot()->size();
    return view.isVisible() && !shown.isEmpty() ? shown : kPictureSize;
}

} // namespace

void CurveAnalysisWindow::exportPng()
{
    const QString path = exportPath(QStringLiteral("导出 PNG 图片"), QStringLiteral("PNG 图片 (*.png)"), QStringLiteral("png"));
    // An empty path ends the export with nothing written.
    if (path.isEmpty())
        return;
    const QSize size = pictureSize(*view);
    savePicture(view->png(size.width(), size.height()), path);
}

void CurveAnalysisWindow::exportSvg()
{
    const QString path = exportPath(QStringLiteral("导出 SVG 图片"), QStringLiteral("SVG 图片 (*.svg)"), QStringLiteral("svg"));
    if (path.isEmpty())
        return;
    const QSize size = pictureSize(*view);
    savePicture(view->svg(size.width(), size.height()), path);
}

void CurveAnalysisWindow::exportCsv()
{
    const QString path = exportPath(QStringLiteral("导出曲线 CSV"), QStringLiteral("CSV 表格 (*.csv)"), QStringLiteral("csv"));
    if (path.isEmpty())
        return;
    // The CSV holds the sets exactly as the view draws them, references and shot alike, in the
    // view's order.
    const std::string text = curvesCsv(view->curveSets());
    writeFileWhole(path, [&text](QIODevice& file) {
        return file.write(text.data(), qint64(text.size())) == qint64(text.size());
    });
}

} // namespace quarvel::ui
