// Output files that lose nothing. A target is checked before any work and refused when it is a
// directory, sits in a missing folder, is read-only or has no name. A regular file is replaced
// whole through a temporary file beside it and keeps its mode; a symbolic link is written
// through (the link stays, its target gets the text); a FIFO, a character device or one of the
// process's own streams (/dev/stdout, /dev/fd/N) is written to directly, never replaced.
//
// A regular file is locked while this process writes it (an advisory write lock, so that a
// second process naming it is refused with the holder's pid); a FIFO or a device takes no lock.
// The temporary file of a replacement is named "NAME.partial.PID.XXXXXX" beside the target and
// removed on every way out this process controls.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace cladogen {

// True when path can take output; otherwise error says why. Nothing is created or changed.
bool CheckOutputFile(const std::string& path, std::string& error);

// Writes the whole text to path by the rules above; false with the reason in error when it fails.
// A failed write leaves an existing regular file as it was.
bool WriteOutputFile(const std::string& path, const std::string& text, std::string& error);

// Refuses two outputs of one command that name one file, after every link is resolved (hard
// links included): false, with error naming both options. Outputs is (option, path) pairs; empty
// paths, FIFOs and devices are left out, so several outputs may go to /dev/null.
bool CheckDistinctOutputs(const std::vector<std::pair<std::string, std::string>>& Outputs, std::string& error);

// The pid of another process that holds the write lock of path's target: 0 when none does or the
// target is no regular file, -1 when one does whose pid the system does not tell.
long OutputFileHolder(const std::string& path);

// Holds the write lock of path's target while it lives, so that another process naming it is
// refused; a replacement by WriteOutputFile keeps holding it (the new file is locked before it
// takes the name). A target that does not exist yet is locked once it is written.
class TOutputLock {
public:
    TOutputLock() = default;
    ~TOutputLock();
    TOutputLock(const TOutputLock&) = delete;
    TOutputLock& operator=(const TOutputLock&) = delete;

    // False with the reason in error when another process holds the lock.
    bool Acquire(const std::string& path, std::string& error);
    void Release();

private:
    std::string target_;
};

// Removes the temporary files of replacements in progress; safe in a signal handler, for a way
// out that cannot wait for them to end.
void RemoveTemporaryFiles();

// Removes the temporary files a killed process left beside path's target: only names of the
// pattern above, only in that folder, only of processes no longer alive.
void RemoveStaleTemporaryFiles(const std::string& path);

// A file written row by row, each row at once, so that an interrupted or failed run leaves only
// whole rows: a row that does not fit is taken back from a regular file. A regular file is opened
// once, locked against other writers and appended to, so that rows are never torn or mixed.
class TRowFile {
public:
    TRowFile() = default;
    ~TRowFile();
    TRowFile(const TRowFile&) = delete;
    TRowFile& operator=(const TRowFile&) = delete;

    // Opens path, emptied or for appending; false with the reason in error (another process
    // writing it among them). Nothing is emptied unless the lock is had.
    bool Open(const std::string& path, bool append, std::string& error);
    // Opens path for appending once it is cut back to bytes; a regular file that holds fewer is
    // refused, unchanged.
    bool OpenCutTo(const std::string& path, int64_t bytes, std::string& error);
    bool IsOpen() const { return fd_ >= 0; }
    const std::string& Path() const { return path_; }
    // Writes the row (its line break included); false with the reason in error.
    bool WriteRow(const std::string& row, std::string& error);
    void Close();

private:
    bool OpenRows(const std::string& path, int64_t cut, std::string& error);
    int fd_ = -1;
    bool regular_ = false;
    bool ownStream_ = false;
    std::string path_;
};

} // namespace cladogen
