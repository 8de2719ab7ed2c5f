/*
 * Stands between the program's commands and the selected sound: property requests and messages
 * sent to the selection are answered here or passed on to the sound. The registered handlers only
 * cast and forward, and a command's query form shares a handler with the command itself, so the
 * methods tell them apart with IsQuery. Sound() looks the component up on each call and may give
 * null, which the methods test for. Recording and clearing ask WantChange before they touch the
 * sound.
 */
#include "extensions/Sound/selection/sound_selection.h"

#include "core/kernel/class_list.h"
#include "core/kernel/message.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "extensions/Sound/contents/sound_contents.h"
#include "extensions/Sound/module_entry.h"
#include "extensions/Sound/view/sound_view.h"
#include "runtime/application/selections/selection.h"
#include "core/kernel/resource_spec.h"

TClass CSoundSelection::sClass(kCSoundSelectionClassTag, kCMivoSelClassTag, 0,
                               &CSoundSelection::RegisterClass);

namespace {

CObject* MakeStoredSelection(const RItem& item, TClassInstanceSize size) {
    return new CSoundSelection(item, size);
}

uintptr_t RecordHandler(CObject* self, TMessage* message) {
    return uint32_t(static_cast<CSoundSelection*>(self)->RecordCommand(message));
}

uintptr_t ClearHandler(CObject* self, TMessage* message) {
    return uint32_t(static_cast<CSoundSelection*>(self)->ClearCommand(message));
}

uintptr_t ChangedHandler(CObject* self, TMessage* message) {
    return uint32_t(static_cast<CSoundSelection*>(self)->ForwardComponentNotice(message));
}

uintptr_t DeviceHandler(CObject* self, TMessage* message) {
    return uint32_t(static_cast<CSoundSelection*>(self)->DeviceCommand(message));
}

} // namespace

void CSoundSelection::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CSoundSelection), &MakeStoredSelection);
    // Sent as commands (low bits 4) and asked whether they are available (query bit).
    for (uint32_t tag : {kMsgSndSelRecord, kMsgSndSelRecord | kMsgQueryBit}) {
        RegisterMessageMethod(&sClass, tag, &RecordHandler);
    }
    // Four tags share the handler: the clear message with and without the 0x4 bit, each as a
    // command and as a query.
    for (uint32_t tag : {kMsgSndSelClear, kMsgSndSelClear | 0x4u, kMsgSndSelClear | kMsgQueryBit,
                         kMsgSndSelClear | 0x4u | kMsgQueryBit}) {
        RegisterMessageMethod(&sClass, tag, &ClearHandler);
    }
    // The sound's change notices reach what shows the selection.
    RegisterMessageMethod(&sClass, kMsgSelChanged, &ChangedHandler);
    // The menu's play, stop and pause go to the sound.
    for (uint32_t tag : {kMsgSndPlay, kMsgSndStop, kMsgSndPause}) {
        RegisterMessageMethod(&sClass, tag, &DeviceHandler);
        RegisterMessageMethod(&sClass, tag | kMsgQueryBit, &DeviceHandler);
    }
}

CSoundSelection::CSoundSelection(CSoundContents* sound, CContextTarget* target,
                                 int16_t containerNumber, CView* view)
    : CMivoSel(sound, target, sound, containerNumber, view) {}

CSoundSelection::CSoundSelection(const RItem& item, TClassInstanceSize size)
    : CMivoSel(item, size) {}

CSoundSelection::~CSoundSelection() {
    // The sound must not keep an observer pointer to a destroyed selection. This runs in the
    // derived destructor, while the base that Sound() reads from is still intact.
    SwitchNotifications(false);
}

CSoundContents* CSoundSelection::Sound() const {
    CMivoComponent* component = Component();
    // The class is tested before the cast, so a selection without a component, or with one of
    // another class, gives null.
    return CObject::IsA(component, kCSoundContentsClassTag)
               ? static_cast<CSoundContents*>(component)
               : nullptr;
}

int32_t CSoundSelection::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                     bool flag) {
    const int32_t own = GetSelProperty(tag, out, parameter, flag);
    // kStatusRefused means the selection level does not know the tag, and only then does the
    // search go on. Another status, errors included, is final.
    if (own != kStatusRefused) return own;
    CSoundContents* sound = Sound();
    switch (tag) {
    case kPropSndSelCanClear:
    case kPropSndSelCanCopy:
        // The status is itself the answer; out is left untouched.
        return sound && sound->HasData() ? 0 : kStatusSndSelNothing;
    case kPropSndSelKinds:
        if (out) out->AddToList(kTypeTag, uintptr_t(kCSoundContentsClassTag), true);
        return 0;
    case kPropSndSelExtra:
        return 0;
    default:
        // Tags unknown here are the sound's to answer; without a sound the caller gets
        // kStatusRefused, the only value own can have at this point.
        return sound ? sound->HandleGetProp(tag, out, parameter, flag) : own;
    }
}

int32_t CSoundSelection::GetSelProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                        bool flag) {
    // A request with a parameter, or without a place for the result, goes to the base instead.
    if (tag == kPropContextMenu && !parameter && out) {
        TResSpec menu;
        menu.id = kSndContextMenu;
        menu.domain = SndModuleDomain();
        out->AddToList(kTypeMenuResource, &menu, static_cast<int16_t>(sizeof menu), false, true);
        return 0;
    }
    return CMivoSel::GetSelProperty(tag, out, parameter, flag);
}

int32_t CSoundSelection::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    const int32_t want = WantChange(tag, 0, nullptr);
    if (want < 0) return want;
    // The call names CSelection, not the direct base CMivoSel that the other overrides here use.
    return CSelection::SetProperty(tag, value, parameter);
}

void CSoundSelection::Notify(int32_t code, uint16_t flags, int32_t kind, CSelection* other) {
    CMivoSel::Notify(code, flags, kind, other);
    CheckHilite();
}

void CSoundSelection::GetSelectionToken(TValue* out) {
    if (!out) return;
    // Without a sound the caller's value is reset, so it cannot go on holding an earlier token.
    if (CSoundContents* sound = Sound())
        *out = TToken(sound, nullptr);
    else
        *out = TValue();
}

void CSoundSelection::SwitchNotifications(bool on) {
    CSoundContents* sound = Sound();
    // Repeating the current state does nothing, which keeps AddObserver and RemoveObserver paired:
    // two calls with true add the selection once, and a single false removes it.
    if (!sound || on == observing) return;
    if (on)
        sound->AddObserver(this);
    else
        sound->RemoveObserver(this);
    observing = on;
}

int32_t CSoundSelection::RecordCommand(TMessage* message) {
    // Recording is reported as available even without a sound; the command itself then does
    // nothing and returns 0.
    if (message->IsQuery()) return 0;
    CSoundContents* sound = Sound();
    if (!sound) return 0;
    const int32_t want = WantChange(0, 0, nullptr);
    if (want < 0) return want;
    return sound->Message(message);
}

int32_t CSoundSelection::DeviceCommand(TMessage* message) {
    CSoundContents* sound = Sound();
    if (!sound) return kStatusSndSelNothing;
    // A query is answered from the sound's state and is not forwarded. The command goes on without
    // WantChange, unlike recording and clearing.
    if (message->IsQuery())
        return sound->DeviceCommandApplies(message->MessageTag()) ? 0 : kStatusSndSelNothing;
    return sound->Message(message);
}

int32_t CSoundSelection::ClearCommand(TMessage* message) {
    CSoundContents* sound = Sound();
    // With nothing to clear, the query returns kStatusSndSelNothing but the command returns 0.
    // That test comes before WantChange, so an empty sound never leads to a request for a change.
    if (message->IsQuery()) return sound && sound->HasData() ? 0 : kStatusSndSelNothing;
    if (!sound || !sound->HasData()) return 0;
    const int32_t want = WantChange(0, 0, nullptr);
    if (want < 0) return want;
    // The tag goes along because this method serves the clear message both with and without the
    // 0x4 bit.
    sound->ClearData(message->MessageTag());
    return 0;
}
