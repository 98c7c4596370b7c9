#include "ui/fonts.h"
#include "ui/main_window.h"
#include "ui/message_box_reporter.h"
#include "ui/window_registry.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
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
    windows.show<quarvel::ui::MainWindow>();
    return app.exec();
}
