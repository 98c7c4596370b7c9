#pragma once

#include <QString>
#include <QWidget>

namespace quarvel::ui {

// A window of text beside another window: the guide and the about text. It
// blocks nothing, and is discarded when closed.
class InfoWindow : public QWidget {
    Q_OBJECT

public:
    // A window named `objectName`, titled `title`, showing `html`.
    InfoWindow(QWidget& over, const QString& objectName, const QString& title, const QString& html);
};

// The guide to the windows, the parameters and their units.
QString guideHtml();

// What the program is, its version and what it reads and writes.
QString aboutHtml();

} // namespace quarvel::ui
