// The property operations of single floating objects and hyperlinks of a text, as the text's
// property table calls them for the elements of a range. The lists of those elements install
// them; until they do, the text passes such requests on to its later stages.
#pragma once

#include <cstdint>

class CFloatingObjects;
class CHyperLinks;
class TValue;

// Tags that the floating objects of a range answer whatever their part bits.
constexpr uint32_t kFloatingObjectTags[] = {0x145188A, 0x14518AA, 0x7D0BA, 0x7D1EA, 0x7D1FA, 0};
// Tags that the floating objects of a range take whatever their part bits.
constexpr uint32_t kFloatingObjectSetTags[] = {0x7D0BA, 0x7D1EA, 0x7D1FA, 0x145188A, 0};
// Tags that the hyperlinks of a range answer and take.
constexpr uint32_t kHyperLinkTags[] = {0x160F81A, 0x160F82A, 0x160F83A, 0};
// The line and fill preferences of a floating object's frame, and the draw-style tags they
// stand for.
constexpr uint32_t kPropFrameLinePreference = 0x15E0AEA;
constexpr uint32_t kPropFrameFillPreference = 0x15E0AFA;
constexpr uint32_t kPropFrameLine = 0x145E01A;
constexpr uint32_t kPropFrameFill = 0x146001A;
// Selection flags naming a floating object's frame line and fill.
constexpr uint16_t kSelectionFrameLine = 0x40;
constexpr uint16_t kSelectionFrameFill = 0x80;
constexpr uint16_t kSelectionFrameParts = kSelectionFrameLine | kSelectionFrameFill;
// Restore-record key of the frame parts that the values of a floating-object record belong to.
constexpr uint32_t kKeyRestoreFrameParts = 0x15E0AE7;

struct TElementPropertyCalls {
    // (list, part bits, element code, tag, out, record form): a status, above 0 when changed.
    int32_t (*getFloating)(CFloatingObjects*, uint16_t, uint32_t, uint32_t, TValue*,
                           bool) = nullptr;
    int32_t (*setFloating)(CFloatingObjects*, uint16_t, uint32_t, uint32_t,
                           const TValue*) = nullptr;
    // (list, element code, tag, out or value).
    int32_t (*getLink)(CHyperLinks*, uint32_t, uint32_t, TValue*) = nullptr;
    int32_t (*setLink)(CHyperLinks*, uint32_t, uint32_t, const TValue*) = nullptr;
};

const TElementPropertyCalls& ElementPropertyCalls();
// Installs the calls and answers those they replace.
TElementPropertyCalls SetElementPropertyCalls(const TElementPropertyCalls& calls);

// Whether the zero-terminated tag list holds the tag.
bool TagListContains(const uint32_t* list, uint32_t tag);
