/*
 * Drives the UI through one-line text commands, each a verb and then a window name, an optional
 * ".control" and an argument. execute strips a trailing carriage return, splits off the verb,
 * dispatches through run, lets the events settle and answers with one line. run tries the plain
 * verbs first, then the verbs about an already-open window. Otherwise it resolves the window
 * (created hidden in the registry, or found among the other top-level windows) and then a control,
 * picking a table by whether a dot is present. outcomeOf turns errors reported during an action
 * into "error KIND: message"; a command that fits no table answers "unknown: " and the line.
 */
#include "driver.h"

#include "ui/main_window.h"
#include "ui/number_field.h"
#include "ui/program_window.h"
#include "ui/text.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFontInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QSpinBox>

#include <array>
#include <cstdio>
#include <functional>
#include <map>

namespace quarvel::driver {

namespace {

// A QString as UTF-8.
std::string str(const QString& text)
{
    return text.toStdString();
}

// Splits "word rest" at the first blank; rest keeps its own blanks.
std::pair<std::string_view, std::string_view> splitWord(std::string_view line)
{
    // For example, "click Form.Command1" gives ("click", "Form.Command1"), and a line with no
    // blank gives an empty rest. Only the first blank splits, so "a  b" gives ("a", " b").
    const auto blank = line.find(' ');
    if (blank == std::string_view::npos)
        return {line, {}};
    return {line.substr(0, blank), line.substr(blank + 1)};
}

} // namespace

// processEvents on its own does not run deferred deletions; the second call deletes the objects
// given to deleteLater, so a closed window is gone once this returns.
void settleEvents()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

namespace {

// The handler that was in place before ours; every message that is not dropped is passed on to it.
QtMessageHandler previousHandler = nullptr;

void dropOffscreenNotices(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // Only notices that begin with this text are dropped, and only on the offscreen platform.
    if (message.startsWith(QLatin1String("This plugin does not support ")) &&
        QGuiApplication::platformName() == QLatin1String("offscreen"))
        return;
    if (previousHandler)
        previousHandler(type, context, message);
    else
        std::fputs(qPrintable(qFormatLogMessage(type, context, message) + QLatin1Char('\n')), stderr);
}

} // namespace

void silenceOffscreenNotices()
{
    // On a second call, previous is our own handler already; keeping it as previousHandler would
    // make the handler call itself without end, so it is not stored.
    QtMessageHandler previous = qInstallMessageHandler(dropOffscreenNotices);
    if (previous != dropOffscreenNotices)
        previousHandler = previous;
}

// The driver starts with the main window shown and its first events handled, so the first command
// finds it open.
Driver::Driver() : windows_(reporter_, &dialogs_)
{
    windows_.show<ui::MainWindow>();
    settleEvents();
}

std::string Driver::execute(std::string_view line)
{
    // Accepts lines that end in CR LF as well as plain LF.
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    const auto [verb, rest] = splitWord(line);
    std::optional<std::string> answer = run(verb, rest);
    settleEvents();
    // A null answer means no table took the command or its arguments did not fit.
    return answer ? *answer : "unknown: " + std::string(line);
}

std::string Driver::outcomeOf(const std::function<void()>& action)
{
    // Only errors added during this action count; if the action reports several, the last one is
    // answered.
    const std::size_t reported = reporter_.errors.size();
    action();
    if (reporter_.errors.size() > reported) {
        const RuntimeError& error = reporter_.errors.back();
        return "error " + std::string(errorKindName(error.kind())) + ": " + error.message();
    }
    return "ok";
}

// The commands, one function each, in tables by what they address. An
// answer of nothing means the command does not fit what it was given.
struct Driver::Verbs {
    using Answer = std::optional<std::string>;

    // Pairs a verb's name with its handler; the tables are searched in order, and the first equal
    // name wins.
    template <class Handler>
    struct Verb {
        std::string_view name;
        Handler run;
    };

    // Of no window: what follows the verb.
    using Plain = Answer (*)(Driver& driver, std::string_view rest);
    // Of a window that must not be created: the open window, or null.
    using OfOpenWindow = Answer (*)(Driver& driver, QWidget* window);
    // Of a window, created hidden where it does not exist: the window and
    // what follows its name.
    using OfWindow = Answer (*)(Driver& driver, QWidget& window, std::string_view argument);
    // Of a control of a window: the control and what follows its name.
    using OfControl = Answer (*)(Driver& driver, QWidget& control, std::string_view argument);

    template <class Handler, std::size_t N>
    static const Handler* find(const std::array<Verb<Handler>, N>& table, std::string_view name)
    {
        for (const Verb<Handler>& verb : table) {
            if (verb.name == name)
                return &verb.run;
        }
        return nullptr;
    }

    static Answer dialog(Driver& driver, std::string_view rest)
    {
        // The whole rest is stored, blanks included, and an empty rest is stored too.
        driver.dialogs_.nextFile = ui::toQString(rest);
        return "ok";
    }

    static Answer clipboard(Driver& driver, std::string_view rest)
    {
        if (!rest.empty())
            return std::nullopt;
        QString text = driver.dialogs_.clipboard;
        // Backslashes are doubled first, so a literal backslash-n in the text answers "\\n" and is
        // not mistaken for an escaped line break.
        text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
        text.replace(QLatin1Char('\n'), QStringLiteral("\\n")).replace(QLatin1Char('\t'), QStringLiteral("\\t"));
        return str(text);
    }

    static Answer clipboardSet(Driver& driver, std::string_view rest)
    {
        QString text = ui::toQString(rest);
        text.replace(QStringLiteral("\\n"), QStringLiteral("\n")).replace(QStringLiteral("\\t"), QStringLiteral("\t"));
        driver.dialogs_.clipboard = text;
        return "ok";
    }

    // Lets the event loop run for a while, so that work in the background
    // (a sweep, a search) gets on and reports.
    static Answer wait(Driver&, std::string_view rest)
    {
        // Accepts 0 to 60000 ms; anything else, or text that is not a number, is refused.
        bool number = false;
        const int milliseconds = ui::toQString(rest).toInt(&number);
        if (!number || milliseconds < 0 || milliseconds > 60000)
            return std::nullopt;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < milliseconds)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return "ok";
    }

    static Answer exists(Driver&, QWidget* window) { return window ? "1" : "0"; }

    static Answer visible(Driver&, QWidget* window) { return window && window->isVisible() ? "1" : "0"; }

    static Answer close(Driver&, QWidget* window)
    {
        // Closing a window that does not exist still answers ok.
        if (window)
            window->close();
        return "ok";
    }

    static Answer caption(Driver&, QWidget& window, std::string_view argument)
    {
        if (!argument.empty())
            return std::nullopt;
        return str(window.windowTitle());
    }

    // A window's client area: below its menu bar, if it has one.
    static QRect clientArea(const QWidget& window)
    {
        const auto* programWindow = qobject_cast<const ui::ProgramWindow*>(&window);
        return programWindow ? programWindow->clientArea() : window.rect();
    }

    static Answer size(Driver&, QWidget& window, std::string_view argument)
    {
        if (!argument.empty())
            return std::nullopt;
        // For example, a 200 × 133 window without a menu bar answers "200 133".
        const QRect client = clientArea(window);
        return std::to_string(client.width()) + " " + std::to_string(client.height());
    }

    static Answer focus(Driver&, QWidget& window, std::string_view argument)
    {
        if (!argument.empty())
            return std::nullopt;
        return window.focusWidget() ? str(window.focusWidget()->objectName()) : std::string();
    }

    static Answer tabchain(Driver&, QWidget& window, std::string_view argument)
    {
        if (!argument.empty())
            return std::nullopt;
        std::string chain;
        // The walk starts at the focus widget and follows the focus chain until it comes back to
        // that widget, listing enabled controls that take Tab focus. With no focus widget, first
        // is null and the answer is empty.
        QWidget* first = window.focusWidget();
        QWidget* w = first;
        do {
            if (w && w != &window && (w->focusPolicy() & Qt::TabFocus) && w->isEnabled()) {
                if (!chain.empty())
                    chain += ' ';
                chain += str(w->objectName());
            }
            w = w ? w->nextInFocusChain() : nullptr;
        } while (w && w != first);
        return chain;
    }

    // The colour at a client-area pixel, drawing included.
    static Answer pixel(Driver&, QWidget& window, std::string_view argument)
    {
        // The argument is "x y" in client-area pixels. Both must parse and lie inside the client
        // area, because grab(client) makes (0, 0) the client's top-left corner. The answer is the
        // colour as "#rrggbb".
        const auto [column, row] = splitWord(argument);
        bool columnOk = false;
        bool rowOk = false;
        const int x = ui::toQString(column).toInt(&columnOk);
        const int y = ui::toQString(row).toInt(&rowOk);
        const QRect client = clientArea(window);
        if (!columnOk || !rowOk || x < 0 || y < 0 || x >= client.width() || y >= client.height())
            return std::nullopt;
        return str(window.grab(client).toImage().pixelColor(x, y).name());
    }

    static Answer menu(Driver& driver, QWidget& window, std::string_view argument)
    {
        if (argument.empty())
            return std::nullopt;
        // runContextAction reports whether an action of that text exists. A missing action (or a
        // window that is not a ProgramWindow) answers null, so the line comes back unknown; an
        // action that does exist answers its outcome.
        auto* programWindow = qobject_cast<ui::ProgramWindow*>(&window);
        bool found = false;
        const std::string outcome = driver.outcomeOf(
            [&] { found = programWindow && programWindow->runContextAction(ui::toQString(argument)); });
        return found ? std::optional(outcome) : std::nullopt;
    }

    static Answer snap(Driver&, QWidget& window, std::string_view argument)
    {
        if (argument.empty())
            return std::nullopt;
        // Failing to write the PNG answers an error line rather than null, so the command is still
        // known.
        window.ensurePolished();
        if (!window.grab().save(ui::toQString(argument), "PNG"))
            return "error: cannot write " + std::string(argument);
        return "ok";
    }

    static Answer set(Driver&, QWidget& control, std::string_view argument)
    {
        if (auto* field = qobject_cast<QLineEdit*>(&control)) {
            field->setText(ui::toQString(argument));
            return "ok";
        }
        if (auto* box = qobject_cast<QComboBox*>(&control)) {
            // An entry by its text, or by the name it stands for ("us" for "µs").
            int index = box->findText(ui::toQString(argument));
            if (index < 0)
                index = box->findData(ui::toQString(argument));
            if (index < 0)
                return std::nullopt;
            box->setCurrentIndex(index);
            return "ok";
        }
        if (auto* spin = qobject_cast<QSpinBox*>(&control)) {
            bool ok = false;
            const int value = ui::toQString(argument).toInt(&ok);
            // A value outside the spin box's range is refused, not clamped.
            if (!ok || value < spin->minimum() || value > spin->maximum())
                return std::nullopt;
            spin->setValue(value);
            return "ok";
        }
        // Controls that are neither a line edit, a combo box nor a spin box take no set.
        return std::nullopt;
    }

    static Answer display(Driver&, QWidget& control, std::string_view argument)
    {
        auto* field = qobject_cast<QLineEdit*>(&control);
        if (!argument.empty() || !field)
            return std::nullopt;
        // A NumberField answers what it shows, which can differ from its stored text; any other
        // line edit answers its text.
        auto* numberField = qobject_cast<ui::NumberField*>(field);
        return str(numberField ? numberField->shownText() : field->text());
    }

    static Answer get(Driver&, QWidget& control, std::string_view argument)
    {
        if (!argument.empty())
            return std::nullopt;
        if (auto* field = qobject_cast<QLineEdit*>(&control))
            return str(field->text());
        if (auto* label = qobject_cast<QLabel*>(&control)) {
            // An answer is one line: a label's line breaks are written \n.
            QString text = label->text();
            return str(text.replace(QLatin1Char('\n'), QStringLiteral("\\n")));
        }
        if (auto* button = qobject_cast<QAbstractButton*>(&control))
            return str(button->text());
        return std::nullopt;
    }

    static Answer click(Driver& driver, QWidget& control, std::string_view argument)
    {
        auto* button = qobject_cast<QAbstractButton*>(&control);
        if (!argument.empty() || !button)
            return std::nullopt;
        // The click runs inside outcomeOf, so an error reported while the click is handled becomes
        // the answer.
        return driver.outcomeOf([button] { button->click(); });
    }

    // Gives the control the focus and sends it one key, pressed and released.
    static Answer press(Driver& driver, QWidget& control, std::string_view argument)
    {
        // Exactly one key combination is taken: "Ctrl+S" is accepted, while "Ctrl+S, Ctrl+Q" or an
        // unrecognised name is refused.
        const QKeySequence keys = QKeySequence::fromString(ui::toQString(argument));
        if (keys.count() != 1 || keys[0].key() == Qt::Key_unknown)
            return std::nullopt;
        const QKeyCombination key = keys[0];
        // Activating the window and handling its events can delete the control, and so can the key
        // press; the QPointer is checked after each before the control is used again.
        QPointer<QWidget> target(&control);
        // The key goes to a window that is active, as the user's would.
        if (control.window()->isVisible()) {
            control.window()->activateWindow();
            settleEvents();
        }
        if (!target)
            return std::nullopt;
        return driver.outcomeOf([target, key] {
            target->setFocus(Qt::OtherFocusReason);
            QKeyEvent press(QEvent::KeyPress, key.key(), key.keyboardModifiers());
            QApplication::sendEvent(target, &press);
            if (!target)
                return;
            QKeyEvent release(QEvent::KeyRelease, key.key(), key.keyboardModifiers());
            QApplication::sendEvent(target, &release);
        });
    }

    static Answer rect(Driver&, QWidget& control, std::string_view argument)
    {
        if (!argument.empty())
            return std::nullopt;
        // The geometry is made relative to the parent's client area, so under a menu bar y counts
        // from below the bar.
        const QRect r = control.geometry().translated(-clientArea(*control.parentWidget()).topLeft());
        return std::to_string(r.x()) + " " + std::to_string(r.y()) + " " + std::to_string(r.width()) + " " +
               std::to_string(r.height());
    }

    // Lets the program run until the control's text (as get answers it) is
    // TEXT, at most 60 s: for work in the background whose end shows there.
    static Answer until(Driver& driver, QWidget& control, std::string_view argument)
    {
        // Polls the text through get about every 20 ms. A control whose type get cannot read is
        // refused at once. A control deleted meanwhile answers "timeout: gone", and after 60 s the
        // answer is "timeout: " and the current text. The argument is compared with get's escaped
        // form, so a label's line break is written \n.
        QPointer<QWidget> watched(&control);
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            if (!watched)
                return "timeout: gone";
            const Answer now = get(driver, *watched, {});
            if (!now)
                return std::nullopt;
            if (*now == argument)
                return "ok";
            if (clock.elapsed() > 60000)
                return "timeout: " + *now;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
    }

    static Answer font(Driver&, QWidget& control, std::string_view argument)
    {
        if (!argument.empty())
            return std::nullopt;
        const QFont f = control.font();
        // Answers the family, the point size and bold or regular, separated by blanks.
        return str(f.family()) + " " + str(QString::number(f.pointSizeF())) + " " + (f.bold() ? "bold" : "regular");
    }

    // plain is searched first in run, and ofOpenWindow next, so a verb in these two tables is
    // never tried against a window or a control.
    static constexpr std::array<Verb<Plain>, 4> plain{{
        {"wait", &wait},
        {"dialog", &dialog},
        {"clipboard", &clipboard},
        {"clipboard-set", &clipboardSet},
    }};
    static constexpr std::array<Verb<OfOpenWindow>, 3> ofOpenWindow{{
        {"exists", &exists},
        {"visible", &visible},
        {"close", &close},
    }};
    static constexpr std::array<Verb<OfWindow>, 7> ofWindow{{
        {"caption", &caption},
        {"size", &size},
        {"focus", &focus},
        {"tabchain", &tabchain},
        {"pixel", &pixel},
        {"menu", &menu},
        {"snap", &snap},
    }};
    static constexpr std::array<Verb<OfControl>, 8> ofControl{{
        {"until", &until},
        {"set", &set},
        {"display", &display},
        {"get", &get},
        {"click", &click},
        {"rect", &rect},
        {"press", &press},
        {"font", &font},
    }};
};

namespace {

// A window beside the registry's ten, by its object name ("LedgerWindow"): a
// shown one before a hidden one; null when there is none.
QWidget* windowBeside(std::string_view name)
{
    // Returns the first visible top-level window of that name; failing that, the last hidden one
    // of that name; failing both, null.
    const QString wanted = ui::toQString(name);
    QWidget* hidden = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->objectName() != wanted)
            continue;
        if (window->isVisible())
            return window;
        hidden = window;
    }
    return hidden;
}

// A control of a window by its object name: one of the window's own first.
QWidget* controlOf(QWidget& window, std::string_view name)
{
    // A direct child wins over a deeper control of the same name; only when there is none is the
    // whole tree searched.
    const QString wanted = ui::toQString(name);
    if (QWidget* own = window.findChild<QWidget*>(wanted, Qt::FindDirectChildrenOnly))
        return own;
    return window.findChild<QWidget*>(wanted);
}

} // namespace

std::optional<std::string> Driver::run(std::string_view verb, std::string_view rest)
{
    if (const Verbs::Plain* command = Verbs::find(Verbs::plain, verb))
        return (*command)(*this, rest);

    if (const Verbs::OfOpenWindow* command = Verbs::find(Verbs::ofOpenWindow, verb)) {
        // Exactly one word is taken, the window name; a dotted name is looked up whole, and no
        // window is created for it.
        if (rest.empty() || rest.find(' ') != std::string_view::npos)
            return std::nullopt;
        // find creates nothing, so a window the registry has not made yet is sought among the
        // other top-level windows instead.
        QWidget* window = windows_.find(rest);
        return (*command)(*this, window ? window : windowBeside(rest));
    }

    // Any other command names a window, created hidden where it does not
    // exist, and perhaps one of its controls.
    const auto [target, argument] = splitWord(rest);
    // Without a dot, substr(0, npos) is the whole target. get creates a registry window hidden
    // when needed; null means the registry has no window of that name, so the other top-level
    // windows are tried.
    const auto dot = target.find('.');
    QWidget* window = windows_.get(target.substr(0, dot));
    if (!window)
        window = windowBeside(target.substr(0, dot));
    if (!window)
        return std::nullopt;

    // "size Form" goes to the window table, while "click Form.Command1" goes to the control table
    // with the control "Command1".
    if (dot == std::string_view::npos) {
        const Verbs::OfWindow* command = Verbs::find(Verbs::ofWindow, verb);
        return command ? (*command)(*this, *window, argument) : std::nullopt;
    }

    QWidget* control = controlOf(*window, target.substr(dot + 1));
    const Verbs::OfControl* command = Verbs::find(Verbs::ofControl, verb);
    // A control that is not found, or a verb missing from the control table, answers null.
    return control && command ? (*command)(*this, *control, argument) : std::nullopt;
}

} // namespace quarvel::driver
