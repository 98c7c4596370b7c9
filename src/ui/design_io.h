#pragma once

#include <QString>

#include <cstddef>
#include <functional>
#include <string>

class QIODevice;

namespace quarvel::ui {

// A file's name as messages show it: "a.quarvel".
QString displayName(const QString& path);

// Reads at most limit bytes of a file (enough to tell a file that is too
// long). Throws RuntimeError of kind File when the file cannot be read.
std::string readFileStart(const QString& path, std::size_t limit);

// Writes a file so that it is either written whole or left as it was: into a
// temporary file first, then renamed over it. write returns false on failure.
// Throws RuntimeError of kind File when the file cannot be written.
void writeFileWhole(const QString& path, const std::function<bool(QIODevice&)>& write);

} // namespace quarvel::ui
