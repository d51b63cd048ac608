// Shared helpers of the tests.
#pragma once

#include "core/errors.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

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
