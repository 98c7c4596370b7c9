#include "core/lanes/multi_shot.h"
#include "ui/fonts.h"
#include "ui/main_window.h"
#include "ui/message_box_reporter.h"
#include "ui/window_registry.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QStringList>
#include <QTranslator>

#include <cstdio>
#include <cstring>

namespace {

constexpr int kExitOk = 0;
constexpr int kExitUsage = 64;

constexpr const char* kUsage = "用法：quarvel [设计文件.quarvel]\n"
                               "      quarvel --help | --version\n"
                               "\n"
                               "电磁轨道发射器设计程序。给出设计文件时，启动后在主窗口中打开它；\n"
                               "文件有误时显示错误并保留缺省参数。命令行计算见 quarvel-cli --help。\n";

// Writes the whole text to standard output and flushes it; false if any of it
// could not be written.
bool printChecked(const char* text)
{
    const std::size_t size = std::strlen(text);
    return std::fwrite(text, 1, size, stdout) == size && std::fflush(stdout) == 0 && !std::ferror(stdout);
}

int printOrFail(const char* text)
{
    if (printChecked(text))
        return kExitOk;
    std::fprintf(stderr, "quarvel: error: 无法写入标准输出\n");
    return 2;
}

// The design file among the arguments Qt left, or an empty text; false for
// an argument that is not understood.
bool readDesignArgument(const QStringList& args, QString& designFile)
{
    bool filesOnly = false;
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (!filesOnly && arg == QStringLiteral("--")) {
            filesOnly = true;
            continue;
        }
        if ((!filesOnly && arg.startsWith(QLatin1Char('-'))) || !designFile.isEmpty()) {
            std::fprintf(stderr, "quarvel: 无法识别的参数 %s\n%s", arg.toLocal8Bit().constData(), kUsage);
            return false;
        }
        designFile = arg;
    }
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    // Options that need no window are answered before Qt starts, so that they
    // work without a display.
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (std::strcmp(argv[i], "--version") == 0)
            return printOrFail("quarvel " QUARVEL_VERSION "\n");
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return printOrFail(kUsage);
    }

    QApplication app(argc, argv); // takes Qt's own options (-platform, -style, ...) out
    QString designFile;
    if (!readDesignArgument(QApplication::arguments(), designFile))
        return kExitUsage;
    // The sweeps and the optimiser step shots in the lanes this names.
    if (const auto problem = quarvel::laneSetEnvironmentProblem())
        std::fprintf(stderr, "quarvel: warning: %s\n", problem->c_str());
    QGuiApplication::setDesktopFileName(QStringLiteral("org.quarvel.Quarvel")); // its entry and icon on the desktop
    quarvel::ui::installSongFontSubstitutes();

    // The program speaks Chinese; so do the standard dialogs it borrows (file
    // dialogs, message boxes) where Qt's own translations are installed.
    QTranslator standardDialogs;
    if (standardDialogs.load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                             QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&standardDialogs);

    quarvel::ui::MessageBoxReporter reporter;
    quarvel::ui::WindowRegistry windows(reporter);
    auto& mainWindow = windows.show<quarvel::ui::MainWindow>();
    if (!designFile.isEmpty()) {
        // A design that cannot be read shows the error box; the defaults stay.
        windows.guard([&mainWindow, &designFile] { mainWindow.openDesignFile(designFile); });
    }
    return app.exec();
}
