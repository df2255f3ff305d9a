// Shared helpers of the foundation tests: a root trace, readable texts and
// traces, and catching an exception by its concrete class.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <windows.h>

#include "foundation/IRefCounted2.h"
#include "foundation/StackTrace.h"
#include "foundation/StackTraceManager.h"

namespace foundation_test {

// ASCII stays as it is; other characters become \uXXXX.
std::string narrow(LPCWSTR text);
std::string narrowBytes(const char* text);

// The stored frame names, outermost first.
std::vector<std::string> frameNames(const com::KeloVantrix::StackTrace& trace);

// The count after an addRef and a release.
INT32 referenceCount(com::KeloVantrix::IRefCounted2* object);

// The exception that call throws, copied, or nothing when it throws none.
template <class Exception, class Call> std::optional<Exception> thrownBy(Call call) {
    try {
        call();
    } catch (const Exception& e) {
        return e;
    }
    return std::nullopt;
}

// A root trace with one frame of the test open, as a caller inside the library would have.
class TestRoot {
  public:
    TestRoot() : root(&trace, false), frame(root, "foundation_test::caller", 1) {}
    com::KeloVantrix::StackTrace& getTrace() { return trace; }
    operator com::KeloVantrix::StackTraceManager&() { return frame; }

  private:
    com::KeloVantrix::StackTrace trace;
    com::KeloVantrix::StackTraceManager root;
    com::KeloVantrix::StackTraceManager frame;
};

} // namespace foundation_test
