/*
 * Runs CheckOutputFile, WriteOutputFile and TRowFile against real files, links, devices and a pipe
 * in a folder made afresh for each test. WriteOutputFile replaces a whole text in one call,
 * whereas TRowFile is opened first and then takes one row at a time. Failures come back as false
 * with a reason in the error string, and the tests also look at what is left on disk afterwards.
 */
#include "core/output_file.h"
#include "test_support.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>

using namespace cladogen;
namespace fs = std::filesystem;

namespace {

class OutputFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Process id and test name together keep tests that run in parallel apart. Removing the
        // folder first clears what an interrupted run with the same name may have left.
        folder = fs::temp_directory_path() / ("cladogen_output_" + std::to_string(::getpid()) + "_" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    std::string Path(const std::string& name) const { return (folder / name).string(); }

    fs::path folder;
};

// Keeps writes of this process below a size, so that a regular file behaves as a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        // A write beyond the limit raises SIGXFSZ, which ends the process by default. With the
        // signal ignored, the write fails with an error instead, and its text is the "File too
        // large" expected below.
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        // Just the soft limit is lowered. The hard limit stays as it was, so the destructor can
        // raise the soft one again without special rights.
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }

private:
    rlimit saved_{};
    void (*previous_)(int) = nullptr;
};

TEST_F(OutputFileTest, TargetsThatCannotTakeOutputAreRefusedUntouched)
{
    WriteFileText(Path("readonly.txt"), "kept\n");
    fs::permissions(Path("readonly.txt"), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::create_directory(Path("dir"));
    fs::create_symlink("dir", Path("dirlink"));
    fs::create_symlink("readonly.txt", Path("readonlylink"));
    const std::vector<std::pair<std::string, std::string>> cases{
        {"", "no file name was given"},
        {Path("dir"), "is a directory"},
        {Path("dirlink"), "is a directory"},
        {Path("dir") + "/", "is a folder name"},
        {Path("missing/out.txt"), "its folder " + Path("missing") + " doesn't exist"},
        {Path("readonly.txt"), "is read-only"},
        {Path("readonlylink"), "is read-only"},
        {Path("readonly.txt/out.txt"), Path("readonly.txt") + " is not a folder"},
    };
    // Each path goes through all three ways in. Checking and writing must give the same reason;
    // for opening rows, just the refusal is tested.
    for (const auto& [path, reason] : cases) {
        std::string error;
        EXPECT_FALSE(CheckOutputFile(path, error)) << path;
        EXPECT_EQ(error, reason) << path;
        // Cleared so that the next comparison cannot pass on the reason left by CheckOutputFile.
        error.clear();
        EXPECT_FALSE(WriteOutputFile(path, "new\n", error)) << path;
        EXPECT_EQ(error, reason) << path;
        TRowFile rows;
        EXPECT_FALSE(rows.Open(path, false, error)) << path;
    }
    // The refused attempts must neither empty the read-only file, nor leave anything in the
    // folder, nor create the missing one.
    EXPECT_EQ(FileText(Path("readonly.txt")), "kept\n");
    EXPECT_TRUE(fs::is_empty(Path("dir")));
    EXPECT_FALSE(fs::exists(Path("missing")));
}

TEST_F(OutputFileTest, RegularFilesAreReplacedWholeKeepingTheirMode)
{
    const std::string path = Path("report.txt");
    WriteFileText(path, "old text that is longer\n");
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    std::string error;
    ASSERT_TRUE(WriteOutputFile(path, "new\n", error)) << error;
    EXPECT_EQ(FileText(path), "new\n");
    EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ASSERT_TRUE(WriteOutputFile(Path("fresh.txt"), "made\n", error)) << error;
    EXPECT_EQ(FileText(Path("fresh.txt")), "made\n");
    // Only the two files: no temporary one is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2);

    // A disk that fills up leaves the old text.
    {
        // Two bytes cannot hold the new text, so the write fails after the target has been found
        // acceptable. The old text survives only if the target is not emptied before the new text
        // is complete.
        FileSizeLimit limit(2);
        EXPECT_FALSE(WriteOutputFile(path, "far too long for the disk\n", error));
    }
    EXPECT_EQ(error, "File too large");
    EXPECT_EQ(FileText(path), "new\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2);
}

TEST_F(OutputFileTest, LinksAreWrittenThroughAndDevicesDirectly)
{
    WriteFileText(Path("target.txt"), "old\n");
    fs::create_symlink("target.txt", Path("link.txt"));
    // A relative link is resolved from the folder it stands in. Its target does not exist yet, so
    // writing has to create nowhere.txt there and keep the link itself.
    fs::create_symlink("nowhere.txt", Path("dangling.txt"));
    std::string error;
    ASSERT_TRUE(WriteOutputFile(Path("link.txt"), "through\n", error)) << error;
    EXPECT_TRUE(fs::is_symlink(Path("link.txt")));
    EXPECT_EQ(FileText(Path("target.txt")), "through\n");
    ASSERT_TRUE(WriteOutputFile(Path("dangling.txt"), "made\n", error)) << error;
    EXPECT_TRUE(fs::is_symlink(Path("dangling.txt")));
    EXPECT_EQ(FileText(Path("nowhere.txt")), "made\n");

    EXPECT_TRUE(WriteOutputFile("/dev/null", "gone\n", error)) << error;
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    // This device can be opened but refuses every write for lack of space, so the error has to
    // come from the writing step.
    EXPECT_FALSE(WriteOutputFile("/dev/full", "never\n", error));
    EXPECT_EQ(error, "No space left on device");
    EXPECT_TRUE(fs::is_character_file("/dev/full"));

    const std::string fifo = Path("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string received;
    // Opening one end of a pipe normally waits for the other end, so reading needs a thread of its
    // own. The received text may be looked at only after the join.
    std::thread reader([&] { received = FileText(fifo); });
    EXPECT_TRUE(WriteOutputFile(fifo, "piped\n", error)) << error;
    reader.join();
    EXPECT_EQ(received, "piped\n");
    EXPECT_TRUE(fs::is_fifo(fifo));
}

TEST_F(OutputFileTest, RowsAreWrittenWholeOrNotAtAll)
{
    const std::string path = Path("history.csv");
    WriteFileText(path, "earlier\n");
    std::string error;
    {
        TRowFile rows;
        ASSERT_TRUE(rows.Open(path, false, error)) << error;
        EXPECT_EQ(FileText(path), "");
        ASSERT_TRUE(rows.WriteRow("a,1\n", error));
        // Visible at once, as an interrupted run would leave it.
        EXPECT_EQ(FileText(path), "a,1\n");
        // The two short rows take 4 bytes each and reach 8, within the limit of 10. The third row
        // needs 7 more, of which just 2 would fit; the file must still end at 8 bytes, without a
        // piece of that row.
        FileSizeLimit limit(10);
        ASSERT_TRUE(rows.WriteRow("b,2\n", error));
        EXPECT_FALSE(rows.WriteRow("c,3333\n", error));
        EXPECT_EQ(error, "File too large");
    }
    EXPECT_EQ(FileText(path), "a,1\nb,2\n");
    TRowFile appended;
    // Passing true keeps the existing rows and adds after them; the false given to the first Open
    // emptied the file at once.
    ASSERT_TRUE(appended.Open(path, true, error)) << error;
    ASSERT_TRUE(appended.WriteRow("d,4\n", error));
    EXPECT_EQ(FileText(path), "a,1\nb,2\nd,4\n");

    TRowFile full;
    // Opening succeeds here, and the lack of space shows only when a row is written.
    ASSERT_TRUE(full.Open("/dev/full", false, error)) << error;
    EXPECT_FALSE(full.WriteRow("x\n", error));
    EXPECT_EQ(error, "No space left on device");
}

} // namespace
