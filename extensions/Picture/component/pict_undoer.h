// The picture's undo record and the bracket that each picture operation opens around its change.
// One record can hold several kinds of saved state at once (the data with its descriptive state,
// the crop, the clip-path switch, the section, the geometry of any number of containers, the
// containers a delete hid); undo and redo swap the saved state with the picture's, so the same
// record serves both directions.
#pragma once

#include "core/kernel/storage_item.h"
#include "core/kernel/value.h"
#include "core/numeric/fixed_geometry.h"
#include "extensions/Picture/component/pict_geometry.h"
#include "extensions/Picture/component/pict_records.h"
#include "runtime/application/undo/undoer.h"

#include <cstdint>
#include <vector>

class CPictContents;
class CStr;

constexpr uint32_t kCPictUndoerClassTag = 0x0171E042;

// Bits of the saved kinds.
constexpr uint16_t kPictUndoData = 0x0001;
constexpr uint16_t kPictUndoCrop = 0x0002;
constexpr uint16_t kPictUndoSection = 0x0004;
constexpr uint16_t kPictUndoDisposeReps = 0x8000;

// The end actions of a group: roll the change back, hand the record to the undo history, drop it.
// The picture's colour uses: a component property (list and key) holding 16-bit indices of the
// document's colours, and the empty marker of a picture that has none.
constexpr uint32_t kPictColourUsesList = 0x017D4842;
constexpr uint32_t kPictColourUsesKey = 0x0007D02A;
constexpr uint32_t kTypePictColourUses = 0x80045080;

constexpr uint8_t kPictUndoRollBack = 0;
constexpr uint8_t kPictUndoCommit = 1;
constexpr uint8_t kPictUndoDrop = 2;

class CPictUndoer : public CUndoer {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CPictUndoer(CPictContents* contents, uint32_t kind);
    ~CPictUndoer() override;

    // The picture-data state: data item, type note, draw style (one use held), screening,
    // description (without the link bits), crop, colour mode, options, type, original size and
    // the representation failure. Sets the data and crop kinds.
    void SavePictData();
    // The crop with the container it was made in, and every container entry.
    void SaveCrop(int16_t containerIndex);
    void SaveClipPathState();
    // The component's name, once: the first save is the name before the operation.
    void SaveCompName();
    void SetSectionIndex(int32_t index, uint16_t linkBits);
    void AddContainerInfo(const TCompletePictContainerInfo& info) { infos.push_back(info); }
    void AddContainerInfoForHide(const TCompletePictContainerInfo& info) { hidden.push_back(info); }
    void SetPropertyToUndo(uint32_t tag) { property = tag; }

    void UndoRedo() override;
    // Exchanges the saved and the current state; `discard` keeps nothing of the current one.
    void Swap(bool discard);
    // Thrown away for good: every held use goes back; containers a delete hid (not undone)
    // are removed.
    void PersistentDelete();
    void FlattenExtra(int16_t phase, void* parameter) override;

    uint16_t SavedKinds() const { return kinds; }
    bool HasContainerInfos() const { return !infos.empty(); }
    bool HasHiddenContainers() const { return !hidden.empty(); }

private:
    // The picture, when it is still alive.
    CPictContents* Picture() const;
    void SelectAffectedContainers(const std::vector<TCompletePictContainerInfo>& list,
                                  int16_t only);
    // Each held draw-style use is given back.
    void DropDrawStyleUse();

    CPictContents* contents = nullptr; // zombie-held
    std::vector<TCompletePictContainerInfo> infos;
    std::vector<TCompletePictContainerInfo> hidden;
    uint16_t kinds = 0;
    int16_t drawStyleIndex = 0;
    TPSPrintProps printProps;
    TPictDataInfo pictInfo;
    TRect cropRect = kPictNotCropped;
    int16_t cropContainer = 0;
    CStr* typeNote = nullptr;
    RItem dataItem; // holds the data's persistent use while saved
    uint32_t pictType = 0;
    int16_t sectionIndex = 0;
    uint8_t options = 0;
    int8_t repColorMode = 0;
    uint32_t property = 0;
    int32_t originalSize = 0;
    bool repFailed = false;
    TValue colourUses;    // the saved colour uses, or the empty marker
    CStr* name = nullptr; // the saved component name, null when not saved
    bool nameSaved = false;
};

// The bracket of one picture operation, made on the stack: it finds or makes the record,
// shares it with an enclosing bracket, and at its end (also when an exception passes) rolls the
// change back, hands the record to the history or drops it.
class TPictUndoGroup {
public:
    TPictUndoGroup(CPictContents* contents, uint32_t kind);
    ~TPictUndoGroup();
    TPictUndoGroup(const TPictUndoGroup&) = delete;
    TPictUndoGroup& operator=(const TPictUndoGroup&) = delete;

    // The group's record: its own, the enclosing group's, or a new one when `force` or the
    // picture's document records undo; null otherwise.
    CPictUndoer* Undoer(bool force, uint32_t kind = 0);
    void SetEndAction(uint8_t action) { endAction = action; }
    TPictUndoGroup* Enclosing() const { return enclosing; }

private:
    CPictContents* contents;
    TPictUndoGroup* enclosing;
    uint32_t kind;
    uint8_t endAction = kPictUndoRollBack;
    CPictUndoer* record = nullptr; // one reference
};
