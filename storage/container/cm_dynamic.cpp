// Dynamic values: values that live only in memory, layered over a stored value, whose type's
// routines stand in for the value functions. Also the data packet of a new dynamic value.
#include "storage/container/cm_dynamic.h"

#include "storage/container/cm_guard.h"
#include "storage/container/cm_model.h"

#include <cstdarg>
#include <cstring>

namespace cm {

namespace {

// Entries follow the order of DynOp, because ResolveDynamic uses the slot number as the index:
// kDynWrite is 2 and must find kCMWriteValueDataOp. The array's size comes from kDynOpCount, so an
// entry left out would still compile and leave a null name at the end.
constexpr const char* kOpNames[kDynOpCount] = {
    kCMGetValueSizeOp,    kCMReadValueDataOp,      kCMWriteValueDataOp,
    kCMInsertValueDataOp, kCMDeleteValueDataOp,    kCMGetValueInfoOp,
    kCMSetValueTypeOp,    kCMSetValueGenerationOp, kCMReleaseValueOp,
};

// A type layers at most this many dynamic values (its own and those of its base types): base
// type lists come from files, and a chain that deep is no design anybody would make.
constexpr size_t kMaxDynamicLayers = 32;

} // namespace

// Hangs from the value's extras and is freed when the layer is unlinked. Both bit sets use bit 1
// << op, so kDynRelease, the ninth slot, is 0x100. The resolved bit tells a slot whose answer was
// null from one never asked for.
struct DynamicRec {
    CMValueRec* base = nullptr; // the value it is layered over
    CMMetaHandler ops = nullptr;
    CMHandlerAddr slots[kDynOpCount] = {};
    uint16_t resolved = 0; // slots asked for already
    uint16_t busy = 0;     // routines of this value running now
};

} // namespace cm

struct CMDataPacketRec {
    CMSize size;
    const unsigned char* bytes;
};

namespace cm {

namespace {

// The metahandler registered under a type's global name, or null.
CMMetaHandler TypeMetaHandler(CMContainerRec* c, CMObjectRec* type) {
    if (!type || !(type->flags & kObjType) || (type->flags & kObjDeleted)) return nullptr;
    PropertyRec* p = FindProperty(type, kTypeNamePropID);
    if (!p || p->values.size() != 1) return nullptr;
    const CMValueRec* v = p->values.front();
    if (v->segments.empty() || !(v->segments.front().flags & kSegGlobalName)) return nullptr;
    NameEntry* e = v->segments.front().name;
    if (!e || e->length == 0) return nullptr;
    CMSessionRec* s = c->session;
    // The lookup is kept in the name entry, a miss as null included, and holds while the stamps
    // agree. The key drops the last byte counted by the length, and the zero check above keeps
    // that subtraction from wrapping.
    if (e->handlerStamp != s->handlerStamp) {
        auto it = s->handlers->find(std::string_view(e->bytes, e->length - 1));
        e->handler = it == s->handlers->end() ? nullptr : it->second;
        e->handlerStamp = s->handlerStamp;
    }
    return e->handler;
}

// Builds the packet of the further arguments as the format says, taking them from `next`.
struct Packet {
    CMSessionRec* session;
    Vec<unsigned char> bytes;
    explicit Packet(CMSessionRec* s) : session(s), bytes(SAlloc<unsigned char>(s)) {}
    // Fields are laid end to end without padding, in the machine's own byte order: a %c and then a
    // %d take 3 bytes. They may lie unaligned, which is why the scan copies numbers out with
    // memcpy.
    void Put(const void* data, size_t length) {
        const auto* p = static_cast<const unsigned char*>(data);
        bytes.insert(bytes.end(), p, p + length);
    }
};

// `next` is shared by the whole walk over a type and its base types, so each layer takes its
// arguments where the layer before it stopped. Running out of arguments is an error, not a short
// packet.
const CMValueArg& NextArg(CMContainerRec* c, const CMValueArgs* args, uint32_t& next) {
    if (!args || !args->args || next >= args->count) Fail(c, kCMErrBadMetaData);
    return args->args[next++];
}

void BuildPacket(CMContainerRec* c, const char* format, const CMValueArgs* args, uint32_t& next,
                 Packet& packet) {
    if (!format) return;
    for (const char* f = format; *f; ++f) {
        if (*f != '%') continue;
        ++f;
        if (*f == 'c') {
            auto b = uint8_t(NextArg(c, args, next).number);
            packet.Put(&b, 1);
        } else if (*f == 'd') {
            auto n = int16_t(NextArg(c, args, next).number);
            packet.Put(&n, 2);
        } else if (*f == 'i' || *f == 'l') {
            if (*f == 'l' && f[1] == 'd') ++f;
            int32_t n = NextArg(c, args, next).number;
            packet.Put(&n, 4);
        } else if (*f == 'o' || *f == 'p' || *f == 'v') {
            uintptr_t p = NextArg(c, args, next).pointer;
            packet.Put(&p, sizeof p);
        } else if (*f == 's') {
            const char* text = NextArg(c, args, next).text;
            if (!text) text = "";
            packet.Put(text, std::strlen(text) + 1);
        } else if (*f == '*' && f[1] == 's') {
            ++f;
            const CMValueArg& a = NextArg(c, args, next);
            if (a.block.length && !a.block.bytes) Fail(c, kCMErrBadMetaData);
            packet.Put(&a.block.length, 4);
            packet.Put(a.block.bytes, a.block.length);
        } else {
            Fail(c, kCMErrBadMetaData);
        }
    }
}

// Makes one dynamic value of `type` over `v` (the current top).
CMValueRec* MakeLayer(CMContainerRec* c, CMValueRec* v, CMObjectRec* type, CMMetaHandler meta,
                      const CMValueArgs* args, uint32_t& next) {
    CMHandlerAddr useAddr = meta(kCMUseValueOp);
    if (!useAddr) return v; // the type's values are plain
    auto use = reinterpret_cast<CMUseValueHandler>(useAddr);
    if (args) {
        auto newValue = reinterpret_cast<CMNewValueHandler>(meta(kCMNewValueOp));
        if (!newValue) Fail(c, kCMErrNoNewValueHandler);
        auto define = reinterpret_cast<CMDefineMetaDataHandler>(meta(kCMDefineMetaDataOp));
        if (!define) Fail(c, kCMErrNoMetaDataHandler);
        Packet packet(c->session);
        try {
            BuildPacket(c, define(type), args, next, packet);
        } catch (const NoMemory&) {
            Fail(c, kCMErrNoPacketSpace);
        }
        CMDataPacketRec rec{CMSize(packet.bytes.size()), packet.bytes.data()};
        if (!newValue(v, type, &rec)) Fail(c, kCMErrNoDynamicMade);
    }
    CMMetaHandler ops = nullptr;
    CMRefCon userData = nullptr;
    if (!use(v, type, &ops, &userData)) Fail(c, kCMErrNoDynamicMade);
    if (!ops) Fail(c, kCMErrUseValueNoOps);
    CMValueRec* d = nullptr;
    try {
        // All that may run out of memory comes before the linking. With room reserved and the
        // extras of `v` in place, the assignments and the push_back further down cannot fail
        // halfway and leave `v` pointing at a layer missing from the list.
        c->dynamicValues->reserve(c->dynamicValues->size() + 1);
        Extras(v); // to name the layer over it
        d = New<CMValueRec>(c->session, c->session);
        // The layer's record first: made on the left of `=`, it would come after the right.
        ValueExtras& own = Extras(d);
        own.dynamic = New<DynamicRec>(c->session);
    } catch (const NoMemory&) {
        Delete(c->session, d);
        Fail(c, kCMErrNoDynamicSpace);
    }
    d->Dynamic()->ops = ops;
    d->flags = kValDynamic;
    d->property = v->property;
    d->type = type->id;
    d->dataContainer = c;
    d->generation = v->generation;
    d->extras->userData = userData;
    d->Dynamic()->base = v;
    v->extras->layer = d;
    c->dynamicValues->push_back(d);
    return d;
}

// Layers the dynamic values of `type`'s base types and then its own over `v`.
CMValueRec* LayerType(CMContainerRec* c, CMValueRec* v, CMObjectRec* type, const CMValueArgs* args,
                      uint32_t& next, Vec<CMObjID>& seen) {
    // `seen` is never popped, so it is both cycle guard and limit for the whole walk, plain types
    // counted too. A base type reached by two paths is layered once: with D based on B and C, both
    // based on A, the order from the bottom is A, B, C, D.
    if (!type || !(type->flags & kObjType) || seen.size() >= kMaxDynamicLayers) return v;
    for (CMObjID id : seen)
        if (id == type->id) return v; // a base type cycle
    seen.push_back(type->id);
    if (PropertyRec* p = FindProperty(type, kBaseTypePropID))
        if (CMValueRec* list = FindValue(p, kBaseTypeListTypeID))
            for (size_t i = 0; i < list->segments.size(); ++i) {
                const Segment& seg = list->segments[i];
                if (!(seg.flags & kSegImmediate) || seg.immLength != 4) continue;
                CMObjID id;
                std::memcpy(&id, seg.imm, 4);
                v = LayerType(c, v, FindObject(c, id), args, next, seen);
            }
    // The type's own layer comes after those of its bases and so ends on top, where its routines
    // are found first and the bases answer only what it leaves open.
    if (CMMetaHandler meta = TypeMetaHandler(c, type)) {
        if (args && !meta(kCMUseValueOp) && meta(kCMNewValueOp)) Fail(c, kCMErrNoValueOps);
        v = MakeLayer(c, v, type, meta, args, next);
    }
    return v;
}

// Takes a layer out of the chain and the list and frees its DynamicRec, but not the value record,
// which the caller must still release. The layer must have nothing above it. The use count of the
// base is left to the caller as well.
void UnlinkDynamicValue(CMContainerRec* c, CMValueRec* d) {
    Vec<CMValueRec*>& list = *c->dynamicValues;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == d) {
            list.erase(list.begin() + ptrdiff_t(i));
            break;
        }
    d->extras->dynamic->base->extras->layer = nullptr;
    Delete(c->session, d->extras->dynamic);
    d->extras->dynamic = nullptr;
    d->flags &= uint16_t(~kValDynamic);
}

// Frees one dynamic value whose use count reached 0, after its release routine.
void Dissolve(CMContainerRec* c, CMValueRec* d) {
    DynamicRec* r = d->Dynamic();
    // The release routine is asked of this layer alone. ResolveDynamic would walk down to a base's
    // routine, which would then run for this layer and again when the base is dissolved.
    if (!(r->resolved & (1u << kDynRelease))) {
        r->slots[kDynRelease] = r->ops(kCMReleaseValueOp);
        r->resolved |= uint16_t(1u << kDynRelease);
    }
    if (CMHandlerAddr routine = r->slots[kDynRelease]) {
        struct Releasing {
            CMContainerRec* c;
            CMValueRec* previous;
            ~Releasing() { c->releasingBase = previous; }
        } releasing{c, c->releasingBase};
        c->releasingBase = r->base;
        // Ends with this block, before UnlinkDynamicValue frees the record that holds the busy
        // bits. While it lives, the routine may call CMGetBaseValue.
        DynamicCall call(c, d, kDynRelease);
        reinterpret_cast<CMReleaseValueHandler>(routine)(d);
    }
    UnlinkDynamicValue(c, d);
    d->dataContainer = c;
    ReleaseValueRecord(c, d);
}

} // namespace

DynamicCall::DynamicCall(CMContainerRec* c, CMValueRec* d, DynOp op) : c(c), d(d), bit(1u << op) {
    // Each operation has its own bit, so a read routine may ask for the size of the same value but
    // not read it again. The check precedes both changes, because the destructor does not run for
    // a constructor that failed.
    if (d->Dynamic()->busy & bit) Fail(c, kCMErrDynamicRecursion);
    d->Dynamic()->busy |= bit;
    ++c->dynamicNesting;
}

DynamicCall::~DynamicCall() {
    // The record is gone if the layer was unlinked during the routine; the nesting count must go
    // down all the same.
    if (d->Dynamic()) d->Dynamic()->busy &= uint16_t(~bit);
    --c->dynamicNesting;
}

CMHandlerAddr ResolveDynamic(CMValueRec*& v, DynOp op) {
    while (v->flags & kValDynamic) {
        DynamicRec* r = v->Dynamic();
        // A null answer is kept as well, so the metahandler is not asked again for that operation.
        // If the top has no write routine but the layer under it has, `v` ends at that lower
        // layer.
        if (!(r->resolved & (1u << op))) {
            r->slots[op] = r->ops(kOpNames[op]);
            r->resolved |= uint16_t(1u << op);
        }
        if (r->slots[op]) return r->slots[op];
        v = r->base;
    }
    return nullptr;
}

CMValueRec* Bottom(CMValueRec* v) {
    while (v && (v->flags & kValDynamic))
        v = v->Dynamic()->base;
    return v;
}

CMValueRec* LayerBase(const CMValueRec* d) {
    return d->Dynamic()->base;
}

CMValueRec* Top(CMValueRec* v) {
    while (v->Layer())
        v = v->Layer();
    return v;
}

bool TypeIsPlain(CMContainerRec* c, CMObjID typeID) {
    // Most values are plain: no handler for their type and no base types. A container that
    // keeps it holds the last type found plain until a handler is installed or a base type is
    // attached to it, so that reading or writing many values of one type looks the type up once.
    const bool keeps = KeepsPlainType(c);
    if (keeps && typeID == c->plainType && c->plainTypeStamp == c->session->handlerStamp)
        return true;
    CMObjectRec* type = FindObject(c, typeID);
    if (type && (FindProperty(type, kBaseTypePropID) || TypeMetaHandler(c, type))) return false;
    if (keeps) {
        c->plainType = typeID;
        c->plainTypeStamp = c->session->handlerStamp;
    }
    return true;
}

CMValueRec* LayerDynamic(CMContainerRec* c, CMValueRec* v, const CMValueArgs* args) {
    if (KnownPlain(c, v) || TypeIsPlain(c, v->type)) return v;
    CMObjectRec* type = FindObject(c, v->type);
    CMValueRec* bottom = v;
    Vec<CMObjID> seen{SAlloc<CMObjID>(c->session)};
    uint32_t next = 0;
    try {
        seen.reserve(kMaxDynamicLayers);
        return LayerType(c, v, type, args, next, seen);
    } catch (...) {
        // Undo the layers made so far; their bases stay as they were.
        while (bottom->Layer()) {
            // Layers go from the top down, as UnlinkDynamicValue needs, and without their release
            // routines being run.
            CMValueRec* d = Top(bottom);
            d->useCount = 0;
            UnlinkDynamicValue(c, d);
            d->dataContainer = c;
            ReleaseValueRecord(c, d);
        }
        throw;
    }
}

// Starts at a dynamic value whose use count has reached 0 and gives back one use of each base in
// turn. With T over L over the stored value S, T goes; if L's count falls from 1 to 0, L goes too;
// S then loses one use and the walk ends, as S is not dynamic.
void DissolveChain(CMContainerRec* c, CMValueRec* v) {
    while (v) {
        // Read first, because Dissolve frees the record that holds it.
        CMValueRec* base = v->Dynamic()->base;
        Dissolve(c, v);
        v = base;
        if (!v) return;
        if (v->useCount == 0) Fail(c, kCMErrReleasedValue);
        if (--v->useCount > 0 || !(v->flags & kValDynamic)) return;
    }
}

// Dissolves the layers whatever their use counts, running their release routines. The last entry
// may have a layer over it, so the top of its chain goes first; each pass takes one entry off the
// list, which ends the loop.
void ReleaseAllDynamic(CMContainerRec* c) {
    while (!c->dynamicValues->empty()) {
        CMValueRec* d = Top(c->dynamicValues->back());
        CMValueRec* base = d->Dynamic()->base;
        d->useCount = 0;
        Dissolve(c, d);
        if (base->useCount > 0) --base->useCount;
    }
}

void FreeDynamicRecords(CMContainerRec* c) {
    if (!c->dynamicValues) return;
    for (CMValueRec* d : *c->dynamicValues) {
        if (DynamicRec* r = d->Dynamic()) {
            if (r->base) r->base->extras->layer = nullptr;
            Delete(c->session, r);
            d->extras->dynamic = nullptr;
        }
        Delete(c->session, d);
    }
    Delete(c->session, c->dynamicValues);
    c->dynamicValues = nullptr;
}

void CheckNoOwnDynamic(CMContainerRec* c) {
    for (CMValueRec* d : *c->dynamicValues)
        if (d->type >= c->minSeed) Fail(c, kCMErrDynamicInUse);
}

bool HasDynamicInUse(CMObjectRec* o) {
    if (o->flags & kObjPendingValue) return false; // its value was never used
    for (PropertyRec* p : o->Properties())
        for (CMValueRec* v : p->values)
            if (v->Layer()) return true;
    return false;
}

} // namespace cm

using namespace cm;

extern "C" CMValue CMGetBaseValue(CMValue v) {
    CMContainerRec* c = ValueOwner(v);
    if (!c) return nullptr;
    return Guard(c, 0, CMValue(nullptr), [&]() -> CMValue {
        // The count covers routines of any dynamic value in the container, not only those of `v`.
        // MakeLayer calls the new-value and use-value routines without a DynamicCall, so they do
        // not raise it.
        if (c->dynamicNesting == 0) Fail(c, kCMErrBaseOutsideHandler);
        if (!(v->flags & kValDynamic)) Fail(c, kCMErrNotBaseValue);
        // One step down, not the stored bottom, so calls on the result can still reach the
        // routines of the layers below.
        return v->Dynamic()->base;
    });
}

// The reverse of BuildPacket, with the same directives. It returns how many were filled and stops
// at the first that does not fit: 3 bytes packed as %c%d and scanned as %c%l give 1, since 2 bytes
// are left where 4 are needed. A null output pointer skips its field.
extern "C" CMCount CMScanDataPacket(CMType type, CMDataPacket packet, const char* format, ...) {
    if (!type || !IsLive(type->container) || !packet || !format) return 0;
    CMContainerRec* c = Top(type->container);
    va_list outs;
    va_start(outs, format);
    CMCount filled = Guard(c, 0, CMCount(0), [&]() -> CMCount {
        CMCount n = 0;
        CMSize at = 0;
        auto take = [&](void* out, CMSize length) {
            if (packet->size - at < length) return false;
            if (out) std::memcpy(out, packet->bytes + at, length);
            at += length;
            return true;
        };
        for (const char* f = format; *f; ++f) {
            if (*f != '%') continue;
            ++f;
            if (*f == 'c') {
                if (!take(va_arg(outs, uint8_t*), 1)) break;
            } else if (*f == 'd') {
                if (!take(va_arg(outs, int16_t*), 2)) break;
            } else if (*f == 'i' || *f == 'l') {
                if (*f == 'l' && f[1] == 'd') ++f;
                if (!take(va_arg(outs, int32_t*), 4)) break;
            } else if (*f == 'o' || *f == 'p' || *f == 'v') {
                if (!take(va_arg(outs, uintptr_t*), sizeof(uintptr_t))) break;
            } else if (*f == 's') {
                const char** out = va_arg(outs, const char**);
                const void* end = std::memchr(packet->bytes + at, 0, packet->size - at);
                if (!end) break;
                // Points into the packet, without a copy, so the text is good only as long as the
                // packet's bytes are.
                if (out) *out = reinterpret_cast<const char*>(packet->bytes + at);
                at = CMSize(static_cast<const unsigned char*>(end) - packet->bytes) + 1;
            } else if (*f == '*' && f[1] == 's') {
                ++f;
                // This directive takes two output pointers but counts once. Both are fetched
                // before the first check, and neither is written unless the whole block is
                // present.
                uint32_t* lengthOut = va_arg(outs, uint32_t*);
                const void** bytesOut = va_arg(outs, const void**);
                uint32_t length;
                if (!take(&length, 4)) break;
                if (packet->size - at < length) break;
                if (lengthOut) *lengthOut = length;
                if (bytesOut) *bytesOut = packet->bytes + at;
                at += length;
            } else {
                Fail(c, kCMErrBadMetaData);
            }
            ++n;
        }
        return n;
    });
    va_end(outs);
    return filled;
}
