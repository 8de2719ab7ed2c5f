/*
 * Writes the set-up parts of a PostScript job to a focus: document comments, procedure set
 * resources, a halftone screen and the separation dictionary call. Each insertion holds its
 * settings until SendInsertion turns them into focus calls, so the settings must be in place
 * before the send. The chain and the reference write nothing of their own; they pass the focus and
 * the notifier on to other insertions through DoSendInsertion. Objects kept in members are counted
 * references, given back when replaced or sent, or in the destructors.
 */
#include "print/postscript/ps_std_insertions.h"

#include "core/kernel/exception.h"
#include "core/kernel/object.h"
#include "core/kernel/script_services.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "graphics/focus/focus_interfaces.h"
#include "core/kernel/module_resources.h"
#include "core/strings/str.h"
#include "core/strings/str_list.h"
#include "print/postscript/ps_focus_interfaces.h"

#include <string>

// Turns a CException into a null result, so a caller tests the pointer instead of catching. The
// exception is caught by pointer and has to be released here.
CDomain* PSProgramDomain() {
    try {
        return BaseDomain();
    } catch (CException* e) {
        e->Release();
        return nullptr;
    }
}

TMultiPSInsertion::~TMultiPSInsertion() {
    while (first) {
        TPSInsertion* member = first;
        first = member->Next();
        member->SetNext(nullptr);
        member->Release();
    }
}

// The link lives in the insertion itself, so an insertion can sit in one chain at a time:
// SetNext(nullptr) would cut off its followers in another. The reference taken here is given back
// once the member is sent, or by the destructor if it never is.
void TMultiPSInsertion::Add(TPSInsertion* insertion) {
    if (!insertion) ThrowError(kStatusMissing);
    insertion->AddRef();
    insertion->SetNext(nullptr);
    if (last)
        last->SetNext(insertion);
    else
        first = insertion;
    last = insertion;
}

void TMultiPSInsertion::SendInsertion(Sorvex::IPSFocus* focus, TPSInsertionNotifier* notifier) {
    while (first) {
        TPSInsertion* member = first;
        first = member->Next();
        // The member leaves the chain before it runs. If it throws, the later members stay queued
        // for another send or for the destructor. If it adds to this chain while sending, the
        // cleared last makes the new insertion the first, and the loop goes on to it.
        if (!first) last = nullptr;
        member->SetNext(nullptr);
        // Released on every path: a member that fails is not sent again.
        struct TReleaseAtEnd {
            TPSInsertion* held;
            ~TReleaseAtEnd() { held->Release(); }
        } release{member};
        member->DoSendInsertion(focus, notifier);
    }
    last = nullptr;
}

void TDSCHeaderInsertion::SendInsertion(Sorvex::IPSFocus* focus, TPSInsertionNotifier*) {
    if (!focus) ThrowError(kStatusMissing);
    TempRef<Sorvex::IPSFocusControl> control(focus, Sorvex::IID_IPSFocusControl);
    control->WriteDocumentComments();
}

void TStdProcSetInsertion::SendInsertion(Sorvex::IPSFocus* focus, TPSInsertionNotifier*) {
    CDomain* domain = PSProgramDomain();
    if (!focus || !domain) return;
    // The end id is exclusive, so the 32 bits stand for sets 128 to 159 and the shift stays within
    // the mask's width. Mask 0x3 writes 128, then 129.
    for (int bit = 0; bit < kProcSetEnd - kFirstProcSet; ++bit)
        if (procSetMask & (1u << bit))
            focus->WriteResource(static_cast<int16_t>(kFirstProcSet + bit), domain);
}

TScreeningInsertion::~TScreeningInsertion() {
    if (spotFunction) spotFunction->Release();
}

void TScreeningInsertion::SendInsertion(Sorvex::IPSFocus* focus, TPSInsertionNotifier*) {
    if (screenKind == kScreenKeepPrinter && !spotFunction) return;
    if (focus) focus->SetScreen(&frequency, &angle, screenKind, spotFunction);
}

void TScreeningInsertion::TakeSettings(const TScreeningInsertion& from) {
    screenKind = from.screenKind;
    frequency = from.frequency;
    angle = from.angle;
    // The new text gains its reference before the old one loses its own, so a text shared by both
    // screens survives, even when from is this object.
    if (from.spotFunction) from.spotFunction->AddRef();
    if (spotFunction) spotFunction->Release();
    spotFunction = from.spotFunction;
}

int32_t TScreeningInsertion::SetProperty(uint32_t tag, const TValue* value) {
    if (!value) return kStatusRefused;
    switch (tag) {
    case kPropScreenKind:
        if (value->Type() == kTypeScreenKind) {
            screenKind = static_cast<uint32_t>(value->payload); // the kind's four characters
        } else {
            // A spot function is a text; any other value is no screen.
            if (!CObject::IsA(value->ObjectPayload(), kCStrClassTag)) return kStatusRefused;
            // Kind and spot function are stored apart: a text leaves screenKind as it was, and a
            // kind leaves the text. SendInsertion therefore looks at both before it skips the
            // screen.
            CStr* text = value->AcquireStr();
            if (spotFunction) spotFunction->Release();
            spotFunction = text;
        }
        return kStatusChangedDone;
    case kPropScreenFrequency:
        // 25 lines per centimetre arrive as 1638400 and become 25 * 2.54 = 63.5 lines per inch.
        if (value->Type() == kTypeScreenFrequency || value->Type() == kTypeDouble)
            frequency = value->GetDouble();
        else // lines per centimetre, 16.16
            frequency = value->GetFixed() * 2.54 / 65536.0;
        return kStatusChangedDone;
    case kPropScreenAngle:
        // An eighth of a turn arrives as 8192, and 8192 * 360 / 65536 gives 45 degrees.
        if (value->Type() == kTypeScreenAngle || value->Type() == kTypeDouble)
            angle = value->GetDouble();
        else // a fraction of a full turn, 16.16
            angle = value->GetFixed() * 360.0 / 65536.0;
        return kStatusChangedDone;
    default:
        return kStatusRefused;
    }
}

TColorSepDictInsertion::~TColorSepDictInsertion() {
    if (plateColorNames) plateColorNames->Release();
    if (spotColorNames) spotColorNames->Release();
    if (plateColor) plateColor->Release();
}

namespace {

std::string Latin1(const CStr& text) {
    std::string bytes(static_cast<size_t>(text.Len()) * 2 + 8, '\0');
    const int32_t n = text.Get(static_cast<void*>(bytes.data()), static_cast<int32_t>(bytes.size()),
                               static_cast<int16_t>(kEncodingWinLatin1));
    bytes.resize(static_cast<size_t>(n > 0 ? n : 0));
    return bytes;
}

// Null writes nothing, which leaves an empty array between the caller's brackets; a single text
// gives an array of one.
void WriteNames(Sorvex::IPSFocus* focus, CObject* names) {
    if (!names) return;
    if (names->IsA(kCStrListClassTag)) {
        auto* list = static_cast<CStrList*>(names);
        // Positions count from 1. An entry that GetAt does not deliver is left out, so the array
        // can be shorter than the list.
        for (int32_t i = 1; i <= list->Count(); ++i) {
            CStr name;
            if (!list->GetAt(i, &name)) continue;
            const std::string bytes = Latin1(name);
            focus->WriteString(reinterpret_cast<const uint8_t*>(bytes.data()),
                               static_cast<int32_t>(bytes.size()), 0);
        }
    } else if (names->IsA(kCStrClassTag)) {
        const std::string bytes = Latin1(*static_cast<CStr*>(names));
        focus->WriteString(reinterpret_cast<const uint8_t*>(bytes.data()),
                           static_cast<int32_t>(bytes.size()), 0);
    }
}

// The separation loop's bit for plates of black and spot colours only.
constexpr uint32_t kFocusBlackAndSpotsPlate = 0x4;

} // namespace

void TColorSepDictInsertion::SendInsertion(Sorvex::IPSFocus* focus, TPSInsertionNotifier*) {
    if (!focus) ThrowError(kStatusMissing);
    if (plateColor) {
        focus->WriteText("%%PlateColor: ");
        // A comment line: no line end from the name.
        std::string name = Latin1(*plateColor);
        // A line end inside the name would end the comment and leave the rest to be read as
        // program text. The unsigned cast keeps Latin-1 bytes from 0x80 up, which a signed char
        // would make negative and so below 0x20.
        for (char& c : name)
            if (static_cast<uint8_t>(c) < 0x20) c = ' ';
        focus->WriteBytes(name.data(), static_cast<int32_t>(name.size()));
        focus->WriteText("\n");
    }
    focus->WriteText("HeliosSeparationDict begin\n[");
    WriteNames(focus, plateColorNames);
    focus->WriteText("][(Cyan)(Magenta)(Yellow)(Black)][");
    WriteNames(focus, spotColorNames);
    focus->WriteText("]");
    bool blackAndSpots = false;
    TempRef<IFocus> drawing;
    // A focus without IFocus has no flags to read and counts as false. The word written is the
    // last operand of Hsepsetup, after the three arrays.
    if (drawing.AcquireFrom(focus, kIID_IFocus))
        blackAndSpots = (drawing->GetFlags() & kFocusBlackAndSpotsPlate) != 0;
    focus->WriteText(blackAndSpots ? "true" : "false");
    focus->WriteText(" Hsepsetup\n");
}

int32_t TColorSepDictInsertion::SetProperty(uint32_t tag, const TValue* value) {
    if (!value) return kStatusRefused;
    switch (tag) {
    case kPropPlateColorNames:
    case kPropSpotColorNames: {
        CObject* object = value->ObjectPayload();
        // The type is checked before the slot is touched, so a refused value leaves the old names
        // in place. A null object is accepted and clears the slot.
        if (object && !object->IsA(kCStrClassTag) && !object->IsA(kCStrListClassTag))
            return kStatusRefused;
        if (object) object->AddRef();
        CObject*& slot = tag == kPropPlateColorNames ? plateColorNames : spotColorNames;
        if (slot) slot->Release();
        slot = object;
        return kStatusChangedDone;
    }
    case kPropPlateColor: {
        CStr* text = value->AcquireStr();
        if (plateColor) plateColor->Release();
        plateColor = text;
        return kStatusChangedDone;
    }
    default:
        return kStatusRefused;
    }
}

TPSInsertionReference::TPSInsertionReference(TPSInsertion* target) : target(target) {
    if (target) target->AddRef();
}

TPSInsertionReference::~TPSInsertionReference() {
    if (target) target->Release();
}

void TPSInsertionReference::SendInsertion(Sorvex::IPSFocus* focus, TPSInsertionNotifier* notifier) {
    // A reference has a chain link of its own, so a target can be sent from several places without
    // its own link being changed.
    if (target) target->DoSendInsertion(focus, notifier);
}
