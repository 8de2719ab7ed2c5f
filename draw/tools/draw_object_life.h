// The life of a drawing object beyond its kind: what a copy carries into another drawing, and
// the page copies of master-page objects.
#pragma once

#include <cstdint>

class CDrawContents;
class CList32;
class TValue;

// What one object's copy is asked to do.
struct TDrawCloneBlock {
    int16_t purpose = 0;
    uint8_t options = 0; // kCloneLeaveComponent, kCloneShareComponent
    CDrawContents* destination = nullptr;
    // A part code naming an object of the destination that CopyObjectData replaces; null or
    // naming nothing: the copy is inserted.
    const TValue* target = nullptr;
};

constexpr uint8_t kCloneLeaveComponent = 0x1;
constexpr uint8_t kCloneShareComponent = 0x2;
// Copying a master-page object onto a page.
constexpr int16_t kClonePurposeMaster = 140;
// Where a page keeps, by master object reference, the own reference of the page copy.
constexpr uint32_t kListKeyMasterLinks = 0x014FF840;
// The entry of a page copy that was deleted on the page.
constexpr int32_t kMasterLinkDeleted = 0x7FFFFFFF;
// Bits of a record that belong to its place, not to the copied object.
constexpr uint32_t kDrawObjPlaceBits = 0x0F000000;

// The page's master-link list, made when asked and missing; null without one.
CList32* MasterLinkList(CDrawContents* page, bool make);
// Brings every page copy of the master drawing's objects up to date; copies deleted on the
// page stay deleted.
void UpdateMasterCopies(CDrawContents* master, CDrawContents* page);
