// Shared helpers of the tests.
#pragma once

#include "core/errors.h"

#include <gtest/gtest.h>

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
