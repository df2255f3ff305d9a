// Events, mutexes, threads, the waits on them and the scoped mutex lock.
#include <gtest/gtest.h>

#include <atomic>

#include "TestSupport.h"
#include "Win32TestSupport.h"
#include "foundation/InterfaceNotSupportedException.h"
#include "foundation/win32api/AutoMutexLock.h"
#include "foundation/win32api/SynchronizationWaits.h"
#include "foundation/win32api/Win32APIException.h"
#include "foundation/win32api/Win32Event.h"
#include "foundation/win32api/Win32Mutex.h"
#include "foundation/win32api/Win32Thread.h"

using namespace com::KeloVantrix;
using namespace com::KeloVantrix::win32api;
using namespace foundation_test;

namespace {

using Waitable = InterfacePtr<IWin32SynchronizationObject>;

// A thread that takes the mutex, says so, and holds it until told to end;
// it then reports whether it still owned the mutex.
struct MutexHolder {
    // Not owned here: the test's Win32Mutex keeps this handle open.
    HANDLE mutex;
    // Manual-reset events, created unsignalled. Once set, taken stays signalled, so the wait in
    // start succeeds even if it begins after the thread's SetEvent.
    HANDLE taken = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE leave = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // Cleared to make the thread exit while still owning the mutex, which leaves the mutex
    // abandoned.
    bool releaseAtEnd = true;
    // Result of ReleaseMutex, nonzero only if the thread still owned the mutex at the end.
    BOOL releasedAtEnd = FALSE;
    HANDLE thread = nullptr;

    explicit MutexHolder(HANDLE m) : mutex(m) {}
    // Returns only once the thread owns the mutex, so whatever the caller does next meets a held
    // mutex.
    void start() {
        thread = CreateThread(nullptr, 0, &MutexHolder::run, this, 0, nullptr);
        WaitForSingleObject(taken, INFINITE);
    }
    // Sets leave before joining, because the thread waits on it. The events are closed only after
    // the thread has ended. Call once, after start.
    void finish() {
        SetEvent(leave);
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
        CloseHandle(taken);
        CloseHandle(leave);
    }
    static DWORD WINAPI run(LPVOID parameter) {
        auto* self = static_cast<MutexHolder*>(parameter);
        // The mutex is free when the thread starts, unless another holder still has it.
        WaitForSingleObject(self->mutex, INFINITE);
        SetEvent(self->taken);
        WaitForSingleObject(self->leave, INFINITE);
        if (self->releaseAtEnd)
            self->releasedAtEnd = ReleaseMutex(self->mutex);
        return 0;
    }
};

// Whether another thread can take the mutex at once (it gives it back).
bool freeForOthers(HANDLE mutex) {
    // The probe runs on a thread of its own because a mutex is reentrant for its owner. A wait on
    // the calling thread would succeed whenever that thread held it.
    struct Probe {
        HANDLE mutex;
        DWORD result = WAIT_FAILED;
        static DWORD WINAPI run(LPVOID parameter) {
            auto* self = static_cast<Probe*>(parameter);
            self->result = WaitForSingleObject(self->mutex, 0);
            // Any wait that gains ownership, abandoned or not, is released again, so the probe
            // leaves the mutex as it found it.
            if (self->result == WAIT_OBJECT_0 || self->result == WAIT_ABANDONED)
                ReleaseMutex(self->mutex);
            return 0;
        }
    } probe{mutex};
    HANDLE thread = CreateThread(nullptr, 0, &Probe::run, &probe, 0, nullptr);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    // An abandoned mutex counts as not free. Only a cleanly released mutex gives true.
    return probe.result == WAIT_OBJECT_0;
}

class SynchronizationObjectsTest : public Win32LeakCheck {};

TEST_F(SynchronizationObjectsTest, EventsSignalAndResetAndWaitsFollowTheirRules) {
    TestRoot root;
    // false selects an event that resets itself when a wait succeeds.
    InterfacePtr<IWin32Event> automatic(new (root) Win32Event(root, false));
    // The no-argument form. The strict waits below show that it stays signalled until it is reset
    // by hand.
    InterfacePtr<IWin32Event> overlappedForm(new (root) Win32Event(root));
    Waitable automaticWaitable(automatic);
    Waitable manualWaitable(overlappedForm);

    // The plain wait returns WAIT_TIMEOUT as a value, whereas the strict form throws on it.
    EXPECT_EQ(Win32Synchronization_WaitForSingleObject(root, automaticWaitable, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    const auto e =
        thrownBy<Win32APIException>([&] { Win32Synchronization_WaitForSingleObjectStrict(root, manualWaitable, 0); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->getResult().resultValue, static_cast<UINT32>(WAIT_TIMEOUT));
    EXPECT_EQ(e->getLastError(), 1460u);
    // The trace runs from the root's frame to the innermost wrapper.
    EXPECT_EQ(frameNames(*e->getStackTrace()),
              (std::vector<std::string>{"foundation_test::caller",
                                        "com::KeloVantrix::win32api::Win32Synchronization_WaitForSingleObjectStrict",
                                        "com::KeloVantrix::win32api::Win32API_WaitForSingleObjectStrict"}));

    EXPECT_NE(automatic->setEvent(root), FALSE);
    EXPECT_EQ(Win32Synchronization_WaitForSingleObject(root, automaticWaitable, 0), static_cast<DWORD>(WAIT_OBJECT_0));
    // The successful wait above reset the automatic event, so a second wait times out.
    EXPECT_EQ(Win32Synchronization_WaitForSingleObject(root, automaticWaitable, 0), static_cast<DWORD>(WAIT_TIMEOUT))
        << "an automatic event is taken by the wait";

    // The second form resets by hand.
    EXPECT_NE(overlappedForm->setEvent(root), FALSE);
    // Neither strict wait throws, because the event stays signalled between them.
    Win32Synchronization_WaitForSingleObjectStrict(root, manualWaitable, 0);
    Win32Synchronization_WaitForSingleObjectStrict(root, manualWaitable, 0);
    EXPECT_NE(overlappedForm->resetEvent(root), FALSE);
    EXPECT_EQ(Win32Synchronization_WaitForSingleObject(root, manualWaitable, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    // Only the root's frame is open, so every wrapper closed its frame, including the one that
    // threw.
    EXPECT_EQ(root.getTrace().depth, 1u);
    // The single waits took their own references and gave them back.
    EXPECT_EQ(referenceCount(automatic.get()), 2);
}

// A program the caller starts must not inherit the library's events.
TEST_F(SynchronizationObjectsTest, EventHandlesAreNotInherited) {
    TestRoot root;
    InterfacePtr<IWin32Event> manual(new (root) Win32Event(root, true));
    InterfacePtr<IWin32Event> automatic(new (root) Win32Event(root, false));
    InterfacePtr<IWin32Event> overlappedForm(new (root) Win32Event(root));
    for (IWin32Event* event : {manual.get(), automatic.get(), overlappedForm.get()}) {
        // Starts with every bit set, so a flag word the call never wrote would fail the check.
        DWORD flags = 0xFFFFFFFFu;
        ASSERT_TRUE(GetHandleInformation(event->getNativeObject(root), &flags));
        EXPECT_EQ(flags & HANDLE_FLAG_INHERIT, 0u);
    }
}

TEST_F(SynchronizationObjectsTest, ObjectsAnswerTheIdentifiersOfTheirChain) {
    TestRoot root;
    InterfacePtr<IWin32Event> event(new (root) Win32Event(root, true));
    InterfacePtr<IWin32Mutex> mutex(new (root) Win32Mutex(root));
    // Converting to the waitable interface yields the same native handle as the concrete
    // interface.
    EXPECT_EQ(Waitable(event)->getNativeObject(root), event->getNativeObject(root));
    EXPECT_EQ(Waitable(mutex)->getNativeObject(root), mutex->getNativeObject(root));
    EXPECT_TRUE(thrownBy<InterfaceNotSupportedException>([&] { InterfacePtr<IWin32Mutex> wrong(event); }));
    EXPECT_TRUE(thrownBy<InterfaceNotSupportedException>([&] { InterfacePtr<IWin32Event> wrong(mutex); }));
    EXPECT_EQ(referenceCount(event.get()), 1);
    EXPECT_EQ(referenceCount(mutex.get()), 1);
}

TEST_F(SynchronizationObjectsTest, TheMultipleWaitReturnsTheIndexOfTheSignalledObject) {
    TestRoot root;
    InterfacePtr<IWin32Event> first(new (root) Win32Event(root, true));
    InterfacePtr<IWin32Event> second(new (root) Win32Event(root, false));
    // Only the second event is signalled, so index 1 is returned.
    second->setEvent(root);
    EXPECT_EQ(Win32Synchronization_WaitForMultipleObjectsStrict(root, Waitable(first), Waitable(second)), 1u);
    first->setEvent(root);
    second->setEvent(root);
    // With both signalled, the lower index, 0, is reported.
    EXPECT_EQ(Win32Synchronization_WaitForMultipleObjectsStrict(root, Waitable(first), Waitable(second)), 0u);
}

TEST_F(SynchronizationObjectsTest, ALockWithTimeOutZeroOnAMutexHeldElsewhereThrowsAndLeavesItThere) {
    TestRoot root;
    InterfacePtr<IWin32Mutex> mutex(new (root) Win32Mutex(root));
    MutexHolder holder(mutex->getNativeObject(root));
    holder.start();
    // A zero timeout fails at once, because the holder thread owns the mutex.
    const auto e = thrownBy<Win32APIException>([&] { AutoMutexLock lock(root, mutex, 0); });
    // Joins the holder before any assertion, so a fatal assertion cannot leave the thread running.
    holder.finish();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->getResult().resultValue, static_cast<UINT32>(WAIT_TIMEOUT));
    EXPECT_EQ(e->getLastError(), 1460u);
    EXPECT_EQ(frameNames(*e->getStackTrace())[1], "com::KeloVantrix::win32api::AutoMutexLock::AutoMutexLock");
    // A true result shows that the failed lock left ownership with the other thread.
    EXPECT_TRUE(holder.releasedAtEnd) << "the other thread still owned the mutex";
    EXPECT_EQ(referenceCount(mutex.get()), 1) << "the failed lock kept no reference";
}

TEST_F(SynchronizationObjectsTest, NestedLocksInOneThreadBothHoldAndTheMutexIsFreeAfterBoth) {
    TestRoot root;
    InterfacePtr<IWin32Mutex> mutex(new (root) Win32Mutex(root));
    const HANDLE native = mutex->getNativeObject(root);
    {
        // The outer lock takes the free mutex at once. The inner INFINITE lock also returns at
        // once, because the owning thread may take the mutex again.
        AutoMutexLock outer(root, mutex, 0);
        {
            AutoMutexLock inner(root, mutex, INFINITE);
            EXPECT_FALSE(freeForOthers(native));
        }
        // The inner lock's release undid only one of the two acquisitions.
        EXPECT_FALSE(freeForOthers(native)) << "the outer lock still holds it";
    }
    // Free only after both locks have released it.
    EXPECT_TRUE(freeForOthers(native));
    EXPECT_EQ(referenceCount(mutex.get()), 1);
}

TEST_F(SynchronizationObjectsTest, ALockOnAnAbandonedMutexThrowsAndGivesTheMutexBack) {
    TestRoot root;
    InterfacePtr<IWin32Mutex> mutex(new (root) Win32Mutex(root));
    MutexHolder holder(mutex->getNativeObject(root));
    holder.releaseAtEnd = false;
    holder.start();
    // The thread takes the mutex and ends without releasing it.
    holder.finish();
    // The wait gains ownership with WAIT_ABANDONED, which the lock reports by throwing.
    const auto e = thrownBy<Win32APIException>([&] { AutoMutexLock lock(root, mutex, INFINITE); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->getResult().resultValue, static_cast<UINT32>(WAIT_ABANDONED));
    // True only if the lock released the ownership it gained before throwing.
    EXPECT_TRUE(freeForOthers(mutex->getNativeObject(root)));
}

struct Worker {
    // Manual-reset and unsignalled. The destructor closes it.
    HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // Atomic because the worker thread writes it and the test thread reads it.
    std::atomic<bool> passedWait{false};
    ~Worker() { CloseHandle(go); }
    // Returns 3, the exit code the test checks.
    static unsigned WINAPI returnAtOnce(void*) { return 3; }
    static unsigned WINAPI waitForGo(void* parameter) {
        auto* self = static_cast<Worker*>(parameter);
        WaitForSingleObject(self->go, INFINITE);
        self->passedWait = true;
        return 0;
    }
};

TEST_F(SynchronizationObjectsTest, AThreadThatReturnedIsClosedWithItsOwnExitCode) {
    TestRoot root;
    unsigned id = 0;
    InterfacePtr<IWin32Thread> thread(new (root) Win32Thread(root, &Worker::returnAtOnce, nullptr, &id));
    EXPECT_NE(id, 0u);
    // Waits for the thread to end, so its exit code is final.
    Win32Synchronization_WaitForSingleObjectStrict(root, Waitable(thread), INFINITE);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(thread->getNativeObject(root), &code));
    EXPECT_EQ(code, 3u);
    // ResumeThread returns the previous suspend count, which is 0 for a thread that was never
    // suspended.
    EXPECT_EQ(thread->resumeThread(root), 0u);
    // Assigning an empty pointer drops the last reference before the test ends.
    thread = InterfacePtr<IWin32Thread>();
    // The fixture sees the handle closed.
}

TEST_F(SynchronizationObjectsTest, DestroyingARunningThreadEndsItBeforeTheDestructorReturns) {
    TestRoot root;
    Worker worker;
    unsigned id = 0;
    {
        // The thread blocks on go, so it is still running when the pointer leaves scope.
        InterfacePtr<IWin32Thread> thread(new (root) Win32Thread(root, &Worker::waitForGo, &worker, &id));
        // A zero-timeout wait times out, because the thread has not ended.
        EXPECT_EQ(Win32Synchronization_WaitForSingleObject(root, Waitable(thread), 0),
                  static_cast<DWORD>(WAIT_TIMEOUT));
    }
    // Set only after the object is gone. A thread still alive at this point could pass its wait
    // and set passedWait.
    SetEvent(worker.go);
    EXPECT_FALSE(worker.passedWait) << "the thread went on after its object was destroyed";
}

} // namespace
