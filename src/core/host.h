// What the toolkit needs of the desktop, behind one small interface: a headless implementation
// lives here, the Qt one in the qt layer. The toolkit reaches the current host through Host().
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace cladogen {

class THost {
public:
    virtual ~THost() = default;

    // Runs pending user-interface events; their handlers run nested inside the caller.
    virtual void ProcessMessages() = 0;
    // True once the program is shutting down; safe to ask from any thread.
    virtual bool Terminated() const = 0;
    virtual void ShowMessage(const std::string& text) = 0;
    // A failure the user must see; on the desktop a box with the warning icon, not the note's.
    virtual void ShowError(const std::string& text) { ShowMessage(text); }

    // Milliseconds of a monotonic clock; only differences mean anything.
    virtual uint32_t TimeGetTime() const;
    // Suspends the thread; 0 gives up the rest of the time slice.
    virtual void Sleep(int milliseconds);

    int ParamCount() const;                 // arguments after the program name
    std::string ParamStr(int index) const;  // 0 is the program, "" beyond the last
    void SetCommandLine(int argc, const char* const* argv);
    void SetCommandLine(std::vector<std::string> arguments);

    virtual bool FileExists(const std::string& path) const;
    // The lines of a text file, split at CR LF, LF or CR; false when it cannot be read.
    virtual bool ReadLines(const std::string& path, std::vector<std::string>& lines) const;
    // Writes the lines, each ended by a line break; false when the file cannot be written.
    virtual bool WriteLines(const std::string& path, const std::vector<std::string>& lines) const;
    // The same by the rules of output files (core/output_file.h): a regular file is replaced
    // through a new file beside it, so that a failed write leaves it as it was; a link is written
    // through, a FIFO or a device directly. The reason of a failure goes to error.
    bool WriteLinesReplacing(const std::string& path, const std::vector<std::string>& lines) const;
    virtual bool WriteLinesReplacing(const std::string& path, const std::vector<std::string>& lines,
                                     std::string& error) const;

private:
    std::vector<std::string> arguments_;
};

// A stop that cannot wait for the work in hand to end (a stop signal whose generation never came
// to an end): every headless host reports Terminated from then on. Safe in a signal handler.
void RequestUrgentStop();
void ClearUrgentStop();
bool UrgentStopRequested();

// Host for command-line runs and tests: no events to process, messages go to stderr.
class THeadlessHost : public THost {
public:
    void ProcessMessages() override;
    bool Terminated() const override { return terminated_ || UrgentStopRequested(); }
    void ShowMessage(const std::string& text) override;

    void Terminate() { terminated_ = true; }

private:
    std::atomic<bool> terminated_ = false;
};

// Splits text at CR LF, LF or CR; a final line break does not start another line.
std::vector<std::string> SplitLines(const std::string& text);

// The current host; on a worker thread, that thread's quiet host.
THost& Host();
// Makes host the current one (not owned); nullptr returns to the built-in headless host.
void SetHost(THost* host);
// Gives the calling thread a host of its own for work done for the program (evaluations): it
// processes no events, writes messages to stderr and reports the current host's shutdown flag.
void BecomeWorkerThread();
// True on a thread that called BecomeWorkerThread, or inside a TWorkerThreadScope.
bool OnWorkerThread();

// While it lives, the calling thread works as a worker thread does: for the evaluations the
// window's thread takes on between two passes over its events.
class TWorkerThreadScope {
public:
    TWorkerThreadScope();
    ~TWorkerThreadScope();
    TWorkerThreadScope(const TWorkerThreadScope&) = delete;
    TWorkerThreadScope& operator=(const TWorkerThreadScope&) = delete;

private:
    THost* previous_;
};

} // namespace cladogen
