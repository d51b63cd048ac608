// Shared helpers of the tests.
#pragma once

#include "core/errors.h"

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

// The statement fails with the toolkit's assertion carrying exactly this message.
#define EXPECT_FAILS_WITH(statement, message)                                              \
    do {                                                                                   \
        try {                                                                              \
            statement;                                                                     \
            ADD_FAILURE() << "no failure, expected \"" << (message) << "\"";               \
        } catch (const ::cladogen::EAssertionFailed& failure_) {                           \
            EXPECT_EQ(std::string(failure_.what()), std::string(message));                 \
        }                                                                                  \
    } while (false)

// A file's bytes, empty when it cannot be read.
inline std::string FileText(const std::filesystem::path& Path)
{
    std::ifstream in(Path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void WriteFileText(const std::filesystem::path& Path, const std::string& Text)
{
    std::ofstream(Path, std::ios::binary) << Text;
}

// Another process, made by fork, that does only system calls: async-signal-safe, so that the
// threads of this test process cannot leave it stuck.
class OtherProcess {
public:
    // Locks Path for writing as another writer would, and keeps it until Release.
    static OtherProcess Locking(const std::string& Path)
    {
        return OtherProcess([&Path](int reply, int wait) {
            const int descriptor = ::open(Path.c_str(), O_WRONLY | O_CREAT, 0644);
            struct flock lock {};
            lock.l_type = F_WRLCK;
            lock.l_whence = SEEK_SET;
            const char done = descriptor >= 0 && ::fcntl(descriptor, F_SETLK, &lock) == 0 ? 'y' : 'n';
            (void)!::write(reply, &done, 1);
            char ignored;
            (void)!::read(wait, &ignored, 1);
        });
    }
    // The pid of the process whose write lock Path has, as another process sees it: 0 for none.
    static long HolderSeenFrom(const std::string& Path)
    {
        long holder = -2;
        OtherProcess probe([&Path](int reply, int) {
            const int descriptor = ::open(Path.c_str(), O_RDONLY);
            struct flock lock {};
            lock.l_type = F_WRLCK;
            lock.l_whence = SEEK_SET;
            long pid = -1;
            if (descriptor >= 0 && ::fcntl(descriptor, F_GETLK, &lock) == 0)
                pid = lock.l_type == F_UNLCK ? 0 : lock.l_pid;
            (void)!::write(reply, &pid, sizeof pid);
        });
        EXPECT_EQ(::read(probe.reply_, &holder, sizeof holder), static_cast<ssize_t>(sizeof holder));
        return holder;
    }

    OtherProcess(OtherProcess&& other) noexcept
        : pid_(std::exchange(other.pid_, -1)), reply_(other.reply_), wait_(other.wait_)
    {
    }
    ~OtherProcess() { Release(); }

    bool Ready()
    {
        char done = 'n';
        return ::read(reply_, &done, 1) == 1 && done == 'y';
    }
    pid_t Pid() const { return pid_; }
    void Release()
    {
        if (pid_ < 0)
            return;
        ::close(wait_);
        ::waitpid(pid_, nullptr, 0);
        ::close(reply_);
        pid_ = -1;
    }

private:
    template <typename Work>
    explicit OtherProcess(Work&& work)
    {
        int reply[2];
        int wait[2];
        EXPECT_EQ(::pipe(reply), 0);
        EXPECT_EQ(::pipe(wait), 0);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(reply[0]);
            ::close(wait[1]);
            work(reply[1], wait[0]);
            ::_exit(0);
        }
        ::close(reply[1]);
        ::close(wait[0]);
        reply_ = reply[0];
        wait_ = wait[1];
    }

    pid_t pid_ = -1;
    int reply_ = -1;
    int wait_ = -1;
};
