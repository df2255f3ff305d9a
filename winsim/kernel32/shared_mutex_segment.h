// A named mutex's storage in POSIX shared memory, shared by every process of
// the user: a robust, process-shared, recursive pthread mutex, so a holder
// thread that ends leaves it "owner died", which waits report as abandoned.
#pragma once

#include "../testing/named_mutex.h"
#include "object_names.h"

#include <pthread.h>

#include <memory>

namespace winsim {

class SharedMutexSegment {
  public:
    // Opens the segment of the name, creating it when it does not exist.
    static std::shared_ptr<SharedMutexSegment> openOrCreate(const ObjectName& name, bool& existed, DWORD& error);
    // What the segment of the name holds, read without taking part in it.
    static testing::NamedMutexState inspect(const ObjectName& name);
    ~SharedMutexSegment();
    SharedMutexSegment(const SharedMutexSegment&) = delete;
    SharedMutexSegment& operator=(const SharedMutexSegment&) = delete;

    pthread_mutex_t* mutex();

  private:
    struct Layout;
    SharedMutexSegment(Layout* layout, std::string path) : layout_(layout), path_(std::move(path)) {}
    Layout* layout_;
    std::string path_;
};

} // namespace winsim
