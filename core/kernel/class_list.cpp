/*
 * Turns the descriptor chain into numbered class records and works out, for each, which stretches
 * of an instance can be copied raw. Start-up goes in a fixed order: register functions run, bases
 * are resolved, classes without handlers are marked, and consolidation then computes the runs by
 * walking the fields with TClassFieldIterator. Indices count from 1, with 0 for no class, and
 * entries are never removed, so an index keeps its place. Changes to the records take a new stamp,
 * which makes the cached field lists of ChainFields stale.
 */
#include "core/kernel/class_list.h"

#include "core/kernel/constructor_list.h"
#include "core/kernel/identifier.h"
#include "core/kernel/method_table.h"
#include "core/kernel/object.h"
#include "core/kernel/value.h"

#include <algorithm>

CClassList* gClassList = nullptr;

namespace {

constexpr uint32_t kTypeDouble = 0x45840;

bool IsOneOf(uint32_t type, std::initializer_list<uint32_t> types) {
    return std::find(types.begin(), types.end(), type) != types.end();
}

bool IsSelfFlatteningType(uint32_t type) {
    return IsOneOf(type, {0x41840, 0x42040, 0x37040, 0x64040});
}

uint8_t FieldKindOf(uint32_t type) {
    // Looks at the low six bits alone: a type ending in 0x12 has low digit 2 and 0x10 under the
    // mask 0x30, so it is an object pointer whatever its upper bits.
    if ((type & 0xF) == 2 && (type & 0x30) == 0x10) return kFieldObjectPtr;
    if (IsOneOf(type, {0x1F4000, kTypeStorageItemRef, 0x48000, 0x203800})) return kFieldItemRef;
    if (IsSelfFlatteningType(type)) return kFieldValue;
    return kFieldPlain;
}

// Bytes one element of a field covers in the plain runs.
int32_t FieldByteSize(uint32_t type) {
    if (type & 0x30) return 4;
    // Must come before the size bits are read: 0x45840 has 0x40 under the mask 0xC0 and would fall
    // through to 4 bytes. The self-flattening types have the same bits and are likewise caught
    // early, with 0 bytes so that they enter no run.
    if (type == kTypeDouble) return 8;
    if (IsSelfFlatteningType(type)) return 0;
    if ((type & 0xC0) == 0x80) return 2;
    if ((type & 0xC0) == 0xC0) return 1;
    return 4;
}

void MarkClassesWithoutMethods(TStruct* oldHead) {
    bool changed = true;
    // One pass is not enough when a derived class stands in front of its base. With C, B, A in the
    // chain, C derived from B and B from A, the first pass marks A, the second B, the third C, and
    // a fourth finds nothing to change. Each repeated pass follows at least one new mark, so the
    // loop ends.
    while (changed) {
        changed = false;
        for (TStruct* d = TStruct::Head(); d != nullptr && d != oldHead; d = d->next) {
            if (!d->IsClass()) continue;
            auto* cls = static_cast<TClass*>(d);
            if (cls->methods != nullptr) continue;
            const TStruct* base = cls->base;
            if (base == nullptr ||
                (base->IsClass() && static_cast<const TClass*>(base)->methods == kNoMethodTable)) {
                cls->methods = kNoMethodTable;
                changed = true;
            }
        }
    }
}

void RegisterDescriptors(TStruct* oldHead) {
    for (TStruct* d = TStruct::Head(); d != nullptr && d != oldHead; d = d->next)
        if (d->registerFn) d->registerFn();
}

} // namespace

int32_t CClassList::RegisterClass(TStruct* descriptor, uint16_t classFlags, int16_t instanceSize,
                                  TConstructFn constructFn) {
    descriptor->constructFn = constructFn;
    // A tag already known keeps its index and has its record replaced, so that indices held
    // elsewhere lead to the new class. The fresh record has no fields or runs: they must be added
    // and consolidated again.
    int32_t index = IndexOf(descriptor->tag);
    if (index == 0) {
        records.emplace_back();
        index = Count();
        byTag[descriptor->tag] = index;
    }
    stamp = NewStamp();
    TClassRecord& r = records[index - 1];
    r = TClassRecord{};
    r.classFlags = classFlags;
    r.descriptor = descriptor;
    r.instanceSize = instanceSize;
    descriptor->classIndex = static_cast<int16_t>(index);
    return index;
}

void CClassList::AddFields(int32_t classIndex, std::span<const TClassField> fields) {
    for (const TClassField& f : fields)
        AddField(classIndex, f.tag, f.type, 0, static_cast<int16_t>(f.offset), f.count);
}

void CClassList::AddField(int32_t classIndex, uint32_t fieldTag, uint32_t typeId, uint8_t flags,
                          int16_t offset, uint8_t count) {
    if (classIndex < 1 || classIndex > Count()) return;
    // Only two flags are accepted from the caller; the rest of the kind is derived from the type,
    // so that the two cannot disagree.
    uint8_t kind =
        static_cast<uint8_t>((flags & (kFieldNotOwned | kFieldCallerBit2)) | FieldKindOf(typeId));
    records[classIndex - 1].fields.push_back({fieldTag, typeId, kind, count, offset});
    stamp = NewStamp();
}

uint64_t CClassList::NewStamp() {
    static uint64_t sLast = 0; // stamps of every class list, never 0 (the unknown one)
    return ++sLast;
}

void CClassList::MarkFieldUncounted(uint32_t fieldTag) {
    // A repeated mark returns before a new stamp is taken, and so does not make the cached field
    // lists stale.
    if (FieldUncounted(fieldTag)) return;
    uncountedFields.push_back(fieldTag);
    stamp = NewStamp();
}

bool CClassList::FieldUncounted(uint32_t fieldTag) const {
    for (uint32_t tag : uncountedFields)
        if (tag == fieldTag) return true;
    return false;
}

int16_t CClassList::InstanceSize(int32_t classIndex) const {
    const TClassRecord* r = Record(classIndex);
    return r ? r->instanceSize : 0;
}

int32_t CClassList::IndexOf(uint32_t tag) const {
    auto it = byTag.find(tag);
    return it == byTag.end() ? 0 : it->second;
}

const TClassRecord* CClassList::Record(int32_t classIndex) const {
    if (classIndex < 1 || classIndex > Count()) return nullptr;
    const TClassRecord& r = records[classIndex - 1];
    // An entry emptied by DeleteClassRecord has no descriptor and counts as no class, though its
    // index is still in range.
    return r.descriptor ? &r : nullptr;
}

void CClassList::DeleteClassRecord(int32_t classIndex) {
    if (classIndex < 1 || classIndex > Count()) return;
    TClassRecord& r = records[classIndex - 1];
    if (r.descriptor) byTag.erase(r.descriptor->tag);
    // The entry is emptied in place: deleting 3 of 5 records leaves the classes at 4 and 5 where
    // their descriptors say they are.
    r = TClassRecord{};
    stamp = NewStamp();
}

const std::vector<TFieldRecord>& CClassList::ChainFields(int32_t classIndex) const {
    static const std::vector<TFieldRecord> kNone;
    constexpr size_t kLongestChain = 20; // the longest base chain a stored cluster may name
    if (classIndex < 1 || classIndex > Count()) return kNone;
    // Resized before the reference below is taken, as resizing may move the entries. The returned
    // list lies in this cache too, so a later call may move or refill it.
    if (chainFields.size() < records.size()) chainFields.resize(records.size());
    TChainFields& known = chainFields[static_cast<size_t>(classIndex - 1)];
    if (known.stamp == stamp) return known.fields;
    std::vector<const TClassRecord*> chain;
    for (const TClassRecord* r = Record(classIndex); r && chain.size() < kLongestChain;) {
        chain.push_back(r);
        const TStruct* base = r->descriptor->base;
        r = base && base->tag != kCBaseClassTag ? Record(base->classIndex) : nullptr;
    }
    known.fields.clear();
    // The chain was gathered from the class upwards; reading it backwards puts the fields of the
    // farthest base first and the class's own last.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        known.fields.insert(known.fields.end(), (*it)->fields.begin(), (*it)->fields.end());
    known.stamp = stamp;
    return known.fields;
}

void CClassList::Consolidate(int32_t first) {
    ConsolidateRange(first < 1 ? 1 : first, Count());
}

void CClassList::ConsolidateRange(int32_t first, int32_t last) {
    stamp = NewStamp();
    for (int32_t index = first; index <= last; ++index) {
        TClassRecord& r = records[index - 1];
        if (!r.descriptor) continue;
        for (TFieldRecord& f : r.fields) {
            // Once embedded, typeId holds a class index and no longer a tag, so a second
            // consolidation must not look it up again. A field whose type tag is registered at
            // index 7 has its typeId changed to 7.
            if (f.kindFlags & kFieldEmbedded) continue;
            int32_t embedded = IndexOf(f.typeId);
            if (embedded > 0) {
                f.typeId = static_cast<uint32_t>(embedded);
                f.kindFlags = static_cast<uint8_t>((f.kindFlags | kFieldEmbedded) & ~kFieldPlain);
            }
        }
    }
    // Runs need a second loop: the iterator goes down into embedded records, which may stand later
    // in the range, and their own fields must have been resolved first.
    for (int32_t index = first; index <= last; ++index) {
        if (!records[index - 1].descriptor) continue;
        struct Range {
            int32_t start, end;
        };
        // The runs cover the plain fields as they lie in memory; object pointers and storage
        // references are pointer-wide in memory and 4 bytes when stored, so they are never
        // copied raw. The stored size counts every field at its stored width.
        std::vector<Range> ranges;
        int32_t stored = 0;
        TClassFieldIterator it(this, index, kFieldMaskStored);
        TFieldRecord f;
        int16_t what;
        while (it.PlusPlus(&f, &what)) {
            // A count of 0 stands for a single element, as it does in the iterator.
            int32_t bytes = FieldByteSize(f.typeId) * std::max<int32_t>(f.count, 1);
            stored += bytes;
            const bool raw =
                (f.kindFlags & (kFieldObjectPtr | kFieldItemRef)) == 0 && (f.typeId & 0x30) == 0;
            if (bytes > 0 && raw) ranges.push_back({f.offset, f.offset + bytes});
        }
        // The iterator gives a class's own fields before those of its base, so offsets do not come
        // in rising order, and the merge below needs them sorted.
        std::sort(ranges.begin(), ranges.end(),
                  [](const Range& a, const Range& b) { return a.start < b.start; });
        std::vector<Range> merged;
        for (const Range& range : ranges) {
            // Ranges that touch are joined as well as those that overlap: 4 to 8, 8 to 10 and 12
            // to 16 become 4 to 10 and 12 to 16.
            if (!merged.empty() && range.start <= merged.back().end)
                merged.back().end = std::max(merged.back().end, range.end);
            else
                merged.push_back(range);
        }
        TClassRecord& r = records[index - 1];
        r.runs.clear();
        int32_t previousEnd = 0;
        for (const Range& range : merged) {
            // A run is a gap from the end of the previous one and a length: 4 to 10 and 12 to 16
            // give (4, 6) and (2, 4), and fieldsOffset is then 12 + 4 * 2 = 20.
            r.runs.push_back({static_cast<int16_t>(range.start - previousEnd),
                              static_cast<int16_t>(range.end - range.start)});
            previousEnd = range.end;
        }
        r.fieldsOffset = static_cast<int16_t>(12 + 4 * r.runs.size());
        r.storedBytes = static_cast<int16_t>(stored);
    }
}

void (*gCreateTemplateFormatListResource)(void*) = nullptr;

void CClassList::FirstStart() {
    if (!gClassList) gClassList = new CClassList;
    if (!gMethodList) gMethodList = new CMethodList;
    if (!gConstructorList) gConstructorList = new CConstructorList;
    // The lists are made first, so that they exist when the register functions run. Marking reads
    // the bases that Setup resolves, and consolidation follows them to reach inherited fields, so
    // neither can move ahead of it.
    RegisterDescriptors(nullptr);
    TStruct::Setup();
    MarkClassesWithoutMethods(nullptr);
    gClassList->Consolidate(0);
    if (gCreateTemplateFormatListResource) gCreateTemplateFormatListResource(nullptr);
}

void CClassList::RegisterNewClasses(TStruct* oldHead, int32_t lastIndex) {
    RegisterDescriptors(oldHead);
    TStruct::Setup(oldHead);
    MarkClassesWithoutMethods(oldHead);
    // With 40 records before the batch, lastIndex is 40 and the new entries from 41 on are
    // consolidated here.
    gClassList->Consolidate(lastIndex + 1);
    // A class of the new batch that replaces a class registered before reuses that class's
    // entry: its fresh record needs its runs too, or its plain fields would not be stored.
    for (TStruct* d = TStruct::Head(); d != nullptr && d != oldHead; d = d->next)
        if (d->classIndex > 0 && d->classIndex <= lastIndex)
            gClassList->ConsolidateRange(d->classIndex, d->classIndex);
}

void CClassList::ShutDown() {
    for (TStruct* d = TStruct::Head(); d != nullptr; d = d->next) {
        // Only method tables are freed one by one, since the records go with the list below.
        // Descriptors stay in the chain with their index and constructor cleared, so that
        // FirstStart can register them again.
        if (d->IsClass()) static_cast<TClass*>(d)->Dispose();
        d->classIndex = 0;
        d->constructFn = nullptr;
    }
    delete gClassList;
    gClassList = nullptr;
    delete gConstructorList;
    gConstructorList = nullptr;
    delete gMethodList;
    gMethodList = nullptr;
}

TClassFieldIterator::TClassFieldIterator(const CClassList* list_, int32_t classIndex, int16_t mask_)
    : list(list_), mask(mask_) {
    if (list && list->Record(classIndex))
        frames.push_back({classIndex, classIndex, 0, 0, 1, 0, 0, 0, false, {}});
}

// Walks the fields without recursion, one frame for each level of embedding, so that it can stop
// at a field and resume at the next call. A frame goes through its class's own fields, then those
// of its bases, then starts over for the next array element, and is dropped after the last.
bool TClassFieldIterator::PlusPlus(TFieldRecord* out, int16_t* what) {
    while (!frames.empty()) {
        Frame& f = frames.back();
        const TClassRecord* r = list->Record(f.classIndex);
        if (r && f.position < static_cast<int32_t>(r->fields.size())) {
            TFieldRecord rec = r->fields[f.position++];
            // The offset is counted from the outermost instance: in a frame with origin 16 and
            // elements of 8 bytes, a field at 4 in element 2 lies at 16 + 2 * 8 + 4 = 36.
            const int32_t offset = f.origin + f.element * f.elementSize + rec.offset;
            rec.offset = static_cast<int16_t>(offset);
            rec.kindFlags |= f.inherited;
            if (rec.kindFlags & kFieldEmbedded) {
                const int32_t sub = static_cast<int32_t>(rec.typeId);
                const TClassRecord* subRecord = list->Record(sub);
                if (!subRecord) continue;
                const bool isClass = subRecord->descriptor->IsClass();
                if (isClass) rec.typeId = kCObjectClassTag;
                // Pushed before the entry is reported, so that the next call goes on inside the
                // embedded value. The push may move the frames, so f must not be used after it.
                frames.push_back(
                    {sub, sub, offset, 0, std::max<int32_t>(rec.count, 1), 0,
                     subRecord->instanceSize,
                     static_cast<uint8_t>(rec.kindFlags & (kFieldNotOwned | kFieldCallerBit2)),
                     isClass, rec});
                const int16_t met =
                    static_cast<int16_t>((isClass ? kFieldEnterClass : kFieldEnterStruct) & mask);
                if (met) {
                    *out = rec;
                    *what = met;
                    return true;
                }
                continue;
            }
            const int16_t met = static_cast<int16_t>(rec.kindFlags & mask);
            if (met) {
                *out = rec;
                *what = met;
                return true;
            }
            continue;
        }
        // The class's own records are done: its base class's follow.
        const TStruct* base = r ? r->descriptor->base : nullptr;
        if (base && base->tag != kCBaseClassTag && list->Record(base->classIndex)) {
            // Origin and element stay as they are, because base fields are placed from the start
            // of the same object.
            f.classIndex = base->classIndex;
            f.position = 0;
            continue;
        }
        if (++f.element < f.elements) {
            // The climb through the bases changed classIndex, so each further element must start
            // again from the class first entered.
            f.classIndex = f.rootClass;
            f.position = 0;
            continue;
        }
        const bool embedded = frames.size() > 1;
        const bool wasClass = f.isClass;
        // Copied out because f refers to the frame about to be dropped. The outermost frame was
        // never entered through a field, so its end is not reported.
        TFieldRecord entered = f.entered;
        frames.pop_back();
        if (embedded) {
            // Without bit 0x800 in the mask, the end of an embedded class is reported as that of a
            // structure, if the mask asks for those.
            const int16_t met = static_cast<int16_t>(
                ((wasClass && (mask & 0x800)) ? kFieldLeaveClass : kFieldLeaveStruct) & mask);
            if (met) {
                *out = entered;
                *what = met;
                return true;
            }
        }
    }
    return false;
}
