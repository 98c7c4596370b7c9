// The command line at the edges of the file system and its output streams:
// designs that are not files, pictures that cannot be saved, and standard
// output that is full, closed, or read by no one any more.

#include "cli/cli.h"
#include "support/cli_run.h"
#include "support/child_process.h"
#include "support/scratch.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace quarvel::cli {
namespace {

using quarvel::support::ScratchDir;

TEST(QuarvelCliFiles, DesignsThatAreNotRegularFilesAreFileErrors)
{
    const ScratchDir scratch;
    const std::string fifo = scratch / "fifo.quarvel";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string dir = scratch.path().string() + "/";
    const struct {
        std::string path;
        std::string error;
    } cases[] = {
        {dir, "error: file: 文件错误：无法读取设计文件“" + dir + "”：是一个目录，不是文件\n"},
        {fifo, "error: file: 文件错误：无法读取设计文件“" + fifo + "”：不是普通文件（而是设备、管道或套接字）\n"},
    };
    for (const auto& c : cases) {
        const CliRun cli({"shot", "--design", c.path});
        EXPECT_EQ(cli.status, kExitRunTimeError);
        EXPECT_EQ(cli.out.str(), ""); // no figures of a design never read
        EXPECT_EQ(cli.err.str(), c.error);
    }
}

TEST(QuarvelCliFiles, PictureIsNeverSavedOverWhatIsNotARegularFile)
{
    const ScratchDir scratch;
    const std::string fifo = scratch / "picture.png";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const CliProgramRun cli({"curves", "--png", fifo});
    EXPECT_EQ(cli.status, kExitRunTimeError);
    EXPECT_NE(cli.err.str().find("无法写入“" + fifo + "”：不是普通文件"), std::string::npos) << cli.err.str();
    struct stat info {};
    ASSERT_EQ(::stat(fifo.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_EQ(quarvel::support::entriesIn(scratch.path()), 1u);
}

TEST(QuarvelCliFiles, MessagesStayOnOneLine)
{
    const CliRun text({"shot", "--charge-voltage", "3\n10\t"});
    EXPECT_EQ(text.err.str(), "error: type-mismatch: 类型不匹配：“电容器电压（v）”中的“3\\n10\\t”不是数字（选项 --charge-voltage）\n");

    // A zero that is a divisor: the fault as it was, then its likely cause and option.
    const CliRun mass({"shot", "--projectile-mass", "0"});
    EXPECT_EQ(mass.err.str(),
              "error: overflow: 溢出：0 除以 0（电容放电阶段第 1 步）：“子弹重量（g）”为 0（选项 --projectile-mass）\n");

    const CliRun range({"sweep", "--vary", "charge-voltage=-1e308:1e308:3"});
    EXPECT_EQ(range.status, kExitRunTimeError);
    EXPECT_EQ(range.err.str(), "error: overflow: 溢出：参数“电容器电压（v）”从 -1E+308 到 1E+308 取 3 点，"
                               "点的值超出了双精度数的范围（选项 --vary charge-voltage）\n");
}

// The real program, its standard output set up by `prepare` in the child.
struct Child {
    int status = 0;
    std::string err;
};

Child runProgram(const char* program, const std::vector<std::string>& args, const std::function<void()>& prepare)
{
    int errPipe[2];
    if (::pipe(errPipe) != 0)
        return {};
    const pid_t pid = quarvel::support::startProgram(program, args, [&] {
        ::dup2(errPipe[1], 2);
        ::close(errPipe[0]);
        ::close(errPipe[1]);
        prepare();
    });
    ::close(errPipe[1]);
    Child child;
    char buffer[4096];
    for (ssize_t n; (n = ::read(errPipe[0], buffer, sizeof buffer)) > 0;)
        child.err.append(buffer, std::size_t(n));
    ::close(errPipe[0]);
    ::waitpid(pid, &child.status, 0);
    return child;
}

Child runProgram(const std::vector<std::string>& args, const std::function<void()>& prepare)
{
    return runProgram(QUARVEL_CLI_PATH, args, prepare);
}

// Every command, with standard output that cannot be written, fails with a
// file error and exit status 2 instead of reporting success.
TEST(QuarvelCliOutput, AFailedWriteIsAFailure)
{
    const ScratchDir scratch;
    const std::vector<std::vector<std::string>> commands{
        {"shot"}, {"shot", "--help"}, {"curves"}, {"sweep", "--vary", "capacitance=10000:20000:3"}};

    // Closed; the version, short as it is, too.
    const Child version = runProgram({"--version"}, [] { ::close(1); });
    ASSERT_TRUE(WIFEXITED(version.status));
    EXPECT_EQ(WEXITSTATUS(version.status), kExitRunTimeError) << version.err;
    for (const auto& args : commands) {
        const Child child = runProgram(args, [] { ::close(1); });
        ASSERT_TRUE(WIFEXITED(child.status)) << args[0];
        EXPECT_EQ(WEXITSTATUS(child.status), kExitRunTimeError) << args[0];
        EXPECT_NE(child.err.find("error: file: 文件错误：无法写入标准输出：文件未打开（已被关闭）\n"), std::string::npos)
            << child.err;
    }

    // A file that may grow no larger than 100 bytes.
    const std::string file = scratch / "out.txt";
    for (const auto& args : commands) {
        const Child child = runProgram(args, [&file] {
            const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(fd, 1);
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{100, 100};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        });
        ASSERT_TRUE(WIFEXITED(child.status)) << args[0];
        EXPECT_EQ(WEXITSTATUS(child.status), kExitRunTimeError) << args[0];
        EXPECT_NE(child.err.find("error: file: 文件错误：无法写入标准输出：文件太大\n"), std::string::npos) << child.err;
    }

    // A full device, made in the scratch folder where that is allowed.
    const std::string full = scratch / "full";
    if (::mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0)
        GTEST_SKIP() << "cannot make a full device here (needs root): the closed and too-large cases ran";
    auto withVersion = commands;
    withVersion.push_back({"--version"});
    for (const auto& args : withVersion) {
        const Child child = runProgram(args, [&full] { ::dup2(::open(full.c_str(), O_WRONLY), 1); });
        ASSERT_TRUE(WIFEXITED(child.status)) << args[0];
        EXPECT_EQ(WEXITSTATUS(child.status), kExitRunTimeError) << args[0];
        EXPECT_NE(child.err.find("error: file: 文件错误：无法写入标准输出：磁盘空间不足\n"), std::string::npos) << child.err;
    }
}

// A reader that went away ends a sweep of never-ending shots at once, quietly,
// whether SIGPIPE is left to kill the program or ignored by its parent. (Run
// to its end, each point would take until its bound of passes.)
TEST(QuarvelCliOutput, ABrokenPipeEndsTheProgramQuietly)
{
    for (const bool ignored : {false, true}) {
        const Child child = runProgram(
            {"sweep", "--vary", "rail-length=100:300:64", "--inductance-gradient", "0", "--initial-resistance", "10",
             "--max-resistance", "10"},
            [ignored] {
                int out[2];
                if (::pipe(out) != 0)
                    ::_exit(126);
                ::dup2(out[1], 1);
                ::close(out[0]); // no one will ever read
                ::close(out[1]);
                std::signal(SIGPIPE, ignored ? SIG_IGN : SIG_DFL);
            });
        ASSERT_TRUE(WIFSIGNALED(child.status)) << child.status;
        EXPECT_EQ(WTERMSIG(child.status), SIGPIPE);
        EXPECT_EQ(child.err, "");
    }
}

// The picture's renderer is the one installed with the program, never one
// that the search path names: a quarvel-cli without its own
// renderer fails with a file error, and runs nothing else.
TEST(QuarvelCliFiles, PicturesAreDrawnOnlyByTheRendererBesideTheProgram)
{
    const ScratchDir scratch;
    const std::string program = scratch / "quarvel-cli";
    std::filesystem::copy_file(QUARVEL_CLI_PATH, program);
    const std::string decoy = scratch / "quarvel-render";
    const std::string ran = scratch / "decoy-ran";
    quarvel::support::writeContent(decoy, "#!/bin/sh\ntouch " + ran + "\n");
    std::filesystem::permissions(decoy, std::filesystem::perms::owner_all);
    const std::string picture = scratch / "picture.png";

    const Child child = runProgram(program.c_str(), {"curves", "--png", picture},
                                   [&scratch] { ::setenv("PATH", scratch.path().c_str(), 1); });
    ASSERT_TRUE(WIFEXITED(child.status)) << child.status;
    EXPECT_EQ(WEXITSTATUS(child.status), kExitRunTimeError);
    EXPECT_EQ(child.err.rfind("error: file: 文件错误：无法启动绘图程序“" + scratch.path().string() + "/", 0), 0u)
        << child.err;
    EXPECT_FALSE(std::filesystem::exists(ran));
    EXPECT_FALSE(std::filesystem::exists(picture));
}

} // namespace
} // namespace quarvel::cli
