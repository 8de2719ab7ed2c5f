// Test support: a unit list for the drawing tests' document, in a memory container of its own,
// with one unit the document's lengths may be shown in. Held in a scope: the document lets
// go of the list when it goes.
#pragma once

#include "components/styles/unit_list.h"
#include "core/kernel/value.h"
#include "core/persistence/cluster.h"
#include "core/strings/str.h"
#include "storage/documents/mivo_document.h"
#include "storage/testing/memory_cluster_store.h"

class TDocumentUnits {
public:
    explicit TDocumentUnits(CMivoDocument* document) : document(document) {
        container = new CMemoryClusterStore;
        container->SetDocument(document);
        CObject* placeholder = nullptr;
        cluster = RClusterItem(container, &placeholder, 0x7374796C, 1);
        list = new CUnitList(placeholder);
        cluster.SetClusterHead(list, &placeholder);
        list->Release();
        document->SetUnitListItem(cluster);
        inch = list->AddUnit(CStr("Inch"), u"in", 72, 1, 0, false, 0, 2);
    }
    ~TDocumentUnits() {
        list->ForgetDocument(document);
        document->SetUnitListItem(RClusterItem());
        cluster = RClusterItem();
        container->Release();
    }
    TDocumentUnits(const TDocumentUnits&) = delete;
    TDocumentUnits& operator=(const TDocumentUnits&) = delete;

    // The unit the document shows its lengths in (its first unit setting).
    void ShowLengthsIn(int32_t unit) {
        TValue ref(kTypeUnitRef, static_cast<uint32_t>(unit));
        document->SetDocuProperty(0x145104A, &ref);
    }

    CMivoDocument* document;
    CMemoryClusterStore* container = nullptr;
    RClusterItem cluster;
    CUnitList* list = nullptr;
    int32_t inch = 0;
};
