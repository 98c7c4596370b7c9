#include "ui/fonts.h"
#include "ui/form1.h"
#include "ui/forms.h"
#include "ui/message_box_reporter.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    quarvel::ui::installSongFontSubstitutes();

    quarvel::ui::MessageBoxReporter reporter;
    quarvel::ui::Forms forms(reporter);
    forms.show<quarvel::ui::Form1>();
    return app.exec();
}
