#pragma once

// Files as the program reads and writes them: a read takes only a regular
// file and never waits on one that is not; a save never destroys what was
// there before it has the whole new content safely on disk. Every failure is
// a RuntimeError of kind File that names the path exactly as it was given.

#include <cstddef>
#include <string>
#include <string_view>

namespace quarvel {

// What a failed system call's error number means, in Chinese ("磁盘空间不足").
std::string systemErrorText(int error);

// Reads at most limit bytes of a regular file (enough to tell a file that is
// too long). A directory, a device, a FIFO or a socket is refused before
// anything could wait on it; read errors are reported, never taken as the end
// of the file. what names the file in messages ("设计文件"), or is empty.
std::string readRegularFile(const std::string& path, std::size_t limit, std::string_view what = {});

// Writes a file whole or not at all: into a temporary file beside the target,
// every write checked, flushed to disk and closed (checked too), and only then
// renamed over the target. A target that exists and is not a regular file
// (a directory, a device, a FIFO, a socket) is never replaced; a symbolic link
// to a regular file keeps pointing at the new content. Until commit() the
// target is untouched; a writer destroyed without commit() leaves no trace.
class AtomicFileWriter {
public:
    // Creates the temporary file. Throws RuntimeError (File).
    explicit AtomicFileWriter(std::string path);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // Throws RuntimeError (File) when the bytes cannot be written.
    void write(std::string_view bytes);
    // Flushes, closes and renames. Throws RuntimeError (File).
    void commit();

    const std::string& path() const noexcept { return path_; }

private:
    void flushBuffer();
    void writeAll(std::string_view bytes);
    [[noreturn]] void fail(int error);
    [[noreturn]] void fail(const std::string& reason);
    void discard() noexcept;

    std::string path_;   // as given, for messages
    std::string target_; // the file the rename replaces (a link resolved)
    std::string temporary_;
    int fd_ = -1;
    bool replacing_ = false;
    unsigned owner_ = 0;
    unsigned group_ = 0;
    std::string buffer_;
    bool committed_ = false;
};

// The whole of bytes as one file, as AtomicFileWriter writes it.
void writeFileAtomically(const std::string& path, std::string_view bytes);

} // namespace quarvel
