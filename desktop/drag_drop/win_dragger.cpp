#include "desktop/drag_drop/win_dragger.h"

#include "core/kernel/data_exchange.h"
#include "core/kernel/application_hooks.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/transfer.h"
#include "core/strings/str.h"
#include "desktop/drag_drop/dropped_file_kinds.h"
#include "host/text/utf_text.h"
#include "host/window/clipboard/clipboard.h"
#include "runtime/application/application.h"
#include "runtime/application/dde_server.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "runtime/application/selections/selection.h"
#include "runtime/application/threads/ui_thread.h"
#include "transfer/files/file_spec.h"
#include "transfer/translator_registry/translator_registry.h"
#include "host/input/keyboard_state.h"
#include "host/messages/message_numbers.h"
#include "host/window/clipboard/drag_drop.h"
#include "ui/views/view.h"
#include "ui/views/view_hit_test.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

TClass CWinDragger::sClass(kCWinDraggerClassTag, kCDraggerClassTag, 0, &CWinDragger::RegisterClass);

namespace {

CWinDragger* sCurrent = nullptr;

// The kinds of another program's dragged files, kept while its drag goes on: the dragger of each
// window it enters offers them without looking into the files again.
TDroppedFileKinds sForeignKinds;

// A dropped file's message runs later, in a thread of the user's.
constexpr uint16_t kPostDropForUser = 17;

// Several files let go at one point are given to it one after the other, each with its count
// among them, so that the place can set each a step further down and to the right (as a
// drawing cascades several things, keeping them on its page) and every one is in sight. After
// this many files the count starts again, so that however many files come, they stay near the
// point.
constexpr int32_t kDropCascadeSteps = 10;

// A dropped file's message that fails: its failure is shown to the user also where it would go
// unseen (data of no form the place takes), since the drop itself was answered done already.
uintptr_t DropFailedHandler(CObject*, TMessage* message) {
    TempRef<TValue> change(message->LookupElement(kParamChange));
    if (!change || change->GetTag() != kChangeMessageFailed) return StatusAnswer(kStatusPassToBase);
    TempRef<TValue> failure(message->LookupElement(kParamFailure));
    CObject* failed = failure ? failure->ObjectPayload() : nullptr;
    // Any other failure the thread that ran the message shows itself.
    if (CObject::IsA(failed, kCConversionExceptionClassTag))
        CWinDragger::TellDropFailure(static_cast<CException*>(failed));
    return 0;
}

// A drag inside the program carries its data in the dragger itself: the platform is offered no
// format of it.
class TInProgramDragData final : public IHostClipboardSource {
public:
    std::vector<uint32_t> Formats() override { return {}; }
    bool Render(uint32_t, std::vector<uint8_t>*) override { return false; }
};

CObject* MakeWinDragger(CMouseTracker* tracker, IMouseTrackerDragger** calls) {
    auto* dragger = new CWinDragger(tracker);
    *calls = dragger;
    return dragger;
}

const struct TWinDraggerInstaller {
    TWinDraggerInstaller() { gMakeTrackerDragger = &MakeWinDragger; }
} sWinDraggerInstaller;

} // namespace

void CWinDragger::RegisterClass() {
    RegisterMessageMethod(&sClass, kMsgChanged, &DropFailedHandler);
}

void CWinDragger::TellDropFailure(CException* failure) {
    IApplicationHooks* application = RunningApplication();
    if (!failure || !application) return;
    TempRef<CException> told;
    if (failure->IsA(kCConversionExceptionClassTag)) {
        told.Attach(new CErrorException(kStatusTypeNotOffered));
    } else {
        failure->AddRef();
        told.Attach(failure);
    }
    // Shown once the platform's drop has ended, not inside it.
    TempRef<CStr> text;
    text.Attach(told->ErrorText(nullptr, 0));
    if (text.Get()) application->PoseAlert(kAlertError, text.Get(), nullptr, true);
}

CWinDragger::CWinDragger(CMouseTracker* tracker) : CDragger(tracker) {
    sCurrent = this;
}

CWinDragger::~CWinDragger() {
    if (sCurrent == this) sCurrent = nullptr;
}

CWinDragger* CWinDragger::Current() {
    return sCurrent;
}

void CWinDragger::RunDrag(CMouseTracker* t) {
    CDragger::RunDrag(t);
    // A gesture whose button the tracker saw go up already carries nothing anywhere.
    if (t && !t->ButtonHeld()) return;
    // The targets may take and drop references while the loop runs.
    AddRef();
    TempRef<CWinDragger> held(this);
    TInProgramDragData data;
    uint32_t effect = kDropEffectNone;
    DoDragDrop(data, kDropEffectMove | kDropEffectCopy, &effect);
}

uint8_t CWinDragger::ModifiersOfKeys(uint32_t keys) {
    uint8_t modifiers = 0;
    if (keys & kMKControl) modifiers |= kModifierControl;
    if (keys & kMKShift) modifiers |= kModifierShift;
    if (keys & kMKAlt) modifiers |= kModifierAlt;
    return modifiers;
}

uint16_t CWinDragger::TrackDropPosition(CView* view, POINT screen, uint32_t keys) {
    if (!view) ThrowError(kStatusMissing);
    TPoint point(IntToFixed(screen.x), IntToFixed(screen.y));
    view->GlobalToLocal(&point, nullptr, 1);
    return DropHitTest(view, point, ModifiersOfKeys(keys), kHitSkipPlatformWindows);
}

bool CWinDragger::DropForeignData(bool copy, POINT screen) {
    if (!PrepareDrop(false)) return false;
    if (copy) SetDropOperation(kDropOperationCopy);
    SetDefaultIsCopy(copy);
    if (HandleDrop()) return true;
    const int32_t accepted = AcceptedType();
    if (files.empty() || accepted < 0 || accepted >= DropTypes()->Count() || !gApplication)
        return false;
    CMsgDispatcher* dispatcher = gApplication->MsgDispatcher();
    if (!dispatcher) return false;
    const uint32_t type = (*DropTypes())[accepted].type;
    // The platform's drag ends with this drop; the dragger lives on, held by the messages of
    // its files, only to hear how each went.
    if (sCurrent == this) sCurrent = nullptr;
    TToken self(this, nullptr);
    self.UseRealUseCount(true);
    const auto post = [&](TMessage* message, CObject* receiver, uint16_t flags) {
        message->SetElement(kElemDropDragger, &self, true);
        dispatcher->PostMessage(message, receiver, this, flags);
    };
    // Files from another program dropped where documents are taken open, one by one.
    if (type == kDropTypeDocuments) {
        for (const std::string& path : files) {
            TValue file;
            MakeFileValue(path, &file);
            TempRef<TMessage> open(new TMessage(kMsgOpenDocument, nullptr));
            open->SetElement(kElemDirectObject, &file, true);
            post(open.Get(), gApplication, 0);
        }
        return true;
    }
    // Files a view took go to the place it names: each is set there as its data, or made there
    // as a new element of the taken type; the place imports it.
    TToken first;
    DropPlace(screen, &first);
    CObject* const receiver = *first;
    if (!receiver) return false;
    const bool create = (DragFlags() & kDragCreateAtTarget) != 0;
    TValue yes(kTypeBoolean, uintptr_t{1});
    TValue dropView(static_cast<CObject*>(DropView()), kTypeDropViewValue);
    // What one drop brings in is one step that one undo takes back.
    std::optional<TUndoGroup> oneStep;
    if (files.size() > 1) oneStep.emplace();
    for (size_t i = 0; i < files.size(); ++i) {
        TToken place;
        DropPlace(screen, &place);
        TValue file;
        MakeFileValue(files[i], &file);
        TempRef<TMessage> drop(new TMessage(create ? kMsgCreateElement : kMsgSetData, nullptr));
        if (create) {
            TValue kind(kTypeTag, type);
            drop->SetElement(kElemCreateClass, &kind, true);
            drop->SetElement(kElemCreatePlace, &place, true);
        } else {
            drop->SetElement(kElemTarget, &place, true);
        }
        drop->SetElement(kElemSetDataOnce, &yes, true);
        drop->SetElement(kElemSelDropView, &dropView, true);
        drop->SetElement(kElemData, &file, true);
        if (files.size() > 1) {
            TValue count(kTypeInt16, uintptr_t(uint16_t(i % kDropCascadeSteps + 1)));
            drop->SetElement(kElemPlaceCount, &count, true);
        }
        post(drop.Get(), receiver, kPostDropForUser);
    }
    return true;
}

void CWinDragger::DropPlace(POINT screen, TToken* out) {
    const TToken* target = TToken::Verify(&TargetToken());
    if (!target) return;
    *out = *target;
    const TValue* part = target->PartCode();
    if (!part) return;
    // The place's part is the drag's own until the drag goes: the posted messages keep a copy.
    auto* view = static_cast<CView*>(DropView());
    TValue* kept = nullptr;
    if (part->Type() == kTypePoint && view) {
        // A place at a point is the point of the drop.
        TPoint at(IntToFixed(screen.x), IntToFixed(screen.y));
        view->GlobalToLocal(&at, nullptr, 1);
        kept = new TValue(kTypePoint, &at, static_cast<int16_t>(sizeof at), false);
    } else {
        kept = new TValue(*part);
    }
    if (target->IsPropertyToken())
        out->SetToken(**target, target->Property(), kept);
    else
        out->SetToken(**target, kept);
    kept->Release();
}

bool CWinDragger::SetupForeignDrag(IHostClipboardSource& data) {
    files.clear();
    const std::vector<uint32_t> formats = data.Formats();
    if (std::find(formats.begin(), formats.end(), kClipboardFileList) == formats.end())
        return false;
    std::vector<uint8_t> list;
    // A list delivered already that holds no file offers nothing.
    if (data.Render(kClipboardFileList, &list) && !TakeDroppedFiles(data)) return false;
    OfferFileTypes();
    foreign = true;
    return true;
}

void CWinDragger::OfferFileTypes() {
    ClearDropTypes();
    AddDropType(kDropTypeFiles);
    AddDropType(kDropTypeDocuments);
    CTranslators* registry = files.empty() ? nullptr : CTranslators::List();
    if (!registry) return;
    const auto lookup = [registry](const std::string& path) {
        TTypesArray made;
        TMatchParams params;
        params.flags = kMatchSourceFile | kMatchTargetKindTyped | kMatchTargetToken;
        params.listMask = 0xFFFF;
        TFileSpec spec;
        spec.SetNativePath(path);
        params.SetFile(spec);
        params.collectedTargetTypes = &made;
        try {
            registry->Lookup(&params);
        } catch (CException* e) {
            e->Release(); // a file no translator can look at offers nothing more
        }
        std::vector<uint32_t> kinds;
        for (int32_t i = 0; i < made.Count(); ++i)
            kinds.push_back(made[i].type);
        return kinds;
    };
    for (uint32_t type : sForeignKinds.Of(files, registry, lookup))
        if (DropTypes()->Find(type) < 0) AddDropType(type);
}

void CWinDragger::EndForeignDrag() {
    sForeignKinds.Forget();
}

bool CWinDragger::TakeDroppedFiles(IHostClipboardSource& data) {
    std::vector<uint8_t> list;
    if (data.Render(kClipboardFileList, &list)) {
        files.clear();
        for (const std::u16string& path : HostPathsOfFileList(list))
            files.push_back(HostText::Utf16ToUtf8(path));
        if (foreign) OfferFileTypes();
    }
    return !files.empty();
}

std::string CWinDragger::DroppedFile(int32_t index) const {
    if (index < 0 || static_cast<size_t>(index) >= files.size()) return {};
    return files[static_cast<size_t>(index)];
}
