#pragma once

// Files as the windows read and save them: the start of a regular file as
// bytes, and a whole-or-nothing save through a QIODevice (QImage::save
// and the like write into it).

#include <QString>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

class QIODevice;

namespace quarvel::ui {

// Reads at most limit bytes of a regular file (enough to tell a file that is
// too long). Throws RuntimeError of kind File, naming the path (and what it
// should be: "设计文件"), when the file cannot be read or is not a regular file.
std::string readFileStart(const QString& path, std::size_t limit, std::string_view what = {});

// Writes a file so that it is either written whole or left as it was: into a
// temporary file first, every write checked, then renamed over it; a target
// that is not a regular file is never replaced. write returns false on
// failure. Throws RuntimeError of kind File, naming the path, when the file
// cannot be written.
void writeFileWhole(const QString& path, const std::function<bool(QIODevice&)>& write);

} // namespace quarvel::ui
