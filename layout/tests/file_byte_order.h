// Test support: a document file rewritten as a machine that writes high byte first would have
// stored some of its objects. Each object's item data (a cluster or a plain item's data, plain
// or packed) is handed to the caller to turn, and what it turned is stored again, packed or
// plain as it came, under the high-byte-first type.
#pragma once

#include "core/kernel/temp_ref.h"
#include "core/streams/file_stream.h"
#include "core/tests/cluster_byte_order.h"
#include "storage/item_containers/bento_container.h"
#include "storage/container/cm_api.h"

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>

namespace file_byte_order {

using cluster_byte_order::Bytes;

enum class TKind { kSkip, kCluster, kItemData };

// Turns the entries that an embedded object keeps inside the entry of its field: each entry's
// tag, and its contents through `turn`; false when `turn` does not know one.
inline bool TurnInnerEntries(uint8_t* p, size_t size,
                             const std::function<bool(uint32_t, uint8_t*, size_t)>& turn) {
    const Bytes inner(p, p + size);
    for (size_t at = 0; at + 4 < size;) {
        const uint32_t innerTag = cluster_byte_order::Get32At(inner, at);
        cluster_byte_order::Reverse(p + at, 4);
        at += 4;
        const size_t length = cluster_byte_order::Packed(inner, &at);
        if (at + length > size || !turn(innerTag, p + at, length)) return false;
        at += length;
    }
    return true;
}

// `kind` says what an object's item data are; `turn` turns them in place (false: leave the
// object as it is). Answers the ids of the objects turned.
inline std::set<uint32_t> TurnHighByteFirst(
    const std::string& path, const char* fileType, const std::function<TKind(uint32_t id)>& kind,
    const std::function<bool(uint32_t id, TKind kind, Bytes& bytes, CDocuClassList* dict)>& turn) {
    std::set<uint32_t> turned;
    TempRef<TStream> stream;
    stream.Attach(TFilePath(path).Open(kPermReadWriteExclusive));
    auto* container = new CBentoContainer(nullptr, fileType);
    container->OpenOnStream(stream.Get(), true, false, false);
    CMContainer bento = container->BentoContainer();
    CMProperty itemData = container->ItemDataProperty();
    for (CMObject o = CMNextObjectHaving(bento, nullptr, itemData); o;
         o = CMNextObjectHaving(bento, o, itemData)) {
        const uint32_t id = CMObjectID(o);
        const TKind k = kind(id);
        if (k == TKind::kSkip) continue;
        const bool plainItem = k == TKind::kItemData;
        const CMType lo = container->TypeNamed(plainItem ? kItemDataLoHiType : kClusterLoHiType);
        const CMType hi = container->TypeNamed(plainItem ? kItemDataHiLoType : kClusterHiLoType);
        bool packed = false;
        CMValue value = CMUseValue(o, itemData, lo);
        if (!value) {
            value = CMUseValue(o, itemData, container->PackedTwin(lo));
            packed = value != nullptr;
        }
        if (!value) continue;
        Bytes bytes;
        uint8_t method = 0;
        if (packed) {
            int32_t size = 0;
            void* data = container->ReadPackedValue(value, &size, &method);
            bytes.assign(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
            std::free(data);
        } else {
            bytes.resize(CMGetValueSize(value));
            CMReadValueData(value, bytes.data(), 0, bytes.size());
        }
        if (turn(id, k, bytes, container->DocuClassList())) {
            CMSetValueType(value, hi);
            uint16_t flags = packed ? kValuePackAllowed : 0;
            container->WriteItemData(value, bytes.data(), static_cast<int32_t>(bytes.size()),
                                     method, &flags);
            turned.insert(id);
        }
        CMReleaseValue(value);
    }
    container->MarkChanged();
    container->Save();
    container->Close();
    container->Release();
    return turned;
}

} // namespace file_byte_order
