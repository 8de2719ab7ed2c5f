// A button test's own document, as an opened document is, with buttons in clusters of its
// container.
#pragma once

#include "core/persistence/cluster_item.h"
#include "storage/testing/memory_cluster_store.h"
#include "core/persistence/cluster_store.h"
#include "extensions/Button/contents/button_contents.h"
#include "storage/documents/mivo_document.h"
#include "text/testing/document_text_styles.h"

#include <memory>
#include <vector>

// A document heading the root cluster of a container of its own, as an opened document does,
// with a text style sheet of its own, and buttons heading clusters of the same container.
struct TOwnDocument {
    TOwnDocument() : store(new CMemoryClusterStore) {
        CObject* placeholder = nullptr;
        root = RClusterItem(store, &placeholder, 0x6D042, 1);
        document = new CMivoDocument(placeholder, false);
        root.SetClusterHead(document, &placeholder);
        document->Release();
        styles = std::make_unique<text_testing::TDocumentTextStyles>(document);
    }
    ~TOwnDocument() {
        for (RClusterItem& b : buttons)
            b.DisposeClusterObjects();
        buttons.clear();
        styles.reset();
        // The document's cluster goes with its objects too: it holds its own item.
        root.DisposeClusterObjects();
        root = RClusterItem();
        store->Release();
    }
    CButtonContents* NewButton() {
        CObject* placeholder = nullptr;
        buttons.emplace_back(store, &placeholder, kCButtonContentsClassTag, 1);
        auto* b = new CButtonContents(placeholder, 0);
        buttons.back().SetClusterHead(b, &placeholder);
        b->Release();
        return b;
    }
    CMemoryClusterStore* store;
    RClusterItem root;
    CMivoDocument* document = nullptr;
    std::unique_ptr<text_testing::TDocumentTextStyles> styles;
    std::vector<RClusterItem> buttons;
};
