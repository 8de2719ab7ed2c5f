// The undo record of the style palette's changes to a document's style sheet: defining,
// renaming, basing and deleting named styles. Each change is a list of styles, each with what
// the palette changes of it (its name, its base and, for a deletion, its own formatting) as it
// was before and as it is since; undoing puts the states before back, redoing the ones after.
// The record holds one use of each style it names and of each style the formatting it keeps
// refers to, so that an index keeps naming the same style while the record lasts. It lives in the
// document's run-time home and is never stored.
#pragma once

#include "core/kernel/identifier.h"
#include "runtime/application/undo/undoer.h"

#include <cstdint>
#include <string>
#include <vector>

class CTextStyles;

constexpr uint32_t kCStyleEditUndoerClassTag = ClassId(12348);

// The kinds of change (the undo step's kind).
constexpr uint32_t kStyleEditDefine = 0x145D654;
constexpr uint32_t kStyleEditBase = 0x145D674;
constexpr uint32_t kStyleEditRename = 0x145D684;
constexpr uint32_t kStyleEditDelete = 0x145D694;
constexpr uint32_t kStyleEditFormat = 0x145D6C4;

// What the palette changes of one style.
struct TStyleEditState {
    int32_t index = 0;
    std::u16string name; // empty: unnamed
    int32_t base = 0;
    // Whether the style's own formatting is part of the state, and that formatting (the
    // element's tagged data behind its header).
    bool withData = false;
    std::vector<uint8_t> data;
};

struct TStyleEdit {
    TStyleEditState before;
    TStyleEditState after;
};

// The state of the style at the index now (an empty state without a style).
TStyleEditState ReadStyleEditState(CTextStyles* sheet, int32_t index, bool withData);
// Takes (or gives back) a use of each style that the state's formatting refers to, as the style
// at `index` takes them for its formatting.
void HoldFormattingUses(CTextStyles* sheet, int32_t index, const TStyleEditState& state, bool use);
// Gives the style at the state's index that state: its name (a use for the name comes or
// goes with it), its own formatting (the uses that formatting holds with it) and its base.
void PutStyleEditState(CTextStyles* sheet, const TStyleEditState& state);

class CStyleEditUndoer final : public CUndoer {
public:
    static TClass sClass;
    TClass* Class() const override { return &sClass; }

    CStyleEditUndoer(CTextStyles* sheet, uint32_t kind, std::vector<TStyleEdit> edits);
    ~CStyleEditUndoer() override;
    CStyleEditUndoer(const CStyleEditUndoer&) = delete;
    CStyleEditUndoer& operator=(const CStyleEditUndoer&) = delete;

    void UndoRedo() override;
    // Whether the change is in effect (done or redone, not undone).
    bool InEffect() const { return inEffect; }

private:
    CTextStyles* sheet = nullptr; // one reference
    // Takes (or gives back) a use of each style the kept formattings refer to; giving back
    // stops where taking stopped, should a take have thrown part way.
    void HoldReferences(bool use);
    // Gives back the uses of the first `count` edited styles.
    void ReleaseStyleUses(size_t count);

    std::vector<TStyleEdit> edits;
    size_t heldFormattings = 0; // the kept formattings (two an edit, in order) whose uses are held
    bool inEffect = true;
};

// Makes the change (every style takes its state after, in order) and adds its undo record to
// the undo step of the sheet's document that is open for the running thread. A change refused
// part way takes back what it had made and is rethrown.
void MakeStyleEdit(CTextStyles* sheet, uint32_t kind, std::vector<TStyleEdit> edits);
// Adds the undo record of a change that is made already.
void RecordStyleEdit(CTextStyles* sheet, uint32_t kind, std::vector<TStyleEdit> edits);
