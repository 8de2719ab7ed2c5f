/*
 * Holds working copies of a target's slide show settings (scale, offset, their two modes and the
 * page time) while they are edited. Setup fills the copies from the target through Reload,
 * SetProperty alters them and marks each altered group in the changes bits, and Perform with
 * kPerformSettings writes the marked groups back. The same changes word also carries kAutoAdvance,
 * which is a state and not a mark, so code that clears marks must leave that bit alone. A user
 * scale or offset can be read or set only while its mode is the user one, so the mode has to be
 * set first.
 */
#include "extensions/Pagereel/present_modal_cmd.h"

#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/numeric/fixed_geometry.h"
#include "extensions/Pagereel/placement.h"
#include "extensions/Pagereel/show_codes.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "core/kernel/message.h"
#include "storage/documents/mivo_document.h"
#include "ui/views/view.h"

#include <cmath>
#include <cstring>

namespace Pagereel {

TClass CPresentModalCmd::sClass(kCPresentModalCmdClassTag, kCPropCommandClassTag, 0,
                                &CPresentModalCmd::RegisterClass);

namespace {

// The constructor's parameters: the target object, the command's tag, the resource number.
constexpr uint32_t kElemCmdObject = 0x9101A;
constexpr uint32_t kElemCmdTag = 0x9104A;
constexpr uint32_t kElemCmdResource = 0x6A017;
constexpr uint32_t kTypeCmdObject = 0x3C052;
constexpr uint32_t kTypeCmdTag = 0x3E800;
constexpr uint32_t kTypeCmdResource = 0x34080;
// The property the dialog's frame asks, answered without a value.
constexpr uint32_t kPropDialogFrame = 0xA081A;
// The offsets' value types.
constexpr uint32_t kTypeOffsetX = 0x14A4000;
constexpr uint32_t kTypeOffsetY = 0x14A4800;

// The message that gives a view the focus (posted also while a modal window, the settings
// dialog, is up).
constexpr uint32_t kMsgSelectView = 0x7D134;

// Drops the message silently when there is no application or it has no dispatcher yet.
void PostThroughDispatcher(TMessage* message, CObject* receiver, uint16_t flags) {
    auto* application = gApplication;
    if (!application || !application->MsgDispatcher()) return;
    application->MsgDispatcher()->PostMessage(message, receiver, nullptr, flags);
}

// Stays non-null, since SetObjectPoster puts the default back when handed null; callers need no
// check.
TObjectPoster gObjectPoster = &PostThroughDispatcher;

// The arguments arrive as plain machine words in the order in which RegisterClass adds the
// parameters: object, tag, resource. Changing one order means changing the other.
CObject* MakeCommand(uintptr_t target, uintptr_t tag, uintptr_t resource) {
    return new CPresentModalCmd(reinterpret_cast<CObject*>(target), static_cast<uint32_t>(tag),
                                static_cast<int16_t>(resource));
}

// A setting of the target: its document property (or default) for a document, else its
// property.
bool ReadSetting(CObject* target, uint32_t tag, TValue* out) {
    // An empty value counts as unread even when the call succeeds, so the caller keeps what it
    // had.
    if (CObject::IsA(target, kCMivoDocumentClassTag))
        return static_cast<CMivoDocument*>(target)->GetDocuPropertyOrDefault(tag, out) == 0 &&
               !out->IsEmpty();
    return target && target->GetProperty(tag, out, nullptr, false) >= 0 && !out->IsEmpty();
}

void WriteSetting(CObject* target, uint32_t tag, const TValue& value) {
    if (CObject::IsA(target, kCMivoDocumentClassTag)) {
        static_cast<CMivoDocument*>(target)->SetDocuProperty(tag, &value);
        return;
    }
    if (target) {
        // A negative status is thrown, which leaves Perform before it clears the mark of the
        // setting being written.
        const int32_t status = target->SetProperty(tag, &value, nullptr);
        if (status < 0) ThrowError(status);
    }
}

// Accepts a point or anything that converts to one. The copy comes last, so on false the caller's
// array still has its old numbers.
bool ReadPoint(const TValue& value, int32_t out[2]) {
    TempRef<TValue> converted(value.Type() == kTypePoint ? nullptr : value.Convert(kTypePoint));
    const TValue& point = converted ? *converted.Get() : value;
    // Eight bytes are the two 32-bit coordinates copied below; a shorter payload would be read
    // past its end.
    if (point.Type() != kTypePoint || !point.payload || point.size < 8) return false;
    std::memcpy(out, reinterpret_cast<const void*>(point.payload), 2 * sizeof(int32_t));
    return true;
}

void SetPoint(TValue* out, const int32_t point[2]) {
    out->Set(kTypePoint, point, static_cast<int16_t>(2 * sizeof(int32_t)), false);
}

} // namespace

TObjectPoster SetObjectPoster(TObjectPoster poster) {
    TObjectPoster before = gObjectPoster;
    gObjectPoster = poster ? poster : &PostThroughDispatcher;
    return before;
}

void CPresentModalCmd::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CPresentModalCmd), nullptr);
    // Without a constructor list the class is still registered, only without its maker and
    // parameters.
    if (!gConstructorList) return;
    const int32_t maker = RegisterMaker(kCPresentModalCmdClassTag, &MakeCommand);
    gConstructorList->AddParameter(maker, kElemCmdObject, kTypeCmdObject, 0,
                                   static_cast<int16_t>(sizeof(void*)), 0);
    gConstructorList->AddParameter(maker, kElemCmdTag, kTypeCmdTag, 0, 4, 0);
    gConstructorList->AddParameter(maker, kElemCmdResource, kTypeCmdResource, 0, 2, 0);
}

CPresentModalCmd::CPresentModalCmd(CObject* target, uint32_t tag, int16_t resource)
    : CPropCommand(0, resource, target, nullptr, 0, 0), scaleMode(kScaleFit),
      positionMode(kPlaceCentre) {
    SetCommandTag(tag);
}

CObject* CPresentModalCmd::TargetObject() const {
    return Target().object;
}

// Refreshes the copies from the target. A setting that is missing, empty or not convertible to a
// point leaves its field as it was, and the marks of earlier changes are not cleared here.
void CPresentModalCmd::Reload() {
    CObject* target = TargetObject();
    if (!target) return;
    TValue value;
    if (ReadSetting(target, kSetUserScale, &value)) ReadPoint(value, userScale);
    if (ReadSetting(target, kSetUserOffset, &value)) ReadPoint(value, userOffset);
    if (ReadSetting(target, kSetScaleMode, &value)) scaleMode = value.GetEnumeration();
    if (ReadSetting(target, kSetPositionMode, &value)) positionMode = value.GetEnumeration();
    TValue whole;
    // Without a whole number of seconds the page time and the kAutoAdvance bit both stay
    // untouched, and the finer time is not even asked for.
    if (!ReadSetting(target, kSetPageSeconds, &whole) ||
        (whole.Type() != kTypeInt32 && whole.Type() != kTypeUInt32))
        return;
    TValue fraction;
    bool haveFraction = ReadSetting(target, kSetPageTime, &fraction);
    if (haveFraction) {
        // A trial conversion: its result is dropped, and only the exception matters. It shows
        // before PageSeconds is called whether the finer value can be used as a number.
        try {
            fraction.GetDouble();
        } catch (CException* e) {
            // Caught by pointer, so the handler has to give up the reference itself.
            e->Release();
            haveFraction = false; // the whole value stands
        }
    }
    // Auto-advance is not read as a setting of its own but follows from the time: above 0 turns it
    // on, 0 turns it off.
    pageTime = PageSeconds(&whole, haveFraction ? &fraction : nullptr);
    changes =
        static_cast<uint16_t>(pageTime > 0 ? changes | kAutoAdvance : changes & ~kAutoAdvance);
}

// The base class decides whether the command is enabled; that answer is handed on when the state
// is marked up to date. Each Setup with a target reloads, so target values replace edits not yet
// performed.
bool CPresentModalCmd::Setup(CObject* context, uint16_t flags) {
    const bool enabled = CPropCommand::Setup(context, flags);
    if (TargetObject()) {
        Reload();
        MarkStateUpToDate(enabled);
    }
    return enabled;
}

// Common end of the setters. They store the new value before calling, so whoever reads the command
// back during Changed sees it. Setting an equal value marks nothing and answers 0.
int32_t CPresentModalCmd::Change(uint16_t flag, bool changed) {
    if (!changed) return 0;
    changes |= flag;
    Changed(0, false);
    return kStatusFlagChanged;
}

// A null out is allowed: the status then tells only whether the property is available at present.
int32_t CPresentModalCmd::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                      bool flag) {
    if (parameter) return CPropCommand::GetProperty(tag, out, parameter, flag);
    const bool userScale_ = scaleMode == kScaleUser;
    const bool userOffset_ = positionMode == kPlaceUser;
    const bool advance = (changes & kAutoAdvance) != 0;
    switch (tag) {
    case kSetScaleMode:
        if (out) out->Set(kTypeEnumeration, scaleMode);
        return 0;
    case kSetPositionMode:
        if (out) out->Set(kTypeEnumeration, positionMode);
        return 0;
    case kSetUserScale:
        if (!userScale_) return kStatusNotAvailable;
        if (out) SetPoint(out, userScale);
        return 0;
    case kPropUserScaleX:
    case kPropUserScaleY:
        if (!userScale_) return kStatusNotAvailable;
        // One case serves both axes: the X tag picks element 0, the Y tag element 1. The cast
        // keeps the bits of the signed number.
        if (out) out->Set(kTypeFixedValue, uint32_t(userScale[tag == kPropUserScaleX ? 0 : 1]));
        return 0;
    case kSetUserOffset:
        if (!userOffset_) return kStatusNotAvailable;
        if (out) SetPoint(out, userOffset);
        return 0;
    case kPropUserOffsetX:
        if (!userOffset_) return kStatusNotAvailable;
        if (out) out->Set(kTypeOffsetX, uint32_t(userOffset[0]));
        return 0;
    case kPropUserOffsetY:
        if (!userOffset_) return kStatusNotAvailable;
        if (out) out->Set(kTypeOffsetY, uint32_t(userOffset[1]));
        return 0;
    case kSetPageTime:
        if (!advance) return kStatusNotAvailable;
        if (out) {
            // Auto-advance can be on with no time yet, as when it was just switched on with
            // pageTime 0. The answer is then an empty value with status 0, not
            // kStatusNotAvailable.
            if (pageTime > 0)
                out->Set(kTypeDouble, &pageTime, static_cast<int16_t>(sizeof pageTime), false);
            else
                out->Dispose();
        }
        return 0;
    case kPropAutoAdvance:
        if (out) out->Set(kTypeBoolean, advance ? 1 : 0);
        return 0;
    case kPropDialogFrame:
        return 0;
    default:
        return CPropCommand::GetProperty(tag, out, parameter, flag);
    }
}

int32_t CPresentModalCmd::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    if (parameter || !value) return CPropCommand::SetProperty(tag, value, parameter);
    const bool userScale_ = scaleMode == kScaleUser;
    const bool userOffset_ = positionMode == kPlaceUser;
    switch (tag) {
    case kSetScaleMode: {
        const auto mode = static_cast<uint32_t>(value->GetEnumeration());
        const bool changed = mode != scaleMode;
        scaleMode = mode;
        return Change(kChangedScaleMode, changed);
    }
    case kSetPositionMode: {
        const auto mode = static_cast<uint32_t>(value->GetEnumeration());
        const bool changed = mode != positionMode;
        positionMode = mode;
        return Change(kChangedPositionMode, changed);
    }
    case kSetUserScale:
    case kSetUserOffset: {
        if (!(tag == kSetUserScale ? userScale_ : userOffset_)) return kStatusNotAvailable;
        int32_t point[2];
        // Throws before either coordinate is stored, so a bad value leaves the pair and its mark
        // unchanged.
        if (!ReadPoint(*value, point)) ThrowError(kStatusBadParameter);
        int32_t* into = tag == kSetUserScale ? userScale : userOffset;
        const bool changed = point[0] != into[0] || point[1] != into[1];
        into[0] = point[0];
        into[1] = point[1];
        return Change(tag == kSetUserScale ? kChangedScale : kChangedOffset, changed);
    }
    case kPropUserScaleX:
    case kPropUserScaleY:
    case kPropUserOffsetX:
    case kPropUserOffsetY: {
        const bool scale = tag == kPropUserScaleX || tag == kPropUserScaleY;
        if (!(scale ? userScale_ : userOffset_)) return kStatusNotAvailable;
        int32_t* into = scale ? userScale : userOffset;
        const int axis = tag == kPropUserScaleX || tag == kPropUserOffsetX ? 0 : 1;
        const int32_t fixed = value->GetFixed();
        // Both axes share one mark because Perform writes the pair as a single point; altering X
        // alone saves Y again too.
        const bool changed = into[axis] != fixed;
        into[axis] = fixed;
        return Change(scale ? kChangedScale : kChangedOffset, changed);
    }
    case kSetPageTime: {
        if (!(changes & kAutoAdvance)) return kStatusNotAvailable;
        const double seconds = value->GetDouble();
        const bool changed = seconds != pageTime;
        pageTime = seconds;
        return Change(kChangedPageTime, changed);
    }
    case kPropAutoAdvance: {
        const bool on = value->GetBoolean();
        // Compared with the old bit before the next line overwrites it. The mark used is that of
        // the page time, since switching off is saved as a time of 0.
        const bool changed = on != ((changes & kAutoAdvance) != 0);
        changes = static_cast<uint16_t>(on ? changes | kAutoAdvance : changes & ~kAutoAdvance);
        const int32_t status = Change(kChangedPageTime, changed);
        // Only a real switch from off to on moves the focus; setting it on again leaves the focus
        // where it is.
        if (on && changed) FocusPageTimeField();
        return status;
    }
    default:
        return CPropCommand::SetProperty(tag, value, parameter);
    }
}

// Finds the window through the first observer that is a view. The search ends at that view, even
// if its window has no page time field.
void CPresentModalCmd::FocusPageTimeField() {
    if (!HasObservers()) return;
    TObserverIterator each(this);
    CObject* observer = nullptr;
    while (each.PlusPlus(&observer)) {
        if (!CObject::IsA(observer, kCViewClassTag)) continue;
        auto* view = static_cast<CView*>(observer);
        CView* window = view->GetWindow();
        CView* field = window ? window->FindViewWithTag(kSetPageTime, nullptr, 0) : nullptr;
        if (!field) return;
        TempRef<TMessage> select(new TMessage(kMsgSelectView, view));
        gObjectPoster(select.Get(), field, kDispatchWhileModal);
        return;
    }
}

int32_t CPresentModalCmd::Perform(CObject* context, const TValue* value, int16_t index,
                                  uint16_t flags) {
    if (!(flags & kPerformSettings)) return CPropCommand::Perform(context, value, index, flags);
    CObject* target = TargetObject();
    // Taken before the marks are cleared below, to know at the end whether anything was written.
    // kAutoAdvance is left out because it is set without any change too.
    const uint16_t toWrite = changes & (kChangedScale | kChangedOffset | kChangedScaleMode |
                                        kChangedPositionMode | kChangedPageTime);
    if (target) {
        TValue out;
        if (changes & kChangedScale) {
            SetPoint(&out, userScale);
            WriteSetting(target, kSetUserScale, out);
            // Each mark is cleared only after its own write, so if a write throws, the settings
            // not yet written stay marked for the next Perform.
            changes &= static_cast<uint16_t>(~kChangedScale);
        }
        if (changes & kChangedOffset) {
            SetPoint(&out, userOffset);
            WriteSetting(target, kSetUserOffset, out);
            changes &= static_cast<uint16_t>(~kChangedOffset);
        }
        if (changes & kChangedScaleMode) {
            out.Set(kTypeEnumeration, scaleMode);
            WriteSetting(target, kSetScaleMode, out);
            changes &= static_cast<uint16_t>(~kChangedScaleMode);
        }
        if (changes & kChangedPositionMode) {
            out.Set(kTypeEnumeration, positionMode);
            WriteSetting(target, kSetPositionMode, out);
            changes &= static_cast<uint16_t>(~kChangedPositionMode);
        }
        if (changes & kChangedPageTime) {
            // With auto-advance off 0 is saved whatever pageTime holds; the field itself keeps its
            // number, so switching on again before a reload brings it back.
            const double seconds = (changes & kAutoAdvance) ? pageTime : 0.0;
            out.Set(kTypeDouble, &seconds, static_cast<int16_t>(sizeof seconds), false);
            WriteSetting(target, kSetPageTime, out);
            // The time is saved twice, exactly and in whole seconds rounded down: 2.5 gives 2.5
            // and 2. A time under one second is raised, so 0.4 gives 1, because rounding down
            // would give 0, the same as auto-advance off.
            const uint32_t whole =
                seconds > 0 && seconds < 1 ? 1 : static_cast<uint32_t>(std::floor(seconds));
            out.Set(kTypeUInt32, whole);
            WriteSetting(target, kSetPageSeconds, out);
            changes &= static_cast<uint16_t>(~kChangedPageTime);
        }
        // The document has changes to save.
        if (toWrite && CObject::IsA(target, kCMivoDocumentClassTag))
            static_cast<CMivoDocument*>(target)->DocuIncDirty();
    }
    MarkStateDirty(false);
    return 0;
}

} // namespace Pagereel
