/*
 * Turns a path into a place that can take output and then writes to it. Resolve runs first in
 * every public entry point that takes a path and fills a TTarget, whose Kind picks the route.
 * Whole-text output goes straight to a stream or device, or into a temporary file renamed over the
 * target. TRowFile resolves its path the same way, but keeps one descriptor open between rows.
 * Failures come back as false with the reason in error.
 */
#include "core/output_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

namespace cladogen {

namespace {

enum class TTargetKind { Descriptor, Missing, Regular, Device };

// Filled by Resolve. Descriptor is set just for the Descriptor kind, and Mode just for a path that
// exists. For Missing, Path is where the file will be created, which may be the far end of a
// dangling link.
struct TTarget {
    TTargetKind Kind = TTargetKind::Missing;
    std::string Path;  // after every symbolic link
    int Descriptor = -1;
    mode_t Mode = 0;
};

// "a.txt" gives ".", "/a.txt" gives "/" and "/x/a.txt" gives "/x".
std::string FolderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string Reason(int error)
{
    return std::strerror(error);
}

// The descriptor a name of the process's own streams stands for, or -1.
int OwnStream(const std::string& path)
{
    if (path == "/dev/stdout")
        return 1;
    if (path == "/dev/stderr")
        return 2;
    for (const char* prefix : {"/dev/fd/", "/proc/self/fd/"}) {
        const std::string start(prefix);
        if (path.size() > start.size() && path.compare(0, start.size(), start) == 0) {
            const std::string number = path.substr(start.size());
            // Six digits at most keep atoi within the range of int. A name such as "/dev/fd/3x"
            // gives -1 and is then resolved like an ordinary path.
            if (number.size() > 6 || number.find_first_not_of("0123456789") != std::string::npos)
                return -1;
            return std::atoi(number.c_str());
        }
    }
    return -1;
}

// The mode bits are tested as well because access grants root nearly everything: a file with mode
// 0444 is refused even for root.
bool Writable(const std::string& path, const struct stat& info)
{
    return ::access(path.c_str(), W_OK) == 0 && (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

// Finds what path names, following symbolic links, and whether output may go there. Replacing
// also needs its folder writable, for the temporary file.
bool Resolve(const std::string& path, bool replacing, TTarget& target, std::string& error)
{
    if (path.empty()) {
        error = "no file name was given";
        return false;
    }
    // This comes before links are followed. Otherwise /dev/stdout redirected to a regular file
    // would resolve to that file, which would then be replaced instead of written to.
    if (const int descriptor = OwnStream(path); descriptor >= 0) {
        const int flags = ::fcntl(descriptor, F_GETFL);
        if (flags < 0) {
            error = "the stream is not open";
            return false;
        }
        // The access mode is a field, not a set of flags, and O_RDONLY is 0 on Linux, so it must
        // be masked out and compared.
        if ((flags & O_ACCMODE) == O_RDONLY) {
            error = "the stream is not open for writing";
            return false;
        }
        target.Kind = TTargetKind::Descriptor;
        target.Descriptor = descriptor;
        target.Path = path;
        return true;
    }
    if (path.back() == '/') {
        error = "is a folder name";
        return false;
    }
    std::string current = path;
    struct stat info {};
    // Links are followed by hand so that the final name is known even when nothing exists there.
    // Renaming onto the link's own name would replace the link.
    for (int links = 0;; ++links) {
        // A cycle such as a -> b -> a has no end, so the count stops it.
        if (links > 40) {
            error = "too many levels of symbolic links";
            return false;
        }
        if (::lstat(current.c_str(), &info) != 0) {
            // Both codes go on to the folder checks, which give a clearer reason: for
            // "notes.txt/x", where notes.txt is a file, the error says that notes.txt is not a
            // folder.
            if (errno != ENOENT && errno != ENOTDIR) {
                error = Reason(errno);
                return false;
            }
            const std::string folder = FolderOf(current);
            struct stat folderInfo {};
            if (::stat(folder.c_str(), &folderInfo) != 0) {
                error = "its folder " + folder + " doesn't exist";
                return false;
            }
            if (!S_ISDIR(folderInfo.st_mode)) {
                error = folder + " is not a folder";
                return false;
            }
            if (::access(folder.c_str(), W_OK | X_OK) != 0) {
                error = "its folder " + folder + " is read-only";
                return false;
            }
            target.Kind = TTargetKind::Missing;
            target.Path = current;
            return true;
        }
        if (!S_ISLNK(info.st_mode))
            break;
        std::string link(4096, '\0');
        const ssize_t length = ::readlink(current.c_str(), link.data(), link.size());
        if (length < 0) {
            error = Reason(errno);
            return false;
        }
        // readlink adds no terminating zero; its return value alone tells where the name ends.
        link.resize(static_cast<size_t>(length));
        // A relative link counts from the folder that holds the link, not from the working
        // directory: /a/b pointing to c leads to /a/c.
        current = link.front() == '/' ? link : FolderOf(current) + "/" + link;
    }
    target.Path = current;
    // Keeps the permission, setuid, setgid and sticky bits and drops the file type, so the value
    // can go to fchmod.
    target.Mode = info.st_mode & 07777;
    if (S_ISDIR(info.st_mode)) {
        error = "is a directory";
        return false;
    }
    if (S_ISREG(info.st_mode)) {
        if (!Writable(current, info)) {
            error = "is read-only";
            return false;
        }
        if (replacing && ::access(FolderOf(current).c_str(), W_OK | X_OK) != 0) {
            error = "its folder " + FolderOf(current) + " is read-only";
            return false;
        }
        target.Kind = TTargetKind::Regular;
        return true;
    }
    if (S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode)) {
        if (!Writable(current, info)) {
            error = "is read-only";
            return false;
        }
        target.Kind = TTargetKind::Device;
        return true;
    }
    error = "is neither a file, a FIFO nor a character device";
    return false;
}

// Loops because write may take fewer bytes than it was given. On failure, written still tells how
// many bytes went out, which WriteRow needs to decide whether there is anything to take back.
bool WriteAll(int descriptor, const char* data, size_t size, size_t& written, std::string& error)
{
    written = 0;
    while (written < size) {
        const ssize_t n = ::write(descriptor, data + written, size - written);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = Reason(errno);
            return false;
        }
        // Without this check a write that makes no progress would loop forever.
        if (n == 0) {
            error = "nothing more could be written";
            return false;
        }
        written += static_cast<size_t>(n);
    }
    return true;
}

bool WriteAll(int descriptor, const std::string& text, std::string& error)
{
    size_t written = 0;
    return WriteAll(descriptor, text.data(), text.size(), written, error);
}

// What this process's buffered streams hold goes out before anything written past them.
void FlushOwnStreams()
{
    // The C++ streams go first: while they are synchronised with stdio, their text may land in the
    // stdio buffers, which are emptied next.
    std::cout.flush();
    std::cerr.flush();
    std::fflush(stdout);
    std::fflush(stderr);
}

// The umask can only be read by setting it, so it is put back at once. A mask of 022 gives 0644.
mode_t NewFileMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

bool CloseChecked(int descriptor, std::string& error)
{
    // close can report a write error that was held back until then. An interrupted close counts as
    // done, since on Linux the descriptor is already released and a retry could hit another file.
    if (::close(descriptor) != 0 && errno != EINTR) {
        error = Reason(errno);
        return false;
    }
    return true;
}

} // namespace

bool CheckOutputFile(const std::string& path, std::string& error)
{
    TTarget target;
    return Resolve(path, true, target, error);
}

bool WriteOutputFile(const std::string& path, const std::string& text, std::string& error)
{
    TTarget target;
    if (!Resolve(path, true, target, error))
        return false;
    switch (target.Kind) {
    case TTargetKind::Descriptor:
        FlushOwnStreams();
        return WriteAll(target.Descriptor, text, error);
    case TTargetKind::Device: {
        const int descriptor = ::open(target.Path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (descriptor < 0) {
            error = Reason(errno);
            return false;
        }
        const bool written = WriteAll(descriptor, text, error);
        // The close stands first so that it runs even when the write failed.
        return CloseChecked(descriptor, error) && written;
    }
    case TTargetKind::Missing:
    case TTargetKind::Regular:
        break;
    }
    // The temporary file sits beside the target because rename can't cross file systems.
    std::string temporary = target.Path + ".XXXXXX";
    const int descriptor = ::mkstemp(temporary.data());
    if (descriptor < 0) {
        error = Reason(errno);
        return false;
    }
    const mode_t mode = target.Kind == TTargetKind::Regular ? target.Mode : NewFileMode();
    // mkstemp creates the file with mode 0600, so the wanted mode is set here. In each step the
    // comma expression stores the reason and yields false, and the steps after it are skipped.
    bool done = ::fchmod(descriptor, mode) == 0 || (error = Reason(errno), false);
    done = done && WriteAll(descriptor, text, error);
    // The data must reach the disk before the rename; otherwise a crash could leave the target's
    // name on an incomplete file.
    done = done && (::fsync(descriptor) == 0 || (error = Reason(errno), false));
    done = CloseChecked(descriptor, error) && done;
    done = done && (::rename(temporary.c_str(), target.Path.c_str()) == 0 || (error = Reason(errno), false));
    if (!done)
        ::unlink(temporary.c_str());
    return done;
}

TRowFile::~TRowFile()
{
    Close();
}

bool TRowFile::Open(const std::string& path, bool append, std::string& error)
{
    // The previous file is closed before the new path is checked, so a failed Open leaves the
    // object closed.
    Close();
    TTarget target;
    if (!Resolve(path, false, target, error))
        return false;
    int descriptor = -1;
    switch (target.Kind) {
    case TTargetKind::Descriptor:
        FlushOwnStreams();
        // A duplicate is taken so that Close doesn't shut the process's own stream. Starting at 3
        // keeps it off the standard descriptors.
        descriptor = ::fcntl(target.Descriptor, F_DUPFD_CLOEXEC, 3);
        break;
    case TTargetKind::Device:
        descriptor = ::open(target.Path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        break;
    case TTargetKind::Missing:
    case TTargetKind::Regular:
        descriptor = ::open(target.Path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC), 0666);
        break;
    }
    if (descriptor < 0) {
        error = Reason(errno);
        return false;
    }
    fd_ = descriptor;
    regular_ = target.Kind == TTargetKind::Missing || target.Kind == TTargetKind::Regular;
    ownStream_ = target.Kind == TTargetKind::Descriptor;
    path_ = path;
    return true;
}

bool TRowFile::WriteRow(const std::string& row, std::string& error)
{
    if (fd_ < 0) {
        error = "the file is not open";
        return false;
    }
    // Repeated for each row, since the program may have printed something in between.
    if (ownStream_)
        FlushOwnStreams();
    // Remembers where the row begins. With 100 bytes in the file and 12 bytes of a row written
    // before the disk fills up, the file is cut back to 100.
    const off_t end = regular_ ? ::lseek(fd_, 0, SEEK_END) : 0;
    size_t written = 0;
    if (WriteAll(fd_, row.data(), row.size(), written, error))
        return true;
    if (regular_ && written > 0 && end >= 0 && ::ftruncate(fd_, end) == 0)
        ::lseek(fd_, end, SEEK_SET);
    return false;
}

void TRowFile::Close()
{
    if (fd_ >= 0)
        ::close(fd_);
    // Makes a second Close harmless: the old number may by then belong to another file.
    fd_ = -1;
}

} // namespace cladogen
