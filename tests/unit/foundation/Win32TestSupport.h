// Helpers of the foundation's system-call tests: the system's own text for an
// error, and a fixture that fails a test which leaves a handle open.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include <windows.h>

namespace foundation_test {

// The system's English text for the error without its line break, as the
// exception keeps it; empty when the system has none.
std::string systemTextOf(DWORD error);

// Fails the test when handles, windows, window classes or threads it made are
// still there at its end (counted where the build can count them).
class Win32LeakCheck : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

  private:
    std::size_t handlesBefore = 0;
    std::size_t windowsBefore = 0;
    std::size_t classesBefore = 0;
    std::size_t threadsBefore = 0;
    std::size_t keysBefore = 0;
};

} // namespace foundation_test
