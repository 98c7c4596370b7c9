#pragma once

#include "core/discharge.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace quarvel {
class RuntimeError;
} // namespace quarvel

namespace quarvel::ui {

class Dialogs;

// Where run-time errors go: the error box in the program, a recorder in tests
// and tools, so that nothing ever blocks on a box there.
class ErrorReporter {
public:
    virtual ~ErrorReporter() = default;
    virtual void report(const RuntimeError& error) = 0;
};

// The program's windows: one instance of each window class for the whole
// program, created on first use. A window that a handler only reads or writes
// stays hidden until something shows it; showing an open window brings it
// forward as it is; closing a window discards it with its texts, and its next
// use creates it afresh with its default texts.
class WindowRegistry {
public:
    // The windows use the standard file dialogs and clipboard unless given others.
    explicit WindowRegistry(ErrorReporter& reporter, Dialogs* dialogs = nullptr);
    ~WindowRegistry();
    WindowRegistry(const WindowRegistry&) = delete;
    WindowRegistry& operator=(const WindowRegistry&) = delete;

    // The window of class F, created hidden if it does not exist.
    template <class F>
    F& get()
    {
        if (QWidget* open = find(F::windowName))
            return static_cast<F&>(*open);
        auto* created = new F(*this);
        adopt(F::windowName, created);
        return *created;
    }

    // The window of class F, created if needed, shown modeless and brought forward.
    template <class F>
    F& show()
    {
        F& window = get<F>();
        bringForward(window);
        return window;
    }

    // The open window of that name ("Form1"), or null; creates nothing.
    QWidget* find(std::string_view name) const;

    // The window of that name, created hidden if it does not exist; null for a
    // name that is not one of the program's windows. For tools that address
    // windows by name.
    QWidget* get(std::string_view name);

    // Runs a click handler. A run-time error stops it at the failing step and
    // goes to the reporter; whatever the handler wrote before stays written,
    // and the program goes on. A field named by the error gets the focus. A
    // run the user cancelled just stops.
    void guard(const std::function<void()>& handler);

    // A window being closed: it is discarded, and its next use creates it afresh.
    void forget(QWidget& window);

    Dialogs& dialogs() { return *dialogs_; }

    // A watch for a shot or plot run started from `over`: by default a
    // progress window for runs that take long (see LongRunWatch).
    using RunWatchFactory = std::function<std::unique_ptr<RunObserver>(QWidget* over)>;
    std::unique_ptr<RunObserver> watchRun(QWidget* over) const { return watchFactory_(over); }
    void setRunWatchFactory(RunWatchFactory factory) { watchFactory_ = std::move(factory); }

private:
    void adopt(std::string_view name, QWidget* window);
    static void bringForward(QWidget& window);
    void focusFieldOf(const RuntimeError& error) const;

    ErrorReporter& reporter_;
    std::unique_ptr<Dialogs> systemDialogs_;
    Dialogs* dialogs_;
    RunWatchFactory watchFactory_;
    std::map<std::string, QPointer<QWidget>, std::less<>> open_;
};

} // namespace quarvel::ui
