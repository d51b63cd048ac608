// Errors of the toolkit: the assertion that ends an operation with a fixed English message, and
// the silent abort that leaves an operation without any message at all.
#pragma once

#include <stdexcept>
#include <string>

namespace cladogen {

// A broken precondition or invariant; what() is the message shown to the user.
class EAssertionFailed : public std::runtime_error {
public:
    explicit EAssertionFailed(const std::string& message) : std::runtime_error(message) {}
};

// Leaves the current operation; every message loop and guarded slot discards it quietly.
class EAbort : public std::exception {
public:
    const char* what() const noexcept override { return "Operation aborted"; }
};

[[noreturn]] void Fail(const std::string& message);
[[noreturn]] void Abort();

inline void Check(bool condition, const char* message)
{
    if (!condition)
        Fail(message);
}

} // namespace cladogen
