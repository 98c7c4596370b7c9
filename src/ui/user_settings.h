#pragma once

#include <QSettings>

namespace quarvel::ui {

// The program's own settings (recent designs, the last texts): one file,
// quarvel/quarvel.ini, in the user's configuration folder.
inline QSettings userSettings()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("quarvel"), QStringLiteral("quarvel"));
}

} // namespace quarvel::ui
