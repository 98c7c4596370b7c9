// The UI tests share one application on the offscreen platform; errors go
// to a recorder, so nothing ever waits for a message box.

#include "ui/fonts.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    quarvel::ui::installSongFontSubstitutes();
    return RUN_ALL_TESTS();
}
