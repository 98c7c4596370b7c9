#include "ui/number_field.h"

#include <QEvent>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace quarvel::ui {

namespace {

const QString kEllipsis = QStringLiteral("…");

// A number's text in parts: "-9.48416184769613E-10" is "-", "9", ".",
// "48416184769613" and "E-10".
struct NumberParts {
    QString sign;
    QString integer;
    bool point = false;
    QString fraction;
    QString exponent; // as written, with its letter
    int exponentValue = 0;
};

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// The parts of a number as the program reads numbers (blanks, a sign, digits
// with a decimal point, an exponent); nothing for any other text.
std::optional<NumberParts> splitNumber(const QString& text)
{
    const QString t = text.trimmed();
    NumberParts parts;
    qsizetype i = 0;
    const auto digitsFrom = [&t, &i] {
        const qsizetype start = i;
        while (i < t.size() && isDigit(t[i]))
            ++i;
        return t.mid(start, i - start);
    };
    if (i < t.size() && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-')))
        parts.sign = t[i++];
    parts.integer = digitsFrom();
    if (i < t.size() && t[i] == QLatin1Char('.')) {
        parts.point = true;
        ++i;
        parts.fraction = digitsFrom();
    }
    if (parts.integer.isEmpty() && parts.fraction.isEmpty())
        return std::nullopt;
    if (i < t.size() && (t[i] == QLatin1Char('e') || t[i] == QLatin1Char('E'))) {
        const qsizetype start = i++;
        bool negative = false;
        if (i < t.size() && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-')))
            negative = t[i++] == QLatin1Char('-');
        const QString digits = digitsFrom();
        // An exponent of more than six digits is beyond any double anyway.
        if (digits.isEmpty() || digits.size() > 6)
            return std::nullopt;
        parts.exponent = t.mid(start, i - start);
        parts.exponentValue = negative ? -digits.toInt() : digits.toInt();
    }
    if (i != t.size())
        return std::nullopt;
    return parts;
}

// The number in exponent form with `kept` digits after the first significant
// one, "…" when digits were left out: "1.2345…E+14".
QString exponentForm(const NumberParts& parts, qsizetype first, const QString& digits, qsizetype kept)
{
    // The first significant digit stands (integer length − 1 − first) places
    // from the units, shifted by the exponent as written.
    const int exponent = int(parts.integer.size() - 1 - first) + parts.exponentValue;
    QString rest = digits.mid(first + 1);
    while (rest.endsWith(QLatin1Char('0')))
        rest.chop(1);
    const bool cut = kept < rest.size();
    rest.truncate(kept);
    QString text = parts.sign + digits[first];
    if (!rest.isEmpty())
        text += QLatin1Char('.') + rest;
    if (cut)
        text += kEllipsis;
    const QString magnitude = QString::number(std::abs(exponent));
    return text + QLatin1Char('E') + (exponent < 0 ? QLatin1Char('-') : QLatin1Char('+')) +
           (magnitude.size() < 2 ? QStringLiteral("0") : QString()) + magnitude;
}

// QLineEdit keeps its line of text this far from the contents' sides, in pixels.
constexpr int kLineMargin = 2;

} // namespace

QString shortenNumber(const QString& text, const std::function<bool(const QString&)>& fits)
{
    if (fits(text))
        return text;
    const std::optional<NumberParts> parts = splitNumber(text);
    if (!parts)
        return text;

    const QString mantissa = parts->integer + (parts->point ? QStringLiteral(".") + parts->fraction : QString());
    const QString digits = parts->integer + parts->fraction;
    qsizetype first = 0; // the first significant digit, in digits
    while (first < digits.size() && digits[first] == QLatin1Char('0'))
        ++first;
    if (first == digits.size()) // all zeros: the value is 0, however many of them show
        return text;

    // Leading digits in place: the integer digits, the point and a digit
    // after it, and the first significant digit stay; only fraction digits go.
    const qsizetype firstInMantissa = first < parts->integer.size() ? first : first + 1;
    const qsizetype least = std::max(parts->fraction.isEmpty() ? mantissa.size() : parts->integer.size() + 2,
                                     firstInMantissa + 1);
    for (qsizetype kept = mantissa.size() - 1; kept >= least; --kept) {
        const QString shortened = parts->sign + mantissa.left(kept) + kEllipsis + parts->exponent;
        if (fits(shortened))
            return shortened;
    }
    // Not even those fit: the number in exponent form, with as many digits as fit.
    QString shortened;
    for (qsizetype kept = digits.size(); kept >= 0; --kept) {
        shortened = exponentForm(*parts, first, digits, kept);
        if (fits(shortened))
            break;
    }
    return shortened;
}

NumberField::NumberField(const QString& text, QWidget* parent) : QLineEdit(text, parent)
{
    // A user's edit announces itself before the change; any other change of
    // the text is the program's, which ends the user's work in the field.
    connect(this, &QLineEdit::textEdited, this, [this] { userEdited_ = true; });
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (!userEdited_)
            setEditing(false);
        userEdited_ = false;
        updateToolTip();
    });
    updateToolTip();
}

QRect NumberField::lineRect() const
{
    // As QLineEdit places it: the style's contents rectangle less the text
    // margins, then kLineMargin in from the sides, one line high, centred.
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    const QRect contents =
        style()->subElementRect(QStyle::SE_LineEditContents, &panel, this).marginsRemoved(textMargins());
    const QFontMetrics metrics = fontMetrics();
    const int height = std::max(metrics.boundingRect(text()).height(), metrics.height());
    const int top = contents.y() + (contents.height() - height + 1) / 2;
    return QRect(contents.x() + kLineMargin, top, contents.width() - 2 * kLineMargin, height);
}

bool NumberField::fits(const QString& candidate) const
{
    // One pixel more than the text's width, for the cursor, as QLineEdit counts.
    return qRound(QFontMetricsF(font()).horizontalAdvance(candidate)) + 1 <= lineRect().width();
}

bool NumberField::tooWide() const
{
    return !fits(text());
}

QString NumberField::shownText() const
{
    if (editing_ && hasFocus())
        return text();
    const int width = lineRect().width();
    const QFontMetricsF metrics(font());
    return shortenNumber(text(), [&metrics, width](const QString& candidate) {
        return qRound(metrics.horizontalAdvance(candidate)) + 1 <= width;
    });
}

void NumberField::paintEvent(QPaintEvent* event)
{
    const QString shown = shownText();
    if (shown == text()) {
        QLineEdit::paintEvent(event);
        return;
    }
    // The frame as QLineEdit draws it, then the shortened text where its text
    // would start, on the same baseline, without a cursor or a selection.
    QPainter painter(this);
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &painter, this);
    painter.setClipRect(
        style()->subElementRect(QStyle::SE_LineEditContents, &panel, this).marginsRemoved(textMargins()));
    const QRect line = lineRect();
    painter.setPen(palette().text().color());
    painter.drawText(QPointF(line.x(), line.y() + QFontMetricsF(font()).ascent()), shown);
}

bool NumberField::event(QEvent* event)
{
    // Undo with nothing of the field's own to undo is the window's.
    if (event->type() == QEvent::ShortcutOverride) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->matches(QKeySequence::Undo) && !isUndoAvailable()) ||
            (key->matches(QKeySequence::Redo) && !isRedoAvailable())) {
            event->ignore();
            return true;
        }
    }
    return QLineEdit::event(event);
}

void NumberField::resizeEvent(QResizeEvent* event)
{
    QLineEdit::resizeEvent(event);
    updateToolTip();
}

void NumberField::changeEvent(QEvent* event)
{
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        updateToolTip();
}

void NumberField::focusInEvent(QFocusEvent* event)
{
    // The focus the window opens with, or that comes back with it, leaves the
    // field as it was; any other focus is for work in it.
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason)
        setEditing(true);
    QLineEdit::focusInEvent(event);
}

void NumberField::focusOutEvent(QFocusEvent* event)
{
    // Work goes on after a menu or a visit to another window.
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason)
        setEditing(false);
    QLineEdit::focusOutEvent(event);
}

void NumberField::mousePressEvent(QMouseEvent* event)
{
    setEditing(true);
    QLineEdit::mousePressEvent(event);
}

void NumberField::keyPressEvent(QKeyEvent* event)
{
    setEditing(true);
    QLineEdit::keyPressEvent(event);
}

void NumberField::inputMethodEvent(QInputMethodEvent* event)
{
    setEditing(true);
    QLineEdit::inputMethodEvent(event);
}

void NumberField::setEditing(bool editing)
{
    if (editing_ == editing)
        return;
    editing_ = editing;
    update();
}

void NumberField::setMeaning(const QString& meaning)
{
    meaning_ = meaning;
    updateToolTip();
}

void NumberField::updateToolTip()
{
    if (!tooWide())
        setToolTip(meaning_);
    else
        setToolTip(meaning_.isEmpty() ? text() : text() + QLatin1Char('\n') + meaning_);
}

} // namespace quarvel::ui
