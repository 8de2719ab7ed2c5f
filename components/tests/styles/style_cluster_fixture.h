// Test support for stored lists: a list as the head of a cluster in a memory container, its
// stored bytes, reopening it from bytes of either byte order, and the bytes of a stored style
// list turned to high byte first (each element's own data handed to the caller).
#pragma once

#include "components/styles/style_list.h"
#include "core/kernel/class_list.h"
#include "core/lists/fixed_list.h"
#include "core/lists/use_var_list.h"
#include "core/persistence/cluster.h"
#include "core/strings/str_list.h"
#include "core/tests/cluster_byte_order.h"
#include "core/tests/kernel_fixture.h"
#include "storage/documents/mivo_document.h"
#include "storage/testing/memory_cluster_store.h"

#include <functional>
#include <vector>

// A list stored as the head of a cluster in a memory container of its own document: its
// stored bytes, reopening it from bytes of either byte order and writing it again. A fixture
// opens it after the kernel is set up and closes it before the kernel goes.
class TStoredListCluster {
protected:
    void OpenCluster() {
        container = new CMemoryClusterStore;
        document = new CMivoDocument;
        container->SetDocument(document);
    }
    void CloseCluster() {
        cluster = RClusterItem();
        container->Release();
        document->Release();
    }
    // A new cluster of the type whose head `make` builds over the placeholder.
    template <class T, class Make>
    T* NewHead(uint32_t type, Make make) {
        CObject* placeholder = nullptr;
        cluster = RClusterItem(container, &placeholder, type, 1);
        T* head = make(placeholder);
        cluster.SetClusterHead(head, &placeholder);
        head->Release();
        return head;
    }
    std::vector<uint8_t> StoredBytes() {
        const RItem item = cluster.Item();
        std::vector<uint8_t> b(static_cast<size_t>(item.Size()));
        item.Record()->Read(0, b.data(), static_cast<int32_t>(b.size()));
        return b;
    }
    // Throws the objects away and puts the bytes in the cluster's place, stored in that order.
    void Reopen(const std::vector<uint8_t>& stored, bool highByteFirst) {
        cluster.DisposeClusterObjects();
        cluster.Item().Record()->SetSize(0, 0);
        cluster.Item().Record()->Write(0, stored.data(), static_cast<int32_t>(stored.size()));
        cluster.Item().Record()->SetByteOrder(highByteFirst);
    }
    // The bytes a data item holds.
    static std::vector<uint8_t> ItemBytes(const RItem& item) {
        std::vector<uint8_t> b(static_cast<size_t>(item.Size()));
        if (!b.empty()) item.Record()->Read(0, b.data(), static_cast<int32_t>(b.size()));
        return b;
    }
    // Reopens the cluster from the bytes, and the data item of a list in it holds `data`, both
    // stored in that order.
    void ReopenWithData(const std::vector<uint8_t>& stored, const RItem& item,
                        const std::vector<uint8_t>& data, bool highByteFirst) {
        Reopen(stored, highByteFirst);
        item.Record()->SetSize(0, 0);
        item.Record()->Write(0, data.data(), static_cast<int32_t>(data.size()));
        item.Record()->SetByteOrder(highByteFirst);
    }
    // Written again by this machine: low byte first.
    std::vector<uint8_t> Rewritten(CObject* head) {
        head->SetClusterDirty();
        cluster.Item().Record()->SetByteOrder(false);
        gClassList->FlattenCluster(&cluster);
        return StoredBytes();
    }

    // A fixed list at the head of the cluster, written, its elements turned to high byte first
    // field by field (`widths` in order, repeated over each element) and read back.
    CFixedList* ReadHighByteFirst(CFixedList* list, const std::vector<size_t>& widths) {
        const std::vector<uint8_t> stored = Rewritten(list);
        const RItem item = list->DataItem();
        Reopen(stored, false);
        std::vector<uint8_t> b(static_cast<size_t>(item.Size()));
        item.Record()->Read(0, b.data(), static_cast<int32_t>(b.size()));
        for (size_t at = 0; at < b.size();)
            for (size_t w : widths) {
                if (at + w > b.size()) return nullptr;
                cluster_byte_order::Reverse(&b[at], w);
                at += w;
            }
        item.Record()->SetSize(0, 0);
        item.Record()->Write(0, b.data(), static_cast<int32_t>(b.size()));
        item.Record()->SetByteOrder(true);
        return dynamic_cast<CFixedList*>(*cluster);
    }

    // Two elements of the registered structure `tag` (`size` bytes, its fields of `widths` in
    // order), every byte distinct, in a fixed list at the head of a new cluster, read back high
    // byte first: the bytes of the two elements as read, which should be the `written` ones.
    std::vector<uint8_t> RecordsReadHighByteFirst(uint32_t tag, int16_t size,
                                                  const std::vector<size_t>& widths,
                                                  std::vector<uint8_t>* written) {
        CFixedList* list = NewHead<CFixedList>(0x70616B64, [&](CObject* placeholder) {
            return new CFixedList(placeholder, size, 0, 0, 0, tag);
        });
        written->resize(2 * static_cast<size_t>(size));
        for (size_t i = 0; i < written->size(); ++i)
            (*written)[i] = static_cast<uint8_t>(i + 1);
        list->InsertBefore(1, written->data(), true);
        list->InsertBefore(2, written->data() + size, true);
        CFixedList* back = ReadHighByteFirst(list, widths);
        if (!back || back->Count() != 2 || back->StructureIndex() <= 0) return {};
        std::vector<uint8_t> read(written->size());
        back->GetAt(1, read.data());
        back->GetAt(2, read.data() + size);
        return read;
    }

    CMemoryClusterStore* container = nullptr;
    CMivoDocument* document = nullptr;
    RClusterItem cluster;
};

// A test with a memory cluster store of its own, opened and closed around each test.
class StoredClusterTest : public KernelTest, protected TStoredListCluster {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        OpenCluster();
    }
    void TearDown() override {
        CloseCluster();
        KernelTest::TearDown();
    }
};

class StyleClusterTest : public StoredClusterTest {
protected:
    static constexpr uint32_t kClusterType = 0x7374796C;

    CStyleList* NewList() {
        return NewHead<CStyleList>(kClusterType, [](CObject* placeholder) {
            return new CStyleList(placeholder, nullptr, 0, 0);
        });
    }
};

// A stored style list high byte first: besides what the shared conversion turns, the name
// dictionary's 16-bit string units and each style element's use count and header fields; the
// element's own data (its tagged properties, `size` bytes) go to `own`.
inline std::vector<uint8_t>
StyleListToHighByteFirst(const std::vector<uint8_t>& lo, CDocuClassList* dict,
                         const std::function<void(uint8_t* data, size_t size)>& own) {
    using cluster_byte_order::Reverse;
    return cluster_byte_order::ToHiLo(lo, dict, [&](uint32_t classTag, uint8_t* e, size_t size) {
        if (classTag == kCStrListClassTag) {
            for (size_t u = 0; u + 2 <= size; u += 2)
                Reverse(e + u, 2);
        } else if (classTag == kCUseVarListClassTag && size >= 14) {
            for (const size_t field : {4, 2, 2, 4, 2}) {
                Reverse(e, field);
                e += field;
            }
            if (size > 14) own(e, size - 14);
        }
    });
}
