/*
 * Exercises the writing of output files against the real file system: refused targets, whole
 * replacement, row-by-row writing, clashes between outputs, locks between processes and the
 * removal of leftovers. The fixture gives each test an empty folder and removes it afterwards;
 * only the device files lie outside it. The functions under test report a failure by returning
 * false and putting the reason in an error string, which the tests mostly compare word for word.
 * Full disks are played by a file size limit or by /dev/full, and competing writers by a second
 * process.
 */
#include "core/output_file.h"
#include "test_support.h"

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace cladogen;
namespace fs = std::filesystem;

namespace {

class OutputFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and the test's name keep test processes that run at the same time out of
        // each other's folders.
        folder = fs::temp_directory_path() / ("cladogen_output_" + std::to_string(::getpid()) + "_" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A folder left by an earlier process with the same id would add entries and upset the
        // tests that count the files.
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
        // By default SIGXFSZ ends the process. With the signal ignored, a write beyond the limit
        // fails with EFBIG instead, whose text "File too large" the tests expect.
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        // Only the soft limit is lowered. The hard limit stays as it was, so the destructor may
        // raise the soft one again without special rights.
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        // The signal's handler comes back after the limit is lifted, so that no write can meet the
        // low limit with the default action in force.
        std::signal(SIGXFSZ, previous_);
    }

private:
    // The limit and the signal handler belong to the whole process, so both earlier settings are
    // kept here for the destructor. Objects of this class must be nested, not overlapping, or the
    // wrong setting is put back last.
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
    // Each path goes with the reason that CheckOutputFile and WriteOutputFile must both give, so
    // that a check made early predicts the refusal of the later write. Links are judged by what
    // they point to: "dirlink" counts as a directory and "readonlylink" as read-only.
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
    for (const auto& [path, reason] : cases) {
        std::string error;
        EXPECT_FALSE(CheckOutputFile(path, error)) << path;
        EXPECT_EQ(error, reason) << path;
        // Without clearing, the reason left by CheckOutputFile could pass for the one
        // WriteOutputFile has to set.
        error.clear();
        EXPECT_FALSE(WriteOutputFile(path, "new\n", error)) << path;
        EXPECT_EQ(error, reason) << path;
        TRowFile rows;
        EXPECT_FALSE(rows.Open(path, false, error)) << path;
    }
    EXPECT_EQ(FileText(Path("readonly.txt")), "kept\n");
    EXPECT_TRUE(fs::is_empty(Path("dir")));
    EXPECT_FALSE(fs::exists(Path("missing")));
}

TEST_F(OutputFileTest, RegularFilesAreReplacedWholeKeepingTheirMode)
{
    const std::string path = Path("report.txt");
    WriteFileText(path, "old text that is longer\n");
    // This is mode 0640, which differs from the 0644 a new file gets under the common umask 022,
    // so a replacement that lost the old mode would show.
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
        // Two bytes leave no room for the 26 of the new text, so the write must fail without
        // having touched the four bytes already in the file.
        FileSizeLimit limit(2);
        EXPECT_FALSE(WriteOutputFile(path, "far too long for the disk\n", error));
    }
    EXPECT_EQ(error, "File too large");
    EXPECT_EQ(FileText(path), "new\n");
    // The failed write has to clear away its temporary file as well, so the count is still two.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2);
}

TEST_F(OutputFileTest, LinksAreWrittenThroughAndDevicesDirectly)
{
    WriteFileText(Path("target.txt"), "old\n");
    fs::create_symlink("target.txt", Path("link.txt"));
    // The link's target doesn't exist yet. Writing must create nowhere.txt and leave the link a
    // link.
    fs::create_symlink("nowhere.txt", Path("dangling.txt"));
    std::string error;
    ASSERT_TRUE(WriteOutputFile(Path("link.txt"), "through\n", error)) << error;
    EXPECT_TRUE(fs::is_symlink(Path("link.txt")));
    EXPECT_EQ(FileText(Path("target.txt")), "through\n");
    ASSERT_TRUE(WriteOutputFile(Path("dangling.txt"), "made\n", error)) << error;
    EXPECT_TRUE(fs::is_symlink(Path("dangling.txt")));
    EXPECT_EQ(FileText(Path("nowhere.txt")), "made\n");

    // Devices have to be opened and written in place: a file renamed over the path would replace
    // the device itself, which the checks of the file type would notice.
    EXPECT_TRUE(WriteOutputFile("/dev/null", "gone\n", error)) << error;
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    // Writes to /dev/full fail with ENOSPC, which shows that errors of a direct write are reported
    // too.
    EXPECT_FALSE(WriteOutputFile("/dev/full", "never\n", error));
    EXPECT_EQ(error, "No space left on device");
    EXPECT_TRUE(fs::is_character_file("/dev/full"));

    const std::string fifo = Path("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string received;
    // Opening a FIFO for writing normally waits until a reader has opened it, and the reader waits
    // for the writer, so reading needs a thread of its own.
    std::thread reader([&] { received = FileText(fifo); });
    EXPECT_TRUE(WriteOutputFile(fifo, "piped\n", error)) << error;
    // The thread fills "received" without a lock; it may be read only after the join.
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
        // Opening without appending empties the file at once, before the first row.
        EXPECT_EQ(FileText(path), "");
        ASSERT_TRUE(rows.WriteRow("a,1\n", error));
        // Visible at once, as an interrupted run would leave it.
        EXPECT_EQ(FileText(path), "a,1\n");
        // The file holds 4 bytes and the next row brings it to 8. The third row has 7 bytes, of
        // which just 2 would fit under the limit of 10, so it fails part way.
        FileSizeLimit limit(10);
        ASSERT_TRUE(rows.WriteRow("b,2\n", error));
        EXPECT_FALSE(rows.WriteRow("c,3333\n", error));
        EXPECT_EQ(error, "File too large");
    }
    // Whatever part of the third row reached the file must be gone again, or the row appended
    // below would continue a broken line.
    EXPECT_EQ(FileText(path), "a,1\nb,2\n");
    TRowFile appended;
    ASSERT_TRUE(appended.Open(path, true, error)) << error;
    ASSERT_TRUE(appended.WriteRow("d,4\n", error));
    EXPECT_EQ(FileText(path), "a,1\nb,2\nd,4\n");

    TRowFile full;
    // Opening the full device succeeds; the lack of space shows when a row is written.
    ASSERT_TRUE(full.Open("/dev/full", false, error)) << error;
    EXPECT_FALSE(full.WriteRow("x\n", error));
    EXPECT_EQ(error, "No space left on device");
}

// Two outputs of one command naming one file would mix or lose one of them; several may go to
// a device.
TEST_F(OutputFileTest, OutputsNamingOneFileAreRefused)
{
    WriteFileText(Path("h.csv"), "old\n");
    fs::create_symlink("h.csv", Path("link.csv"));
    fs::create_hard_link(Path("h.csv"), Path("hard.csv"));
    fs::create_directory(Path("sub"));
    // Equal texts are reported as "are one file", while different spellings that lead to the same
    // file, by a link, a hard link or a detour such as "sub/..", are reported as "name one file".
    // Empty names stand for no output, so two of them don't clash.
    const struct {
        std::vector<std::pair<std::string, std::string>> Outputs;
        std::string Error; // empty: allowed
    } cases[] = {
        {{{"--history", Path("h.csv")}, {"--stats", Path("h.csv")}},
         "--history " + Path("h.csv") + " and --stats " + Path("h.csv") + " are one file"},
        {{{"--history", Path("h.csv")}, {"--report", Path("r.txt")}, {"--checkpoint", Path("link.csv")}},
         "--history " + Path("h.csv") + " and --checkpoint " + Path("link.csv") + " name one file"},
        {{{"--stats", Path("hard.csv")}, {"--report", Path("h.csv")}},
         "--stats " + Path("hard.csv") + " and --report " + Path("h.csv") + " name one file"},
        // Not there yet: the same folder and name.
        {{{"--report", Path("new.txt")}, {"--checkpoint", Path("sub/../new.txt")}},
         "--report " + Path("new.txt") + " and --checkpoint " + Path("sub/../new.txt") + " name one file"},
        {{{"--checkpoint", Path("c")}, {"--save", Path("./c")}},
         "--checkpoint " + Path("c") + " and --save " + Path("./c") + " name one file"},
        {{{"--history", Path("h.csv")}, {"--stats", Path("sub/h.csv")}, {"--report", ""}, {"--checkpoint", ""}}, ""},
        {{{"--history", "/dev/null"}, {"--stats", "/dev/null"}, {"--report", "/dev/null"}}, ""},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(CheckDistinctOutputs(c.Outputs, error), c.Error.empty()) << c.Error;
        EXPECT_EQ(error, c.Error);
    }
}

// A file one process writes is refused to another, which learns the writer's pid and changes
// nothing; a replaced file stays locked across its replacements.
TEST_F(OutputFileTest, AFileBeingWrittenIsRefusedToAnotherProcess)
{
    const std::string path = Path("history.csv");
    WriteFileText(path, "run,generation\n0,0\n");
    std::string error;
    {
        // The other process holds the lock until this block ends, after which the holder must be
        // 0.
        OtherProcess writer = OtherProcess::Locking(path);
        ASSERT_TRUE(writer.Ready());
        EXPECT_EQ(OutputFileHolder(path), writer.Pid());
        TRowFile rows;
        EXPECT_FALSE(rows.Open(path, false, error));
        EXPECT_EQ(error, "is being written by process " + std::to_string(writer.Pid()) + " (it holds the file's lock)");
        // Cutting to 5 bytes would destroy data, so the lock has to be checked before the file is
        // shortened; the text compared below proves that it was.
        EXPECT_FALSE(rows.OpenCutTo(path, 5, error));
        TOutputLock lock;
        EXPECT_FALSE(lock.Acquire(path, error));
        EXPECT_EQ(FileText(path), "run,generation\n0,0\n");
    }
    EXPECT_EQ(OutputFileHolder(path), 0);

    {
        TRowFile rows;
        // 15 bytes are the header "run,generation" with its line end. The row "0,0" is cut off,
        // and the next row written takes its place.
        ASSERT_TRUE(rows.OpenCutTo(path, 15, error)) << error;
        ASSERT_TRUE(rows.WriteRow("0,1\n", error));
        EXPECT_EQ(OtherProcess::HolderSeenFrom(path), ::getpid());
        // The file now has 15 + 4 = 19 bytes. A cut can't lengthen it, so asking for 100 is an
        // error and the text stays.
        EXPECT_FALSE(rows.OpenCutTo(path, 100, error));
        EXPECT_EQ(error, "holds 19 bytes, fewer than the 100 it should");
    }
    EXPECT_EQ(FileText(path), "run,generation\n0,1\n");
    EXPECT_EQ(OtherProcess::HolderSeenFrom(path), 0);

    const std::string checkpoint = Path("run.ckpt");
    TOutputLock lock;
    ASSERT_TRUE(lock.Acquire(checkpoint, error)) << error;
    // The first round creates the checkpoint and the second replaces it. A lock tied to the
    // replaced file alone would be lost, so the holder is looked up after each write.
    for (const char* text : {"first\n", "second\n"}) {
        ASSERT_TRUE(WriteOutputFile(checkpoint, text, error)) << error;
        EXPECT_EQ(OtherProcess::HolderSeenFrom(checkpoint), ::getpid());
    }
    lock.Release();
    EXPECT_EQ(OtherProcess::HolderSeenFrom(checkpoint), 0);
    EXPECT_EQ(FileText(checkpoint), "second\n");
}

// What a killed process left beside a target goes at the next run naming it; nothing else does.
TEST_F(OutputFileTest, StaleTemporaryFilesOfTheTargetAreRemoved)
{
    // The child exits at once and is waited for, which yields the id of a process that is gone.
    // Without the wait it would remain as a zombie, whose id still counts as existing.
    const pid_t gone = ::fork();
    // Using _exit keeps the child from running the exit handlers and flushing the buffers it
    // inherited from the test process.
    if (gone == 0)
        ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    const std::string dead = std::to_string(gone);
    const std::string alive = std::to_string(::getpid());
    // The name of a leftover is made of the target's name, "partial", the id of the writing
    // process and six characters, joined by dots. It is stale when that process no longer runs.
    const std::vector<std::string> stale{"run.ckpt.partial." + dead + ".aB3xYz"};
    const std::vector<std::string> kept{
        "run.ckpt.partial." + alive + ".aB3xYz", // a write in progress
        "other.ckpt.partial." + dead + ".aB3xYz", // another target's
        "run.ckpt.partial." + dead + ".aB3x", // not of the pattern
        "run.ckpt.partial." + dead + ".aB3xYz.keep", "run.ckpt.partial.x" + dead + ".aB3xYz", "run.ckpt.aB3xYz",
    };
    for (const auto& name : stale)
        WriteFileText(Path(name), "partial");
    for (const auto& name : kept)
        WriteFileText(Path(name), "partial");
    fs::create_directory(Path("sub"));
    WriteFileText(Path("sub/run.ckpt.partial." + dead + ".aB3xYz"), "elsewhere");
    fs::create_symlink("run.ckpt", Path("link.ckpt"));

    // The link points to run.ckpt, which doesn't exist. The leftovers carry the name of the link's
    // target, so the link has to be followed even so.
    RemoveStaleTemporaryFiles(Path("link.ckpt"));
    for (const auto& name : stale)
        EXPECT_FALSE(fs::exists(Path(name))) << name;
    for (const auto& name : kept)
        EXPECT_TRUE(fs::exists(Path(name))) << name;
    // This name fits the pattern, but the file lies in another folder than the target.
    EXPECT_TRUE(fs::exists(Path("sub/run.ckpt.partial." + dead + ".aB3xYz")));
}

} // namespace
