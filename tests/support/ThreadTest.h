#pragma once

#include <gtest/gtest.h>

// A test that starts threads of its own, or has the code under test run beside a thread it
// starts: defined with these instead of TEST and TEST_F, it runs in the ThreadSanitizer stage as
// well (tests/CMakeLists.txt reads the names from the sources; ThreadTestsAreMarked checks that
// no test starting a thread is left out).
#define ZEM_THREAD_TEST(suite, name) TEST(suite, name)
#define ZEM_THREAD_TEST_F(fixture, name) TEST_F(fixture, name)
