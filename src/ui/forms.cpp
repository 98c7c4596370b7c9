/*
 * Keeps the program's open windows by name, opens a window from its name through a fixed table,
 * and runs click handlers under one error guard. Windows register with adopt and leave with forget
 * when they close. guard reports a RuntimeError and then, through focusFieldOf, puts focus on the
 * field whose text caused it, if one is found.
 */
#include "ui/forms.h"

#include "platform/runtime_error.h"
#include "core/discharge.h"
#include "ui/dialogs.h"
#include "ui/fields.h"
#include "ui/long_run.h"
#include "ui/form1.h"
#include "ui/form2.h"
#include "ui/form3.h"
#include "ui/form4.h"
#include "ui/form5.h"
#include "ui/form6.h"
#include "ui/form7.h"
#include "ui/form8.h"
#include "ui/form9.h"
#include "ui/form10.h"

#include <QLineEdit>

#include <array>

namespace quarvel::ui {

namespace {

// Adapts get<F> to a plain function pointer, so that every window can sit in one table.
template <class F>
QWidget* getWindow(Forms& forms)
{
    return &forms.get<F>();
}

struct WindowFactory {
    std::string_view name;
    QWidget* (*get)(Forms&);
};

const std::array kWindowFactories{
    WindowFactory{Form1::windowName, &getWindow<Form1>},
    WindowFactory{Form2::windowName, &getWindow<Form2>},
    WindowFactory{Form3::windowName, &getWindow<Form3>},
    WindowFactory{Form4::windowName, &getWindow<Form4>},
    WindowFactory{Form5::windowName, &getWindow<Form5>},
    WindowFactory{Form6::windowName, &getWindow<Form6>},
    WindowFactory{Form7::windowName, &getWindow<Form7>},
    WindowFactory{Form8::windowName, &getWindow<Form8>},
    WindowFactory{Form9::windowName, &getWindow<Form9>},
    WindowFactory{Form10::windowName, &getWindow<Form10>},
};

} // namespace

// A caller's Dialogs is used as given. Without one, Forms owns a SystemDialogs and dialogs_ points
// at it, which needs systemDialogs_ to be initialised first.
Forms::Forms(ErrorReporter& reporter, Dialogs* dialogs)
    : reporter_(reporter), systemDialogs_(dialogs ? nullptr : std::make_unique<SystemDialogs>()),
      dialogs_(dialogs ? dialogs : systemDialogs_.get()),
      watchFactory_([](QWidget* over) { return std::make_unique<LongRunWatch>(over); })
{
}

Forms::~Forms()
{
    // Deletes each window still listed when Forms is destroyed.
    for (auto& [name, window] : open_)
        delete window.data();
}

QWidget* Forms::find(std::string_view name) const
{
    const auto it = open_.find(name);
    return it == open_.end() ? nullptr : it->second.data();
}

QWidget* Forms::get(std::string_view name)
{
    // A linear search of the table by name; an unknown name gives nullptr.
    for (const WindowFactory& factory : kWindowFactories) {
        if (factory.name == name)
            return factory.get(*this);
    }
    return nullptr;
}

void Forms::adopt(std::string_view name, QWidget* window)
{
    // Adopting under a name that is already listed replaces its entry.
    open_[std::string(name)] = window;
}

void Forms::forget(QWidget& window)
{
    // Removes every entry naming this window, so that find stops returning it.
    std::erase_if(open_, [&window](const auto& entry) { return entry.second.data() == &window; });
}

void Forms::bringForward(QWidget& window)
{
    window.show();
    window.raise();
    window.activateWindow();
}

void Forms::guard(const std::function<void()>& handler)
{
    try {
        // Only RuntimeError and RunCancelled are caught; any other exception leaves guard.
        handler();
    } catch (const RuntimeError& error) {
        reporter_.report(error);
        focusFieldOf(error);
    } catch (const RunCancelled&) {
        // The user stopped the run: nothing to report.
    }
}

void Forms::focusFieldOf(const RuntimeError& error) const
{
    // The field whose text caused the error: one a window read, or the main
    // window's field of the parameter the error names.
    const QLineEdit* field = nullptr;
    if (const auto* fieldError = dynamic_cast<const FieldError*>(&error))
        field = fieldError->field;
    else if (const auto* main = qobject_cast<Form1*>(find(Form1::windowName)); main && error.param())
        field = main->paramField(*error.param());
    if (!field)
        return;
    auto* editable = const_cast<QLineEdit*>(field);
    // Focus comes with the whole text selected, so typing replaces the text at fault.
    editable->setFocus();
    editable->selectAll();
}

} // namespace quarvel::ui
