// `quarvel-cli plot`: the analysis view drawn without a display, of one shot
// or of several designs compared.

#include "cli/cli.h"
#include "support/cli_run.h"
#include "cli/command_line.h"
#include "support/scratch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace quarvel::cli {
namespace {

using quarvel::support::contentOf;
using quarvel::support::ScratchDir;

// The texts of an SVG's text elements, one after another.
std::string svgTexts(const std::string& svg)
{
    std::string texts;
    for (auto at = svg.find("<text"); at != std::string::npos; at = svg.find("<text", at + 1)) {
        const auto begin = svg.find('>', at) + 1;
        const auto end = svg.find("</text>", begin);
        for (const char c : svg.substr(begin, end - begin)) {
            if (c != '\n')
                texts += c;
        }
    }
    return texts;
}

void writeText(const std::string& path, const std::string& text)
{
    std::ofstream(path) << text;
}

TEST(QuarvelCliPlot, OneShotAsSvgKeepsItsTextsAsText)
{
    const ScratchDir scratch;
    const std::string svg = scratch / "shot.svg";
    const CliProgramRun plot({"plot", "--svg", svg, "--width", "800", "--height", "700"});
    ASSERT_EQ(plot.status, kExitOk) << plot.err.str();
    EXPECT_EQ(plot.out.str(), "");
    const std::string content = contentOf(svg);
    EXPECT_NE(content.find("<svg"), std::string::npos);
    EXPECT_NE(content.find("width=\"800"), std::string::npos) << content.substr(0, 400);
    // Axis titles, tick labels and marks stay text a reader can search.
    const std::string texts = svgTexts(content);
    for (const char* text : {"电流 (kA)", "电容电压 (V)", "速度 (m/s)", "位移 (mm)", "受力 (N)", "时间 (ms)", "续流", "轨道末端"})
        EXPECT_NE(texts.find(text), std::string::npos) << text << " in " << texts;
    // A title is one element, whatever scripts it mixes, in fonts that fall
    // back to what the reader's machine has; the one shot's legend names it.
    for (const char* text : {">时间 (ms)</text>", ">电流 (kA)</text>", ">本次</text>"})
        EXPECT_NE(content.find(text), std::string::npos) << text;
    EXPECT_EQ(content.find("font-family=\"宋体\""), std::string::npos);
    EXPECT_NE(content.find("font-family=\"Noto Sans CJK SC, WenQuanYi Micro Hei, AR PL UMing CN, sans-serif\""),
              std::string::npos);
    // Tick labels stay apart.
    EXPECT_NE(content.find(">0</text>"), std::string::npos);
}

TEST(QuarvelCliPlot, DesignsComparedAreNamedByTheirFiles)
{
    const ScratchDir scratch;
    writeText(scratch / "low.quarvel", "charge-voltage = 300\n");
    writeText(scratch / "high.quarvel", "charge-voltage = 400\n");
    const std::string svg = scratch / "compare.svg";
    const CliProgramRun plot({"plot", "--design", scratch / "low.quarvel", "--design", scratch / "high.quarvel",
                       "--rail-length", "250", "--svg", svg});
    ASSERT_EQ(plot.status, kExitOk) << plot.err.str();
    const std::string texts = svgTexts(contentOf(svg));
    EXPECT_NE(texts.find("low.quarvel（对照）"), std::string::npos) << texts;
    EXPECT_NE(texts.find("high.quarvel"), std::string::npos) << texts;
}

// Whether a file is well-formed XML, as xmllint reads it (where it is not
// installed: holds none of the characters XML forbids, which an SVG writer
// leaves as they are).
bool wellFormedXml(const std::string& path)
{
    if (std::system("command -v xmllint > /dev/null") == 0)
        return std::system(("xmllint --noout '" + path + "' 2> /dev/null").c_str()) == 0;
    const std::string content = contentOf(path);
    for (std::size_t i = 0; i < content.size(); ++i) {
        const auto byte = static_cast<unsigned char>(content[i]);
        if ((byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') || byte == 0x7f)
            return false;
        if (content.compare(i, 3, "\xEF\xBF\xBE") == 0 || content.compare(i, 3, "\xEF\xBF\xBF") == 0)
            return false;
    }
    return true;
}

// A design named with a control character (or a character XML cannot hold)
// is named so in the legend, escaped as messages show it, and the SVG stays
// well-formed XML.
TEST(QuarvelCliPlot, DesignNamesThatXmlCannotHoldAreDrawnEscaped)
{
    const ScratchDir scratch;
    const std::string escape = scratch / "red\x1b[31m.quarvel";
    const std::string nonCharacter = scratch / "odd\xEF\xBF\xBF.quarvel";
    writeText(escape, "charge-voltage = 300\n");
    writeText(nonCharacter, "charge-voltage = 400\n");
    const std::string svg = scratch / "names.svg";
    const CliProgramRun plot({"plot", "--design", escape, "--design", nonCharacter, "--svg", svg});
    ASSERT_EQ(plot.status, kExitOk) << plot.err.str();
    EXPECT_TRUE(wellFormedXml(svg));
    const std::string texts = svgTexts(contentOf(svg));
    EXPECT_NE(texts.find("red\\x1b[31m.quarvel（对照）"), std::string::npos) << texts;
    EXPECT_NE(texts.find("odd\xEF\xBF\xBD.quarvel"), std::string::npos) << texts;
}

TEST(QuarvelCliPlot, PngOfTheSizeAsked)
{
    const ScratchDir scratch;
    const std::string png = scratch / "shot.png";
    const CliProgramRun plot({"plot", "--png", png, "--width", "640", "--height", "480"});
    ASSERT_EQ(plot.status, kExitOk) << plot.err.str();
    const std::string content = contentOf(png);
    ASSERT_GT(content.size(), 24u);
    EXPECT_EQ(content.substr(0, 8), "\x89PNG\r\n\x1a\n");
    const auto big = [&content](std::size_t at) {
        return (unsigned(static_cast<unsigned char>(content[at])) << 24) |
               (unsigned(static_cast<unsigned char>(content[at + 1])) << 16) |
               (unsigned(static_cast<unsigned char>(content[at + 2])) << 8) |
               unsigned(static_cast<unsigned char>(content[at + 3]));
    };
    EXPECT_EQ(big(16), 640u);
    EXPECT_EQ(big(20), 480u);
}

TEST(QuarvelCliPlot, ErrorsWriteNoPicture)
{
    const ScratchDir scratch;
    const std::string svg = scratch / "never.svg";
    const CliProgramRun failed({"plot", "--svg", svg, "--time-step", "0"});
    EXPECT_EQ(failed.status, kExitRunTimeError);
    EXPECT_NE(failed.err.str().find("error: "), std::string::npos);
    EXPECT_NE(failed.err.str().find("（选项 --time-step）"), std::string::npos) << failed.err.str();
    EXPECT_EQ(contentOf(svg), "<missing>");

    const CliProgramRun missing({"plot", "--svg", svg, "--design", scratch / "absent.quarvel"});
    EXPECT_EQ(missing.status, kExitRunTimeError);
    EXPECT_EQ(contentOf(svg), "<missing>");

    // A folder is not a file to replace.
    const CliProgramRun folder({"plot", "--svg", scratch.path().string()});
    EXPECT_EQ(folder.status, kExitRunTimeError);
    EXPECT_NE(folder.err.str().find("error: file: "), std::string::npos) << folder.err.str();
}

TEST(QuarvelCliPlot, UsageErrors)
{
    const ScratchDir scratch;
    std::vector<std::string> nineDesigns{"plot", "--svg", scratch / "x.svg"};
    for (int i = 0; i < 9; ++i) {
        nineDesigns.push_back("--design");
        nineDesigns.push_back(scratch / "d.quarvel");
    }
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"plot"},
             {"plot", "--svg", "a.svg", "--png", "a.png"},
             {"plot", "--svg", ""},
             {"plot", "--svg", "a.svg", "--width", "99"},
             {"plot", "--svg", "a.svg", "--height", "10001"},
             {"plot", "--svg", "a.svg", "--width", "8e2"},
             {"plot", "--svg", "a.svg", "--plot", "combined"},
             {"shot", "--svg", "a.svg"},
             {"curves", "--width", "800"},
             nineDesigns,
         }) {
        const CliProgramRun run(args);
        EXPECT_EQ(run.status, kExitUsage) << args.back();
        EXPECT_EQ(run.out.str(), "");
    }
    const CliProgramRun help({"plot", "--help"});
    EXPECT_EQ(help.status, kExitOk);
    EXPECT_NE(help.out.str().find("--svg"), std::string::npos);
}

} // namespace
} // namespace quarvel::cli
