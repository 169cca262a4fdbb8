// The unattended host as vendors run it: the real setuphost.exe against a
// setup that sends texts of every kind, its output read back.
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "stored_texts.h"
#include "test_support.h"
#include "tool_output.h"

namespace {

const std::string TextsSetup = "\"" + binFolder() + "texts_setup.exe\"";

struct HostRun {
    long exitCode;
    std::string output;
    std::vector<std::string> lines;
};

const std::string ProbeSetup = "\"" + binFolder() + "output_probe_setup.exe\"";

std::string freshOutputPath()
{
    static int runs = 0;
    return freshFolder("setuphost-output-" + std::to_string(++runs)) + "\\output.txt";
}

// The host's standard output and error both go to the file at outputPath.
HostRun runHost(const std::string& arguments, const std::string& outputPath = freshOutputPath())
{
    HostRun run;
    run.exitCode = runCaptured("\"" + binFolder() + "setuphost.exe\" " + arguments, outputPath, run.output);
    run.lines = outputLines(run.output);
    return run;
}

}  // namespace

// Each message is one line of valid UTF-8 JSON; its text reads back to the
// characters the setup sent, the 8-bit ones read as Windows-1252.
TEST(SetupHostOutput, JsonKeepsEveryCharacter)
{
    HostRun run = runHost("--json " + TextsSetup);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    ASSERT_EQ(run.lines.size(), std::size(storedTexts) + 1) << run.output;
    for (size_t i = 0; i < std::size(storedTexts); ++i) {
        SCOPED_TRACE(run.lines[i]);
        Json message = Json::parse(run.lines[i], nullptr, false);
        ASSERT_TRUE(message.is_object());
        EXPECT_EQ(message,
                  Json({{"code", 0x50003}, {"hex", "0x50003"}, {"failure", false}, {"text", storedTexts[i].utf8}}));
    }
    EXPECT_EQ(run.lines.back(), "{\"code\":0,\"hex\":\"0x00000\",\"failure\":false,\"text\":\"Completed\"}");
}

// Options stand before or after the setup and its folder; --version answers
// wherever it stands, without running the setup.
TEST(SetupHostOutput, OptionsStandAnywhere)
{
    const std::string version = "setuphost " SETUP_VERSION;
    const std::string firstText = "0x50003 " + std::string(storedTexts[0].stored);
    struct Case {
        std::string arguments;
        long exitCode;
        std::string firstLine;  // its start; "{": a JSON message, "{ms": one with the time first
    };
    const Case cases[] = {
        {TextsSetup, 0, firstText},
        {TextsSetup + " --json", 0, "{"},
        {"--json " + TextsSetup, 0, "{"},
        {TextsSetup + " --times --json", 0, "{ms"},
        {"--times " + TextsSetup + " --timeout 60 --json", 0, "{ms"},
        {TextsSetup + " C:\\folder --timeout 60 --json", 0, "{"},
        {"--version", 0, version},
        {TextsSetup + " --json --version", 0, version},
        {TextsSetup + " --timeout", 5, "setuphost: --timeout needs SECONDS after it"},
        {TextsSetup + " --jsn", 5, "setuphost: unknown option --jsn"},
        {TextsSetup + " C:\\folder extra", 5, "setuphost: unexpected argument extra"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        HostRun run = runHost(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        ASSERT_FALSE(run.lines.empty());
        if (c.firstLine[0] != '{') {
            EXPECT_EQ(run.lines.front().substr(0, c.firstLine.size()), c.firstLine);
            continue;
        }
        Json message = Json::parse(run.lines.front(), nullptr, false);
        ASSERT_TRUE(message.is_object()) << run.output;
        EXPECT_EQ(message["text"], storedTexts[0].utf8);
        EXPECT_EQ(message.begin().key(), c.firstLine == "{ms" ? "ms" : "code");
        if (c.firstLine == "{ms") {
            EXPECT_TRUE(message["ms"].is_number_integer());
        }
    }
}

// With --times every message carries the milliseconds since the setup was
// started, in order, and standard error ends with when its process ended,
// which is after its last message; without --times nothing tells the end.
TEST(SetupHostOutput, TimesStampEveryMessageAndTheEnd)
{
    HostRun run = runHost("--times --json " + TextsSetup);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    ASSERT_EQ(run.lines.size(), std::size(storedTexts) + 2) << run.output;
    long long last = 0;
    for (size_t i = 0; i + 1 < run.lines.size(); ++i) {
        SCOPED_TRACE(run.lines[i]);
        Json message = Json::parse(run.lines[i], nullptr, false);
        ASSERT_TRUE(message.is_object());
        ASSERT_TRUE(message["ms"].is_number_integer());
        EXPECT_GE(message["ms"].get<long long>(), last);
        last = message["ms"].get<long long>();
    }
    const std::string end = "setuphost: the setup ended at ";
    ASSERT_EQ(run.lines.back().substr(0, end.size()), end) << run.output;
    char* unit = nullptr;
    long long ended = strtoll(run.lines.back().c_str() + end.size(), &unit, 10);
    EXPECT_STREQ(unit, " ms");
    EXPECT_GE(ended, last);
    EXPECT_EQ(runHost("--json " + TextsSetup).lines.back().find(end), std::string::npos);
}

// Into a file the lines wait in the host's buffer: the probe finds nothing
// written after its first message, and every line up to its failure written
// after the failure; the end writes the rest. Every line is still there, in
// its format.
TEST(SetupHostOutput, FileOutputIsFlushedAtAFailureAndTheEnd)
{
    for (const char* options : {"", "--json ", "--times "}) {
        SCOPED_TRACE(options);
        std::string outputPath = freshOutputPath();
        HostRun run = runHost(options + ProbeSetup + " \"" + outputPath + "\"", outputPath);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        // With --times the setup's end follows, on standard error.
        ASSERT_EQ(run.lines.size(), options[2] == 't' ? 6u : 5u) << run.output;
        std::vector<std::string> texts;
        for (size_t i = 0; i < 5; ++i) {
            const std::string& line = run.lines[i];
            if (options[2] == 'j') {
                Json message = Json::parse(line, nullptr, false);
                ASSERT_TRUE(message.is_object()) << line;
                texts.push_back(message["text"]);
            } else {
                size_t code = line.find("0x");
                ASSERT_NE(code, std::string::npos) << line;
                EXPECT_EQ(code == 0, options[0] == 0) << line;
                texts.push_back(line.substr(code + 8));
            }
        }
        size_t throughFailure = 0;  // the file's bytes through the failure's line, CR LF line ends
        for (size_t i = 0; i < 3; ++i)
            throughFailure += run.lines[i].size() + 2;
        EXPECT_EQ(texts[0], "Copy file: C:\\first.txt");
        EXPECT_EQ(texts[1], "output size: 0");
        EXPECT_EQ(texts[2], "Initializtion failed!");
        EXPECT_EQ(texts[3], "output size: " + std::to_string(throughFailure));
        EXPECT_EQ(texts[4], "Completed");
    }
}

// --quiet prints the last message alone, when the setup has ended (the
// probe sees nothing written before), in the format the other options ask
// for; the exit code is the one that message gives.
TEST(SetupHostOutput, QuietPrintsOnlyTheLastMessage)
{
    std::string outputPath = freshOutputPath();
    struct Case {
        std::string arguments;
        long exitCode;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"--quiet " + TextsSetup, 0, {"0x00000 Completed"}},
        {TextsSetup + " --json --quiet", 0, {"{\"code\":0,\"hex\":\"0x00000\",\"failure\":false,\"text\":\"Completed\"}"}},
        {"--quiet " + ProbeSetup, 1, {"0x40102 Initializtion failed!"}},
        {"--quiet " + ProbeSetup + " \"" + outputPath + "\"", 0, {"0x00000 Completed"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        HostRun run = runHost(c.arguments, c.arguments.find(outputPath) != std::string::npos ? outputPath
                                                                                               : freshOutputPath());
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        EXPECT_EQ(run.lines, c.lines) << run.output;
    }
    // With --times: the stamped message, then the setup's end on standard error.
    HostRun run = runHost("--quiet --times " + TextsSetup);
    ASSERT_EQ(run.lines.size(), 2u) << run.output;
    char* rest = nullptr;
    strtoll(run.lines[0].c_str(), &rest, 10);
    EXPECT_STREQ(rest, " 0x00000 Completed");
    EXPECT_EQ(run.lines[1].rfind("setuphost: the setup ended at ", 0), 0u) << run.lines[1];
}

namespace {

// The system's own text for an error code, as the tools quote it inside a line.
std::string systemText(DWORD code)
{
    char text[512];
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                                  sizeof text, nullptr);
    while (length && strchr(" .\r\n", text[length - 1]))
        --length;
    return std::string(text, length);
}

}  // namespace

// A wrong command line is one line saying what is wrong; a setup that cannot
// be started, or a file mksetup.exe cannot open, is named with the system's
// reason, not its number.
TEST(SetupHostOutput, ErrorsSayWhatIsWrongInOneLine)
{
    const std::string missing = freshFolder("setuphost-missing") + "\\nosuch.exe";
    const std::string notFound = systemText(ERROR_FILE_NOT_FOUND);
    ASSERT_FALSE(notFound.empty());
    const std::string help = "; setuphost --help shows the usage";
    struct Case {
        std::string commandLine;
        long exitCode;
        std::string output;  // all of it
    };
    const Case cases[] = {
        {"\"" + binFolder() + "setuphost.exe\"", 5, "setuphost: no setup file given" + help},
        {"\"" + binFolder() + "setuphost.exe\" --timeout 0 " + TextsSetup, 5,
         "setuphost: --timeout takes a whole number of seconds above 0, not 0" + help},
        {"\"" + binFolder() + "setuphost.exe\" --timeout 1s " + TextsSetup, 5,
         "setuphost: --timeout takes a whole number of seconds above 0, not 1s" + help},
        {"\"" + binFolder() + "setuphost.exe\" \"" + missing + "\"", 5,
         "setuphost: cannot start " + missing + ": " + notFound},
        {"\"" + binFolder() + "mksetup.exe\" inspect \"" + missing + "\"", 1,
         "mksetup: error: cannot open " + missing + ": " + notFound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.commandLine);
        static int runs = 0;
        std::string outputPath = freshFolder("setuphost-errors-" + std::to_string(++runs)) + "\\output.txt";
        std::string output;
        EXPECT_EQ(runCaptured(c.commandLine, outputPath, output), c.exitCode) << output;
        EXPECT_EQ(outputLines(output), std::vector<std::string>{c.output}) << output;
    }
}
