/*
 * Draws pictures without a display inside an offscreen Qt application. renderPlotPicture types a
 * shot into the main window and presses its button and then a results window button, as a user
 * would. The recording reporter is checked after each press; the chosen curve window is then
 * grabbed and saved as PNG. renderAnalysisPicture solves each shot directly, gives the labelled
 * curves to an analysis view and writes its SVG or PNG bytes in one atomic write. Both turn a
 * RuntimeError into an exit status through reportRunTimeError.
 */
#include "cli/render.h"

#include "cli/cli.h"
#include "core/shot.h"
#include "core/shot_curves.h"
#include "platform/file_io.h"
#include "platform/runtime_error.h"
#include "ui/analysis_view.h"
#include "ui/combined_curve_window.h"
#include "ui/current_curve_window.h"
#include "ui/dialogs.h"
#include "ui/displacement_curve_window.h"
#include "ui/file_device.h"
#include "ui/fonts.h"
#include "ui/main_window.h"
#include "ui/recording_reporter.h"
#include "ui/results_window.h"
#include "ui/velocity_curve_window.h"
#include "ui/voltage_curve_window.h"

#include <QApplication>
#include <QImage>
#include <QPushButton>

#include <cstdio>
#include <memory>
#include <ostream>
#include <sstream>

namespace quarvel::cli {

namespace {

// The windows need an application: without a display, on the offscreen
// platform, for as long as the picture is being made. Qt's notes about what
// that platform cannot do (raising a window, say) are of no use on the command
// line and are left out.
class OffscreenApplication {
public:
    OffscreenApplication()
    {
        // An existing application is reused; application_ stays null, so the destructor then
        // changes nothing.
        if (QCoreApplication::instance())
            return;
        // It must be set before QApplication is constructed, because the platform is chosen then.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        previousHandler_ = qInstallMessageHandler(&quiet);
        // Qt keeps argc and argv for the application's lifetime, so they are static.
        application_ = std::make_unique<QApplication>(argc_, argv_);
        ui::installSongFontSubstitutes();
    }
    ~OffscreenApplication()
    {
        if (!application_)
            return;
        // The application is destroyed first, so messages during its teardown are still filtered.
        application_.reset();
        qInstallMessageHandler(previousHandler_);
    }
    OffscreenApplication(const OffscreenApplication&) = delete;
    OffscreenApplication& operator=(const OffscreenApplication&) = delete;

private:
    static void quiet(QtMsgType type, const QMessageLogContext&, const QString& message)
    {
        // Only critical and fatal messages reach standard error; warnings, information and debug
        // output are dropped.
        if (type == QtCriticalMsg || type == QtFatalMsg)
            fprintf(stderr, "%s\n", qPrintable(message));
    }

    inline static char name_[] = "quarvel-cli";
    inline static char* argv_[] = {name_, nullptr};
    inline static int argc_ = 1;
    QtMessageHandler previousHandler_ = nullptr;
    std::unique_ptr<QApplication> application_;
};

QWidget* windowOf(ui::WindowRegistry& windows, PlotPicture picture)
{
    switch (picture) {
    case PlotPicture::Combined: return windows.find(ui::CombinedCurveWindow::windowName);
    case PlotPicture::SeparateCurrent: return windows.find(ui::CurrentCurveWindow::windowName);
    case PlotPicture::SeparateVoltage: return windows.find(ui::VoltageCurveWindow::windowName);
    case PlotPicture::SeparateVelocity: return windows.find(ui::VelocityCurveWindow::windowName);
    case PlotPicture::SeparateDisplacement: return windows.find(ui::DisplacementCurveWindow::windowName);
    }
    // Reached only by a value outside the enum, which gives null.
    return nullptr;
}

int reportFirst(const ui::RecordingReporter& reporter, std::ostream& err)
{
    std::ostringstream nothing;
    // Only the first recorded error is reported; the stream for ordinary output is discarded.
    return reportRunTimeError(reporter.errors.front(), nothing, err);
}

} // namespace

int renderPlotPicture(const std::array<std::string, launcherParamTable.size()>& texts, PlotPicture picture,
                      const std::string& path, std::ostream& err)
{
    const OffscreenApplication application;
    ui::RecordingReporter reporter;
    ui::ScriptedDialogs dialogs;
    ui::WindowRegistry windows(reporter, &dialogs);

    // A shot from the main window, then one press of the plot button.
    ui::MainWindow& main = windows.get<ui::MainWindow>();
    // Text i belongs to launcherParamTable[i]'s field, as typed into the window.
    for (std::size_t i = 0; i < texts.size(); ++i)
        main.writeTyped(launcherParamTable[i].field, texts[i]);
    // Errors are recorded rather than thrown, so each click is followed by a check.
    main.Command1->click();
    if (!reporter.errors.empty())
        return reportFirst(reporter, err);
    ui::ResultsWindow& results = windows.get<ui::ResultsWindow>();
    (picture == PlotPicture::Combined ? results.Command1 : results.Command2)->click();
    if (!reporter.errors.empty())
        return reportFirst(reporter, err);

    const QImage image = windowOf(windows, picture)->grab().toImage();
    try {
        ui::writeFileWhole(QString::fromStdString(path), [&image](QIODevice& file) { return image.save(&file, "PNG"); });
    } catch (const RuntimeError& error) {
        std::ostringstream nothing;
        return reportRunTimeError(error, nothing, err);
    }
    return kExitOk;
}

int renderAnalysisPicture(const std::vector<PlotSet>& sets, PictureFormat format, unsigned width, unsigned height,
                          const std::string& path, std::ostream& err, const ModelChoice& model)
{
    const OffscreenApplication application;
    try {
        std::vector<LabelledCurves> curveSets;
        for (const PlotSet& set : sets) {
            // Compared designs are named by their files, the first as the reference.
            LabelledCurves labelled{curveSets.empty() && sets.size() > 1 ? set.label + "（对照）" : set.label, {}};
            try {
                // The figure callback does nothing; only the curves, written into labelled.curves,
                // are wanted.
                runShot(set.texts, [](const ShotFigureInfo&, const std::string&) {}, nullptr, &labelled.curves, model);
            } catch (RuntimeError& error) {
                if (sets.size() > 1)
                    error.setNote("出错的是设计“" + escapeControls(set.label) + "”，图像未存出。");
                // The error was caught by reference, so the added note goes out with it to the
                // outer handler.
                throw;
            }
            curveSets.push_back(std::move(labelled));
        }
        ui::AnalysisView view;
        view.setCurveSets(std::move(curveSets));
        const QByteArray bytes =
            format == PictureFormat::Svg ? view.svg(int(width), int(height)) : view.png(int(width), int(height));
        // Reached only after every shot is solved, so an error in any shot leaves no file.
        writeFileAtomically(path, std::string_view(bytes.constData(), std::size_t(bytes.size())));
    } catch (const RuntimeError& error) {
        std::ostringstream nothing;
        return reportRunTimeError(error, nothing, err);
    }
    return kExitOk;
}

} // namespace quarvel::cli
