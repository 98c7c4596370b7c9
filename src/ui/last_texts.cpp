#include "ui/last_texts.h"

#include "core/launcher_params.h"

#include <QSettings>

namespace quarvel::ui {

namespace {

const QString kKey = QStringLiteral("lastTexts");

QSettings settings()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("quarvel"), QStringLiteral("quarvel"));
}

} // namespace

void keepLastTexts(const QStringList& texts)
{
    settings().setValue(kKey, texts);
}

std::optional<QStringList> lastTexts()
{
    const QStringList texts = settings().value(kKey).toStringList();
    if (texts.size() != qsizetype(launcherParamTable.size()))
        return std::nullopt;
    return texts;
}

} // namespace quarvel::ui
