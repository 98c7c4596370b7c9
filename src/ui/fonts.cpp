#include "ui/fonts.h"

#include <QStringList>

namespace quarvel::ui {

namespace {
const QString kSong = QStringLiteral("宋体");
const QString kSimSun = QStringLiteral("SimSun");
} // namespace

void installSongFontSubstitutes()
{
    // AR PL UMing has SimSun's metrics; the others are Song faces too.
    const QStringList substitutes = {QStringLiteral("AR PL UMing CN"), QStringLiteral("AR PL SungtiL GB"),
                                     QStringLiteral("Noto Serif CJK SC")};
    QFont::insertSubstitutions(kSong, substitutes);
    QFont::insertSubstitutions(kSimSun, substitutes);
}

QFont songFont(double pointSize, bool bold)
{
    QFont font;
    font.setFamilies({kSong, kSimSun});
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    return font;
}

} // namespace quarvel::ui
