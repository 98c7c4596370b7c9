#pragma once

#include "core/launcher_params.h"
#include "core/shot_curves.h"

#include <QWidget>

#include <cstddef>
#include <optional>
#include <vector>

class QLabel;
class QListWidget;
class QPushButton;
class QStackedWidget;

namespace quarvel::ui {

class AnalysisView;
class WindowRegistry;

// A shot's curves with the thirteen texts it ran with; a shot that failed
// keeps the curves up to the failing pass, marked unfinished.
struct ShotCurvesRecord {
    ParamTexts texts;
    ShotCurves curves;
    bool finished = true;
};

// 曲线分析: the last shot's curves in five panels (see AnalysisView), with a
// readout, zoom, pictures and CSV of the curves, and up to four shots pinned
// as references that later shots are drawn over. One per main window,
// opened from its 工具 menu, the results window's right-click menu and
// Ctrl+G in either.
class CurveAnalysisWindow : public QWidget {
    Q_OBJECT

public:
    static constexpr std::size_t kMaxReferences = 4;

    // A window of its own, closed with the main window (owner).
    CurveAnalysisWindow(WindowRegistry& windows, QWidget& owner);

    // The last shot, drawn over the references; none before the first shot.
    void showShot(const std::optional<ShotCurvesRecord>& shot);

    // 固定为对照: the shot shown becomes a reference ("对照 N"); the next
    // shot is drawn over it. Refused when no finished shot is shown or four
    // references are pinned.
    void pinReference();
    // 移除: the reference at that place in the list.
    void removeReference(std::size_t index);

    // 导出 PNG…, 导出 SVG…, 导出 CSV…: the picture at the plot's size, or
    // the curves of every set drawn, into the file the user picks.
    void exportPng();
    void exportSvg();
    void exportCsv();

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

protected:
    // Enter presses the focused button; Escape closes the window.
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Reference {
        int number; // "对照 N", counted from the window's first pin
        ShotCurvesRecord record;
    };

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

    WindowRegistry& windows_;
    std::optional<ShotCurvesRecord> shot_;
    // The shot shown is the reference pinned last, and is not drawn twice.
    bool shotPinned_ = false;
    std::vector<Reference> references_;
    int pinCount_ = 0;
};

} // namespace quarvel::ui
