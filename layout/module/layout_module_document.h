// CLayoutModuleDocument: the layout's part of a document. It keeps the document's base-line
// grid (where it starts and the distance of its lines, 16.16 points), which the pages answer
// to the texts they hold. The recalculation of the layout functions when containers move comes
// with the calculation of layouts.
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

private:
    Fixed gridStart = 0;
    Fixed gridStep = kDefaultBaselineGridStep;
};
