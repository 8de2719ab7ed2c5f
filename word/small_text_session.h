// The lasting reflows of a small text's parts: a view that shows one part keeps a reflow of its
// own in the small text's reflow list, named by a container slot of the text. The reflow that
// lays out one part is the small reflow's; it installs its calls here when its class registers,
// so that views and the text reach it without knowing its class.
#pragma once

#include "core/numeric/fixed_geometry.h"
#include "text/reflow/text_reflow.h"

#include <cstdint>

class CSmallText;

// The entry type of the small text's container slots.
constexpr uint32_t kSmallTextSlotEntryType = 0x15E7040;
// Pipe indexes of a part's reflows: drawing, measuring and edit sessions; views.
constexpr uint16_t kSmallReflowPipe = kPipeNoKind;
constexpr uint16_t kSmallViewReflowPipe = kPipeOtherKind;
// Style-part flags of a part's reflow: real white space; private white space; views and
// the view form of measuring.
constexpr uint16_t kSmallStylePartsRealWhite = 0x800;
constexpr uint16_t kSmallStylePartsPrivateWhite = 0xF00;
constexpr uint16_t kSmallStylePartsView = 0x3FFE;
// A side of a part's area that is not bounded.
constexpr Fixed kSmallTextUnbounded = 0x10000000;

// What the small text and its views ask of the reflow of one part.
struct TPartReflowCalls {
    // A new reflow of the text for the container slot and pipe index (one reference).
    CTextReflow* (*make)(CSmallText* text, int32_t slot, uint16_t pipe) = nullptr;
    // Gives the reflow its part, style-part flags and area (the text's own coordinates);
    // true when that changed what the reflow lays out.
    bool (*setPart)(CTextReflow* reflow, uint32_t part, uint16_t styleFlags,
                    const TRect& area) = nullptr;
    // The part the reflow lays out; 0 for none or a reflow of another kind.
    uint32_t (*partOf)(const CTextReflow* reflow) = nullptr;
    // Runs what follows a layout of the reflow (sizes and owner notices); null: the text's own
    // follow-up of an edit session only.
    void (*afterReflow)(CTextReflow* reflow) = nullptr;
};

// Installs the calls (all null: none), answering those installed before.
TPartReflowCalls SetPartReflowCalls(const TPartReflowCalls& calls);
const TPartReflowCalls& PartReflowCalls();

// The next follow-up of a part's layout sizes the part even when its extent seems unchanged
// (a vertical part's session is sized once so, its frame being turned). Taking the flag
// clears it.
void ForcePartAutoSize();
bool TakePartAutoSizeForce();
