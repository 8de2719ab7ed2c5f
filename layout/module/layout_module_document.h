// CLayoutModuleDocument: the layout's part of a document. It keeps the document's base-line
// grid (where it starts and the distance of its lines, 16.16 points), which the pages answer
// to the texts they hold, and keeps the layout functions (page number, page position, page
// count, page of a reference) current: once the document is open it recalculates them, and
// again whenever the document tells of containers that changed.
#pragma once

#include "core/numeric/fixed_geometry.h"
#include "storage/documents/module_document.h"

#include <cstdint>

class CDocument;

constexpr uint32_t kCLayoutModuleDocumentClassTag = 0x014BD042;
constexpr uint32_t kLayoutModuleKind = 0x014B4042;
constexpr uint32_t kFldBaselineGridStart = 0x014BD015;
constexpr uint32_t kFldBaselineGridStep = 0x014BD025;
constexpr Fixed kDefaultBaselineGridStep = 0x000C0000; // 12 points
// Recalculates the formulas that name the page of a reference; its query answers whether the
// document has such formulas.
constexpr uint32_t kMsgUpdateCrossPageRefs = 0x014BD010;

// The layout's calculation functions (the layout's function group); the module document keeps
// the page functions among them current.
constexpr uint32_t kFnPageNumber = 0x014C2017;
constexpr uint32_t kFnPagePosition = 0x014C2027;
constexpr uint32_t kFnPageCount = 0x014C2037;
constexpr uint32_t kFnLayoutName = 0x014C2047;
constexpr uint32_t kFnFirstPageNumber = 0x014C2057;
constexpr uint32_t kFnLastPageNumber = 0x014C2067;
constexpr uint32_t kFnPageOfReference = 0x014C2077;

// Recalculates the formulas of the document that use the page functions.
void RecalcLayoutPageFunctions(CDocument* document);

class CLayoutModuleDocument : public CModuleDocument {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // Grid start 0 and step 12 points, unless the document's properties give them.
    explicit CLayoutModuleDocument(CDocument* document);
    CLayoutModuleDocument(const RItem& item, TClassInstanceSize size);

    Fixed BaselineGridStart() const { return gridStart; }
    Fixed BaselineGridStep() const { return gridStep; }
    // Store the value: false when it equals the stored one.
    bool SetBaseLineGridStart(Fixed value);
    bool SetBaseLineGridDist(Fixed value);

    // The document is open: its containers are where they stand, the page functions are
    // calculated for them, and from now on the document tells of changed containers.
    bool Opened(uint16_t flags) override;
    void CloseDocument() override;
    // A copy of the document's part keeps the base-line grid; a copy of a piece is the base
    // class's. A copy for a subset other than a piece is refused (kStatusCloneRequestRefused).
    CObject* Clone(TClonePB* pb) override;
    // Recalculates the formulas of the document that use the page functions.
    void RecalcPageFunctions();
    // Whether formulas of the document use the page-of-a-reference function.
    bool HasCrossPageRefs();
    // From now on the document tells of changed containers (a module document made for a
    // document that is open already starts so).
    void WatchContainers();

private:
    // A container of the document changed: a change of its slots or of an unknown kind
    // recalculates the page functions.
    static uintptr_t ContainerChanged(CObject* self, TMessage* message);
    // The cross-page references are brought up to date: a query answers whether there are any
    // (kStatusNotAvailable when not, which disables the command).
    static uintptr_t UpdateXPageRefs(CObject* self, TMessage* message);

    bool watching = false; // an observer of the document, hearing of containers
    Fixed gridStart = 0;
    Fixed gridStep = kDefaultBaselineGridStep;
};
