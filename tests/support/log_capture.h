// Sends the program's log to a file of its own for the life of the object and reads it back.
#pragma once

#include <string>

#include "tests/support/temp_folder.h"

namespace test_support {

class LogCapture {
  public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // The lines written so far, read in the ANSI code page the log is written in.
    std::wstring Text() const;
    bool Contains(const std::wstring& line) const;
    int Count(const std::wstring& line) const;

  private:
    TempFolder folder_;
    std::wstring previous_;
    std::wstring file_;
};

}  // namespace test_support
