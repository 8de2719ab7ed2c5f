// Inks: how a shape is painted. RInk is the shared handle to a TInkData record (a colour with its
// name, tint, opacity, overprint and registration flags, a transfer mode, an optional device hook
// and an optional ICC profile). Every drawing handle (RShape, RStyle, RInk, RTransform,
// RColorSet) follows the same discipline:
// - a handle is one pointer to a record that starts with its use count, or null (empty); an
//   empty handle answers the defaults and makes its record on the first change that is not one
//   to the default;
// - copies share and count; the copy constructor with the private-copy flag makes a record of
//   its own, with its own references to what the record refers to;
// - setters change the shared record in place and lower its 16-bit change stamp; a holder that
//   must keep the others' view makes a private copy first when the count is above 1;
// - the destructor and Dispose drop the reference, free the record at count 0 and empty the
//   handle; Free drops the reference and empties the handle only when it freed the record, so
//   a handle Free left pointing holds nothing and is neither used nor destroyed afterwards;
// - assignment counts the new record before it drops the old one.
#pragma once

#include "graphics/values/colour.h"

#include <cstdint>

class CStr;
class IFocus;
class TValue;
struct TInkData;
struct TStyleData;

// The device focus's hook for setting an ink up; nothing here calls it.
using TInkDeviceSetupHook = int (*)(IFocus*, TInkData*, TStyleData*, uint32_t, uint32_t);

// Transfer modes the device focus interprets.
constexpr int16_t kTransferNormal = 0;
constexpr int16_t kTransferXOr = 2;
constexpr int16_t kTransferHilite = 3;

constexpr int32_t kTintFull = 0x10000;
constexpr uint16_t kAlphaOpaque = 0xFFFF;
constexpr int32_t kAlphaOpaqueFixed = 0x10000;
constexpr uint8_t kIntentDefault = 3;

struct TInkData {
    int32_t useCount = 1;
    TDirectColor colour{kColorDocument, kDocumentColorBlack};
    CStr* colourName = nullptr; // a reference held
    bool registration = false;
    bool overprint = false;
    int16_t transferMode = kTransferNormal;
    int32_t tint = kNoTint;
    uint16_t alpha = kAlphaOpaque;
    TInkDeviceSetupHook deviceSetupHook = nullptr;
    uint32_t hookData = 0;
    TValue* profile = nullptr; // a reference held
    // The colour after colour management, written by the drawing back end with the stamp of
    // the colour world that made it; valid while the flag is set.
    TRGBColor matchedColour;
    bool matchedValid = false;
    uint8_t spare1 = 0;
    uint16_t matchingStamp = 0;
    uint8_t renderingIntent = kIntentDefault;
    uint8_t spare2 = 0;
    int16_t changeStamp = 0;
};

class RInk {
public:
    RInk() = default;
    explicit RInk(TInkData* record);
    RInk(const RInk& other);
    RInk(const RInk& other, bool privateCopy);
    explicit RInk(const TColor& colour);
    ~RInk() { Dispose(); }

    RInk& operator=(const RInk& other);
    RInk& operator=(TInkData* record);

    void Dispose();
    void Free();
    void Use() const;
    int32_t UseCount() const { return record ? record->useCount : 0; }
    // Replaces the pointer by a new record with the defaults, without dropping the old one:
    // for empty handles only.
    void Init();

    TDirectColor* GetColor(TDirectColor* out) const;
    CStr* ColorName() const { return record ? record->colourName : nullptr; } // no reference
    // The colour's name copied into `into` (emptied when there is none), or without `into` a new
    // string (null when there is none).
    CStr* CopyColorName(CStr* into) const;
    int32_t Tint() const { return record ? record->tint : kNoTint; }
    uint16_t Alpha() const { return record ? record->alpha : kAlphaOpaque; }
    bool IsRegistration() const { return record && record->registration; }
    bool IsOverprint() const { return record && record->overprint; }
    int16_t TransferMode() const { return record ? record->transferMode : kTransferNormal; }
    TValue* Profile() const { return record ? record->profile : nullptr; } // no reference
    uint8_t RenderingIntent() const { return record ? record->renderingIntent : kIntentDefault; }
    int16_t ChangeStamp() const { return record ? record->changeStamp : 0; }

    // Each writes even an unchanged value and lowers the stamp; an empty handle stays empty for
    // the default. Colour, tint, alpha and profile also void the matched colour.
    void SetColor(const TColor& colour);
    void SetColorName(CStr* name);
    void SetRegistration(bool on);
    void SetOverprint(bool on);
    void SetTint(int32_t tint);    // clamped to -1..0x10000
    void SetAlpha(int32_t alpha);  // 16.16, 0x10000 opaque
    void SetAlpha(uint16_t alpha); // 0xFFFF opaque
    void SetTransferMode(int16_t mode);
    void SetDeviceSetupHook(TInkDeviceSetupHook hook, uint32_t data);
    void SetProfile(TValue* profile, int32_t intent);

    TInkData* Record() const { return record; }
    TInkData* Detach() {
        TInkData* r = record;
        record = nullptr;
        return r;
    }

private:
    TInkData* Changing(bool voidsMatch);
    TInkData* record = nullptr;
};

static_assert(sizeof(RInk) == sizeof(void*), "a handle is one pointer");

// The standard inks: empty from program load, given their values by InitStandardInks.
extern RInk kBlackInk;
extern RInk kWhiteInk;
extern RInk kGrayInks[12];
extern RInk kXOrInk;
extern RInk kHiliteInk;
extern RInk kInkHilite;  // the system highlight colour, from the display settings
extern RInk kDisableInk; // the system grey-text colour, from the display settings
extern RInk kInkBtnFace; // the system button-face colour, from the display settings
extern RInk kSubscriberInk;
extern RInk kSubscriberInkAlternative;
extern RInk kHyperlinkInk;

// Gives the standard inks and the standard pattern styles their values (run at start-up).
void InitStandardInks();
