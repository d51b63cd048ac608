/*
 * Exercises line splitting and the services of THeadlessHost: files, command line, clock and
 * sleep. Most tests build a host of their own and leave the global one alone; the last swaps the
 * global host through SetHost and returns to the built-in one.
 */
#include "core/host.h"

#include <unistd.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <unistd.h>
#include <fstream>

using namespace cladogen;

namespace {

std::filesystem::path TempPath(const std::string& name)
{
    // The process id keeps test processes that run at the same time off each other's files.
    return std::filesystem::temp_directory_path() / ("cladogen_host_test_" + std::to_string(::getpid()) + "_" + name);
}

TEST(SplitLines, AcceptsEveryLineBreak)
{
    const std::vector<std::string> abc{"a", "b", "c"};
    EXPECT_EQ(SplitLines("a\r\nb\r\nc"), abc);
    EXPECT_EQ(SplitLines("a\nb\nc\n"), abc);
    EXPECT_EQ(SplitLines("a\rb\rc\r"), abc);
    EXPECT_EQ(SplitLines("a\r\nb\nc\r"), abc);
    EXPECT_EQ(SplitLines("a\n\nb"), (std::vector<std::string>{"a", "", "b"}));
    // The first carriage return ends "a" alone; the second pairs with the line feed as one break,
    // which leaves one empty line between.
    EXPECT_EQ(SplitLines("a\r\r\nb"), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_TRUE(SplitLines("").empty());
}

TEST(HostFiles, WrittenLinesReadBack)
{
    THeadlessHost host;
    const auto path = TempPath("lines.txt").string();
    ASSERT_TRUE(host.WriteLines(path, {"one", "", "three"}));
    EXPECT_TRUE(host.FileExists(path));
    std::vector<std::string> lines;
    ASSERT_TRUE(host.ReadLines(path, lines));
    EXPECT_EQ(lines, (std::vector<std::string>{"one", "", "three"}));
    std::filesystem::remove(path);
    EXPECT_FALSE(host.FileExists(path));
    EXPECT_FALSE(host.ReadLines(path, lines));
}

TEST(HostFiles, FolderIsNoFileAndCannotBeWritten)
{
    THeadlessHost host;
    const auto folder = std::filesystem::temp_directory_path().string();
    EXPECT_FALSE(host.FileExists(folder));
    EXPECT_FALSE(host.WriteLines(folder, {"x"}));
    EXPECT_FALSE(host.WriteLines(folder + "/no/such/folder/file.txt", {"x"}));
}

TEST(HostCommandLine, CountsArgumentsAfterTheProgram)
{
    THeadlessHost host;
    EXPECT_EQ(host.ParamCount(), 0);
    const char* argv[] = {"teeterix", "NoDraw"};
    host.SetCommandLine(2, argv);
    EXPECT_EQ(host.ParamCount(), 1);
    EXPECT_EQ(host.ParamStr(0), "teeterix");
    EXPECT_EQ(host.ParamStr(1), "NoDraw");
    // An index past the last argument gives an empty string instead of failing.
    EXPECT_EQ(host.ParamStr(2), "");
}

TEST(HostClock, IsMonotonicAndSleepZeroReturns)
{
    THeadlessHost host;
    const uint32_t before = host.TimeGetTime();
    host.Sleep(0);
    host.Sleep(2);
    // Unsigned subtraction keeps the difference right even if the 32-bit counter wraps between the
    // two readings.
    EXPECT_GE(host.TimeGetTime() - before, 2u);
}

TEST(HostSelection, SetHostReplacesTheDefaultAndNullRestoresIt)
{
    THost& builtIn = Host();
    THeadlessHost mine;
    SetHost(&mine);
    EXPECT_EQ(&Host(), &mine);
    // The host is held by address, so it must be reset before mine goes out of scope.
    SetHost(nullptr);
    EXPECT_EQ(&Host(), &builtIn);
}

} // namespace
