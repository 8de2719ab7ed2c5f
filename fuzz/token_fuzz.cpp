// Feeds raw bytes to the reader of stored values within a cluster, where tokens name the
// cluster's objects by index: the first byte picks the byte order, the rest is one stored value.
// Whatever reads back must write a stored form that reads back to the same stored form.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/kernel/cluster_objects.h"
#include "core/kernel/exception.h"
#include "core/kernel/object.h"
#include "core/kernel/ptr_stream.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "fuzz/fuzz_kernel.h"

namespace {

constexpr int32_t kClusterObjects = 3;

// A cluster of a few objects that live as long as the process.
class TFuzzCluster final : public IClusterObjects {
public:
    TFuzzCluster() {
        for (int32_t i = 0; i < kClusterObjects; ++i)
            objects.push_back(new CObject);
    }
    int32_t ObjectPointerToIndex(CObject* object) override {
        for (size_t i = 0; i < objects.size(); ++i)
            if (objects[i] == object) return static_cast<int32_t>(i) + 1;
        return 0;
    }
    CObject* IndexToObject(int32_t index) const override {
        return index >= 1 && index <= ObjectCount() ? objects[static_cast<size_t>(index - 1)]
                                                    : nullptr;
    }
    int32_t ObjectCount() const override { return static_cast<int32_t>(objects.size()); }

    std::vector<CObject*> objects;
};

std::vector<uint8_t> FlattenToBytes(const TValue& value, bool highByteFirst,
                                    TFuzzCluster* cluster) {
    const int32_t size = value.FlattenSize(0, nullptr, cluster);
    std::vector<uint8_t> buffer(static_cast<size_t>(size));
    TPtrStream out(buffer.data(), size, true);
    out.SetSex(highByteFirst);
    if (value.Flatten(&out, 0, nullptr, cluster) != size) __builtin_trap();
    return buffer;
}

void Read(const uint8_t* data, size_t size, bool highByteFirst, TFuzzCluster* cluster,
          TValue* into) {
    TPtrStream in(data, static_cast<int32_t>(size));
    in.SetSex(highByteFirst);
    into->Unflatten(&in, 0, static_cast<int32_t>(size), 0, nullptr, cluster);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    static TFuzzCluster* cluster = new TFuzzCluster;
    if (size == 0 || size > (1u << 20)) return 0;
    const bool highByteFirst = data[0] & 1;
    try {
        TValue value;
        Read(data + 1, size - 1, highByteFirst, cluster, &value);
        if (!value.CanBeFlattened(nullptr, 0, cluster)) return 0;
        const std::vector<uint8_t> first = FlattenToBytes(value, highByteFirst, cluster);
        TValue back;
        Read(first.data(), first.size(), highByteFirst, cluster, &back);
        if (FlattenToBytes(back, highByteFirst, cluster) != first) __builtin_trap();
        // The objects the tokens held are given back with the values.
    } catch (CException* e) {
        e->Release();
    }
    for (CObject* o : cluster->objects)
        if (o->RefCount() != 1 || o->ZombieCount() != 0) __builtin_trap();
    return 0;
}
