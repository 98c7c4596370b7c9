#pragma once

// Places on the file system that tests make for themselves: a scratch folder
// removed afterwards, FIFOs and sockets in it, and a tiny disk (a tmpfs of
// 64 KiB mounted in it) that a test can fill up. Nothing here touches the
// system's own device files.

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace quarvel::support {

class ScratchDir {
public:
    ScratchDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "quarvel-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            path_ = pattern;
    }
    ~ScratchDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// The bytes of a file, or "<missing>".
inline std::string contentOf(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return "<missing>";
    return std::string(std::istreambuf_iterator<char>(file), {});
}

inline void writeContent(const std::string& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary) << content;
}

// Whether a folder holds only the given number of entries (no temporary file left behind).
inline std::size_t entriesIn(const std::filesystem::path& dir)
{
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir))
        ++n;
    return n;
}

// A socket bound at path (kept open while the object lives).
class BoundSocket {
public:
    explicit BoundSocket(const std::string& path) : fd_(::socket(AF_UNIX, SOCK_STREAM, 0))
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        ok_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~BoundSocket()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    BoundSocket(const BoundSocket&) = delete;
    BoundSocket& operator=(const BoundSocket&) = delete;
    bool ok() const { return ok_; }

private:
    int fd_;
    bool ok_ = false;
};

// A tmpfs of 64 KiB mounted at a folder of the scratch folder: a disk that a
// test can fill. Mounting needs the right to mount (root, outside most
// containers); where it is refused, why() says so and the test skips.
class TinyDisk {
public:
    explicit TinyDisk(const ScratchDir& scratch) : path_(scratch / "disk")
    {
        std::filesystem::create_directory(path_);
        if (::mount("quarvel-test", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k") == 0)
            mounted_ = true;
        else
            why_ = std::string("cannot mount a 64 KiB tmpfs here (") + std::strerror(errno) +
                   "); the full-disk case needs the right to mount";
    }
    ~TinyDisk()
    {
        if (mounted_)
            ::umount2(path_.c_str(), MNT_DETACH);
    }
    TinyDisk(const TinyDisk&) = delete;
    TinyDisk& operator=(const TinyDisk&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& why() const { return why_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

    // Fills what is left of the disk with one file.
    void fill() const
    {
        std::ofstream filler(path_ + "/filler", std::ios::binary);
        const std::string block(4096, 'x');
        while (filler.write(block.data(), std::streamsize(block.size())) && filler.flush()) {
        }
    }

private:
    std::string path_;
    bool mounted_ = false;
    std::string why_;
};

} // namespace quarvel::support
