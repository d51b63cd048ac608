/*
 * Initializes the toolkit once for all tests.
 */
#include "genome/toolkit.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // Removes GoogleTest's flags from argv.
    testing::InitGoogleTest(&argc, argv);
    cladogen::InitializeToolkit();
    return RUN_ALL_TESTS();
}
