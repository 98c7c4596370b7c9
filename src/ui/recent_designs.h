#pragma once

#include <QString>
#include <QStringList>

namespace quarvel::ui {

// The designs last opened or saved, newest first, kept in the user's settings
// (under the XDG config folder), so that the next start offers them again.
inline constexpr int kMaxRecentDesigns = 8;

QStringList recentDesigns();

// Puts a design at the front of the list, once; the oldest beyond eight go.
void rememberDesign(const QString& path);

// Takes a design that is no longer there off the list.
void forgetDesign(const QString& path);

} // namespace quarvel::ui
