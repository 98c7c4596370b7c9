#include "platform/file_io.h"

#include "platform/runtime_error.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace quarvel {

namespace {

// Bytes gathered before one write to the file.
constexpr std::size_t kWriteBuffer = 64 * 1024;

// The least a read starts with.
constexpr std::size_t kFirstReadBuffer = 4 * 1024;

const char* kNotRegular = "不是普通文件（而是设备、管道或套接字）";
const char* kDirectory = "是一个目录，不是文件";

std::string kindOfNonRegular(const struct stat& info)
{
    return S_ISDIR(info.st_mode) ? kDirectory : kNotRegular;
}

std::string directoryOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

bool endsWithSlash(const std::string& path)
{
    return !path.empty() && path.back() == '/';
}

[[noreturn]] void refuseRead(const std::string& path, std::string_view what, const std::string& reason)
{
    throw RuntimeError(ErrorKind::File, "无法读取" + std::string(what) + "“" + quotePath(path) + "”：" + reason);
}

} // namespace

std::string systemErrorText(int error)
{
    switch (error) {
    case ENOSPC: return "磁盘空间不足";
    case EDQUOT: return "超出了磁盘配额";
    case EFBIG: return "文件太大";
    case EACCES:
    case EPERM: return "没有权限";
    case ENOENT: return "文件或目录不存在";
    case ENOTDIR: return "路径中有一部分不是目录";
    case EISDIR: return kDirectory;
    case EROFS: return "文件系统是只读的";
    case ENAMETOOLONG: return "文件名太长";
    case ELOOP: return "符号链接的层数太多";
    case EIO: return "输入输出错误";
    case EBADF: return "文件未打开（已被关闭）";
    case EPIPE: return "管道的另一端已关闭";
    case EMFILE:
    case ENFILE: return "打开的文件太多";
    case ETXTBSY: return "文件正被使用";
    case EXDEV: return "不能跨文件系统改名";
    default: break;
    }
    return std::string("系统错误 ") + std::to_string(error) + "（" + std::strerror(error) + "）";
}

std::string readRegularFile(const std::string& path, std::size_t limit, std::string_view what)
{
    // Look before opening: opening a FIFO for reading waits for a writer, and
    // opening a device may do something to it.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        refuseRead(path, what, systemErrorText(errno));
    if (!S_ISREG(info.st_mode))
        refuseRead(path, what, kindOfNonRegular(info));

    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        refuseRead(path, what, systemErrorText(errno));
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    // What was opened may not be what was looked at.
    if (::fstat(fd, &info) != 0)
        refuseRead(path, what, systemErrorText(errno));
    if (!S_ISREG(info.st_mode))
        refuseRead(path, what, kindOfNonRegular(info));

    // The buffer grows as the file is read, from the size the file had when
    // looked at (it may grow or shrink meanwhile), never past the limit: a
    // small file costs little whatever the limit.
    std::string content;
    content.resize(std::min(limit, std::max<std::size_t>(kFirstReadBuffer, std::size_t(info.st_size) + 1)));
    std::size_t got = 0;
    while (got < limit) {
        if (got == content.size())
            content.resize(std::min(limit, content.size() * 2));
        const ssize_t n = ::read(fd, content.data() + got, content.size() - got);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            refuseRead(path, what, systemErrorText(errno));
        }
        if (n == 0)
            break;
        got += std::size_t(n);
    }
    content.resize(got);
    if (content.capacity() - got > got / 4 + kFirstReadBuffer)
        content.shrink_to_fit();
    return content;
}

AtomicFileWriter::AtomicFileWriter(std::string path) : path_(std::move(path))
{
    if (path_.empty())
        fail("文件名为空");
    if (endsWithSlash(path_))
        fail("以“/”结尾，是目录而不是文件");

    // The file the rename will replace: the path itself, or where its link leads.
    target_ = path_;
    mode_t mode = 0;
    struct stat info {};
    if (::lstat(path_.c_str(), &info) == 0) {
        if (S_ISLNK(info.st_mode)) {
            char* resolved = ::realpath(path_.c_str(), nullptr);
            if (!resolved)
                fail(errno);
            target_ = resolved;
            std::free(resolved);
            if (::stat(target_.c_str(), &info) != 0)
                fail(errno);
        }
        if (!S_ISREG(info.st_mode))
            fail(kindOfNonRegular(info) + "，不会用新文件替换它");
        mode = info.st_mode & 07777;
        owner_ = info.st_uid;
        group_ = info.st_gid;
        replacing_ = true;
    } else if (errno == ENOENT) {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    } else {
        fail(errno);
    }

    std::string name = directoryOf(target_) + "/.quarvel-XXXXXX";
    fd_ = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd_ < 0)
        fail(errno);
    temporary_ = std::move(name);
    if (::fchmod(fd_, mode) != 0)
        fail(errno);
    // The new content keeps the old file's owner where the program may give
    // it (as root); otherwise it belongs to whoever saves it, as any new file.
    if (replacing_ && ::fchown(fd_, owner_, group_) != 0) {
        // Not allowed: the saver owns the new content.
    }
    buffer_.reserve(kWriteBuffer);
}

AtomicFileWriter::~AtomicFileWriter()
{
    if (!committed_)
        discard();
}

void AtomicFileWriter::write(std::string_view bytes)
{
    if (fd_ < 0)
        fail(EBADF);
    if (buffer_.size() + bytes.size() > kWriteBuffer)
        flushBuffer();
    if (bytes.size() >= kWriteBuffer)
        writeAll(bytes); // large enough to go straight to the file
    else
        buffer_.append(bytes);
}

void AtomicFileWriter::flushBuffer()
{
    writeAll(buffer_);
    buffer_.clear();
}

void AtomicFileWriter::writeAll(std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail(errno);
        }
        bytes.remove_prefix(std::size_t(n));
    }
}

void AtomicFileWriter::commit()
{
    if (fd_ < 0)
        fail(EBADF);
    flushBuffer();
    // The content must be on the disk before it takes the target's place:
    // a full disk or an I/O error may show only here or at the close.
    if (::fsync(fd_) != 0 && errno != EINVAL)
        fail(errno);
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0)
        fail(errno);

    // The target may have changed while the content was written.
    struct stat info {};
    if (::lstat(target_.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
        fail(kindOfNonRegular(info) + "，不会用新文件替换它");
    if (::rename(temporary_.c_str(), target_.c_str()) != 0)
        fail(errno);
    committed_ = true;
}

void AtomicFileWriter::fail(int error)
{
    fail(systemErrorText(error));
}

void AtomicFileWriter::fail(const std::string& reason)
{
    discard();
    throw RuntimeError(ErrorKind::File, "无法写入“" + quotePath(path_) + "”：" + reason);
}

void AtomicFileWriter::discard() noexcept
{
    if (fd_ >= 0)
        ::close(std::exchange(fd_, -1));
    if (!temporary_.empty())
        ::unlink(temporary_.c_str());
    temporary_.clear();
    buffer_.clear();
}

void writeFileAtomically(const std::string& path, std::string_view bytes)
{
    AtomicFileWriter file(path);
    file.write(bytes);
    file.commit();
}

} // namespace quarvel
