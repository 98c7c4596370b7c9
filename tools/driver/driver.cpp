#include "driver.h"

#include "ui/main_window.h"
#include "ui/number_field.h"
#include "ui/program_window.h"
#include "ui/text.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>

#include <functional>
#include <map>

namespace quarvel::driver {

namespace {


std::string str(const QString& text)
{
    return text.toStdString();
}

// Splits "word rest" at the first blank; rest keeps its own blanks.
std::pair<std::string_view, std::string_view> splitWord(std::string_view line)
{
    const auto blank = line.find(' ');
    if (blank == std::string_view::npos)
        return {line, {}};
    return {line.substr(0, blank), line.substr(blank + 1)};
}

} // namespace

void settleEvents()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

Driver::Driver() : forms_(reporter_, &dialogs_)
{
    forms_.show<ui::MainWindow>();
    settleEvents();
}

std::string Driver::execute(std::string_view line)
{
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    const auto [verb, rest] = splitWord(line);
    std::optional<std::string> answer = run(verb, rest);
    settleEvents();
    return answer ? *answer : "unknown: " + std::string(line);
}

std::string Driver::outcomeOf(const std::function<void()>& action)
{
    const std::size_t reported = reporter_.errors.size();
    action();
    if (reporter_.errors.size() > reported) {
        const RuntimeError& error = reporter_.errors.back();
        return "error " + std::string(errorKindName(error.kind())) + ": " + error.message();
    }
    return "ok";
}

std::optional<std::string> Driver::run(std::string_view verb, std::string_view rest)
{
    if (verb == "dialog") {
        dialogs_.nextFile = ui::toQString(rest);
        return "ok";
    }
    if (verb == "clipboard" && rest.empty()) {
        QString text = dialogs_.clipboard;
        text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
        text.replace(QLatin1Char('\n'), QStringLiteral("\\n")).replace(QLatin1Char('\t'), QStringLiteral("\\t"));
        return str(text);
    }
    if (verb == "clipboard-set") {
        QString text = ui::toQString(rest);
        text.replace(QStringLiteral("\\n"), QStringLiteral("\n")).replace(QStringLiteral("\\t"), QStringLiteral("\t"));
        dialogs_.clipboard = text;
        return "ok";
    }

    // Commands on a window that must not create it.
    if (verb == "exists" || verb == "visible" || verb == "close") {
        if (rest.empty() || rest.find(' ') != std::string_view::npos)
            return std::nullopt;
        QWidget* window = forms_.find(rest);
        if (verb == "exists")
            return window ? "1" : "0";
        if (verb == "visible")
            return window && window->isVisible() ? "1" : "0";
        if (window)
            window->close();
        return "ok";
    }

    // Commands on a window, created hidden where it does not exist.
    const auto [target, argument] = splitWord(rest);
    const auto dot = target.find('.');
    QWidget* window = forms_.get(target.substr(0, dot));
    if (!window)
        return std::nullopt;

    if (dot == std::string_view::npos) {
        if (verb == "caption" && argument.empty())
            return str(window->windowTitle());
        if (verb == "size" && argument.empty())
            return std::to_string(window->width()) + " " + std::to_string(window->height());
        if (verb == "focus" && argument.empty())
            return window->focusWidget() ? str(window->focusWidget()->objectName()) : std::string();
        if (verb == "tabchain" && argument.empty()) {
            std::string chain;
            QWidget* first = window->focusWidget();
            QWidget* w = first;
            do {
                if (w && w != window && (w->focusPolicy() & Qt::TabFocus) && w->isEnabled()) {
                    if (!chain.empty())
                        chain += ' ';
                    chain += str(w->objectName());
                }
                w = w ? w->nextInFocusChain() : nullptr;
            } while (w && w != first);
            return chain;
        }
        if (verb == "pixel") {
            // The colour at a client-area pixel, drawing included.
            const auto [column, row] = splitWord(argument);
            bool columnOk = false;
            bool rowOk = false;
            const int x = ui::toQString(column).toInt(&columnOk);
            const int y = ui::toQString(row).toInt(&rowOk);
            if (!columnOk || !rowOk || x < 0 || y < 0 || x >= window->width() || y >= window->height())
                return std::nullopt;
            return str(window->grab().toImage().pixelColor(x, y).name());
        }
        if (verb == "menu" && !argument.empty()) {
            auto* form = qobject_cast<ui::ProgramWindow*>(window);
            bool found = false;
            const std::string outcome = outcomeOf([&] { found = form && form->runContextAction(ui::toQString(argument)); });
            return found ? std::optional(outcome) : std::nullopt;
        }
        if (verb == "snap" && !argument.empty()) {
            window->ensurePolished();
            if (!window->grab().save(ui::toQString(argument), "PNG"))
                return "error: cannot write " + std::string(argument);
            return "ok";
        }
        return std::nullopt;
    }

    QWidget* control = window->findChild<QWidget*>(ui::toQString(target.substr(dot + 1)), Qt::FindDirectChildrenOnly);
    if (!control)
        return std::nullopt;
    auto* field = qobject_cast<QLineEdit*>(control);
    auto* label = qobject_cast<QLabel*>(control);
    auto* button = qobject_cast<QAbstractButton*>(control);

    if (verb == "set" && field) {
        field->setText(ui::toQString(argument));
        return "ok";
    }
    if (argument.empty()) {
        if (verb == "display" && field) {
            auto* numberField = qobject_cast<ui::NumberField*>(field);
            return str(numberField ? numberField->shownText() : field->text());
        }
        if (verb == "get") {
            if (field)
                return str(field->text());
            if (label)
                return str(label->text());
            if (button)
                return str(button->text());
            return std::nullopt;
        }
        if (verb == "click" && button)
            return outcomeOf([button] { button->click(); });
        if (verb == "rect") {
            const QRect r = control->geometry();
            return std::to_string(r.x()) + " " + std::to_string(r.y()) + " " + std::to_string(r.width()) + " " +
                   std::to_string(r.height());
        }
        if (verb == "font") {
            const QFont f = control->font();
            return str(f.family()) + " " + str(QString::number(f.pointSizeF())) + " " +
                   (f.bold() ? "bold" : "regular");
        }
    }
    return std::nullopt;
}

} // namespace quarvel::driver
