#pragma once

#include <streambuf>
#include <string>

namespace quarvel::cli {

// Standard output as the command line writes it: through a buffer of its own,
// every write to the file descriptor checked. A failed write (a full disk, a
// closed descriptor) leaves the stream bad and keeps the reason, so that the
// program stops producing and reports it; a reader that went away (a broken
// pipe) ends the program at once, quietly, as the signal for it would.
class FdOutputBuffer : public std::streambuf {
public:
    explicit FdOutputBuffer(int fd);
    ~FdOutputBuffer() override;
    FdOutputBuffer(const FdOutputBuffer&) = delete;
    FdOutputBuffer& operator=(const FdOutputBuffer&) = delete;

    // The error number of the first failed write, or 0.
    int error() const noexcept { return error_; }

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* data, std::streamsize size) override;
    int sync() override;

private:
    bool drain();

    int fd_;
    int error_ = 0;
    std::string buffer_;
};

// Keeps the three standard descriptors taken: one that was closed is opened
// on the null device, standard output read-only so that writing to it still
// fails as writing to a closed descriptor does. Otherwise a file the program
// opens later could take its number and receive what was meant for it.
void holdStandardDescriptors();

// Why writing to `out` failed, if its buffer is an FdOutputBuffer that knows.
std::string outputFailure(const std::streambuf* buffer);

} // namespace quarvel::cli
