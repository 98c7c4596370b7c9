// quarvel-driver: runs the program's windows offscreen and reads commands
// from standard input, one per line, printing one line for each.

#include "driver.h"

#include "ui/fonts.h"

#include <QApplication>
#include <QTemporaryDir>

#include <iostream>
#include <string>

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The settings (the recent designs) go to a scratch folder, never the user's.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    quarvel::ui::installSongFontSubstitutes();
    quarvel::driver::silenceOffscreenNotices();

    quarvel::driver::Driver driver;
    std::string line;
    while (std::getline(std::cin, line))
        std::cout << driver.execute(line) << std::endl;
    return 0;
}
