// Who holds a port: a record beside the port lock that any program can read -
// the holder's process id, its program and since when. It only informs: the
// lock alone decides who opens a port; nothing here is waited for or trusted.
#pragma once

#include <windows.h>

// What a reader learns about the holder of a port.
struct PortHolder {
    DWORD processId = 0; // 0: the record names nobody
    DWORD threadId = 0;
    SYSTEMTIME since{};           // local time the port was taken
    WCHAR program[MAX_PATH] = {}; // the holder's program file, as it gave it
    bool stale = false;           // the holder no longer runs: it ended holding the port
};

// The record of one lock name part: a named section of the paging file,
// "Global\KeloVantrix.Wirelane.PortHolder." and the upper-cased lock name part
// (under Local\ where this session may not create global sections). A
// section lives while any process has it open: every opener of the port
// keeps it open while it waits for and holds the lock, so it outlives a
// holder that dies while others still have the lock open.
class PortHolderRecord {
  public:
    PortHolderRecord() = default;
    ~PortHolderRecord() { close(); }
    PortHolderRecord(const PortHolderRecord&) = delete;
    PortHolderRecord& operator=(const PortHolderRecord&) = delete;

    // Opens the record, creating it when `create`; false when there is none
    // or it cannot be had. Leaves the thread's last error as it found it.
    bool open(LPCWSTR lockNamePart, bool create);
    bool isOpen() const { return view_ != nullptr; }
    // Names this process and thread as the holder from now on.
    void claim();
    // Names nobody.
    void clear();
    // The holder it names; false when it names nobody or could not be read
    // whole. Leaves the thread's last error as it found it.
    bool read(PortHolder& holder) const;
    void close();

    struct Layout;

  private:
    HANDLE section_ = nullptr;
    Layout* view_ = nullptr;
};

// The holder of a lock name part, read without keeping the record open.
bool readPortHolder(LPCWSTR lockNamePart, PortHolder& holder);
