#include "graphics/values/ink.h"

#include "core/kernel/value.h"
#include "core/services/startup_actions.h"
#include "core/strings/str.h"
#include "graphics/values/colour_set.h"
#include "graphics/values/style.h"

#include <algorithm>

RInk kBlackInk;
RInk kWhiteInk;
RInk kGrayInks[12];
RInk kXOrInk;
RInk kHiliteInk;
RInk kInkHilite;
RInk kDisableInk;
RInk kInkBtnFace;
RInk kSubscriberInk;
RInk kSubscriberInkAlternative;
RInk kHyperlinkInk;

namespace {

// Drops the references a record holds and the record.
void FreeInkRecord(TInkData* r) {
    if (r->colourName) r->colourName->Release();
    if (r->profile) r->profile->Release();
    if (TColorSetData* set = ColorSetOf(r->colour)) DropColorSet(set);
    delete r;
}

} // namespace

RInk::RInk(TInkData* r) : record(r) {
    if (record) ++record->useCount;
}

RInk::RInk(const RInk& other) : record(other.record) {
    if (record) ++record->useCount;
}

RInk::RInk(const RInk& other, bool privateCopy) : record(other.record) {
    if (!record) return;
    if (!privateCopy) {
        ++record->useCount;
        return;
    }
    record = new TInkData(*other.record);
    record->useCount = 1;
    if (record->colourName) record->colourName->AddRef();
    if (record->profile) record->profile->AddRef();
    if (TColorSetData* set = ColorSetOf(record->colour)) ++set->useCount;
}

RInk::RInk(const TColor& colour) {
    SetColor(colour);
}

RInk& RInk::operator=(const RInk& other) {
    return *this = other.record;
}

RInk& RInk::operator=(TInkData* r) {
    if (r) ++r->useCount; // first, so that assigning a handle its own record keeps it
    Dispose();
    record = r;
    return *this;
}

void RInk::Dispose() {
    TInkData* r = record;
    record = nullptr;
    if (r && --r->useCount == 0) FreeInkRecord(r);
}

void RInk::Free() {
    if (record && --record->useCount == 0) {
        FreeInkRecord(record);
        record = nullptr;
    }
}

void RInk::Use() const {
    if (record) ++record->useCount;
}

void RInk::Init() {
    record = new TInkData;
}

TInkData* RInk::Changing(bool voidsMatch) {
    if (!record) Init();
    if (voidsMatch) record->matchedValid = false;
    --record->changeStamp;
    return record;
}

TDirectColor* RInk::GetColor(TDirectColor* out) const {
    *out = record ? record->colour : TDirectColor(kColorDocument, kDocumentColorBlack);
    return out;
}

void RInk::SetColor(const TColor& colour) {
    if (!record && colour.IsBlack()) return;
    TInkData* r = Changing(true);
    // A colour of a set holds a reference to it (a new one is the caller's): the colour replaced
    // gives its own back.
    TColorSetData* replaced = ColorSetOf(r->colour);
    static_cast<TColor&>(r->colour) = colour;
    DropColorSet(replaced);
}

CStr* RInk::CopyColorName(CStr* into) const {
    const CStr* name = ColorName();
    if (!into) return name ? new CStr(*name) : nullptr;
    if (name)
        *into = *name;
    else
        into->Delete(1, into->Len());
    return into;
}

void RInk::SetColorName(CStr* name) {
    if (!record && !name) return;
    TInkData* r = Changing(false);
    if (name) name->AddRef();
    if (r->colourName) r->colourName->Release();
    r->colourName = name;
}

void RInk::SetRegistration(bool on) {
    if (!record && !on) return;
    Changing(false)->registration = on;
}

void RInk::SetOverprint(bool on) {
    if (!record && !on) return;
    Changing(false)->overprint = on;
}

void RInk::SetTint(int32_t tint) {
    if (!record && tint == kNoTint) return;
    Changing(true)->tint = std::clamp(tint, kNoTint, kTintFull);
}

void RInk::SetAlpha(int32_t alpha) {
    if (!record && alpha == kAlphaOpaqueFixed) return;
    const int64_t scaled = (int64_t{alpha} * kAlphaOpaque + 0x8000) >> 16;
    Changing(true)->alpha = static_cast<uint16_t>(std::clamp<int64_t>(scaled, 0, kAlphaOpaque));
}

void RInk::SetAlpha(uint16_t alpha) {
    if (!record && alpha == kAlphaOpaque) return;
    Changing(true)->alpha = alpha;
}

void RInk::SetTransferMode(int16_t mode) {
    if (!record && mode == kTransferNormal) return;
    Changing(false)->transferMode = mode;
}

void RInk::SetDeviceSetupHook(TInkDeviceSetupHook hook, uint32_t data) {
    if (!record && !hook) return;
    TInkData* r = Changing(false);
    r->deviceSetupHook = hook;
    r->hookData = data;
}

void RInk::SetProfile(TValue* profile, int32_t intent) {
    if (!record && !profile) return;
    TInkData* r = Changing(true);
    if (profile) profile->AddRef();
    if (r->profile) r->profile->Release();
    r->profile = profile;
    r->renderingIntent = static_cast<uint8_t>(intent);
}

// ---- standard inks ----

namespace {

// Gives the standard inks their values at the first start-up pass.
class TStandardInksStartup : public Sorvex::TStartupAction {
public:
    bool DoStartup() override {
        InitStandardInks();
        RemoveFromList();
        return true;
    }
} sStandardInksStartup;

} // namespace

void InitStandardInks() {
    kBlackInk.SetColor(TDirectColor(kColorDocument, kDocumentColorBlack));
    kWhiteInk.SetColor(TDirectColor(kColorDocument, kDocumentColorWhite));
    constexpr uint16_t kGreyStep = 0x1111;
    for (int i = 0; i <= 10; ++i)
        kGrayInks[i].SetColor(
            TDirectColor(kColorGrey, static_cast<uint16_t>(0xEEEE - i * kGreyStep)));
    kGrayInks[11].SetColor(TDirectColor(kColorGrey, 0x2222));
    kXOrInk.SetTransferMode(kTransferXOr);
    kHiliteInk.SetTransferMode(kTransferHilite);
    kSubscriberInk.SetColor(TDirectColor(kColorRGB, 0xFFFF, 0xCCCC, 0x6666));
    kSubscriberInkAlternative.SetColor(TDirectColor(kColorRGB, 0xFFFF, 0xAAAA, 0));
    kHyperlinkInk.SetColor(TDirectColor(kColorRGB, 0, 0, 0xFFFF));
    // The button face until the display's own colour is known.
    kInkBtnFace.SetColor(TDirectColor(kColorRGB, 0xF0F0, 0xF0F0, 0xF0F0));
    const T8Pattern light{{0x88, 0x22, 0x88, 0x22, 0x88, 0x22, 0x88, 0x22}};
    const T8Pattern grey{{0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55}};
    const T8Pattern dark{{0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD}};
    kLightGrayPatStyle.Set8Pattern(&light);
    kGrayPatStyle.Set8Pattern(&grey);
    kDarkGrayPatStyle.Set8Pattern(&dark);
}
