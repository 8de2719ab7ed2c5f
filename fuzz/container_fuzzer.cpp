// Fuzz target of the container library: opens the input as a container (for reading, and for
// writing on a copy), walks every object, property, value and reference, reads all data, and on
// the writable copy makes a few changes and finishes it. An input may also be an update layer
// over the fixed target "doc" (built here); and every input that opens is used as the target of
// a new update layer, which is changed, finished and read back; of a layer that carries the
// input's own changes (kCMMergeLayers), read back without the input; and of a layer merged into
// a plain container. Values of the type "Fuzz:Dynamic" (and of types that name it as a base type
// in the input) are dynamic values whose routines read and write through their base. Values that
// hold a container are opened as embedded containers and walked too (a few levels deep), and
// every input that opens also gets a layer appended to its own stream.
#include "storage/container/cm_api.h"
#include "storage/container/testing/cm_test_streams.h"

#include <cstring>
#include <utility>
#include <vector>

namespace {

constexpr uint64_t kAllocationLimit = 512u << 20;
constexpr CMSize kReadChunk = 1 << 16;

constexpr const char kDynamicType[] = "Fuzz:Dynamic";

CMSize DynamicRead(CMValue v, void* buffer, CMSize offset, CMSize length) {
    return CMReadValueData(CMGetBaseValue(v), buffer, offset, length);
}
CMSize DynamicWrite(CMValue v, const void* buffer, CMSize offset, CMSize length) {
    return CMWriteValueData(CMGetBaseValue(v), buffer, offset, length);
}
CMSize DynamicSize(CMValue v) {
    return CMGetValueSize(CMGetBaseValue(v));
}
CMHandlerAddr DynamicOps(const char* op) {
    if (!std::strcmp(op, kCMReadValueDataOp)) return reinterpret_cast<CMHandlerAddr>(&DynamicRead);
    if (!std::strcmp(op, kCMWriteValueDataOp))
        return reinterpret_cast<CMHandlerAddr>(&DynamicWrite);
    if (!std::strcmp(op, kCMGetValueSizeOp)) return reinterpret_cast<CMHandlerAddr>(&DynamicSize);
    return nullptr;
}
CMBoolean UseDynamic(CMValue, CMType, CMMetaHandler* ops, CMRefCon*) {
    *ops = &DynamicOps;
    return 1;
}
CMBoolean NewDynamic(CMValue base, CMType type, CMDataPacket packet) {
    const char* text = nullptr;
    CMScanDataPacket(type, packet, "%s", &text);
    return text && CMWriteValueData(base, text, 0, CMSize(std::strlen(text))) > 0;
}
const char* DynamicFormat(CMType) {
    return "%s";
}
CMHandlerAddr DynamicMeta(const char* op) {
    if (!std::strcmp(op, kCMUseValueOp)) return reinterpret_cast<CMHandlerAddr>(&UseDynamic);
    if (!std::strcmp(op, kCMNewValueOp)) return reinterpret_cast<CMHandlerAddr>(&NewDynamic);
    if (!std::strcmp(op, kCMDefineMetaDataOp))
        return reinterpret_cast<CMHandlerAddr>(&DynamicFormat);
    return nullptr;
}

// The fixed target of update layers in the corpus.
void BuildTarget(cmtest::MemoryFile& file, CMSession s) {
    CMContainer c = CMOpenNewContainer(s, &file, cmtest::kMemoryType, 0, 0, 0, nullptr);
    CMProperty p = CMDeclareProperty(c, "Fuzz:Property");
    CMType t = CMDeclareType(c, "Fuzz:Type");
    CMObject previous = nullptr;
    for (int i = 0; i < 5; ++i) {
        CMObject o = CMCreateObject(c);
        CMValue v = CMNewValue(o, p, t);
        const char* data = "target value data, long enough for segments";
        CMWriteValueData(v, data, 0, CMSize(3 + i * 9));
        if (previous) {
            CMReference key = {0, 0, 0, uint8_t(i)};
            CMBindReference(v, previous, key);
        }
        previous = o;
    }
    CMFinishContainer(c);
}

CMSession Session() {
    static CMSession session = [] {
        CMSession s = cmtest::NewSession();
        static cmtest::MemoryFile target;
        BuildTarget(target, s);
        cmtest::RegisterTarget("doc", &target);
        CMInstallMetaHandler(s, kDynamicType, &DynamicMeta);
        return s;
    }();
    return session;
}

constexpr int kMaxEmbeddedDepth = 3;

void Walk(CMContainer c, int depth = 0) {
    static std::vector<unsigned char> buffer(kReadChunk);
    for (CMObject o = CMNextObject(c, nullptr); o; o = CMNextObject(c, o)) {
        for (CMProperty p = CMNextPropertyOfObject(o, nullptr); p;
             p = CMNextPropertyOfObject(o, p)) {
            CMGetGlobalName(p);
            for (CMValue v = CMNextValue(o, p, nullptr); v; v = CMNextValue(o, p, v)) {
                CMSize size = CMGetValueSize(v);
                for (CMSize at = 0; at < size; at += kReadChunk)
                    if (CMReadValueData(v, buffer.data(), at, kReadChunk) == 0) break;
                CMReference key = {0, 0, 0, 0};
                CMCount n = CMNumberOfReferences(v);
                for (CMCount i = 0; i < n && CMNextReferenceKey(v, key); ++i)
                    if (CMObject r = CMReferencedObject(v, key)) CMDropObject(r);
                CMType t = nullptr;
                CMGetValueInfo(v, nullptr, nullptr, nullptr, &t, nullptr);
                if (t) CMGetGlobalName(t);
                if (depth < kMaxEmbeddedDepth && CMValueHasLabel(v))
                    if (CMContainer e = CMOpenContainer(CMContainerSession(c), v,
                                                        cmtest::kValueStreamType, 0)) {
                        Walk(e, depth + 1);
                        CMFinishContainer(e);
                    }
                CMReleaseValue(v);
            }
        }
    }
}

// The values of the last few properties and types (the input's own, after the standard ones) in
// bulk, a few a call.
void ReadInBulk(CMContainer c) {
    constexpr int kMostNames = 4;
    constexpr CMCount kEachCall = 8;
    constexpr CMSize kBytesEach = 24;
    static std::vector<unsigned char> bytes(kEachCall * kBytesEach);
    CMObjID ids[kEachCall];
    CMSize sizes[kEachCall];
    int properties = 0;
    for (CMProperty p = CMPreviousProperty(c, nullptr); p && properties < kMostNames;
         p = CMPreviousProperty(c, p), ++properties) {
        int types = 0;
        for (CMType t = CMPreviousType(c, nullptr); t && types < kMostNames;
             t = CMPreviousType(c, t), ++types) {
            CMObject at = nullptr;
            while (CMReadValuesHaving(c, &at, p, t, bytes.data(), kBytesEach, ids, sizes,
                                      kEachCall) == kEachCall &&
                   at) {
            }
            if (at) CMDropObject(at); // a failed call leaves it in use
        }
    }
}

void Change(CMContainer c) {
    CMObject first = CMNextObject(c, nullptr);
    CMObject o = CMCreateObject(c);
    CMProperty p = CMDeclareProperty(c, "Fuzz:Property");
    CMType t = CMDeclareType(c, "Fuzz:Type");
    if (o && p && t) {
        CMValue v = CMNewValue(o, p, t);
        if (v) {
            CMWriteValueData(v, "some bytes of data", 0, 18);
            CMInsertValueData(v, "xyz", 3, 3);
            CMDeleteValueData(v, 1, 5);
            CMReference key = {1, 2, 3, 4};
            if (first) CMBindReference(v, first, key);
        }
        // A dynamic value over a type that has the input's first type as a base type.
        CMType dynamic = CMDeclareType(c, kDynamicType);
        CMType firstType = CMNextType(c, nullptr);
        if (dynamic && firstType && firstType != dynamic) CMAttachBaseType(dynamic, firstType);
        CMValueArg arg;
        arg.text = "dynamic data";
        CMValueArgs args{&arg, 1};
        if (CMValue d = dynamic ? CMNewValue(o, p, dynamic, &args) : nullptr) {
            CMWriteValueData(d, "more", CMGetValueSize(d), 4);
            CMReleaseValue(d);
        }
        // First values made with their data: on an object read from the input (made where it
        // has no value of the property; where it has, nothing is made and no error raised), and of
        // the dynamic type on a new object (without the arguments its handler reads).
        CMValue f = nullptr;
        CMProperty firstProperty = first ? CMNextPropertyOfObject(first, nullptr) : nullptr;
        for (CMProperty each : {p, firstProperty}) {
            if (each) CMNewFirstValue(first, each, t, "first data", 10, &f);
            if (f) CMReleaseValue(std::exchange(f, nullptr));
        }
        CMObject fresh = dynamic ? CMCreateObject(c) : nullptr;
        if (fresh) CMNewFirstValue(fresh, p, dynamic, "dyn", 3, &f);
        if (f) CMReleaseValue(f);
        if (fresh) CMDropObject(fresh);
    }
    // Edit the first value of the first object that has one.
    for (CMObject x = first; x; x = CMNextObject(c, x)) {
        CMProperty xp = CMNextPropertyOfObject(x, nullptr);
        CMValue xv = xp ? CMNextValue(x, xp, nullptr) : nullptr;
        if (!xv) continue;
        CMSize size = CMGetValueSize(xv);
        CMWriteValueData(xv, "overwrite", size / 2, 9);
        CMDeleteValueData(xv, 0, size / 3);
        CMReleaseValue(xv);
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CMSession s = Session();
    cmtest::SetAllocationLimit(cmtest::LiveAllocatedBytes() + kAllocationLimit);
    cmtest::MemoryFile file;
    file.bytes.assign(data, data + size);
    if (CMContainer c = CMOpenContainer(s, &file, cmtest::kMemoryType, 0)) {
        ReadInBulk(c); // while the values are pending
        Walk(c);
        CMFinishContainer(c);
    }
    cmtest::MemoryFile copy;
    copy.bytes.assign(data, data + size);
    if (CMContainer c =
            CMOpenContainer(s, &copy, cmtest::kMemoryType, kCMRecycleSpace | kCMNoOverwrite)) {
        Walk(c);
        Change(c);
        CMFinishContainer(c);
        // What the library wrote must read back.
        if (CMContainer again = CMOpenContainer(s, &copy, cmtest::kMemoryType, 0)) {
            Walk(again);
            CMFinishContainer(again);
        }
    }
    // A layer appended to the input's own stream, changed, finished and read back.
    cmtest::MemoryFile appended;
    appended.bytes.assign(data, data + size);
    if (CMContainer c = CMOpenNewContainer(s, &appended, cmtest::kMemoryType, kCMUpdateByAppend, 0,
                                           0x0101, nullptr)) {
        Walk(c);
        Change(c);
        CMFinishContainer(c);
        if (CMContainer again = CMOpenContainer(s, &appended, cmtest::kMemoryType, 0)) {
            Walk(again);
            CMFinishContainer(again);
        }
    }
    // The input as the target of a new update layer.
    cmtest::MemoryFile input;
    input.bytes.assign(data, data + size);
    cmtest::RegisterTarget("input", &input);
    cmtest::MemoryFile layer;
    if (CMContainer c = CMOpenNewContainer(s, &layer, cmtest::kMemoryType, kCMUpdateTarget, 0,
                                           0x0101, const_cast<char*>("input"))) {
        ReadInBulk(c); // through the layer's calls
        Walk(c);
        Change(c);
        CMFinishContainer(c);
        if (CMContainer again = CMOpenContainer(s, &layer, cmtest::kMemoryType, 0)) {
            Walk(again);
            CMFinishContainer(again);
        }
    }
    // A layer that carries the input's own changes (when the input is a layer over "doc"),
    // read back without the input; and a layer merged with its targets into a plain container.
    cmtest::MemoryFile carrying;
    if (CMContainer c =
            CMOpenNewContainer(s, &carrying, cmtest::kMemoryType, kCMUpdateTarget | kCMMergeLayers,
                               0, 0x0101, const_cast<char*>("input"))) {
        Change(c);
        CMFinishContainer(c);
        cmtest::RegisterTarget("input", nullptr);
        if (CMContainer again = CMOpenContainer(s, &carrying, cmtest::kMemoryType, 0)) {
            Walk(again);
            CMFinishContainer(again);
        }
        cmtest::RegisterTarget("input", &input);
    }
    cmtest::MemoryFile merged;
    if (CMContainer c = CMOpenNewContainer(s, &merged, cmtest::kMemoryType, kCMUpdateTarget, 0,
                                           0x0101, const_cast<char*>("input"))) {
        Change(c);
        CMMergeIntoTarget(c, nullptr);
        cmtest::RegisterTarget("input", nullptr);
        if (CMContainer again = CMOpenContainer(s, &merged, cmtest::kMemoryType, 0)) {
            Walk(again);
            CMFinishContainer(again);
        }
    }
    cmtest::RegisterTarget("input", nullptr);
    cmtest::SetAllocationLimit(0);
    return 0;
}
