/*
 * Keeps one window per class in open_, keyed by window name. The QPointer entries read as null
 * once a window is deleted. kWindowFactories maps names to typed get<F> calls, so callers that
 * have only a name can create windows. guard reports a RuntimeError, focuses the field it
 * concerns, and ignores RunCancelled.
 */
#include "ui/window_registry.h"

#include "ui/window_keys.h"

#include "core/discharge.h"
#include "platform/runtime_error.h"
#include "ui/capacitor_bank_calculator.h"
#include "ui/combined_curve_window.h"
#include "ui/current_curve_window.h"
#include "ui/dialogs.h"
#include "ui/displacement_curve_window.h"
#include "ui/inductance_gradient_calculator.h"
#include "ui/fields.h"
#include "ui/long_run.h"
#include "ui/main_window.h"
#include "ui/rail_resistance_calculator.h"
#include "ui/results_window.h"
#include "ui/velocity_curve_window.h"
#include "ui/voltage_curve_window.h"

#include <QLineEdit>

#include <array>

namespace quarvel::ui {

namespace {

// Instantiating get<F> gives every class a plain function pointer of one signature, so the table
// can hold them side by side.
template <class F>
QWidget* getWindow(WindowRegistry& windows)
{
    return &windows.get<F>();
}

struct WindowFactory {
    std::string_view name;
    QWidget* (*get)(WindowRegistry&);
};

const std::array kWindowFactories{
    WindowFactory{MainWindow::windowName, &getWindow<MainWindow>},
    WindowFactory{ResultsWindow::windowName, &getWindow<ResultsWindow>},
    WindowFactory{CombinedCurveWindow::windowName, &getWindow<CombinedCurveWindow>},
    WindowFactory{CurrentCurveWindow::windowName, &getWindow<CurrentCurveWindow>},
    WindowFactory{DisplacementCurveWindow::windowName, &getWindow<DisplacementCurveWindow>},
    WindowFactory{VelocityCurveWindow::windowName, &getWindow<VelocityCurveWindow>},
    WindowFactory{VoltageCurveWindow::windowName, &getWindow<VoltageCurveWindow>},
    WindowFactory{CapacitorBankCalculator::windowName, &getWindow<CapacitorBankCalculator>},
    WindowFactory{InductanceGradientCalculator::windowName, &getWindow<InductanceGradientCalculator>},
    WindowFactory{RailResistanceCalculator::windowName, &getWindow<RailResistanceCalculator>},
};

} // namespace

// Without given dialogs, the registry makes and owns SystemDialogs, so dialogs_ is never null.
// systemDialogs_ is declared before dialogs_, so it is initialised before dialogs_ reads it.
WindowRegistry::WindowRegistry(ErrorReporter& reporter, Dialogs* dialogs)
    : reporter_(reporter), systemDialogs_(dialogs ? nullptr : std::make_unique<SystemDialogs>()),
      dialogs_(dialogs ? dialogs : systemDialogs_.get()),
      watchFactory_([](QWidget* over) { return std::make_unique<LongRunWatch>(over); })
{
    keepAltFromTyping();
}

WindowRegistry::~WindowRegistry()
{
    // A window already destroyed reads as null, and deleting null does nothing.
    for (auto& [name, window] : open_)
        delete window.data();
}

QWidget* WindowRegistry::find(std::string_view name) const
{
    const auto it = open_.find(name);
    return it == open_.end() ? nullptr : it->second.data();
}

QWidget* WindowRegistry::get(std::string_view name)
{
    // A name missing from the table returns null and creates nothing.
    for (const WindowFactory& factory : kWindowFactories) {
        if (factory.name == name)
            return factory.get(*this);
    }
    return nullptr;
}

void WindowRegistry::adopt(std::string_view name, QWidget* window)
{
    open_[std::string(name)] = window;
}

void WindowRegistry::forget(QWidget& window)
{
    // Matches by pointer, so the caller needs no name, and every entry naming that window is
    // removed.
    std::erase_if(open_, [&window](const auto& entry) { return entry.second.data() == &window; });
}

void WindowRegistry::bringForward(QWidget& window)
{
    window.show();
    window.raise();
    window.activateWindow();
}

void WindowRegistry::guard(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const RuntimeError& error) {
        reporter_.report(error);
        focusFieldOf(error);
    } catch (const RunCancelled&) {
        // The user stopped the run: nothing to report.
    }
}

void WindowRegistry::focusFieldOf(const RuntimeError& error) const
{
    // The field whose text caused the error: one a window read, or the main
    // window's field of the parameter the error names.
    const QLineEdit* field = nullptr;
    // A FieldError carries its field. Otherwise the parameter's field is used only if the main
    // window is already open, since find creates nothing.
    if (const auto* fieldError = dynamic_cast<const FieldError*>(&error))
        field = fieldError->field;
    else if (const auto* main = qobject_cast<MainWindow*>(find(MainWindow::windowName)); main && error.param())
        field = main->paramField(*error.param());
    if (!field)
        return;
    // The fields arrive as const. Focusing and selecting the whole text lets the user retype the
    // value at once.
    auto* editable = const_cast<QLineEdit*>(field);
    editable->setFocus();
    editable->selectAll();
}

} // namespace quarvel::ui
