/*
 * Runs the renderer program as a child and waits for it. rendererPath puts the renderer's name
 * beside the running executable, and runRenderer checks that file can be executed before it forks.
 * The child points its standard error at one pipe and execs; the parent copies that pipe to err
 * until it closes. It then reads a second pipe that carries data only when exec failed, reaps the
 * child, and turns a failed exec or death by a signal into a RuntimeError. The two public
 * functions only lay out the argument lists.
 */
#include "cli/picture.h"

#include "platform/file_io.h"
#include "platform/number_text.h"
#include "platform/runtime_error.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <ostream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace quarvel::cli {

namespace {

RuntimeError rendererError(const std::string& path, const std::string& reason)
{
    return RuntimeError(ErrorKind::File, "无法启动绘图程序“" + escapeControls(path) + "”：" + reason);
}

// Closes a descriptor when it goes out of scope.
class Descriptor {
public:
    // -1 means no descriptor is held. reset sets it back to -1, so calling reset early and then
    // the destructor closes once.
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    void reset()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

// Reads up to size bytes, retrying after a signal; 0 at the end, -1 on failure.
ssize_t readSome(int fd, void* buffer, std::size_t size)
{
    ssize_t n;
    do
        n = ::read(fd, buffer, size);
    while (n < 0 && errno == EINTR);
    return n;
}

} // namespace

std::string rendererPath()
{
    char self[PATH_MAX];
    // readlink writes no terminating null, so the string is built from the returned length.
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        return {};
    const std::string executable(self, std::size_t(length));
    // Keeps the directory with its slash: "/opt/q/bin/quarvel-cli" gives "/opt/q/bin/" followed by
    // QUARVEL_RENDERER_FROM_CLI. With no slash, rfind gives npos, npos + 1 wraps to 0, and only
    // the name remains.
    return executable.substr(0, executable.rfind('/') + 1) + QUARVEL_RENDERER_FROM_CLI;
}

namespace {

// Runs quarvel-render with these arguments after its name, each passed as it
// stands (no shell sees them).
int runRenderer(std::vector<std::string> arguments, std::ostream& err)
{
    const std::string renderer = rendererPath();
    if (renderer.empty())
        throw rendererError("/proc/self/exe", systemErrorText(errno));
    // Checked before any pipe or child exists, so a missing renderer fails here with its path.
    if (::access(renderer.c_str(), X_OK) != 0)
        throw rendererError(renderer, systemErrorText(errno));

    std::vector<std::string> args{renderer};
    args.insert(args.end(), arguments.begin(), arguments.end());
    // The pointers point into args, which must not grow or be destroyed before execv.
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    // Its standard error comes back through one pipe; an exec that fails
    // sends its errno through the other, which closes on a successful exec.
    int messages[2];
    int failure[2];
    // Close-on-exec closes both pipes' ends in the child on a successful exec. dup2's copy on
    // descriptor 2 does not carry the flag, so the renderer's standard error stays open.
    if (::pipe2(messages, O_CLOEXEC) != 0)
        throw rendererError(renderer, systemErrorText(errno));
    Descriptor messagesIn(messages[0]), messagesOut(messages[1]);
    if (::pipe2(failure, O_CLOEXEC) != 0)
        throw rendererError(renderer, systemErrorText(errno));
    Descriptor failureIn(failure[0]), failureOut(failure[1]);

    // Text already written to err comes out before the renderer's messages copied after it.
    err.flush();
    const pid_t child = ::fork();
    if (child < 0)
        throw rendererError(renderer, systemErrorText(errno));
    if (child == 0) {
        if (::dup2(messagesOut.get(), 2) >= 0)
            ::execv(argv[0], argv.data());
        // execv returns only on failure; a failed dup2 is reported the same way. _exit keeps the
        // child from running the parent's destructors.
        const int error = errno;
        [[maybe_unused]] const ssize_t sent = ::write(failureOut.get(), &error, sizeof error);
        ::_exit(127);
    }
    // The parent must drop its write ends, or the read loop below would never see end of file.
    messagesOut.reset();
    failureOut.reset();

    char buffer[4096];
    ssize_t n;
    while ((n = readSome(messagesIn.get(), buffer, sizeof buffer)) > 0)
        err.write(buffer, n);
    err.flush();
    int execError = 0;
    // The child's end is closed by now. It holds a whole int only when exec failed; it is empty
    // after a successful exec.
    const bool execFailed = readSome(failureIn.get(), &execError, sizeof execError) == sizeof execError;

    int status = 0;
    // The child is reaped before any exec failure is thrown, so none is left unwaited.
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            throw rendererError(renderer, systemErrorText(errno));
    }
    // This is tested before the status, which would otherwise show only the child's 127.
    if (execFailed)
        throw rendererError(renderer, systemErrorText(execError));
    if (WIFSIGNALED(status))
        throw RuntimeError(ErrorKind::File, "绘图程序“" + escapeControls(renderer) + "”被信号 " +
                                                std::to_string(WTERMSIG(status)) + " 终止");
    // The renderer's own status is passed back as it is.
    return WEXITSTATUS(status);
}

} // namespace

int renderPictureInChild(const ParamTexts& texts, const std::string& plot, const std::string& path, std::ostream& err)
{
    // quarvel-render PLOT FILE TEXT...
    std::vector<std::string> args{plot, path};
    // The renderer's plain form expects exactly 3 + launcherParamTable.size() arguments, counting
    // its name.
    args.insert(args.end(), texts.begin(), texts.end());
    return runRenderer(std::move(args), err);
}

int renderAnalysisInChild(const std::vector<PlotSet>& sets, PictureFormat format, unsigned width, unsigned height,
                          const std::string& path, std::ostream& err, const ModelChoice& model)
{
    // quarvel-render analysis [continuous TOLERANCE] FORMAT WIDTH HEIGHT FILE (LABEL TEXT...)...
    std::vector<std::string> args{"analysis"};
    if (model.continuous())
        args.insert(args.end(), {"continuous", formatShortest(model.tolerance)});
    // The enum's value indexes the name table: Svg is 0, giving "svg".
    args.insert(args.end(), {kPictureFormatNames[static_cast<int>(format)], std::to_string(width),
                             std::to_string(height), path});
    for (const PlotSet& set : sets) {
        args.push_back(set.label);
        args.insert(args.end(), set.texts.begin(), set.texts.end());
    }
    return runRenderer(std::move(args), err);
}

} // namespace quarvel::cli
