// 10^3, 10^4 and 10^5 items of 16 bytes made in a container file, saved, and read back from the
// reopened file
// through their records; beside it the peer: the same objects and values written and read with
// the container library alone over plain files (no records, no streams of ours).
#include "core/kernel/class_list.h"
#include "core/kernel/storage_item.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/type_registry.h"
#include "core/streams/file_stream.h"
#include "storage/item_containers/bento_container.h"
#include "storage/item_containers/bento_item_record.h"
#include "storage/container/testing/cm_test_streams.h"

#include "bench/bench_temp_path.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Times a full round trip of small items: write them into a new file, save and close, reopen, and
// read every item by its identifier. The first benchmark goes through CBentoContainer and its item
// records, the peer through the CM calls directly. In both, the vector of identifiers is all that
// carries over from the writing half to the reading half, and both use the same item count, size
// and bytes so that the times compare.
constexpr int32_t kItemSize = 16;

// Creates the file and a new container when fresh is true, otherwise opens the existing file. The
// caller owns the returned container and must close it and then release it.
CBentoContainer* OpenOn(const std::string& path, bool fresh) {
    const TFilePath spec(path);
    TempRef<TStream> stream;
    stream.Attach(fresh ? spec.Create(kPermReadWriteExclusive)
                        : spec.Open(kPermReadWriteExclusive));
    auto* container = new CBentoContainer(nullptr, "VBch");
    if (fresh)
        container->OpenNew(stream.Get());
    else
        container->OpenOnStream(stream.Get(), true, false, false);
    return container;
}

void BM_ItemsSaveAndReadBack(benchmark::State& state) {
    const int kItems = int(state.range(0));
    CClassList::FirstStart();
    TConverterRegistrator::BuildHashTable();
    const std::string path = BenchTempPath("items.vbch");
    uint8_t data[kItemSize];
    uint64_t sum = 0;
    for (auto _ : state) {
        // Each iteration starts without a file, so the writing half never meets the items of the
        // previous round.
        std::remove(path.c_str());
        std::vector<uint32_t> ids;
        // Reserved up front so that growing the vector does not add reallocations to the measured
        // time.
        ids.reserve(kItems);
        CBentoContainer* c = OpenOn(path, true);
        for (int i = 0; i < kItems; ++i) {
            // The bytes count up from the item's number and wrap at 256: item 250 holds 250 to 255
            // and then 0 to 9.
            for (int32_t k = 0; k < kItemSize; ++k)
                data[k] = uint8_t(i + k);
            Sorvex::IItemRecord* item = c->MakeItem(kItemSize, 0, nullptr);
            item->Write(0, data, kItemSize);
            // The identifier is asked of the concrete record type, hence the cast, and is taken
            // before the record is released.
            ids.push_back(static_cast<XBentoItemRecord*>(item)->ItemID());
            item->Release();
        }
        c->Save();
        c->Close();
        c->Release();

        c = OpenOn(path, false);
        for (uint32_t id : ids) {
            // A reference holds the identifier with its high byte first in memory, whatever the
            // machine's byte order. Identifier 0x00010203 becomes the bytes 00 01 02 03, which a
            // little-endian machine reads as the integer 0x03020100. Passing the plain identifier
            // there would name a different item.
            const uint8_t stored[4] = {uint8_t(id >> 24), uint8_t(id >> 16), uint8_t(id >> 8),
                                       uint8_t(id)};
            uint32_t reference;
            std::memcpy(&reference, stored, 4);
            Sorvex::IItemRecord* item = c->ItemForReference(reference);
            // Adding up the results, with DoNotOptimize after the loop, keeps the reads from being
            // discarded as unused.
            sum += uint32_t(item->Read(0, data, kItemSize));
            item->Release();
        }
        c->Close();
        c->Release();
    }
    benchmark::DoNotOptimize(sum);
    // An item counts once, although it is both written and read back.
    state.SetItemsProcessed(int64_t(state.iterations()) * kItems);
    std::remove(path.c_str());
    CClassList::ShutDown();
}
BENCHMARK(BM_ItemsSaveAndReadBack)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

// The peer: the library alone, the same objects and values, written, committed, reopened and
// read by identifier.
void BM_ItemsSaveAndReadBackPeer(benchmark::State& state) {
    const int kItems = int(state.range(0));
    // One session serves all iterations and is made outside the loop, so its cost is not measured.
    CMSession s = cmtest::NewSession();
    const std::string path = BenchTempPath("peer.ctr");
    uint8_t data[kItemSize];
    uint64_t sum = 0;
    for (auto _ : state) {
        std::remove(path.c_str());
        std::vector<CMObjID> ids;
        ids.reserve(kItems);
        CMContainer c = CMOpenNewContainer(s, const_cast<char*>(path.c_str()),
                                           cmtest::kPlainFileType, kCMRecycleSpace, 1, 0, nullptr);
        CMProperty p = CMDeclareProperty(c, kItemDataProperty);
        CMType t = CMDeclareType(c, kItemDataLoHiType);
        for (int i = 0; i < kItems; ++i) {
            for (int32_t k = 0; k < kItemSize; ++k)
                data[k] = uint8_t(i + k);
            CMObject o = CMCreateObject(c);
            CMValue v = CMNewValue(o, p, t);
            CMWriteValueData(v, data, 0, kItemSize);
            CMReleaseValue(v);
            // The identifier must be taken before the object is dropped, as the handle is not used
            // after that.
            ids.push_back(CMObjectID(o));
            CMDropObject(o);
        }
        CMFinishContainer(c);

        c = CMOpenContainer(s, const_cast<char*>(path.c_str()), cmtest::kPlainFileType,
                            kCMRecycleSpace);
        // The property and type handles belong to the container they were declared in, so they are
        // declared again after reopening.
        p = CMDeclareProperty(c, kItemDataProperty);
        t = CMDeclareType(c, kItemDataLoHiType);
        for (CMObjID id : ids) {
            // Here the identifier goes in as it came out, with no byte reordering.
            CMObject o = CMObjectWithID(c, id);
            CMValue v = CMUseValue(o, p, t);
            sum += CMReadValueData(v, data, 0, kItemSize);
            CMReleaseValue(v);
            CMDropObject(o);
        }
        CMFinishContainer(c);
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(int64_t(state.iterations()) * kItems);
    std::remove(path.c_str());
    CMDestroySession(s, 1);
}
BENCHMARK(BM_ItemsSaveAndReadBackPeer)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

} // namespace
