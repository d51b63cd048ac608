/*
 * Turns an output path into a checked target and writes to it in the way its kind allows. Resolve
 * sorts paths into open streams, devices, regular files and names not there yet. A whole text for
 * a file goes to a temporary file beside the target, which is then renamed over it; streams and
 * devices are written directly. Row files stay open and grow row by row, regular ones under a
 * write lock. g_locks, guarded by g_locksMutex, records the targets held through TOutputLock, and
 * g_temporaries the files to remove if the process is stopped.
 */
#include "core/output_file.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <iostream>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace cladogen {

namespace {

// Descriptor is a stream the process already has open, Missing a name that can be created in an
// existing folder, Device a FIFO or a character device.
enum class TTargetKind { Descriptor, Missing, Regular, Device };

struct TTarget {
    TTargetKind Kind = TTargetKind::Missing;
    std::string Path; // after every symbolic link
    int Descriptor = -1;
    // Permission bits of a target that exists, taken over by the file that replaces it.
    mode_t Mode = 0;
};

// "out.txt" gives ".", "/out.txt" gives "/" and "a/b/out.txt" gives "a/b".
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
            // Six digits at most keep atoi from overflowing. A name such as "/dev/fd/3x" is no
            // stream and is resolved like any other path.
            if (number.size() > 6 || number.find_first_not_of("0123456789") != std::string::npos)
                return -1;
            return std::atoi(number.c_str());
        }
    }
    return -1;
}

// For root, access succeeds even on a file of mode 0444; the test of the mode bits makes such a
// file read-only for root as well.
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
    // Recognised by name before any link is followed, so output goes through the open descriptor
    // and a file behind it is not replaced.
    if (const int descriptor = OwnStream(path); descriptor >= 0) {
        const int flags = ::fcntl(descriptor, F_GETFL);
        if (flags < 0) {
            error = "the stream is not open";
            return false;
        }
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
    // lstat looks at the name itself, so each pass follows one link; links that form a circle end
    // at the limit.
    for (int links = 0;; ++links) {
        if (links > 40) {
            error = "too many levels of symbolic links";
            return false;
        }
        if (::lstat(current.c_str(), &info) != 0) {
            if (errno != ENOENT && errno != ENOTDIR) {
                error = Reason(errno);
                return false;
            }
            // A dangling link also ends here: current is then the name it points to, so the file
            // is created there and the link stays.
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
        link.resize(static_cast<size_t>(length));
        // A relative link counts from the link's own folder: a/x pointing to ../b/y becomes
        // a/../b/y.
        current = link.front() == '/' ? link : FolderOf(current) + "/" + link;
    }
    target.Path = current;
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

// write may take only part of the data, so the loop goes on from there. The count in written also
// holds after a failure, which tells WriteRow whether part of a row has to be cut off again.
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
        // A result of 0 sets no errno and makes no progress; without this test the loop could run
        // forever.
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
    std::cout.flush();
    std::cerr.flush();
    std::fflush(stdout);
    std::fflush(stderr);
}

// The mask can only be read by setting it, so it is set to 0 and put back at once. A mask of 022
// gives mode 0644.
mode_t NewFileMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

bool CloseChecked(int descriptor, std::string& error)
{
    // Linux releases the descriptor even when close reports EINTR. Trying again could close a
    // descriptor another thread has just been given.
    if (::close(descriptor) != 0 && errno != EINTR) {
        error = Reason(errno);
        return false;
    }
    return true;
}

// The temporary files of replacements in progress, where a signal handler finds them: a slot is
// Ready once its name is complete, and only Ready names are removed.
enum : int { SlotFree = 0, SlotTaken = 1, SlotReady = 2 };
// The name lies in a fixed array, so a signal handler can read it without allocating memory or
// taking a lock.
struct TTemporarySlot {
    std::atomic<int> State{SlotFree};
    char Path[PATH_MAX]{};
};
constexpr int TemporarySlotCount = 32;
TTemporarySlot g_temporaries[TemporarySlotCount];

// Blocks the stop signals while a temporary file is created and made known, so that no signal
// comes between the two.
class TSignalBlock {
public:
    TSignalBlock()
    {
        sigset_t blocked;
        sigemptyset(&blocked);
        for (const int signal : {SIGINT, SIGTERM, SIGALRM, SIGHUP})
            sigaddset(&blocked, signal);
        ::pthread_sigmask(SIG_BLOCK, &blocked, &saved_);
    }
    ~TSignalBlock() { ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
    TSignalBlock(const TSignalBlock&) = delete;
    TSignalBlock& operator=(const TSignalBlock&) = delete;

private:
    sigset_t saved_{};
};

// Shared by CreateTemporary and RemoveStaleTemporaryFiles; files left under a different infix are
// no longer recognised as stale.
const char* const PartialInfix = ".partial.";

// A new temporary file beside Target, made known for removal: its descriptor, with its name in
// Name and its slot in Slot (-1 when every slot is taken); -1 with errno set when it fails.
int CreateTemporary(const std::string& Target, std::string& Name, int& Slot)
{
    // It has to lie in the target's folder because rename works only within one file system. The
    // process ID lets a later run find out whether the maker still lives.
    Name = Target + PartialInfix + std::to_string(::getpid()) + ".XXXXXX";
    const TSignalBlock block;
    Slot = -1;
    for (int i = 0; i < TemporarySlotCount && Name.size() < PATH_MAX; ++i) {
        int expected = SlotFree;
        // The exchange claims the slot in one step, so two threads cannot take the same one. A
        // name too long for Path gets no slot, and the write goes on without one.
        if (g_temporaries[i].State.compare_exchange_strong(expected, SlotTaken)) {
            Slot = i;
            break;
        }
    }
    const int descriptor = ::mkstemp(Name.data());
    if (Slot >= 0) {
        if (descriptor >= 0) {
            std::memcpy(g_temporaries[Slot].Path, Name.c_str(), Name.size() + 1);
            g_temporaries[Slot].State.store(SlotReady);
        } else {
            g_temporaries[Slot].State.store(SlotFree);
            Slot = -1;
        }
    }
    return descriptor;
}

// Call it only once the file has been renamed or unlinked: a freed slot is no longer seen by
// RemoveTemporaryFiles.
void ForgetTemporary(int Slot)
{
    if (Slot >= 0)
        g_temporaries[Slot].State.store(SlotFree);
}

// Write locks this process holds, by target path: the descriptor that holds it, or -1 for a
// target not written yet. A lock of POSIX is the process's and goes with the first descriptor
// of the file this process closes, so no other descriptor of a held target is ever opened here.
std::mutex g_locksMutex;
std::map<std::string, int> g_locks;

bool HeldHere(const std::string& Target)
{
    const std::lock_guard lock(g_locksMutex);
    return g_locks.count(Target) != 0;
}

// Does not wait for another holder. The zeroed start and length cover the file from its first byte
// to its end, however far it grows. After a failure errno is left for the caller.
bool LockWhole(int Descriptor)
{
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    while (::fcntl(Descriptor, F_SETLK, &lock) != 0)
        if (errno != EINTR)
            return false;
    return true;
}

// The holder of a write lock on the open file: 0 for none.
long HolderOf(int Descriptor)
{
    // F_GETLK overwrites this with the lock that stands in the way, or sets l_type to F_UNLCK if
    // none does. A holder without a usable process ID gives -1.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (::fcntl(Descriptor, F_GETLK, &lock) != 0 || lock.l_type == F_UNLCK)
        return 0;
    return lock.l_pid > 0 ? static_cast<long>(lock.l_pid) : -1;
}

std::string HeldReason(long Holder)
{
    return Holder > 0 ? "is being written by process " + std::to_string(Holder) + " (it holds the file's lock)"
                      : "is being written by another process (it holds the file's lock)";
}

// Locks the open regular file, or says who holds it.
bool LockOrSayWhy(int Descriptor, std::string& error)
{
    if (LockWhole(Descriptor))
        return true;
    // Saved first because HolderOf makes a call that can change errno. If the holder lets go in
    // between, HolderOf gives 0 and the message names no process.
    const int failure = errno;
    if (failure == EACCES || failure == EAGAIN)
        error = HeldReason(HolderOf(Descriptor));
    else
        error = Reason(failure);
    return false;
}

} // namespace

// Opens and creates nothing. It applies the rules of a replacement, so the folder of an existing
// file must be writable too.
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
    case TTargetKind::Descriptor: FlushOwnStreams(); return WriteAll(target.Descriptor, text, error);
    case TTargetKind::Device: {
        // Opening a FIFO waits until a reader has it open. O_NOCTTY keeps a terminal from becoming
        // the controlling one of this process.
        const int descriptor = ::open(target.Path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (descriptor < 0) {
            error = Reason(errno);
            return false;
        }
        const bool written = WriteAll(descriptor, text, error);
        return CloseChecked(descriptor, error) && written;
    }
    case TTargetKind::Missing:
    case TTargetKind::Regular: break;
    }
    std::string temporary;
    int slot = -1;
    const int descriptor = CreateTemporary(target.Path, temporary, slot);
    if (descriptor < 0) {
        error = Reason(errno);
        return false;
    }
    // mkstemp creates the file with mode 0600, so the final permissions have to be set explicitly:
    // the old file's, or those the umask leaves to a new one.
    const mode_t mode = target.Kind == TTargetKind::Regular ? target.Mode : NewFileMode();
    // Steps that begin with "done &&" are skipped after a failure; the comma expression stores the
    // reason and yields false.
    bool done = ::fchmod(descriptor, mode) == 0 || (error = Reason(errno), false);
    done = done && WriteAll(descriptor, text, error);
    // The data must reach the disk before the rename, or a crash could leave the target's name on
    // an incomplete file.
    done = done && (::fsync(descriptor) == 0 || (error = Reason(errno), false));
    // A held target stays held: the new file is locked before it takes the name, and the old
    // one let go after.
    std::unique_lock held(g_locksMutex);
    // For a held target the mutex stays locked to the end, so Acquire and Release cannot change or
    // erase this entry while the file is being swapped.
    const auto lock = g_locks.find(target.Path);
    const bool keep = lock != g_locks.end();
    if (!keep)
        held.unlock();
    done = done && (!keep || LockWhole(descriptor) || (error = Reason(errno), false));
    if (!keep || !done)
        done = CloseChecked(descriptor, error) && done;
    done = done && (::rename(temporary.c_str(), target.Path.c_str()) == 0 || (error = Reason(errno), false));
    if (!done) {
        if (keep)
            ::close(descriptor);
        ::unlink(temporary.c_str());
    } else if (keep) {
        // -1 means that the target did not exist when it was acquired and has not been written
        // since, so there is no old descriptor.
        if (lock->second >= 0)
            ::close(lock->second);
        lock->second = descriptor;
    }
    ForgetTemporary(slot);
    return done;
}

bool CheckDistinctOutputs(const std::vector<std::pair<std::string, std::string>>& Outputs, std::string& error)
{
    // A file is known by its device and inode; one not there yet by its folder's and its name.
    struct TIdentity {
        dev_t Device = 0;
        ino_t Inode = 0;
        std::string Name;
        bool operator==(const TIdentity&) const = default;
    };
    std::vector<std::pair<size_t, TIdentity>> seen;
    for (size_t i = 0; i < Outputs.size(); ++i) {
        const auto& [option, path] = Outputs[i];
        TTarget target;
        std::string ignored;
        // Paths that cannot be resolved are passed over, not reported; so are streams and devices
        // below, which several outputs may share.
        if (path.empty() || !Resolve(path, false, target, ignored))
            continue;
        TIdentity identity;
        struct stat info {};
        if (target.Kind == TTargetKind::Regular) {
            if (::stat(target.Path.c_str(), &info) != 0)
                continue;
            identity.Device = info.st_dev;
            identity.Inode = info.st_ino;
        } else if (target.Kind == TTargetKind::Missing) {
            const std::string folder = FolderOf(target.Path);
            if (::stat(folder.c_str(), &info) != 0)
                continue;
            identity.Device = info.st_dev;
            identity.Inode = info.st_ino;
            const auto slash = target.Path.rfind('/');
            // Missing "out.txt" and "./out.txt" both give the inode of "." and the name "out.txt",
            // so they clash. An existing file leaves Name empty and so never equals a missing one;
            // two hard links to it share an inode and do clash.
            identity.Name = slash == std::string::npos ? target.Path : target.Path.substr(slash + 1);
        } else {
            continue;
        }
        for (const auto& [earlier, known] : seen)
            if (known == identity) {
                const auto& [first, firstPath] = Outputs[earlier];
                error = first + " " + firstPath + " and " + option + " " + path +
                        (firstPath == path ? " are one file" : " name one file");
                return false;
            }
        seen.emplace_back(i, identity);
    }
    return true;
}

long OutputFileHolder(const std::string& path)
{
    TTarget target;
    std::string ignored;
    // A target held here must not be opened: closing that descriptor would drop this process's own
    // lock, which F_GETLK would not report anyway.
    if (!Resolve(path, false, target, ignored) || target.Kind != TTargetKind::Regular || HeldHere(target.Path))
        return 0;
    const int descriptor = ::open(target.Path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0)
        return 0;
    const long holder = HolderOf(descriptor);
    ::close(descriptor);
    return holder;
}

TOutputLock::~TOutputLock()
{
    Release();
}

bool TOutputLock::Acquire(const std::string& path, std::string& error)
{
    // An object holds one target at a time; the earlier one is let go even if the new path is then
    // refused.
    Release();
    TTarget target;
    if (!Resolve(path, true, target, error))
        return false;
    // Streams and devices are not locked; success here means only that they can be written to.
    if (target.Kind != TTargetKind::Regular && target.Kind != TTargetKind::Missing)
        return true;
    const std::lock_guard held(g_locksMutex);
    if (g_locks.count(target.Path) != 0) {
        error = "is written by another output of this process";
        return false;
    }
    int descriptor = -1;
    if (target.Kind == TTargetKind::Regular) {
        descriptor = ::open(target.Path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
        if (descriptor < 0) {
            error = Reason(errno);
            return false;
        }
        if (!LockOrSayWhy(descriptor, error)) {
            ::close(descriptor);
            return false;
        }
    }
    // A missing target is entered with -1. That already refuses a second output of this process,
    // while the lock on the file itself comes with the first WriteOutputFile.
    g_locks[target.Path] = descriptor;
    target_ = target.Path;
    return true;
}

void TOutputLock::Release()
{
    if (target_.empty())
        return;
    const std::lock_guard held(g_locksMutex);
    if (const auto lock = g_locks.find(target_); lock != g_locks.end()) {
        if (lock->second >= 0)
            ::close(lock->second);
        g_locks.erase(lock);
    }
    target_.clear();
}

// Uses only lock-free loads and unlink, so it can run in a signal handler. The slots are left as
// they are.
void RemoveTemporaryFiles()
{
    for (TTemporarySlot& slot : g_temporaries)
        if (slot.State.load() == SlotReady)
            ::unlink(slot.Path);
}

void RemoveStaleTemporaryFiles(const std::string& path)
{
    TTarget target;
    std::string ignored;
    if (!Resolve(path, false, target, ignored) ||
        (target.Kind != TTargetKind::Regular && target.Kind != TTargetKind::Missing))
        return;
    const std::string folder = FolderOf(target.Path);
    const auto slash = target.Path.rfind('/');
    const std::string prefix =
        (slash == std::string::npos ? target.Path : target.Path.substr(slash + 1)) + PartialInfix;
    DIR* directory = ::opendir(folder.c_str());
    if (!directory)
        return;
    while (const dirent* entry = ::readdir(directory)) {
        const std::string name = entry->d_name;
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        // PID.XXXXXX, as mkstemp completes it.
        const std::string rest = name.substr(prefix.size());
        const auto dot = rest.find('.');
        // For "out.txt.partial.1234.aB3xYz" rest is "1234.aB3xYz": the dot is at 4 and the length
        // is 4 + 7 = 11. At most nine digits keep the number within the range of pid_t.
        if (dot == std::string::npos || dot == 0 || dot > 9 || rest.size() != dot + 7 ||
            rest.find_first_not_of("0123456789") != dot)
            continue;
        if (rest.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", dot + 1) !=
            std::string::npos)
            continue;
        const long pid = std::atol(rest.substr(0, dot).c_str());
        if (pid <= 0 || pid == static_cast<long>(::getpid()))
            continue;
        // Signal 0 only asks whether the process exists. ESRCH alone proves it gone; EPERM means
        // it lives under another user, so its file stays.
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)
            continue;
        const std::string stale = folder + "/" + name;
        struct stat info {};
        if (::lstat(stale.c_str(), &info) == 0 && S_ISREG(info.st_mode))
            ::unlink(stale.c_str());
    }
    ::closedir(directory);
}

TRowFile::~TRowFile()
{
    Close();
}

bool TRowFile::Open(const std::string& path, bool append, std::string& error)
{
    // OpenRows takes the length to keep: -1 leaves the content alone, 0 empties the file.
    return OpenRows(path, append ? -1 : 0, error);
}

bool TRowFile::OpenCutTo(const std::string& path, int64_t bytes, std::string& error)
{
    return OpenRows(path, bytes, error);
}

bool TRowFile::OpenRows(const std::string& path, int64_t cut, std::string& error)
{
    Close();
    TTarget target;
    if (!Resolve(path, false, target, error))
        return false;
    int descriptor = -1;
    switch (target.Kind) {
    case TTargetKind::Descriptor:
        FlushOwnStreams();
        // Close then closes this copy and not the process's own stream. The lowest number allowed
        // is 3, so the copy cannot land on a standard stream that happens to be closed.
        descriptor = ::fcntl(target.Descriptor, F_DUPFD_CLOEXEC, 3);
        break;
    case TTargetKind::Device: descriptor = ::open(target.Path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC); break;
    case TTargetKind::Missing:
    case TTargetKind::Regular:
        // Emptied only once the lock is had, so that a file another process writes stays as it is.
        descriptor = ::open(target.Path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
        break;
    }
    if (descriptor < 0) {
        error = Reason(errno);
        return false;
    }
    const bool regular = target.Kind == TTargetKind::Missing || target.Kind == TTargetKind::Regular;
    if (regular) {
        bool ready = LockOrSayWhy(descriptor, error);
        struct stat info {};
        // A file of 80 bytes with a cut of 100 is refused, since ftruncate would pad it with zero
        // bytes. One of 120 bytes loses its last 20.
        if (ready && cut > 0 && (::fstat(descriptor, &info) != 0 || info.st_size < cut)) {
            error = "holds " + std::to_string(info.st_size) + " bytes, fewer than the " + std::to_string(cut) +
                    " it should";
            ready = false;
        }
        if (ready && cut >= 0 && ::ftruncate(descriptor, cut) != 0) {
            error = Reason(errno);
            ready = false;
        }
        if (!ready) {
            ::close(descriptor);
            return false;
        }
    }
    fd_ = descriptor;
    regular_ = regular;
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
    // Text this process printed earlier may still sit in a buffer; it has to go out first to keep
    // the order.
    if (ownStream_)
        FlushOwnStreams();
    // Appended, and the lock keeps other writers out, so the end found here is where the row goes.
    const off_t end = regular_ ? ::lseek(fd_, 0, SEEK_END) : 0;
    size_t written = 0;
    if (WriteAll(fd_, row.data(), row.size(), written, error))
        return true;
    // Takes back the part of a row that was written, say 40 of 100 bytes on a full disk, so the
    // file still ends with a whole row. Streams and devices cannot be cut back.
    if (regular_ && written > 0 && end >= 0)
        (void)::ftruncate(fd_, end);
    return false;
}

void TRowFile::Close()
{
    if (fd_ >= 0)
        ::close(fd_);
    // Marks the file as closed, so another Close or the destructor does nothing and WriteRow
    // refuses. For a regular file, closing also gave up the lock.
    fd_ = -1;
}

} // namespace cladogen
