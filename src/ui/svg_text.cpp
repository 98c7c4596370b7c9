#include "ui/svg_text.h"

#include <QRegularExpression>
#include <QString>

#include <optional>

namespace quarvel::ui {

namespace {

// One text element: where its start tag, its content and the element end.
struct TextElement {
    qsizetype start = -1;
    qsizetype contentStart = 0;
    qsizetype contentEnd = 0;
    qsizetype end = 0;
};

const QByteArray kOpen = "<text";
const QByteArray kClose = "</text>";

std::optional<TextElement> textAt(const QByteArray& svg, qsizetype from)
{
    TextElement e;
    e.start = svg.indexOf(kOpen, from);
    if (e.start < 0)
        return std::nullopt;
    const qsizetype tagEnd = svg.indexOf('>', e.start);
    e.contentEnd = svg.indexOf(kClose, tagEnd);
    if (tagEnd < 0 || e.contentEnd < 0)
        return std::nullopt;
    e.contentStart = tagEnd + 1;
    e.end = e.contentEnd + kClose.size();
    return e;
}

// A start tag without its x, to tell whether two elements differ only there.
QByteArray withoutX(const QByteArray& svg, const TextElement& e)
{
    static const QRegularExpression x(QStringLiteral(" x=\"[^\"]*\""));
    return QString::fromUtf8(svg.mid(e.start, e.contentStart - e.start)).remove(x).toUtf8();
}

bool onlyBlanks(const QByteArray& text)
{
    for (const char c : text) {
        if (c != ' ' && c != '\n' && c != '\r' && c != '\t')
            return false;
    }
    return true;
}

} // namespace

QByteArray portableSvg(const QByteArray& svg)
{
    static const QRegularExpression family(QStringLiteral("font-family=\"[^\"]*\""));
    QByteArray out = QString::fromUtf8(svg)
                         .replace(family, QStringLiteral("font-family=\"%1\"").arg(QLatin1String(kSvgFontFamilies)))
                         .toUtf8();
    // Each text joined with the ones that follow it directly and differ only
    // in where they start.
    qsizetype from = 0;
    while (std::optional<TextElement> text = textAt(out, from)) {
        std::optional<TextElement> next = textAt(out, text->end);
        while (next && onlyBlanks(out.mid(text->end, next->start - text->end)) &&
               withoutX(out, *text) == withoutX(out, *next)) {
            // This one's end, the blanks and the next one's start tag go: the
            // next one's content follows this one's.
            const qsizetype removed = next->contentStart - text->contentEnd;
            out.remove(text->contentEnd, removed);
            text->contentEnd = next->contentEnd - removed;
            text->end = next->end - removed;
            next = textAt(out, text->end);
        }
        from = text->end;
    }
    return out;
}

} // namespace quarvel::ui
