// A test object that notes the change notices that reach it, and the thread they reached it
// on. Its class is registered in application_test.cpp.
#pragma once

#include "core/kernel/object.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/value.h"
#include "host/kernel/thread.h"

#include <vector>

class CChangeWatcher : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {
        const int32_t p = RegisterMethod(&sClass, kMsgChanged, &OnChanged);
        AddParameter(&sClass, p, kElemDirectObject, kTypeTag, kParamOptional, 4, 0);
    }
    TClass* Class() const override { return &sClass; }
    static uintptr_t OnChanged(CObject* self, uintptr_t change) {
        auto* watcher = static_cast<CChangeWatcher*>(self);
        watcher->changes.push_back(static_cast<uint32_t>(change));
        watcher->thread = HostCurrentThreadId();
        return 0;
    }
    std::vector<uint32_t> changes;
    int32_t thread = 0;
};
