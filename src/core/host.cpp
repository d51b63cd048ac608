/*
 * Gives the program one current host and each worker thread a quiet one of its own. Host() takes
 * the calling thread's worker pointer first, then the host set with SetHost, then a built-in
 * default. Worker hosts ask the program's host whether it is shutting down, so a stop reaches
 * their threads too. The urgent stop is a separate process-wide flag. Files are read and written
 * as whole lists of lines.
 */
#include "core/host.h"

#include "core/output_file.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <sys/stat.h>
#include <thread>


namespace cladogen {

namespace {

THeadlessHost& DefaultHost()
{
    static THeadlessHost host;
    return host;
}

THost* g_host = nullptr;

// Written from a signal handler: lock-free, so the write is safe there.
std::atomic<bool> g_urgentStop = false;
static_assert(std::atomic<bool>::is_always_lock_free);

// Leaves out the worker pointer that Host() looks at first: a worker's host asking through Host()
// would get itself back and recurse without end.
THost& ProgramHost()
{
    return g_host ? *g_host : DefaultHost();
}

// A worker's host: quiet, but it sees the program shutting down.
class TWorkerHost : public THeadlessHost {
public:
    bool Terminated() const override { return ProgramHost().Terminated(); }
};

thread_local THost* t_workerHost = nullptr;

THost& ThreadWorkerHost()
{
    // Built at the thread's first call and destroyed with the thread, so a pointer to it must not
    // outlive the thread.
    thread_local TWorkerHost host;
    return host;
}

} // namespace

uint32_t THost::TimeGetTime() const
{
    // The cast wraps after 2^32 ms, about 49.7 days. Unsigned subtraction still gives the right
    // span: from 4294967290 to 4 is 10.
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

void THost::Sleep(int milliseconds)
{
    if (milliseconds <= 0)
        std::this_thread::yield();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

int THost::ParamCount() const
{
    return arguments_.empty() ? 0 : static_cast<int>(arguments_.size()) - 1;
}

std::string THost::ParamStr(int index) const
{
    if (index < 0 || index >= static_cast<int>(arguments_.size()))
        return {};
    return arguments_[static_cast<size_t>(index)];
}

void THost::SetCommandLine(int argc, const char* const* argv)
{
    std::vector<std::string> arguments;
    // A null argument becomes "", since a std::string must not be built from a null pointer.
    for (int i = 0; i < argc; ++i)
        arguments.emplace_back(argv[i] ? argv[i] : "");
    SetCommandLine(std::move(arguments));
}

void THost::SetCommandLine(std::vector<std::string> arguments)
{
    arguments_ = std::move(arguments);
}

bool THost::FileExists(const std::string& path) const
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool THost::ReadLines(const std::string& path, std::vector<std::string>& lines) const
{
    if (!FileExists(path))
        return false;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream text;
    text << in.rdbuf();
    // An empty file sets the fail bit of text, not of in, so it counts as read and gives no lines.
    if (in.bad())
        return false;
    lines = SplitLines(text.str());
    return true;
}

bool THost::WriteLines(const std::string& path, const std::vector<std::string>& lines) const
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    for (const auto& line : lines)
        out << line << '\n';
    // Buffered data may fail only when it goes out, so it is flushed before the state is returned.
    out.flush();
    return static_cast<bool>(out);
}

bool THost::WriteLinesReplacing(const std::string& path, const std::vector<std::string>& lines) const
{
    std::string error;
    return WriteLinesReplacing(path, lines, error);
}

bool THost::WriteLinesReplacing(const std::string& path, const std::vector<std::string>& lines,
                                std::string& error) const
{
    std::string text;
    for (const auto& line : lines)
        text.append(line).append(1, '\n');
    return WriteOutputFile(path, text, error);
}

void RequestUrgentStop()
{
    g_urgentStop.store(true, std::memory_order_relaxed);
}

void ClearUrgentStop()
{
    g_urgentStop.store(false, std::memory_order_relaxed);
}

bool UrgentStopRequested()
{
    return g_urgentStop.load(std::memory_order_relaxed);
}

void THeadlessHost::ProcessMessages() {}

void THeadlessHost::ShowMessage(const std::string& text)
{
    // Named like every other message of a command-line program.
    std::string program = ParamStr(0);
    if (const auto slash = program.rfind('/'); slash != std::string::npos)
        program.erase(0, slash + 1);
    std::cerr << (program.empty() ? "" : program + ": ") << text << '\n';
}

// "a\r\nb\n\nc" gives "a", "b", "" and "c"; empty text gives no lines at all.
std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::string line;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(std::move(line));
            // A moved-from string has an unspecified value, so it is emptied before the next line
            // is gathered.
            line.clear();
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            line += c;
        }
    }
    if (!line.empty())
        lines.push_back(std::move(line));
    return lines;
}

THost& Host()
{
    return t_workerHost ? *t_workerHost : ProgramHost();
}

void BecomeWorkerThread()
{
    t_workerHost = &ThreadWorkerHost();
}

TWorkerThreadScope::TWorkerThreadScope() : previous_(t_workerHost)
{
    // The pointer found before is put back at the end, so scopes can nest and a worker thread
    // stays one.
    t_workerHost = &ThreadWorkerHost();
}

TWorkerThreadScope::~TWorkerThreadScope()
{
    t_workerHost = previous_;
}

bool OnWorkerThread()
{
    return t_workerHost != nullptr;
}

void SetHost(THost* host)
{
    g_host = host;
}

} // namespace cladogen
