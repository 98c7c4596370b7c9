/*
 * Gathers a stream's output in a 64 KiB string and writes it to a file descriptor with write(),
 * retrying on EINTR and finishing partial writes. A broken pipe ends the process as SIGPIPE would.
 * Any other write error is kept in error_, after which every write fails and outputFailure turns
 * that error into text. holdStandardDescriptors fills closed descriptors 0 to 2 with /dev/null,
 * and main calls it before creating the buffer for descriptor 1.
 */
#include "cli/output.h"

#include "platform/file_io.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace quarvel::cli {

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;

// The reader of a pipe went away: end as the default action of SIGPIPE does,
// whatever the parent set it to.
[[noreturn]] void endForBrokenPipe()
{
    // The handler is reset and the signal unblocked so raise takes the default action. If it still
    // returns, _Exit reports 128 plus the signal number, as shells report a death by signal.
    std::signal(SIGPIPE, SIG_DFL);
    sigset_t pipeOnly;
    sigemptyset(&pipeOnly);
    sigaddset(&pipeOnly, SIGPIPE);
    pthread_sigmask(SIG_UNBLOCK, &pipeOnly, nullptr);
    std::raise(SIGPIPE);
    std::_Exit(128 + SIGPIPE);
}

} // namespace

FdOutputBuffer::FdOutputBuffer(int fd) : fd_(fd)
{
    buffer_.reserve(kBufferSize);
}

FdOutputBuffer::~FdOutputBuffer()
{
    drain();
}

FdOutputBuffer::int_type FdOutputBuffer::overflow(int_type c)
{
    if (error_)
        return traits_type::eof();
    // eof as the character asks only for a flush.
    if (traits_type::eq_int_type(c, traits_type::eof()))
        return drain() ? traits_type::not_eof(c) : traits_type::eof();
    buffer_.push_back(traits_type::to_char_type(c));
    if (buffer_.size() >= kBufferSize && !drain())
        return traits_type::eof();
    return c;
}

std::streamsize FdOutputBuffer::xsputn(const char* data, std::streamsize size)
{
    if (error_)
        return 0;
    // The whole chunk is appended before draining, so the string may briefly exceed kBufferSize. A
    // result of 0 makes the stream report failure.
    buffer_.append(data, std::size_t(size));
    if (buffer_.size() >= kBufferSize && !drain())
        return 0;
    return size;
}

int FdOutputBuffer::sync()
{
    return drain() ? 0 : -1;
}

bool FdOutputBuffer::drain()
{
    if (error_)
        return false;
    std::size_t done = 0;
    while (done < buffer_.size()) {
        const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EPIPE)
                endForBrokenPipe();
            // On failure the unwritten bytes are dropped and the error sticks, so later output is
            // refused rather than written out of order.
            error_ = errno;
            buffer_.clear();
            return false;
        }
        done += std::size_t(n);
    }
    buffer_.clear();
    return true;
}

void holdStandardDescriptors()
{
    for (const int fd : {0, 1, 2}) {
        // Only a descriptor that fcntl reports as EBADF is closed; any other answer leaves it
        // alone.
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // open() takes the lowest free number, which is this one.
        const int held = ::open("/dev/null", fd == 2 ? O_WRONLY : O_RDONLY);
        if (held >= 0 && held != fd)
            ::close(held);
    }
}

std::string outputFailure(const std::streambuf* buffer)
{
    const auto* ours = dynamic_cast<const FdOutputBuffer*>(buffer);
    if (ours && ours->error())
        return systemErrorText(ours->error());
    return "写入失败";
}

} // namespace quarvel::cli
