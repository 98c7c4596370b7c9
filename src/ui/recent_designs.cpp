/*
 * Stores the recent-design list as a string list under one settings key. Each read drops empty and
 * repeated entries and cuts the list to kMaxRecentDesigns. Both writers start from that cleaned
 * read.
 */
#include "ui/recent_designs.h"

#include "ui/user_settings.h"

#include <QFileInfo>

namespace quarvel::ui {

namespace {

const QString kKey = QStringLiteral("recentDesigns");

} // namespace

QStringList recentDesigns()
{
    QStringList designs = userSettings().value(kKey).toStringList();
    designs.removeAll(QString());
    designs.removeDuplicates();
    // mid returns the whole list when it is shorter than the limit.
    return designs.mid(0, kMaxRecentDesigns);
}

void rememberDesign(const QString& path)
{
    // The path is made absolute, so the same file reached by two relative paths takes one place in
    // the list.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    QStringList designs = recentDesigns();
    designs.removeAll(absolute);
    designs.prepend(absolute);
    userSettings().setValue(kKey, designs.mid(0, kMaxRecentDesigns));
}

void forgetDesign(const QString& path)
{
    QStringList designs = recentDesigns();
    designs.removeAll(QFileInfo(path).absoluteFilePath());
    // Removing an entry only shortens the list, so no cut to the limit is needed here.
    userSettings().setValue(kKey, designs);
}

} // namespace quarvel::ui
