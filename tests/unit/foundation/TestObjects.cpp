/*
 * Defines the two test interface ids, the count of live test objects, and how each test class
 * answers queryInterface. TestObject answers three ids and BaseOnlyObject two. Each answer passes
 * the static_cast of this to the interface asked for, so the pointer handed back is the one for
 * that interface. Any other id goes to refuse.
 */
#include "TestObjects.h"

namespace foundation_test {

using namespace com::KeloVantrix;

const _InterfaceId IID_ITestBase = {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x01}};
const _InterfaceId IID_ITestDerived = {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x02}};

int liveTestObjects = 0;

// The refusal is checked before the count is raised, so a constructor that throws never counts an
// object that no destructor would uncount.
TestObject::TestObject(StackTraceManager& caller, int tag, bool failConstruction) : tagValue(tag) {
    if (failConstruction) {
        StackTraceManager frame(caller, "foundation_test::TestObject::TestObject", __LINE__);
        throw LogicalException(frame.getTrace(), TEXT("construction refused"), false);
    }
    ++liveTestObjects;
}

INT32 TestObject::queryInterface(const _InterfaceId& interfaceId, void** object) {
    if (interfaceId == IID_IRefCounted2)
        return answer(static_cast<IRefCounted2*>(this), object);
    if (interfaceId == IID_ITestBase)
        return answer(static_cast<ITestBase*>(this), object);
    if (interfaceId == IID_ITestDerived)
        return answer(static_cast<ITestDerived*>(this), object);
    refuse(interfaceId, object);
}

INT32 BaseOnlyObject::queryInterface(const _InterfaceId& interfaceId, void** object) {
    if (interfaceId == IID_IRefCounted2)
        return answer(static_cast<IRefCounted2*>(this), object);
    if (interfaceId == IID_ITestBase)
        return answer(static_cast<ITestBase*>(this), object);
    refuse(interfaceId, object);
}

} // namespace foundation_test
