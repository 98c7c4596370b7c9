#include "ui/recent_designs.h"

#include <QFileInfo>
#include <QSettings>

namespace quarvel::ui {

namespace {

const QString kKey = QStringLiteral("recentDesigns");

QSettings settings()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("quarvel"), QStringLiteral("quarvel"));
}

} // namespace

QStringList recentDesigns()
{
    QStringList designs = settings().value(kKey).toStringList();
    designs.removeAll(QString());
    designs.removeDuplicates();
    return designs.mid(0, kMaxRecentDesigns);
}

void rememberDesign(const QString& path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    QStringList designs = recentDesigns();
    designs.removeAll(absolute);
    designs.prepend(absolute);
    settings().setValue(kKey, designs.mid(0, kMaxRecentDesigns));
}

void forgetDesign(const QString& path)
{
    QStringList designs = recentDesigns();
    designs.removeAll(QFileInfo(path).absoluteFilePath());
    settings().setValue(kKey, designs);
}

} // namespace quarvel::ui
