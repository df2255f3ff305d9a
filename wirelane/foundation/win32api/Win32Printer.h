// One open print queue of the spooler and the job printed through it. Each
// operation wraps one spooler call and throws Win32APIException when it fails;
// a failed page, write or end of document, and the object's end, delete the
// job still open so that no half-written job stays in the queue.
#pragma once

#include "../IMemoryBuffer.h"
#include "../IVector.h"
#include "../RefCountedObject.h"
#include "SpoolerBuffers.h"

namespace com {
namespace KeloVantrix {
namespace win32api {

class IWin32Printer : public IRefCounted2 {
  public:
    // The job id StartDocPrinterW gave; the object keeps it until the end of
    // the document.
    virtual DWORD startDoc(StackTraceManager& caller, DWORD level, LPBYTE docInfo) = 0;
    virtual BOOL startPage(StackTraceManager& caller) = 0;
    // The number of bytes written.
    virtual DWORD writePrinter(StackTraceManager& caller, LPVOID bytes, DWORD count) = 0;
    virtual BOOL endPage(StackTraceManager& caller) = 0;
    virtual BOOL endDoc(StackTraceManager& caller) = 0;

    // Printer information levels 1 to 9, each in a buffer of exactly the
    // size the spooler asked for; the set operations release the buffer's
    // reference before they return. A set operation without a buffer throws
    // ERROR_INVALID_PARAMETER as its wrapper, without calling the spooler.
    virtual InterfacePtr<IManagedPrinterInfo1> getPrinterInfo1(StackTraceManager& caller) = 0;
    virtual InterfacePtr<IManagedPrinterInfo2> getPrinterInfo2(StackTraceManager& caller) = 0;
    virtual void setPrinterInfo2(StackTraceManager& caller, InterfacePtr<IManagedPrinterInfo2> info) = 0;
    virtual InterfacePtr<IManagedPrinterInfo3> getPrinterInfo3(StackTraceManager& caller) = 0;
    virtual void setPrinterInfo3(StackTraceManager& caller, InterfacePtr<IManagedPrinterInfo3> info) = 0;
    virtual InterfacePtr<IManagedPrinterInfo4> getPrinterInfo4(StackTraceManager& caller) = 0;
    virtual void setPrinterInfo4(StackTraceManager& caller, InterfacePtr<IManagedPrinterInfo4> info) = 0;
    virtual InterfacePtr<IManagedPrinterInfo5> getPrinterInfo5(StackTraceManager& caller) = 0;
    virtual void setPrinterInfo5(StackTraceManager& caller, InterfacePtr<IManagedPrinterInfo5> info) = 0;
    virtual InterfacePtr<IManagedPrinterInfo6> getPrinterInfo6(StackTraceManager& caller) = 0;
    virtual void setPrinterInfo6(StackTraceManager& caller, InterfacePtr<IManagedPrinterInfo6> info) = 0;
    virtual InterfacePtr<IManagedPrinterInfo7> getPrinterInfo7(StackTraceManager& caller) = 0;
    virtual void setPrinterInfo7(StackTraceManager& caller, InterfacePtr<IManagedPrinterInfo7> info) = 0;
    virtual InterfacePtr<IManagedPrinterInfo8> getPrinterInfo8(StackTraceManager& caller) = 0;
    virtual void setPrinterInfo8(StackTraceManager& caller, InterfacePtr<IManagedPrinterInfo8> info) = 0;
    virtual InterfacePtr<IManagedPrinterInfo9> getPrinterInfo9(StackTraceManager& caller) = 0;
    virtual void setPrinterInfo9(StackTraceManager& caller, InterfacePtr<IManagedPrinterInfo9> info) = 0;
    virtual BOOL setPrinterCommand(StackTraceManager& caller, DWORD command) = 0;

    virtual InterfacePtr<IManagedJobInfo1> getJobInfo1(StackTraceManager& caller, DWORD jobId) = 0;
    virtual void setJobInfo1(StackTraceManager& caller, DWORD jobId, InterfacePtr<IManagedJobInfo1> info,
                             DWORD command) = 0;
    virtual InterfacePtr<IManagedJobInfo2> getJobInfo2(StackTraceManager& caller, DWORD jobId) = 0;
    virtual void setJobInfo2(StackTraceManager& caller, DWORD jobId, InterfacePtr<IManagedJobInfo2> info,
                             DWORD command) = 0;
    // Level 3 has no typed buffer of its own: a plain buffer holding a
    // JOB_INFO_3 (a smaller one throws OutOfBoundsException).
    virtual void setJobInfo3(StackTraceManager& caller, DWORD jobId, InterfacePtr<IMemoryBuffer> info,
                             DWORD command) = 0;
    virtual BOOL setJobInfoCommand(StackTraceManager& caller, DWORD jobId, DWORD command) = 0;

    // The value's bytes, the buffer's size being the value's; the value's type
    // is stored where type points, if it is not null.
    virtual InterfacePtr<IMemoryBuffer> getPrinterDataEx(StackTraceManager& caller, LPCWSTR keyName, LPCWSTR valueName,
                                                         LPDWORD type) = 0;
    virtual BOOL deletePrinter(StackTraceManager& caller) = 0;

    // The names of the local printers, in the spooler's order, as FixedString
    // objects; empty when there are none.
    static InterfacePtr<IVector> enumPrinterNames(StackTraceManager& caller);

  protected:
    ~IWin32Printer() = default;
};

class Win32Printer : public RefCountedObject<IWin32Printer> {
  public:
    // Opens the printer with the spooler's default access.
    Win32Printer(StackTraceManager& caller, LPCWSTR printerName);

    INT32 queryInterface(const _InterfaceId& interfaceId, void** object) override;

    DWORD startDoc(StackTraceManager& caller, DWORD level, LPBYTE docInfo) override;
    BOOL startPage(StackTraceManager& caller) override;
    DWORD writePrinter(StackTraceManager& caller, LPVOID bytes, DWORD count) override;
    BOOL endPage(StackTraceManager& caller) override;
    BOOL endDoc(StackTraceManager& caller) override;

    InterfacePtr<IManagedPrinterInfo1> getPrinterInfo1(StackTraceManager& caller) override;
    InterfacePtr<IManagedPrinterInfo2> getPrinterInfo2(StackTraceManager& caller) override;
    void setPrinterInfo2(StackTraceManager& caller, InterfacePtr<IManagedPrinterInfo2> info) override;
    InterfacePtr<IManagedPrinterInfo3> getPrinterInfo3(StackTraceManager& caller) override;
    void setPrinterInfo3(StackTraceManager& caller, InterfacePtr<IManagedPrinterInfo3> info) override;
    InterfacePtr<IManagedPrinterInfo4> getPrinterInfo4(StackTraceManager& caller) override;
    void setPrinterInfo4(StackTraceManager& caller, InterfacePtr<IManagedPrinterInfo4> info) override;
    InterfacePtr<IManagedPrinterInfo5> getPrinterInfo5(StackTraceManager& caller) override;
    void setPrinterInfo5(StackTraceManager& caller, InterfacePtr<IManagedPrinterInfo5> info) override;
    InterfacePtr<IManagedPrinterInfo6> getPrinterInfo6(StackTraceManager& caller) override;
    void setPrinterInfo6(StackTraceManager& caller, InterfacePtr<IManagedPrinterInfo6> info) override;
    InterfacePtr<IManagedPrinterInfo7> getPrinterInfo7(StackTraceManager& caller) override;
    void setPrinterInfo7(StackTraceManager& caller, InterfacePtr<IManagedPrinterInfo7> info) override;
    InterfacePtr<IManagedPrinterInfo8> getPrinterInfo8(StackTraceManager& caller) override;
    void setPrinterInfo8(StackTraceManager& caller, InterfacePtr<IManagedPrinterInfo8> info) override;
    InterfacePtr<IManagedPrinterInfo9> getPrinterInfo9(StackTraceManager& caller) override;
    void setPrinterInfo9(StackTraceManager& caller, InterfacePtr<IManagedPrinterInfo9> info) override;
    BOOL setPrinterCommand(StackTraceManager& caller, DWORD command) override;

    InterfacePtr<IManagedJobInfo1> getJobInfo1(StackTraceManager& caller, DWORD jobId) override;
    void setJobInfo1(StackTraceManager& caller, DWORD jobId, InterfacePtr<IManagedJobInfo1> info,
                     DWORD command) override;
    InterfacePtr<IManagedJobInfo2> getJobInfo2(StackTraceManager& caller, DWORD jobId) override;
    void setJobInfo2(StackTraceManager& caller, DWORD jobId, InterfacePtr<IManagedJobInfo2> info,
                     DWORD command) override;
    void setJobInfo3(StackTraceManager& caller, DWORD jobId, InterfacePtr<IMemoryBuffer> info, DWORD command) override;
    BOOL setJobInfoCommand(StackTraceManager& caller, DWORD jobId, DWORD command) override;

    InterfacePtr<IMemoryBuffer> getPrinterDataEx(StackTraceManager& caller, LPCWSTR keyName, LPCWSTR valueName,
                                                 LPDWORD type) override;
    BOOL deletePrinter(StackTraceManager& caller) override;

  private:
    ~Win32Printer() override;

    // Deletes the job still open, if any, and forgets it. Nothing it meets
    // is thrown: it runs while a failure is on its way out, or at the end.
    void deleteOpenJob();

    HANDLE printer;
    DWORD jobId;
};

} // namespace win32api

template <> struct InterfaceIdOf<win32api::IWin32Printer> {
    static const _InterfaceId& get() { return IID_IWin32Printer; }
};

} // namespace KeloVantrix
} // namespace com
