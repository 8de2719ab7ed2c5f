/*
 * Lets the user choose a colour and writes it to one property of a target object. Run reads the
 * present colour, hands it to the program's dialog or the system's, and passes the answer to
 * SetColor; a cancel or an error leaves by exception before the property is touched. Colours have
 * 16-bit components here while the system dialog takes 8-bit ones, so ToColourRef and
 * FromColourRef stand between the two. The constructor counts references on the target and the
 * held object, and Run gives the held one back early.
 */
#include "desktop/dialogs/colour_picker.h"

#include <cstring>

#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/os_error.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "host/window/dialogs/common_dialogs.h"
#include "desktop/dialogs/file_dialog_handler.h"
#include "desktop/services/input_state.h"
#include "runtime/application/application.h"
#include "runtime/application/threads/loom.h"
#include "runtime/application/threads/thread.h"

namespace Sorvex::Win {

TClass CWinColorPicker::sClass(kCWinColorPickerClassTag, kCObjectClassTag, 0,
                               &CWinColorPicker::RegisterClass);

namespace {

constexpr int32_t kCustomColourBytes = kCustomColourCount * kRGBColorBytes;
constexpr uint32_t kWhiteColourRef = kPaletteRelative | 0xFFFFFF;

TDirectColor ColourOfValue(const TValue& value) {
    TDirectColor colour;
    // A payload shorter than a colour record is not read; the default-constructed colour is
    // returned instead.
    if (value.payload && value.size >= kColorRecordBytes)
        std::memcpy(static_cast<TColor*>(&colour), reinterpret_cast<const void*>(value.payload),
                    kColorRecordBytes);
    return colour;
}

CObject* MakeColorPicker(uintptr_t target, uintptr_t property, uintptr_t held) {
    return new CWinColorPicker(reinterpret_cast<CObject*>(target), static_cast<uint32_t>(property),
                               reinterpret_cast<CObject*>(held));
}

uintptr_t RunColorPickerHandler(CObject* self) {
    static_cast<CWinColorPicker*>(self)->Run();
    return 0;
}

} // namespace

void CWinColorPicker::RegisterClass() {
    const int32_t maker = RegisterMaker(kCWinColorPickerClassTag, &MakeColorPicker);
    constexpr auto kPointer = static_cast<int16_t>(sizeof(void*));
    // The parameters are entered in the order MakeColorPicker takes them, so the two must change
    // together.
    gConstructorList->AddParameter(maker, kParamPickerTarget, kTypeObjectPtr, 0, kPointer, 0);
    gConstructorList->AddParameter(maker, kParamPickerColourProperty, kTypeTag, 0, 4, 0);
    gConstructorList->AddParameter(maker, kParamPickerHeld, kTypeObjectPtr, kParamOptional,
                                   kPointer, 0);
    RegisterMethod(&sClass, kMsgRunColorPicker, &RunColorPickerHandler);
}

CWinColorPicker::CWinColorPicker(CObject* givenTarget, uint32_t property, CObject* givenHeld)
    : colourProperty(property) {
    if (givenTarget) {
        givenTarget->AddRef();
        target = givenTarget;
    }
    if (givenHeld) {
        givenHeld->AddRef();
        held = givenHeld;
    }
}

CWinColorPicker::~CWinColorPicker() {
    if (target) target->Release();
    if (held) held->Release();
}

uint32_t CWinColorPicker::ToColourRef(const TDirectColor& colour) {
    TRGBColor rgb{0xFFFF, 0xFFFF, 0xFFFF};
    colour.ConvertToRGB(&rgb);
    // The high byte of each component is kept, with red lowest: 0xFFFF, 0x8080, 0 gives
    // 0x020080FF.
    return kPaletteRelative | (static_cast<uint32_t>(rgb.blue >> 8) << 16) |
           (static_cast<uint32_t>(rgb.green >> 8) << 8) | (rgb.red >> 8);
}

TDirectColor CWinColorPicker::FromColourRef(uint32_t colourRef) {
    const auto byte = [&](int shift) {
        // Times 257 repeats the byte in both halves: 0x80 becomes 0x8080 and 0xFF becomes 0xFFFF,
        // so full intensity stays full and ToColourRef gets the same byte back.
        return static_cast<uint16_t>(((colourRef >> shift) & 0xFF) * 257);
    };
    return TDirectColor(kColorRGB, byte(0), byte(8), byte(16));
}

TDirectColor CWinColorPicker::CurrentColour() {
    const TDirectColor white(kColorRGB, 0xFFFF, 0xFFFF, 0xFFFF);
    if (!target) return white;
    TValue value;
    if (target->GetProperty(colourProperty, &value, nullptr, false) < 0 || value.IsEmpty())
        return white;
    // A list without a record type is no colour.
    if (value.Type() == kTypeValueList && value.RecordType() == 0) return white;
    try {
        TempRef<TValue> converted(value.Convert(kTypeDirectColor));
        if (!converted.Get()) return white;
        return ColourOfValue(*converted.Get());
    } catch (CException* e) {
        // A failed conversion counts as white; other exceptions go on to the caller unreleased.
        if (!e->IsA(kConversionExceptionClassTag)) throw;
        e->Release();
        return white;
    }
}

TDirectColor CWinColorPicker::AskProgramDialog(const TDirectColor& colour) {
    TRecord record(kColourDialogRecord);
    TValue given(kTypeDirectColor, &colour, kColorRecordBytes, false);
    // The question goes out with the colour in this element, and the answer is read back from the
    // same one.
    record.SetElement(kColourDialogColour, &given, true);
    if (gApplication) gApplication->AskUser(kAskColourDialog, this, &record);
    TempRef<TValue> answer(record.LookupElement(kColourDialogColour, kTypeDirectColor));
    if (!answer.Get()) ThrowError(kStatusMissing);
    return ColourOfValue(*answer.Get());
}

TDirectColor CWinColorPicker::AskSystemDialog(const TDirectColor& colour) {
    // The 16 custom colours: the application's, white where it has none.
    uint32_t custom[kCustomColourCount];
    for (uint32_t& c : custom)
        c = kWhiteColourRef;
    if (gApplication) {
        TValue stored;
        if (gApplication->GetProperty(kPropCustomColours, &stored, nullptr, false) >= 0 &&
            stored.payload && stored.size >= kCustomColourBytes) {
            uint8_t bytes[kCustomColourBytes];
            std::memcpy(bytes, reinterpret_cast<const void*>(stored.payload), sizeof bytes);
            for (int i = 0; i < kCustomColourCount; ++i) {
                TRGBColor rgb;
                std::memcpy(&rgb, bytes + i * kRGBColorBytes, sizeof rgb);
                custom[i] = ToColourRef(TDirectColor(kColorRGB, rgb.red, rgb.green, rgb.blue));
            }
        }
    }
    CHOOSECOLORA request;
    request.lStructSize = 36;
    request.rgbResult = ToColourRef(colour);
    request.lpCustColors = custom;
    request.Flags = kColourDialogFlags;

    CThread* thread = gLoom ? gLoom->ThisThread() : nullptr;
    // While the system's dialog runs, cancelling the thread is held off and the loom counts one
    // more modal loop. The restore step undoes both and is called on the exception path as well;
    // it puts the earlier count back instead of subtracting one.
    if (thread) thread->AbleCancel(false);
    const int8_t modal = gLoom ? gLoom->ModalLoops() : 0;
    if (gLoom) gLoom->SetModalLoops(static_cast<int8_t>(modal + 1));
    BOOL chosen = 0;
    uint32_t error = 0;
    auto restore = [&] {
        if (gLoom) gLoom->SetModalLoops(modal);
        if (thread) thread->AbleCancel(true);
    };
    try {
        RunOnMainThread([&] {
            request.hwndOwner = DialogOwnerWindow(TDialogOwner::kFront);
            chosen = ChooseColorA(&request);
            error = chosen ? 0 : CommDlgExtendedError();
        });
    } catch (...) {
        restore();
        throw;
    }
    restore();

    // The custom colours go back to the application, each byte × 257.
    if (gApplication) {
        // This comes before the cancel check, so custom colours edited in the dialog are kept even
        // when no colour is chosen.
        uint8_t bytes[kCustomColourBytes];
        for (int i = 0; i < kCustomColourCount; ++i) {
            const TDirectColor c = FromColourRef(custom[i]);
            const TRGBColor rgb{c.components[0], c.components[1], c.components[2]};
            std::memcpy(bytes + i * kRGBColorBytes, &rgb, sizeof rgb);
        }
        TValue stored(kTypeCustomColours, bytes, kCustomColourBytes, false);
        gApplication->SetProperty(kPropCustomColours, &stored, nullptr);
    }
    if (!chosen) {
        // A plain cancel reports error 0. The dialog failure code, the general codes below 0x1000
        // and the colour dialog's own range up to 0x5FFF are raised as errors; other codes end
        // like a cancel.
        if (error == kCDErrDialogFailure || (error != 0 && error < 0x1000) ||
            (error >= kCCErrChooseColorCodes && error <= 0x5FFF))
            ThrowOSErr(error);
        Cancel();
    }
    return FromColourRef(request.rgbResult);
}

void CWinColorPicker::Run() {
    try {
        const TDirectColor colour = CurrentColour();
        const bool cmyk = colour.kind == kColorCMYK;
        const bool shift = IsShiftKeyDown();
        // An RGB colour without Shift compares false with false and gets the system's dialog; a
        // CMYK one without Shift compares true with false and gets the program's.
        const TDirectColor chosen =
            cmyk != shift ? AskProgramDialog(colour) : AskSystemDialog(colour);
        SetColor(chosen);
    } catch (...) {
        // The held object is let go on failure too, and the field is cleared so that the
        // destructor does not release it a second time.
        if (held) {
            held->Release();
            held = nullptr;
        }
        throw;
    }
    if (held) {
        held->Release();
        held = nullptr;
    }
}

void CWinColorPicker::SetColor(const TDirectColor& colour) {
    if (!target) return;
    TValue value(kTypeDirectColor, &colour, kColorRecordBytes, false);
    target->SetProperty(colourProperty, &value, nullptr);
}

} // namespace Sorvex::Win
