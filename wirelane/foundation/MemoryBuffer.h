// The byte storage of strings and of spooler data. The storage is allocated
// once, never moved and not initialised.
#pragma once

#include "IMemoryBuffer.h"
#include "RefCountedObject.h"

namespace com {
namespace KeloVantrix {

class MemoryBuffer : public RefCountedObject<IMemoryBuffer> {
  public:
    // Throws AllocationException when the storage cannot be had.
    MemoryBuffer(StackTraceManager& caller, UINT32 size);

    INT32 queryInterface(const _InterfaceId& interfaceId, void** object) override;
    UINT32 getSize(StackTraceManager& caller) override;
    void setSize(StackTraceManager& caller, UINT32 size) override;
    BYTE* getBuffer(StackTraceManager& caller) override;

  private:
    ~MemoryBuffer() override;

    UINT32 size;
    BYTE* data;
};

} // namespace KeloVantrix
} // namespace com
