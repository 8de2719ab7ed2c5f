// Test support: the bytes of a storage item read and replaced (in either byte order), and a
// cluster read that answers the code it failed with.
#pragma once

#include "core/kernel/exception.h"
#include "core/kernel/storage_item.h"
#include "core/persistence/cluster_item.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace cluster_item_bytes {

using Bytes = std::vector<uint8_t>;

inline Bytes ItemBytes(const RItem& item) {
    Bytes b(static_cast<size_t>(item.Size()));
    if (!b.empty()) item.Record()->Read(0, b.data(), static_cast<int32_t>(b.size()));
    return b;
}

inline void SetItemBytes(const RItem& item, const Bytes& b, bool loHi) {
    item.Record()->SetSize(0, 0);
    item.Record()->Write(0, b.data(), static_cast<int32_t>(b.size()));
    item.Record()->SetByteOrder(!loHi);
}

// Reads the cluster; 0 when it read, else the code thrown (and then no head is left).
inline int32_t ReadError(RClusterItem& cluster) {
    try {
        if (*cluster) return 0;
    } catch (CException* e) {
        const int32_t code =
            e->IsA(kCErrorExceptionClassTag) ? static_cast<CErrorException*>(e)->ErrorCode() : -1;
        e->Release();
        EXPECT_EQ(cluster.ClusterHead(), nullptr);
        return code;
    }
    return -1;
}

} // namespace cluster_item_bytes
