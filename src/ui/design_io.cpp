/*
 * File access through Qt for the windows: a path's bare name for messages, the start of a file
 * read up to a byte limit, and a whole-or-nothing write through QSaveFile.
 */
#include "ui/design_io.h"

#include "platform/runtime_error.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace quarvel::ui {

QString displayName(const QString& path)
{
    return QFileInfo(path).fileName();
}

std::string readFileStart(const QString& path, std::size_t limit)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw RuntimeError(ErrorKind::File, "无法读取“" + displayName(path).toStdString() +
                                                "”：" + file.errorString().toStdString());
    }
    // Reads up to limit bytes; a shorter file comes back whole.
    const QByteArray bytes = file.read(qint64(limit));
    return bytes.toStdString();
}

void writeFileWhole(const QString& path, const std::function<bool(QIODevice&)>& write)
{
    QSaveFile file(path);
    // The steps run in order and stop at the first failure. commit only replaces the target after
    // open and write have both succeeded.
    if (!file.open(QIODevice::WriteOnly) || !write(file) || !file.commit()) {
        // The reason is read before cancelWriting, which keeps the target as it was.
        const QString reason = file.errorString();
        file.cancelWriting();
        throw RuntimeError(ErrorKind::File,
                           "无法写入“" + displayName(path).toStdString() + "”：" + reason.toStdString());
    }
}

} // namespace quarvel::ui
