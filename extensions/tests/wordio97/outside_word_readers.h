// The outside readers the Word exports' tests check written files with: antiword, found at
// Debian's path or along PATH, run without a shell.
#pragma once

#include "core/tests/outside_tools.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace Word97Fixture {

// antiword, or empty when it is not installed.
inline std::string AntiwordProgram() {
    return TestChild::OutsideProgram("/usr/bin/antiword", "antiword");
}

// antiword reads the file and finds each of the words in its text.
inline void ExpectAntiwordReads(const std::string& antiword, const std::string& path,
                                std::initializer_list<const char*> words) {
    const auto read = TestChild::RunOutsideTool({antiword, path});
    EXPECT_EQ(read.exitCode, 0) << read.output;
    for (const char* word : words)
        EXPECT_NE(read.output.find(word), std::string::npos) << word << "\n" << read.output;
}

} // namespace Word97Fixture
