// Runs the transcripts under tests/driver through the window driver. A
// transcript is a list of commands, each on a line starting with "> ",
// followed by the line the driver must answer (which may be empty). Blank
// lines and lines starting with "#" between them are comments.

#include "driver.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace quarvel::driver {
namespace {

std::vector<std::string> transcripts()
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(QUARVEL_DRIVER_SCRIPTS)) {
        if (entry.path().extension() == ".txt")
            names.push_back(entry.path().stem().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// "${TMP}" in a command stands for a fresh temporary folder, "${TRACES}" for
// the folder of the sample traces.
std::string expand(std::string line, const std::string& tmp)
{
    for (auto at = line.find("${TMP}"); at != std::string::npos; at = line.find("${TMP}"))
        line.replace(at, 6, tmp);
    const std::string traces = "${TRACES}";
    for (auto at = line.find(traces); at != std::string::npos; at = line.find(traces))
        line.replace(at, traces.size(), QUARVEL_TRACES);
    return line;
}

class DriverTranscript : public testing::TestWithParam<std::string> {};

TEST_P(DriverTranscript, AnswersAsWritten)
{
    const std::string path = std::string(QUARVEL_DRIVER_SCRIPTS) + "/" + GetParam() + ".txt";
    std::ifstream in(path);
    ASSERT_TRUE(in) << path;
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());

    Driver driver;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (line.empty() || line[0] == '#')
            continue;
        ASSERT_EQ(line.rfind("> ", 0), 0u) << path << ':' << number << ": expected a command";
        const std::string command = expand(line.substr(2), tmp.path().toStdString());
        std::string expected;
        ASSERT_TRUE(std::getline(in, expected)) << path << ':' << number << ": no answer after the command";
        ++number;
        EXPECT_EQ(driver.execute(command), expected) << path << ':' << number - 1 << ": " << command;
    }
}

INSTANTIATE_TEST_SUITE_P(Scripts, DriverTranscript, testing::ValuesIn(transcripts()),
                         [](const auto& info) { return info.param; });

} // namespace
} // namespace quarvel::driver
