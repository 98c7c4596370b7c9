#include "platform/file_io.h"
#include "platform/runtime_error.h"
#include "support/scratch.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace quarvel {
namespace {

using support::contentOf;
using support::entriesIn;
using support::ScratchDir;
using support::writeContent;

// The message of the File error that action throws, or "" when it throws none.
std::string fileErrorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const RuntimeError& error) {
        EXPECT_EQ(error.kind(), ErrorKind::File);
        return error.message();
    }
    return "";
}

TEST(AtomicFileWriter, ReplacesTheFileWholeKeepingItsModeAndLinks)
{
    const ScratchDir scratch;
    const std::string path = scratch / "a.quarvel";
    writeContent(path, "old content that is longer than the new one\n");
    ::chmod(path.c_str(), 0640);
    const std::string link = scratch / "link.quarvel";
    ASSERT_EQ(::symlink("a.quarvel", link.c_str()), 0);

    AtomicFileWriter file(link);
    file.write("new ");
    file.write(std::string(100000, 'y')); // past the buffer: written straight through
    file.write("\n");
    EXPECT_EQ(contentOf(path), "old content that is longer than the new one\n"); // untouched until commit
    file.commit();

    EXPECT_EQ(contentOf(path), "new " + std::string(100000, 'y') + "\n");
    struct stat info {};
    ASSERT_EQ(::lstat(link.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode)); // the link still leads to the file
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(entriesIn(scratch.path()), 2u); // no temporary file left
}

TEST(AtomicFileWriter, AWriterGivenUpLeavesNoTrace)
{
    const ScratchDir scratch;
    const std::string path = scratch / "a.csv";
    writeContent(path, "old");
    {
        AtomicFileWriter file(path);
        file.write(std::string(200000, 'z'));
    }
    EXPECT_EQ(contentOf(path), "old");
    EXPECT_EQ(entriesIn(scratch.path()), 1u);
}

// A target that is not a regular file is never replaced, and the message
// names the path exactly as given.
TEST(AtomicFileWriter, NeverReplacesWhatIsNotARegularFile)
{
    const ScratchDir scratch;
    const std::string fifo = scratch / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const support::BoundSocket socket(scratch / "socket");
    ASSERT_TRUE(socket.ok());
    const std::string dir = scratch / "dir";
    ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
    std::vector<std::pair<std::string, std::string>> cases{
        {fifo, "不是普通文件"},
        {scratch / "socket", "不是普通文件"},
        {dir, "是一个目录"},
        {dir + "/", "以“/”结尾"},
        {scratch / "missing/a.png", "文件或目录不存在"},
    };
    // A character device like the null device, made here (only root may).
    const std::string device = scratch / "null";
    if (::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0)
        cases.emplace_back(device, "不是普通文件");

    for (const auto& [path, reason] : cases) {
        SCOPED_TRACE(path);
        const std::string message = fileErrorOf([&path] { writeFileAtomically(path, "picture"); });
        EXPECT_NE(message.find("无法写入“" + path + "”："), std::string::npos) << message;
        EXPECT_NE(message.find(reason), std::string::npos) << message;
    }
    struct stat info {};
    ASSERT_EQ(::stat(fifo.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    ASSERT_EQ(::lstat((scratch / "socket").c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    if (::lstat(device.c_str(), &info) == 0) {
        EXPECT_TRUE(S_ISCHR(info.st_mode));
    }
    EXPECT_EQ(entriesIn(dir), 0u);
}

TEST(AtomicFileWriter, AFullDiskKeepsTheOldFile)
{
    const ScratchDir scratch;
    const support::TinyDisk disk(scratch);
    if (!disk.mounted())
        GTEST_SKIP() << disk.why();
    const std::string path = disk / "design.quarvel";
    writeContent(path, "charge-voltage = 310\n");
    disk.fill();

    for (const std::size_t size : {std::size_t(10), std::size_t(100000)}) {
        const std::string message = fileErrorOf([&] { writeFileAtomically(path, std::string(size, 'n')); });
        EXPECT_EQ(message, "文件错误：无法写入“" + path + "”：磁盘空间不足");
        EXPECT_EQ(contentOf(path), "charge-voltage = 310\n");
    }
}

TEST(ReadRegularFile, ReadsOnlyRegularFilesAndNeverWaits)
{
    const ScratchDir scratch;
    const std::string path = scratch / "a.quarvel";
    writeContent(path, "0123456789");
    EXPECT_EQ(readRegularFile(path, 4), "0123");
    EXPECT_EQ(readRegularFile(path, 100), "0123456789");

    // A FIFO with no writer would block an ordinary open for ever.
    const std::string fifo = scratch / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        std::string path;
        std::string message;
    } cases[] = {
        {fifo, "文件错误：无法读取设计文件“" + fifo + "”：不是普通文件（而是设备、管道或套接字）"},
        {scratch.path().string() + "/", "文件错误：无法读取设计文件“" + scratch.path().string() + "/”：是一个目录，不是文件"},
        {scratch / "missing", "文件错误：无法读取设计文件“" + scratch / "missing" + "”：文件或目录不存在"},
        {scratch / "a\nb", "文件错误：无法读取设计文件“" + scratch / "a\\nb" + "”：文件或目录不存在"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fileErrorOf([&] { readRegularFile(c.path, 100, "设计文件"); }), c.message);
}

// A small file costs about its size, however large the limit: the buffer
// grows as the file is read, and still takes a file that grows meanwhile.
TEST(ReadRegularFile, TakesMemoryForWhatItReads)
{
    const ScratchDir scratch;
    const std::string small = scratch / "small.csv";
    writeContent(small, "0,1\n1,2\n");
    const std::string content = readRegularFile(small, 64u * 1024u * 1024u);
    EXPECT_EQ(content, "0,1\n1,2\n");
    EXPECT_LT(content.capacity(), 64u * 1024u);

    // Larger than the first buffer: read whole, or cut at the limit.
    const std::string large = scratch / "large.csv";
    std::string rows;
    for (int i = 0; rows.size() < 300000; ++i)
        rows += std::to_string(i) + "," + std::to_string(i * 7) + "\n";
    writeContent(large, rows);
    EXPECT_EQ(readRegularFile(large, 1000000), rows);
    EXPECT_EQ(readRegularFile(large, 100001), rows.substr(0, 100001));
}

TEST(EscapeControls, KeepsAMessageOnOneLine)
{
    EXPECT_EQ(escapeControls("310"), "310");
    EXPECT_EQ(escapeControls("3\n1\t0\r"), "3\\n1\\t0\\r");
    EXPECT_EQ(escapeControls("a\\b\x1b" "c\x7f"), "a\\\\b\\x1bc\\x7f");
    EXPECT_EQ(escapeControls("电容"), "电容");
}

// A message quotes about 80 characters of a long text around the bad part,
// "…" where it is cut, never inside a character.
TEST(QuoteExcerpt, QuotesAShortPartOfALongText)
{
    EXPECT_EQ(quoteExcerpt("1.5,abc\t2"), "1.5,abc\\t2");
    EXPECT_EQ(quoteExcerpt("1.5,abc", 4, 3), "1.5,abc");

    const std::string row = std::string(1000, '1') + ",nan," + std::string(1000, '2');
    EXPECT_EQ(quoteExcerpt(row, 1001, 3), "…" + std::string(37, '1') + ",nan," + std::string(38, '2') + "…");
    // At an end, the other side takes the rest.
    EXPECT_EQ(quoteExcerpt(row, 0, 1), std::string(80, '1') + "…");
    EXPECT_EQ(quoteExcerpt(row, row.size(), 0), "…" + std::string(80, '2'));
    // A part longer than the excerpt: its start.
    EXPECT_EQ(quoteExcerpt(row, 500, 1000), "…" + std::string(80, '1') + "…");
    // The whole text, as badText quotes it: a megabyte quoted in 80 characters.
    const std::string huge(1u << 20, 'x');
    EXPECT_EQ(quoteExcerpt(huge), std::string(80, 'x') + "…");
    EXPECT_EQ(quoteExcerpt(row, 0, std::string::npos, 10), std::string(10, '1') + "…");
    EXPECT_EQ(RuntimeError::badText(ErrorKind::TypeMismatch, huge).message(),
              "类型不匹配：“" + std::string(80, 'x') + "…”不是数字");

    // Three-byte characters: 80 of them, none cut, whatever byte the part starts at.
    std::string wide;
    for (int i = 0; i < 200; ++i)
        wide += "电";
    for (const std::size_t at : {std::size_t(0), std::size_t(301), std::size_t(302), std::size_t(450)}) {
        std::string expected = at == 0 ? "" : "…";
        for (int i = 0; i < 80; ++i)
            expected += "电";
        EXPECT_EQ(quoteExcerpt(wide, at, 4), expected + "…") << at;
    }
    EXPECT_EQ(quoteExcerpt(wide, wide.size() - 1, 1), "…" + wide.substr(wide.size() - 240));
}

} // namespace
} // namespace quarvel
