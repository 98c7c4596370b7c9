#pragma once

#include "core/launcher_params.h"
#include "core/shot_curves.h"
#include "ui/tool_window.h"

#include <QColor>

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

class QLabel;
class QListWidget;
class QMenu;
class QPushButton;
class QStackedWidget;

namespace quarvel::ui {

class AnalysisView;
class DesignAccess;
class WindowRegistry;

// 曲线分析: the last shot's curves in five panels (see AnalysisView), with a
// readout, zoom, pictures and CSV of the curves, and up to four shots pinned
// as references that later shots are drawn over. One per main window,
// opened from its 工具 menu, the results window's right-click menu and
// Ctrl+G in either; closed, it keeps its references (see ToolWindow).
class CurveAnalysisWindow : public ToolWindow {
    Q_OBJECT

public:
    static constexpr std::size_t kMaxReferences = 4;

    // The window's object name, its place in the tool table.
    static constexpr std::string_view toolName = "CurveAnalysisWindow";

    // A window of its own over the main window (owner), on its design;
    // closed with it.
    CurveAnalysisWindow(WindowRegistry& windows, QWidget& owner, DesignAccess& design);

    // The last shot, drawn over the references; none before the first shot.
    void showShot(const std::optional<ShotCurvesRecord>& shot);

    // 固定为对照: the shot shown becomes a reference; the next shot is drawn
    // over it. Refused when no finished shot is shown or four references are
    // pinned. A reference keeps its number (counted from the window's first
    // pin, never given again) and its colour; everywhere it is named by them
    // and by what differs in it from the shot shown: "对照 2：电容器电压 250 V".
    void pinReference();
    // 移除: the reference at that place in the list.
    void removeReference(std::size_t index);

    // 导出 PNG…, 导出 SVG…, 导出 CSV…: the picture at the plot's size, or
    // the curves of every set drawn, into the file the user picks.
    void exportPng();
    void exportSvg();
    void exportCsv();

    // What a right click on a panel at a time in ms offers: 复制数值 (the
    // values there, onto the clipboard), 导出 (PNG, SVG, CSV), 复原 (the whole
    // curves again) and, with a marker set, 清除标记. The caller shows it.
    QMenu* panelMenu(double tMs);
    // 复制数值: the values at a time in ms onto the clipboard.
    void copyValuesAt(double tMs);

    AnalysisView* view;
    QStackedWidget* pages;
    QLabel* message;
    QLabel* status;
    QPushButton* pin;
    QListWidget* references;
    QPushButton* remove;
    QPushButton* savePng;
    QPushButton* saveSvg;
    QPushButton* saveCsv;

private:
    struct Reference {
        int number; // "对照 N", counted from the window's first pin
        QColor colour;
        ShotCurvesRecord record;
    };
    // A reference's name: its number and what differs in it from the shot shown.
    QString referenceName(const Reference& reference) const;
    // The colour of a new reference: the first series colour that neither the
    // shot nor another reference has.
    QColor freeColour() const;

    void pinClicked();
    void removeClicked();
    void savePngClicked();
    void saveSvgClicked();
    void saveCsvClicked();

    // Draws the references and the shot, and says what is shown.
    void redraw();
    // The file the user picks for an export, or empty text.
    QString exportPath(const QString& title, const QString& filter, const QString& suffix);
    void savePicture(const QByteArray& bytes, const QString& path);
    void showPanelMenu(double tMs, const QPoint& globalPos);

    WindowRegistry& windows_;
    DesignAccess& design_;
    std::optional<ShotCurvesRecord> shot_;
    // The shot shown is the reference pinned last, and is not drawn twice.
    bool shotPinned_ = false;
    std::vector<Reference> references_;
    int pinCount_ = 0;
};

} // namespace quarvel::ui
