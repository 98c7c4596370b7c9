#include "ui/step_notice.h"

#include "ui/window_keys.h"

#include "ui/fonts.h"

#include <QFontMetrics>
#include <QLabel>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace quarvel::ui {

StepNotice::StepNotice(QWidget& main) : QWidget(&main, Qt::Tool)
{
    setObjectName(QStringLiteral("StepNotice"));
    setWindowTitle(QStringLiteral("时间步长提示"));
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFont(songFont(10.5, false));

    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    warning = new QLabel(this);
    warning->setObjectName(QStringLiteral("Warning"));
    warning->setWordWrap(true);
    // About thirty characters a line, whatever the font and scale, and a
    // character's room to the right: a line laid out to the last pixel may
    // be drawn a little wider (hinted glyphs at a fractional scale, a
    // fallback font's figures), and so it never reaches the window's edge.
    const int character = fontMetrics().horizontalAdvance(QStringLiteral("时"));
    warning->setFixedWidth(character * 31);
    warning->setContentsMargins(0, 0, character, 0);
    layout->addWidget(warning);
    dismiss = new QPushButton(QStringLiteral("知道了"), this);
    dismiss->setObjectName(QStringLiteral("Dismiss"));
    layout->addWidget(dismiss, 0, Qt::AlignRight);
    connect(dismiss, &QPushButton::clicked, this, &QWidget::close);
}

void StepNotice::setWarning(const QString& text)
{
    warning->setText(text);
}

void StepNotice::keyPressEvent(QKeyEvent* event)
{
    if (!pressFocusedButton(*this, *event))
        QWidget::keyPressEvent(event);
}

} // namespace quarvel::ui
