// Feeds raw bytes to the reader of stored text pointer lists, as a document's text reaches it.
// The container first holds a template text of three blocks with pointers (so that its class
// dictionary names the classes). The first input byte chooses, with bit 0x1, the high-byte-first
// order of the entries and, with bit 0x2, whether the next 12 bytes replace the three chain
// heads of the cluster; the rest replaces the list's entries. Whatever reads must fail cleanly
// or give a text whose pointers read, edit, write and read back.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/kernel/exception.h"
#include "core/persistence/cluster.h"
#include "fuzz/cluster_store_run.h"
#include "fuzz/fuzz_kernel.h"
#include "storage/documents/mivo_document.h"
#include "storage/testing/memory_cluster_store.h"
#include "text/engine/text_block_list.h"
#include "text/engine/tp_list.h"

namespace {

constexpr uint32_t kClusterType = 0x74657874;
constexpr size_t kHeadBytes = 12;

void Exercise(CTextBlockList* text) {
    CTPList* tps = text->TPList();
    const int32_t length = text->TextLength();
    for (int32_t p = 1; p <= tps->Count(); ++p) {
        if (text->PosOfTP(p) < 0 || text->PosOfTP(p) > length) __builtin_trap();
        tps->MoveTP(p, 3);
    }
    const int32_t at = text->NewTPAt(length / 2, kTPAfter);
    text->ReplaceRange(u"xyz", 3, at, at);
    const int32_t end = text->NewTPAt(length / 2 + 6, 0);
    text->ReplaceRange(nullptr, 0, at, end);
    if (text->BlockCount() > 1) text->JoinWithNext(text->Block(1));
    if (text->Block(1)->Length() > 2) text->SplitBlock(text->Block(1), 1);
    text->FreeTP(at);
    text->FreeTP(end);
    tps->Sweep(0);
    tps->DropTemporaryTPs();
}

void Run(CMemoryClusterStore* container, const uint8_t* data, size_t size) {
    CObject* placeholder = nullptr;
    RClusterItem cluster(container, &placeholder, kClusterType, 1);
    auto* text = new CTextBlockList(placeholder, false);
    cluster.SetClusterHead(text, &placeholder);
    text->Release();
    const char16_t chars[] = u"abcdefghijklmnopqrstuvwxyz";
    const int32_t start = text->NewTPAt(0, kTPTemporary);
    text->ReplaceRange(chars, 26, start, start);
    text->SplitBlock(text->Block(1), 18);
    text->SplitBlock(text->Block(1), 9);
    for (int32_t pos : {0, 3, 9, 12, 20, 26})
        text->NewTPAt(pos, pos % 2 ? kTPAfter : 0);
    gClassList->FlattenCluster(&cluster);
    const RItem entries = text->TPList()->DataItem();
    cluster.DisposeClusterObjects();

    const bool hiLo = data[0] & 0x1;
    size_t at = 1;
    if ((data[0] & 0x2) && size >= 1 + kHeadBytes) {
        const RItem item = cluster.Item();
        std::vector<uint8_t> bytes(static_cast<size_t>(item.Size()));
        item.Record()->Read(0, bytes.data(), static_cast<int32_t>(bytes.size()));
        const uint8_t tag[] = {0x17, 0x30, 0x5E, 0x01, kHeadBytes};
        auto found = std::search(bytes.begin(), bytes.end(), std::begin(tag), std::end(tag));
        if (found != bytes.end() && bytes.end() - found >= 5 + static_cast<ptrdiff_t>(kHeadBytes)) {
            std::memcpy(&*(found + 5), data + 1, kHeadBytes);
            item.Record()->SetSize(0, 0);
            item.Record()->Write(0, bytes.data(), static_cast<int32_t>(bytes.size()));
        }
        at += kHeadBytes;
    }
    entries.Record()->SetSize(0, 0);
    if (size > at) entries.Record()->Write(0, data + at, static_cast<int32_t>(size - at));
    entries.Record()->SetByteOrder(hiLo);

    auto* read = static_cast<CTextBlockList*>(*cluster);
    if (!read) return;
    Exercise(read);
    read->SetClusterDirty();
    gClassList->FlattenCluster(&cluster);
    cluster.DisposeClusterObjects();
    if (!*cluster) __builtin_trap();
    cluster.DisposeClusterObjects();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size < 1 || size > 1 + kHeadBytes + 6 * 4096) return 0;
    RunOnClusterStore(true, [&](CMemoryClusterStore* container) { Run(container, data, size); });
    return 0;
}
