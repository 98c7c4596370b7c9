#include "ui/background_run.h"

#include <exception>
#include <new>
#include <string>

namespace quarvel::ui {

namespace {

// Made before it is needed: with no memory left, there is none to make it then.
const std::shared_ptr<RuntimeError> noMemoryLeft =
    std::make_shared<RuntimeError>(ErrorKind::RunLimit, "内存不足，计算无法继续");

std::shared_ptr<RuntimeError> describeCurrent()
{
    try {
        throw;
    } catch (const RuntimeError& error) {
        return std::make_shared<RuntimeError>(error);
    } catch (const std::bad_alloc&) {
        return noMemoryLeft;
    } catch (const std::exception& error) {
        return std::make_shared<RuntimeError>(ErrorKind::RunLimit,
                                              "程序内部出错，计算无法继续（" + quoteExcerpt(error.what()) + "）");
    } catch (...) {
        return std::make_shared<RuntimeError>(ErrorKind::RunLimit, "程序内部出错，计算无法继续（未知的异常）");
    }
}

} // namespace

std::shared_ptr<RuntimeError> currentRunError() noexcept
{
    // Whatever a run ends with never ends the program: the user reads it as
    // the run's end, in the window that ran it.
    try {
        return describeCurrent();
    } catch (...) {
        // Telling it took memory there was none of.
        return noMemoryLeft;
    }
}

QString elapsedSecondsText(std::int64_t milliseconds)
{
    const std::int64_t tenths = milliseconds / 100;
    return QStringLiteral("%1.%2").arg(tenths / 10).arg(tenths % 10);
}

} // namespace quarvel::ui
