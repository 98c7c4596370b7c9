/*
 * Base of every window: built from its table, deleted on close, and dropped from the open-window
 * list.
 */
#include "ui/form.h"

#include <QCloseEvent>

namespace quarvel::ui {

Form::Form(Forms& forms, const WindowSpec& spec, std::span<const ControlRow> rows)
    : forms_(forms), controls_(buildWindow(*this, spec, rows))
{
    setAttribute(Qt::WA_DeleteOnClose);
}

void Form::closeEvent(QCloseEvent* event)
{
    event->accept();
    forms_.forget(*this);
}

} // namespace quarvel::ui
