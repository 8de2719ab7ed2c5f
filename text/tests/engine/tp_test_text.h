// Test support for the text pointers: a text block list heading a cluster of a memory
// container, and the invariants of a pointer list checked entry by entry.
#pragma once

#include "core/kernel/class_list.h"
#include "core/kernel/type_registry.h"
#include "core/persistence/cluster.h"
#include "storage/item_containers/memory_container.h"
#include "storage/documents/mivo_document.h"
#include "storage/testing/memory_cluster_store.h"
#include "text/engine/text_block_list.h"
#include "text/engine/tp_list.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace tp_test {

// Builds a one-text storage setup for tests and audits the text's pointer list from outside. A
// TTextPlace owns the container, document and cluster, and hands out the text and its pointer
// list. BrokenInvariants walks the free list and then each block's chain, ticking entries off in
// one shared table, and compares its tallies with the list's own counters. Insert and Erase edit
// through temporary text pointers and renew no word or line marks, so a test that needs those must
// ask for them afterwards.
constexpr uint32_t kTextClusterType = 0x74657874;

// A container with its document and a cluster whose head is a new text.
struct TTextPlace {
    CMemoryClusterStore* container = nullptr;
    CMivoDocument* document = nullptr;
    RClusterItem cluster;

    TTextPlace() {
        container = new CMemoryClusterStore;
        document = new CMivoDocument;
        container->SetDocument(document);
        // The same placeholder passes through three steps in order: the cluster item, the text's
        // constructor, then SetClusterHead.
        CObject* placeholder = nullptr;
        cluster = RClusterItem(container, &placeholder, kTextClusterType, 1);
        auto* text = new CTextBlockList(placeholder, false);
        cluster.SetClusterHead(text, &placeholder);
        // Drops the reference from new; Text() keeps reading the head afterwards, so the cluster
        // has to keep it alive.
        text->Release();
    }
    ~TTextPlace() {
        // Emptied first, while the container the item was made with is still held.
        cluster = RClusterItem();
        container->Release();
        document->Release();
    }
    // The cast is unchecked and relies on the constructor having made the head a CTextBlockList.
    CTextBlockList* Text() { return static_cast<CTextBlockList*>(*cluster); }
    CTPList* Pointers() { return Text()->TPList(); }
};

// Empty when every invariant holds, else what broke.
inline std::string BrokenInvariants(CTPList* list) {
    std::ostringstream out;
    const int32_t n = list->Count();
    // Entries count from 1 and 0 ends a chain, so 3 entries take 4 slots with slot 0 unused.
    std::vector<int> seen(static_cast<size_t>(n) + 1, 0);
    auto visit = [&](int32_t i, const char* what) {
        if (i < 1 || i > n) {
            out << what << " " << i << " outside the list; ";
            return false;
        }
        // Also what stops a looping chain: the second arrival at an entry returns false and the
        // caller leaves the walk.
        if (seen[static_cast<size_t>(i)]++) {
            out << what << " " << i << " placed twice; ";
            return false;
        }
        return true;
    };
    int32_t free = 0;
    for (int32_t at = list->FreeHead(); at != 0; at = list->Entry(at).FreeLink()) {
        if (!visit(at, "free entry")) break;
        ++free;
    }
    if (free != list->FreeEntries())
        out << "free count " << list->FreeEntries() << " for " << free << "; ";
    int32_t deadAliases = 0, deadEntries = 0;
    for (int32_t b = 1; b <= list->BlockCount(); ++b)
        for (int32_t at = list->ChainHead(b); at != 0; at = list->NextInChain(at)) {
            // Leaves this block's chain only; the remaining blocks are still walked, so one break
            // can also bring count mismatches and "nowhere" entries.
            if (!visit(at, "chain member")) break;
            const TTPEntry e = list->Entry(at);
            if (e.IsAlias()) {
                const int32_t d = e.AliasData();
                if (d == 0) {
                    ++deadAliases;
                    continue;
                }
                // Data entries are reached through their alias and share the table, so two aliases
                // with the same data entry are reported.
                if (!visit(d, "data entry")) continue;
                const TTPEntry data = list->Entry(d);
                if (data.IsAlias() || data.Block() != b || data.Link() != 0)
                    out << "data entry " << d << " of " << at << " wrong; ";
                continue;
            }
            if (e.Block() != b)
                out << "entry " << at << " of block " << int(e.Block()) << " in chain " << b
                    << "; ";
            if (!e.IsLive()) ++deadEntries;
        }
    // Catches entries that are in neither the free list nor a chain, nor behind an alias.
    for (int32_t i = 1; i <= n; ++i)
        if (!seen[static_cast<size_t>(i)]) out << "entry " << i << " nowhere; ";
    if (deadAliases != list->DeadAliases())
        out << "dead aliases " << list->DeadAliases() << " for " << deadAliases << "; ";
    if (deadEntries != list->DeadEntries())
        out << "dead entries " << list->DeadEntries() << " for " << deadEntries << "; ";
    if (static_cast<int32_t>(list->BlockCount()) != list->BlockList()->BlockCount())
        out << "block counts differ; ";
    return out.str();
}

inline void Insert(CTextBlockList* text, int32_t position, const std::u16string& chars) {
    // One pointer serves as both ends, an empty range, so nothing is replaced.
    const int32_t at = text->NewTPAt(position, kTPTemporary);
    text->ReplaceRange(chars.data(), static_cast<int32_t>(chars.size()), at, at);
    text->FreeTP(at);
}

inline void Erase(CTextBlockList* text, int32_t position, int32_t count) {
    const int32_t from = text->NewTPAt(position, kTPTemporary);
    // Both ends are set before the edit: position 2 and count 3 remove characters 2 to 4.
    const int32_t to = text->NewTPAt(position + count, kTPTemporary);
    text->ReplaceRange(nullptr, 0, from, to);
    text->FreeTP(from);
    text->FreeTP(to);
}

} // namespace tp_test
