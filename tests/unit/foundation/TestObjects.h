// Reference-counted test objects: a two-level interface chain, an object that
// has only the first level, and a count of the live ones.
#pragma once

#include "foundation/IRefCounted2.h"
#include "foundation/InterfacePtr.h"
#include "foundation/LogicalException.h"
#include "foundation/RefCountedObject.h"

namespace foundation_test {

extern const com::KeloVantrix::_InterfaceId IID_ITestBase;
extern const com::KeloVantrix::_InterfaceId IID_ITestDerived;

class ITestBase : public com::KeloVantrix::IRefCounted2 {
  public:
    virtual int tag() = 0;
};

class ITestDerived : public ITestBase {
  public:
    virtual int twiceTag() = 0;
};

// Objects of both classes alive now.
extern int liveTestObjects;

// Answers IRefCounted2, ITestBase and ITestDerived.
class TestObject : public com::KeloVantrix::RefCountedObject<ITestDerived> {
  public:
    // With failConstruction the constructor throws LogicalException.
    TestObject(com::KeloVantrix::StackTraceManager& caller, int tag, bool failConstruction = false);
    INT32 queryInterface(const com::KeloVantrix::_InterfaceId& interfaceId, void** object) override;
    int tag() override { return tagValue; }
    int twiceTag() override { return 2 * tagValue; }

  private:
    ~TestObject() override { --liveTestObjects; }
    int tagValue;
};

// Answers IRefCounted2 and ITestBase only.
class BaseOnlyObject : public com::KeloVantrix::RefCountedObject<ITestBase> {
  public:
    explicit BaseOnlyObject(com::KeloVantrix::StackTraceManager&) { ++liveTestObjects; }
    INT32 queryInterface(const com::KeloVantrix::_InterfaceId& interfaceId, void** object) override;
    int tag() override { return -1; }

  private:
    ~BaseOnlyObject() override { --liveTestObjects; }
};

} // namespace foundation_test

namespace com {
namespace KeloVantrix {
template <> struct InterfaceIdOf<foundation_test::ITestBase> {
    static const _InterfaceId& get() { return foundation_test::IID_ITestBase; }
};
template <> struct InterfaceIdOf<foundation_test::ITestDerived> {
    static const _InterfaceId& get() { return foundation_test::IID_ITestDerived; }
};
} // namespace KeloVantrix
} // namespace com
