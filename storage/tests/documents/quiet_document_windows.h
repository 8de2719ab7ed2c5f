// A windows' side of the documents for tests that watch what a document tells its windows: it
// answers the questions a document asks with nothing, does nothing else, and is installed for
// as long as it lives (the side installed before comes back after it).
#pragma once

#include "storage/documents/document.h"

#include <cstdint>

class TQuietDocumentWindows : public IDocumentWindows {
public:
    TQuietDocumentWindows() : before(SetDocumentWindows(this)) {}
    virtual ~TQuietDocumentWindows() { SetDocumentWindows(before); }
    TQuietDocumentWindows(const TQuietDocumentWindows&) = delete;
    TQuietDocumentWindows& operator=(const TQuietDocumentWindows&) = delete;
    uint32_t WindowFlags(CObject*) override { return 0; }
    uint32_t WindowId(CObject*) override { return 0; }
    void SelectWindow(CObject*) override {}
    void PrepareClose(CObject*) override {}
    void CloseWindow(CObject*) override {}
    CObject* ModelessFrontWindow() override { return nullptr; }

private:
    IDocumentWindows* before;
};
