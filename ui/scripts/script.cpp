/*
 * Loads a control script's byte-code block from a stream, a resource item or raw bytes, finds
 * handler entries in it and runs those that match an event. The loading constructors end in Load,
 * which copies the block and keeps its event mask at hand; FindHandler then walks the copied
 * entries. Execute narrows the requested mask by the script's own, goes from the highest bit down
 * and passes matching entries to InterpretScriptEntry, all sharing one step counter. Values travel
 * through the script's stack, which outlives a run, so a caller can push arguments before Execute
 * and pop results after it.
 */
#include "ui/scripts/script.h"

#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/stream.h"
#include "core/kernel/storage_item.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/type_registry.h"
#include "core/resources/resource_dict.h"
#include "core/streams/item_stream.h"

#include <cstring>
#include <new>

TClass CScript::sClass(kCScriptClassTag, kCActorClassTag, 0, &CScript::RegisterClass);

namespace {

int16_t ReadInt16LE(const uint8_t* p) {
    return static_cast<int16_t>(p[0] | (p[1] << 8));
}

uint32_t ReadUInt32LE(const uint8_t* p) {
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

// Takes the owner and then the stream, the order in which RegisterClass adds its two parameters.
// Both arrive as plain integers, so a change of order or number has to be made in both places
// together.
CObject* MakeScriptFromStream(uintptr_t owner, uintptr_t stream) {
    return new CScript(reinterpret_cast<const CObject*>(owner), reinterpret_cast<TStream*>(stream));
}

// The script of a 'ScrC' item; no item gives an empty value.
void ScriptOfItem(const RItem& item, TValue* destination) {
    if (item.IsEmpty()) {
        destination->Dispose();
        return;
    }
    TempRef<CScript> script(new CScript(nullptr, item));
    destination->Set(script.Get(), kCScriptClassTag);
}

// A resource specification names the 'ScrC' resource of its file or domain.
void ResSpecToScript(const TValue* source, TValue* destination, uint32_t) {
    TResSpec spec;
    source->GetResSpec(&spec);
    RItem item;
    item.New(kResTypeScript, spec);
    ScriptOfItem(item, destination);
}

// A resource id is a key of the resource dictionary.
void ResIdToScript(const TValue* source, TValue* destination, uint32_t) {
    ScriptOfItem(TResourceDict::Get(static_cast<uint32_t>(source->payload)), destination);
}

constexpr uint32_t kTypeResourceId = 0x19E000;

const TConverterRegistrator sResSpecToScript(kTypeResSpec, kCScriptClassTag, &ResSpecToScript);
const TConverterRegistrator sResIdToScript(kTypeResourceId, kCScriptClassTag, &ResIdToScript);

} // namespace

// ---- TScriptValueStack ----

TScriptValueStack::~TScriptValueStack() {
    Clear();
    delete[] values;
}

// `wanted` counts slots, not an index: with top 7 and one value to add it is 9, which outgrows a
// capacity of 8 and doubles it to 16. `top` stays as it is; the caller raises it. Growth replaces
// the array, so pointers from Peek or Slot do not survive a call that adds room.
void TScriptValueStack::Need(int32_t needed, int32_t added) {
    if (needed > Depth()) ThrowError(kStatusScriptUnderflow);
    const int32_t wanted = top + added + 1;
    if (wanted <= capacity) return;
    if (wanted > kScriptStackLimit) ThrowError(kStatusScriptLimit);
    // Grown at least twofold, so that pushing n values moves O(n) values; new slots are empty.
    int32_t room = capacity < 8 ? 8 : capacity * 2;
    if (room < wanted) room = wanted;
    // `wanted` has already passed the limit check, so cutting the doubled size back to the limit
    // still leaves enough room.
    if (room > kScriptStackLimit) room = kScriptStackLimit;
    auto* grown = new TValue[static_cast<size_t>(room)];
    for (int32_t i = 0; i <= top; ++i)
        grown[i].DoSet(&values[i], false);
    delete[] values;
    values = grown;
    capacity = room;
}

// A value that lies in this same stack needs its room reserved through Need beforehand, because
// growth here would delete the array it points into. A null value pushes an empty one. `top` rises
// last, so a throw while the slot is set leaves the depth unchanged.
void TScriptValueStack::Push(const TValue* value, bool copy) {
    Need(0, 1);
    TValue& slot = values[top + 1];
    if (value) slot.DoSet(const_cast<TValue*>(value), copy);
    ++top;
}

void TScriptValueStack::PushEmpty() {
    Need(0, 1);
    ++top;
}

void TScriptValueStack::PushReference(TValue* record) {
    Need(0, 1);
    if (record) record->AddRef();
    values[top + 1].Set(kTypeValueRef, reinterpret_cast<uintptr_t>(record));
    ++top;
}

// The slot is disposed even after `out` took its value: PushEmpty and Slot only raise `top` and
// depend on the slots above it being empty.
void TScriptValueStack::Pop(TValue* out) {
    Need(1);
    TValue& slot = values[top--];
    if (out)
        out->Set(&slot, false);
    else
        slot.Dispose();
    slot.Dispose();
}

bool TScriptValueStack::PopBoolean() {
    TValue v;
    Pop(&v);
    return !v.IsEmpty() && v.GetBoolean();
}

TValue* TScriptValueStack::Peek(int32_t depth) {
    Need(depth + 1);
    return &values[top - depth];
}

const TValue* TScriptValueStack::Peek(int32_t depth) const {
    if (depth + 1 > Depth()) ThrowError(kStatusScriptUnderflow);
    return &values[top - depth];
}

void TScriptValueStack::Drop() {
    Pop(nullptr);
}

void TScriptValueStack::Clear() {
    while (top >= 0)
        values[top--].Dispose();
}

// Slot(3) on an empty stack asks for 3 - (-1) = 4 new slots and sets `top` to 3, so slots 0 to 2
// exist too, as empty values.
TValue* TScriptValueStack::Slot(int32_t n) {
    if (n > top) {
        Need(0, n - top);
        top = n;
    }
    return &values[n];
}

// ---- CScript ----

void CScript::RegisterClass() {
    if (!gConstructorList) return;
    const int32_t maker = RegisterMaker(kScriptConstructorTag, &MakeScriptFromStream);
    gConstructorList->AddParameter(maker, kElemScriptOwner, kTypeObjectPtr, 0, sizeof(void*), 0);
    gConstructorList->AddParameter(maker, kElemScriptStream, 0xCC052, 0, sizeof(void*), 0);
}

CScript::CScript(const CObject* owner) : CActor(owner) {}

CScript::CScript(const CObject* owner, TStream* stream) : CActor(owner) {
    if (stream) LoadFrom(stream);
}

CScript::CScript(const CObject* owner, const RItem& item) : CActor(owner) {
    if (item.IsEmpty()) return;
    TItemStream stream(&item);
    LoadFrom(&stream);
}

CScript::CScript(const CObject* owner, const uint8_t* block, int32_t size) : CActor(owner) {
    Load(block, size);
}

CScript::~CScript() {
    stack.Clear();
    delete globals;
}

CScript* CScript::FromResource(int16_t id, const CObject* owner) {
    RItem item(kResTypeScript, id, static_cast<CDomain*>(nullptr));
    if (item.IsEmpty()) return nullptr;
    return new CScript(owner, item);
}

// The size is read first only to learn how many bytes to take; the position is then set back so
// that the block is copied whole, size field included. A size of 40 with 25 bytes left reads 25,
// and a negative size reads just the 2 bytes of the field.
void CScript::LoadFrom(TStream* stream) {
    const int32_t at = stream->GetPos();
    const int32_t remaining = stream->EoF() - at;
    if (remaining < 2) return;
    int16_t size = 0;
    *stream >> size;
    stream->SetPos(at);
    // A size beyond what the stream holds reads only what is there.
    const int32_t wanted = size < 2 ? 2 : (size > remaining ? remaining : size);
    std::vector<uint8_t> bytes(static_cast<size_t>(wanted));
    stream->Read(wanted, bytes.data());
    Load(bytes.data(), wanted);
}

void CScript::Load(const uint8_t* block, int32_t size) {
    data.assign(block, block + (size > 0 ? size : 0));
    // A block too short for its head gets mask 0, which makes Execute and HasHandler give up
    // before they look for entries.
    eventMask = data.size() >= static_cast<size_t>(kScriptHeadSize) ? ReadUInt32LE(&data[2]) : 0;
}

int32_t CScript::TotalSize() const {
    if (data.size() < 2) return 0;
    const int32_t size = ReadInt16LE(data.data());
    const auto held = static_cast<int32_t>(data.size());
    return size < held ? size : held;
}

int32_t CScript::EntrySize(int32_t entry) const {
    return ReadInt16LE(&data[static_cast<size_t>(entry) + 2]);
}

// With a total of 20 and a first entry of size 8, the walk visits offset 6, then 14, and stops at
// 20. Passing the last answer as `after` continues behind that entry, which is how Execute goes
// through several handlers of one bit and code.
int32_t CScript::FindHandler(int32_t after, uint8_t bit, uint8_t code, bool exactBit) const {
    const int32_t total = TotalSize();
    if (total <= kScriptHeadSize) return -1;
    int32_t at = kScriptHeadSize;
    if (after >= kScriptHeadSize) at = after + EntrySize(after);
    // Entries lie wholly inside the block; a size that does not ends the walk.
    while (at + kScriptEntryHeadSize <= total) {
        const int32_t size = EntrySize(at);
        // The lower bound also guarantees progress: a size of 0 would keep the walk at the same
        // offset for good.
        if (size < kScriptEntryHeadSize || size > total - at) return -1;
        uint8_t entryBit = data[static_cast<size_t>(at) + 1];
        if (!exactBit && entryBit > kScriptHighestBit) entryBit = kScriptHighestBit;
        if (entryBit == bit && data[static_cast<size_t>(at)] == code) return at;
        at += size;
    }
    return -1;
}

bool CScript::HasHandler(uint32_t mask, uint8_t code) const {
    if (!(mask & eventMask)) return false;
    for (uint8_t bit = 0; bit <= kScriptHighestBit; ++bit)
        if ((mask & (1u << bit)) && FindHandler(-1, bit, code, false) >= 0) return true;
    return false;
}

TScriptValueStack& CScript::MakeGlobals() {
    if (!globals) globals = new TScriptValueStack;
    return *globals;
}

bool CScript::Pop(TValue* out) {
    if (stack.Depth() == 0) {
        if (out) out->Dispose();
        return false;
    }
    stack.Pop(out);
    return true;
}

bool CScript::PopBoolean() {
    return stack.Depth() > 0 && stack.PopBoolean();
}

bool CScript::Execute(CScript* script, CCommand* command, CObject* control, uint32_t mask,
                      int32_t code) {
    if (!script) return false;
    mask &= script->eventMask;
    if (!mask) return false;
    // A handler may cause the last outside reference to the script to be dropped while its bytes
    // and stack are in use. The reference added here prevents that, and `hold` gives it back on
    // every way out.
    script->AddRef();
    TempRef<CScript> hold(script);
    int64_t steps = 0;
    try {
        for (int bit = kScriptHighestBit; bit >= 0; --bit) {
            if (!(mask & (1u << bit))) continue;
            for (int32_t entry = script->FindHandler(-1, static_cast<uint8_t>(bit),
                                                     static_cast<uint8_t>(code), false);
                 entry >= 0; entry = script->FindHandler(entry, static_cast<uint8_t>(bit),
                                                         static_cast<uint8_t>(code), false))
                if (InterpretScriptEntry(script, entry, command, control, &steps)) return true;
        }
    } catch (...) {
        // A failed run can leave operands half used; without this the next Pop would take them for
        // results.
        script->stack.Clear();
        throw;
    }
    return false;
}
