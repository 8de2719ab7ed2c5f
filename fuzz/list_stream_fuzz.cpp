// Feeds raw bytes to the stream forms of the lists and dictionaries: the first byte picks the
// byte order and the kind, the rest is the stream form. Whatever reads must be usable (keys
// looked up, elements added and deleted) and must write a form that reads back to itself.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/kernel/class_list.h"
#include "core/dictionaries/dictionary.h"
#include "core/kernel/exception.h"
#include "core/lists/fixed_list.h"
#include "core/lists/list32.h"
#include "core/kernel/ptr_stream.h"
#include "core/lists/range_fixed_list.h"
#include "core/strings/str.h"
#include "core/kernel/type_registry.h"
#include "core/lists/use_var_list.h"
#include "core/kernel/value.h"
#include "core/lists/var_list.h"
#include "fuzz/fuzz_kernel.h"

namespace {

// The switch in MakeList must cover 0 to 8, the remainders this count gives; its default case
// takes 8.
constexpr int kKinds = 9;

CList* MakeList(int kind) {
    switch (kind) {
    case 0:
        return new CList32(nullptr, 0, 0, 0, 0);
    case 1:
        return new CList32(nullptr, 0, 0, kListReuseSlots, 0);
    case 2:
        return new CVarList(nullptr, 0, 0, kListReuseSlots, 0);
    case 3:
        return new CUseVarList(nullptr, 0, 0, 0, 0);
    case 4:
        return new CFixedList(nullptr, 6, 0, 0, 0, 0);
    case 5:
        return new CRangeFixedList(nullptr, 4, 0, 0, 0, 0);
    case 6:
        return new CUDict(nullptr, kTypeInt32, 4, 0);
    case 7:
        return new CUDict(nullptr, 0, 0, 0);
    default:
        return new CUDict(nullptr, -16);
    }
}

// Releases its list when the scope ends, also when an exception leaves it. It must not be copied,
// since each copy would release the same list.
struct TListHolder {
    CList* list;
    ~TListHolder() { list->Release(); }
};

// The returned vector is cut to the stream's position after the flush, so comparing two results
// compares their lengths as well as their bytes.
std::vector<uint8_t> Write(CList* list, bool highByteFirst, size_t room) {
    std::vector<uint8_t> buffer(room);
    TPtrStream out(buffer.data(), static_cast<int32_t>(room), true);
    out.SetSex(highByteFirst);
    list->WriteContents(out);
    out.Flush();
    buffer.resize(static_cast<size_t>(out.GetPos()));
    return buffer;
}

// Looks every key up again and changes the dictionary a little.
void Exercise(CUDict* dict) {
    // Indexes start at 1, and slots that hold no valid element are passed over.
    for (int32_t i = 1; i <= dict->Count(); ++i) {
        if (!dict->ElementValid(i)) continue;
        uint32_t tag = 0;
        if (dict->Key(i, &tag)) dict->Lookup(tag);
        CStr name;
        if (dict->Key(i, nullptr, &name)) dict->Lookup(name);
        uint8_t run[64];
        int32_t length = 0;
        // The length check keeps Lookup within the 64 bytes of run.
        if (dict->Key(i, run, sizeof run, &length) && length <= 64) dict->Lookup(run, length);
    }
    dict->Set(0x4242u, nullptr);
    dict->Set(CStr("fuzz"), nullptr);
    if (dict->Count() > 0) dict->DeleteAt(1);
    dict->ReHash();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size == 0 || size > (1u << 20)) return 0;
    const bool highByteFirst = data[0] & 1;
    // A first byte of 0x0D, for example, means high byte first and kind 6, the dictionary made
    // with kTypeInt32.
    const int kind = (data[0] >> 1) % kKinds;
    // An input of one byte gives an empty stream.
    TPtrStream stream(data + 1, static_cast<int32_t>(size - 1));
    stream.SetSex(highByteFirst);
    TListHolder held{MakeList(kind)};
    CList* list = held.list;
    try {
        list->ReadContents(stream);
        // Both writes get the same room: an input of 100 bytes gives 4296.
        const size_t room = 2 * size + 4096;
        const std::vector<uint8_t> first = Write(list, highByteFirst, room);
        TListHolder copy{MakeList(kind)};
        TPtrStream in(first.data(), static_cast<int32_t>(first.size()));
        in.SetSex(highByteFirst);
        copy.list->ReadContents(in);
        // The copy is compared with what the list wrote, not with the input, so input that reads
        // but is written differently passes.
        if (Write(copy.list, highByteFirst, room) != first) __builtin_trap();
        // This comes last because it changes the dictionary; kinds 0 to 5 skip it.
        if (auto* dict = dynamic_cast<CUDict*>(list)) Exercise(dict);
    } catch (CException* e) {
        // Input refused with a system exception counts as a normal end.
        e->Release();
    }
    return 0;
}
