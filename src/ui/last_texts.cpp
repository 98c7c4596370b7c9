/*
 * Saves and restores the main window's texts under one settings key.
 */
#include "ui/last_texts.h"

#include "core/launcher_params.h"
#include "ui/user_settings.h"

namespace quarvel::ui {

namespace {

const QString kKey = QStringLiteral("lastTexts");

} // namespace

void keepLastTexts(const QStringList& texts)
{
    userSettings().setValue(kKey, texts);
}

std::optional<QStringList> lastTexts()
{
    const QStringList texts = userSettings().value(kKey).toStringList();
    // A missing key reads as an empty list and, like any list of the wrong length, gives nullopt.
    if (texts.size() != qsizetype(launcherParamTable.size()))
        return std::nullopt;
    return texts;
}

} // namespace quarvel::ui
