#include "ui/file_device.h"

#include "platform/file_io.h"
#include "platform/runtime_error.h"

#include <QIODevice>

#include <optional>

namespace quarvel::ui {

namespace {

// A write-only device over an AtomicFileWriter, for writers that want a
// QIODevice (QImage::save): every write goes through the checked writer, and
// the first failure is kept to be reported whole.
class AtomicFileDevice : public QIODevice {
public:
    explicit AtomicFileDevice(AtomicFileWriter& file) : file_(file) { open(QIODevice::WriteOnly); }

    const std::optional<RuntimeError>& failure() const { return failure_; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override
    {
        if (failure_)
            return -1;
        try {
            file_.write(std::string_view(data, std::size_t(size)));
        } catch (const RuntimeError& error) {
            failure_ = error;
            return -1;
        }
        return size;
    }

private:
    AtomicFileWriter& file_;
    std::optional<RuntimeError> failure_;
};

} // namespace

std::string readFileStart(const QString& path, std::size_t limit, std::string_view what)
{
    return readRegularFile(path.toStdString(), limit, what);
}

void writeFileWhole(const QString& path, const std::function<bool(QIODevice&)>& write)
{
    AtomicFileWriter file(path.toStdString());
    AtomicFileDevice device(file);
    const bool written = write(device);
    if (device.failure())
        throw *device.failure();
    if (!written)
        throw RuntimeError(ErrorKind::File, "无法写入“" + escapeControls(path.toStdString()) + "”：内容没能写完");
    file.commit();
}

} // namespace quarvel::ui
