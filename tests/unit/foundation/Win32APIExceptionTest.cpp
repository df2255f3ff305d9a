// Win32APIException: its fields, the ten message formats with the system's
// texts, the fallbacks, clones and copies.
#include <gtest/gtest.h>

#include <type_traits>

#include "FailingAllocator.h"
#include "TestSupport.h"
#include "Win32TestSupport.h"
#include "foundation/win32api/SynchronizationCalls.h"
#include "foundation/win32api/Win32APIException.h"
#include "foundation/win32api/Win32APIFunction.h"

using namespace com::KeloVantrix;
using namespace com::KeloVantrix::win32api;
using namespace foundation_test;

namespace {

// These checks hold at compile time: a Win32APIException can be caught through either interface,
// and Win32APIResult is exactly two 32-bit fields with no padding.
static_assert(std::is_convertible<Win32APIException*, IWin32APIException*>::value, "caught as IWin32APIException");
static_assert(std::is_convertible<Win32APIException*, ICommonException*>::value, "caught as ICommonException");
static_assert(sizeof(Win32APIResult) == 8, "two 32-bit fields");

// No system table holds this code.
const DWORD kCodeWithoutText = 0x0000DEAD;

struct ThrowerTrace {
    StackTrace trace;
    StackTraceManager root{&trace, false};
    StackTraceManager frame{root, "test::thrower", 7};
};

TEST(Win32APIExceptionTest, SetEventOnABadHandleNamesTheCallItsResultAndTheSystemText) {
    TestRoot root;
    // The handle value names no open object, so SetEvent fails with ERROR_INVALID_HANDLE (6) and
    // the wrapper throws. thrownBy gives an empty result when nothing of that type was thrown,
    // which ASSERT_TRUE catches.
    const auto e = thrownBy<Win32APIException>(
        [&] { Win32API_SetEvent(root, reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(0x7FFC))); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->getApiId(), 4u);
    EXPECT_EQ(narrow(e->getApiName()), "SetEvent");
    // Result type 1 is the bool format, as the table in the next test shows, and 0 is SetEvent's
    // FALSE.
    EXPECT_EQ(e->getResult().resultType, 1u);
    EXPECT_EQ(e->getResult().resultValue, 0u);
    EXPECT_EQ(e->getLastError(), 6u);
    const std::string text = systemTextOf(6);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(narrow(e->getLastErrorString()), text);
    EXPECT_EQ(narrow(e->getMessage()),
              "Win32APIException: API: SetEvent, Result Type: bool, Result Value: 0, Last Error: 0x6 - " + text);
    EXPECT_EQ(e->getCause(), nullptr);
    // The wrapper's frame on the caller's trace, and the caller's trace as it was after.
    EXPECT_EQ(frameNames(*e->getStackTrace()),
              (std::vector<std::string>{"foundation_test::caller", "com::KeloVantrix::win32api::Win32API_SetEvent"}));
    // Depth 1 means the wrapper popped its own frame again before the exception left it.
    EXPECT_EQ(root.getTrace().depth, 1u);
}

TEST(Win32APIExceptionTest, EachResultTypeHasItsFormat) {
    // The value is always stored as 32 bits and the type decides how it prints. INT32 and LONG_PTR
    // read the bits as signed, so 0xFFFFFFFE prints -2 and 0x80000000 prints -2147483648. HRESULT
    // prints unsigned decimal, so 0x80004005 is 2147500037. HANDLE, HWND and PVOID print lowercase
    // hex with a 0x prefix.
    const struct {
        UINT32 type;
        UINT32 value;
        const char* expected;
    } cases[] = {
        {0, 0xFFFFFFFF, "Result Type: UINT32, Result Value: 4294967295"},
        {1, 0, "Result Type: bool, Result Value: 0"},
        {2, 0xFFFFFFFE, "Result Type: INT32, Result Value: -2"},
        {2, 234, "Result Type: INT32, Result Value: 234"},
        {3, 0x80004005, "Result Type: HRESULT, Result Value: 2147500037"},
        {4, 0xFFFFFFFF, "Result Type: HANDLE, Result Value: 0xffffffff"},
        {5, 0, "Result Type: uintptr_t, Result Value: 0"},
        {6, 49153, "Result Type: ATOM, Result Value: 49153"},
        {7, 0x1A2B, "Result Type: HWND, Result Value: 0x1a2b"},
        {8, 0x80000000, "Result Type: LONG_PTR, Result Value: -2147483648"},
        {9, 0, "Result Type: PVOID, Result Value: 0x0"},
    };
    ThrowerTrace thrower;
    for (const auto& c : cases) {
        // The API and the error stay fixed so only the result part of the message changes;
        // ERROR_INVALID_PARAMETER is 87, which the message writes in hex as 0x57.
        Win32APIException e(thrower.trace, API_GetMessage, c.type, c.value, ERROR_INVALID_PARAMETER);
        EXPECT_EQ(narrow(e.getMessage()), std::string("Win32APIException: API: GetMessage, ") + c.expected +
                                              ", Last Error: 0x57 - " + systemTextOf(ERROR_INVALID_PARAMETER))
            << "type " << c.type;
        EXPECT_EQ(e.getResult().resultType, c.type);
        EXPECT_EQ(e.getResult().resultValue, c.value);
    }
}

TEST(Win32APIExceptionTest, MissingTextsFallBack) {
    ThrowerTrace thrower;
    // An error the system has no text for prints as (null).
    Win32APIException noText(thrower.trace, API_ReadFile, ResultType_bool, 0, kCodeWithoutText);
    // The two texts fall back differently: getLastErrorString gives a sentence of its own, while
    // the message keeps every number and puts (null) where the system text would go.
    EXPECT_EQ(narrow(noText.getLastErrorString()), "Could not create the last error string");
    EXPECT_EQ(narrow(noText.getMessage()),
              "Win32APIException: API: ReadFile, Result Type: bool, Result Value: 0, Last Error: 0xdead - (null)");

    // A type without a format has no message.
    Win32APIException noFormat(thrower.trace, API_ReadFile, 10, 0, ERROR_ACCESS_DENIED);
    // Type 10 comes right after the last format in the table above, so only the message falls
    // back; the error text is still the system's.
    EXPECT_EQ(narrow(noFormat.getMessage()), "Could not create the string representation of this exception");
    EXPECT_EQ(narrow(noFormat.getLastErrorString()), systemTextOf(ERROR_ACCESS_DENIED));

    // No memory for either text: the numbers are still there.
    std::optional<Win32APIException> starved;
    {
        // Allocation fails while this scope lives, yet construction must still succeed. The texts
        // are read only after the scope has ended, so they must have been made, or given up,
        // during construction and not on first read.
        AllocationFailureScope failing(0);
        starved.emplace(thrower.trace, API_CreateFile, ResultType_HANDLE, 0xFFFFFFFF, ERROR_FILE_NOT_FOUND);
    }
    EXPECT_EQ(narrow(starved->getMessage()), "Could not create the string representation of this exception");
    EXPECT_EQ(narrow(starved->getLastErrorString()), "Could not create the last error string");
    // 49 is CreateFile in the name table below, and 2 is ERROR_FILE_NOT_FOUND.
    EXPECT_EQ(starved->getApiId(), 49u);
    EXPECT_EQ(starved->getLastError(), 2u);
    EXPECT_EQ(starved->getResult().resultValue, 0xFFFFFFFFu);
}

TEST(Win32APIExceptionTest, TheNameTableKeepsItsNumbering) {
    const struct {
        UINT32 id;
        const char* name;
    } cases[] = {
        {0, "WaitForSingleObject"},  {1, "WaitForMultipleObjects"},
        {2, "CreateEvent"},          {9, "ReleaseMutex"},
        {11, "_beginthreadex"},      {12, "ResumeThread"},
        {13, "OpenPrinter"},         {20, "GetPrinterDataExSize"},
        {24, "GetPrinterInfoSize"},  {30, "EnumPrinters"},
        {36, "RegQueryValueEx"},     {49, "CreateFile"},
        {52, "GetOverlappedResult"}, {54, "DirectIOControl"},
        {61, "RegisterClass"},       {62, "RegisterClassStrict"},
        {66, "GetMessage"},          {79, "CM_Locate_DevNode"},
        {81, "CM_Open_DevNode_Key"}, {82, "ExpandEnvironmentStrings"},
    };
    // Ids are fixed positions in the table. A sample spread across the range shows that no entry
    // has shifted the names after it, and 83, one past the last entry, gives null rather than a
    // name.
    for (const auto& c : cases) {
        ASSERT_NE(win32APIFunctionName(c.id), nullptr) << c.id;
        EXPECT_EQ(narrow(win32APIFunctionName(c.id)), c.name) << c.id;
    }
    EXPECT_EQ(win32APIFunctionName(83), nullptr);
}

TEST(Win32APIExceptionTest, CloneAndCopyAreIndependentWithTheSameTraceAndMessage) {
    ThrowerTrace thrower;
    ThrowerTrace causeThrower;
    Win32APIException cause(causeThrower.trace, API_CreateMutex, ResultType_HANDLE, 0, ERROR_ACCESS_DENIED);
    auto* original =
        new Win32APIException(thrower.trace, API_WaitForSingleObject, ResultType_UINT32, 258, ERROR_TIMEOUT, cause);
    const std::string message = narrow(original->getMessage());
    const std::vector<std::string> frames = frameNames(*original->getStackTrace());

    // clone allocates its own object, reached only through ICommonException; the copy constructor
    // makes a second one on the stack.
    ICommonException* clone = original->clone();
    ASSERT_NE(clone, nullptr);
    Win32APIException copy(*original);
    // Comparing pointers shows that each copy owns its message buffer and its cause rather than
    // sharing the original's.
    EXPECT_NE(clone->getMessage(), original->getMessage()) << "a text of its own";
    EXPECT_NE(copy.getMessage(), original->getMessage());
    EXPECT_NE(clone->getCause(), original->getCause());
    // The original is destroyed first, so every check below reads only memory that the clone and
    // the copy own.
    original->destroy();

    for (const ICommonException* e :
         {static_cast<const ICommonException*>(clone), static_cast<const ICommonException*>(&copy)}) {
        EXPECT_EQ(narrow(e->getMessage()), message);
        EXPECT_EQ(frameNames(*e->getStackTrace()), frames);
        EXPECT_EQ(e->getStackTrace()->lineNumbers[0], 7);
        ASSERT_NE(e->getCause(), nullptr);
        EXPECT_EQ(narrow(e->getCause()->getMessage()), narrow(cause.getMessage()));
        const auto* typed = dynamic_cast<const IWin32APIException*>(e);
        ASSERT_NE(typed, nullptr);
        // The typed fields survive too: id 0 is WaitForSingleObject in the name table, and 1460 is
        // the ERROR_TIMEOUT passed in.
        EXPECT_EQ(typed->getApiId(), 0u);
        EXPECT_EQ(typed->getResult().resultValue, 258u);
        EXPECT_EQ(typed->getLastError(), 1460u);
    }
    clone->destroy();
}

TEST(Win32APIExceptionTest, ACloneWithoutMemoryIsNull) {
    ThrowerTrace thrower;
    Win32APIException e(thrower.trace, API_SetEvent, ResultType_bool, 0, ERROR_INVALID_HANDLE);
    AllocationFailureScope failing(0);
    // When no memory is left, clone returns null instead of throwing.
    EXPECT_EQ(e.clone(), nullptr);
}

} // namespace
