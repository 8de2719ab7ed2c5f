// Feeds raw bytes as a command line handed over by another start of the program (UTF-8, as the
// channel carries it): the application reads it into its queued open and print messages, which
// are counted and dropped unexecuted. The same bytes, read as UTF-16, are also given to a unit
// list as a typed value.
#include "components/styles/unit_list.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/strings/str.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "storage/documents/mivo_document.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

// The longest command line the channel hands over.
constexpr size_t kMostBytes = 64 * 1024;

struct TFixture {
    CApplication* application = nullptr;
    CUnitList* units = nullptr;
    TFixture() {
        CClassList::FirstStart();
        application = new CApplication;
        application->MakeDispatchers(); // not started: the posts stay queued
        units = new CUnitList(nullptr);
        units->SetStyleDocument(new CMivoDocument); // kept for the process
        CStr name("Pica");
        const int32_t point = units->AddUnit(CStr("Point"), u"pt", 1, 1, 0, false, 0, 2);
        units->AddUnit(name, u"pc", 12, 1, 0, true, point, 1);
        units->AddUnit(CStr("Inch"), u"in", 72, 1, 0, false, 0, 3);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TFixture fixture;
    if (size > kMostBytes) return 0;
    CStr line;
    line.Set(data, static_cast<int32_t>(size), kStrEncodingUTF8);
    const std::u16string text = line.ToUTF16();
    // The system's exceptions are its way of refusing (the callers report them).
    try {
        fixture.application->PerformCommandLine(text);
    } catch (CException* e) {
        e->Release();
    }
    CMsgQueue* queue = fixture.application->MsgDispatcher()->MainQueue();
    // Each argument posts at most two messages.
    if (static_cast<size_t>(queue->Count()) > 2 * text.size() + 2) __builtin_trap();
    fixture.application->MsgDispatcher()->FlushQueue();
    std::u16string typed(reinterpret_cast<const char16_t*>(data), size / 2);
    double points = 0;
    try {
        fixture.units->TextToPoints(typed, &points);
    } catch (CException* e) {
        e->Release();
    }
    return 0;
}
