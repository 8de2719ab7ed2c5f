/*
 * Runs the system's folder chooser for a dialog behaviour and gives the chosen folder to the
 * behaviour's target as a property. RunDialog fills in the title and flags, opens the chooser on
 * the main thread and leaves the path in `chosen`, or cancels. Perform then wraps that path in a
 * TDirSpec and sets it under the result property, so it depends on a RunDialog that was accepted.
 */
#include "desktop/dialogs/folder_dialog_handler.h"

#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/os_error.h"
#include "host/window/dialogs/common_dialogs.h"
#include "desktop/dialogs/file_dialog_handler.h"
#include "runtime/application/threads/loom.h"
#include "runtime/application/threads/thread.h"
#include "transfer/files/file_spec.h"

namespace Sorvex::Win {

TClass CWinBrowseForFolderHandler::sClass(kCWinBrowseForFolderHandlerClassTag,
                                          kCPlfmDialogHandlerClassTag, 0,
                                          &CWinBrowseForFolderHandler::RegisterClass);

namespace {

// The constructor list passes its arguments as plain machine words. The owner is cast only after
// its class tag is checked; an object of another class gives a handler without an owner, a case
// that RunDialog and Perform both allow for.
CObject* MakeFolderDialogHandler(uintptr_t owner, uintptr_t result, uintptr_t title) {
    auto* behaviour = reinterpret_cast<CObject*>(owner);
    return new CWinBrowseForFolderHandler(behaviour && behaviour->IsA(kCPlfmDialogBehaviorClassTag)
                                              ? static_cast<CPlfmDialogBehavior*>(behaviour)
                                              : nullptr,
                                          static_cast<uint32_t>(result),
                                          reinterpret_cast<CStr*>(title));
}

} // namespace

void CWinBrowseForFolderHandler::RegisterClass() {
    const int32_t maker =
        RegisterMaker(kCWinBrowseForFolderHandlerClassTag, &MakeFolderDialogHandler);
    constexpr auto kPointer = static_cast<int16_t>(sizeof(void*));
    // The parameters are entered in the order in which MakeFolderDialogHandler takes them. The
    // owner is the one that is not optional; the others fall back to the default result property
    // and to no title.
    gConstructorList->AddParameter(maker, kParamDialogHandlerOwner, kTypeObjectPtr, 0, kPointer, 0);
    gConstructorList->AddParameter(maker, kPropDialogResultTag, kTypeTag, kParamOptional, 4,
                                   static_cast<int32_t>(kPropDefaultResult));
    gConstructorList->AddParameter(maker, kPropDialogPrompt, kTypeCStr, kParamOptional, kPointer,
                                   0);
}

CWinBrowseForFolderHandler::CWinBrowseForFolderHandler(CPlfmDialogBehavior* owner, uint32_t result,
                                                       CStr* givenTitle)
    : CPlfmDialogHandler(owner), resultProperty(result ? result : kPropDefaultResult) {
    if (givenTitle) {
        // The handler takes a reference of its own, which the destructor gives back; the caller's
        // reference is left alone.
        givenTitle->AddRef();
        title = givenTitle;
    }
}

CWinBrowseForFolderHandler::~CWinBrowseForFolderHandler() {
    if (title) title->Release();
}

int32_t CWinBrowseForFolderHandler::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                                bool flag) {
    if (tag == kPropDialogResultTag) {
        out->Set(kTypeTag, resultProperty);
        return 0;
    }
    return CPlfmDialogHandler::GetProperty(tag, out, parameter, flag);
}

int32_t CWinBrowseForFolderHandler::SetProperty(uint32_t tag, const TValue* value,
                                                const TValue* parameter) {
    if (tag == kPropDialogResultTag) {
        // A missing or empty value leaves the property as it was, yet the set still counts as
        // handled and does not reach the base class.
        if (value && !value->IsEmpty()) resultProperty = value->GetTag();
        return kStatusPropertyTaken;
    }
    return CPlfmDialogHandler::SetProperty(tag, value, parameter);
}

void CWinBrowseForFolderHandler::RunDialog() {
    const auto* behaviour = dynamic_cast<const CFileDialogBehavior*>(Owner());
    // An owner that is not a file dialog behaviour, or no owner, gets the plain folder chooser.
    const int16_t kind = behaviour ? behaviour->FileDialogKind() : kFileDialogFolder;
    THostFolderRequest request;
    if (title)
        request.title =
            CStr(FilledDialogText(title->ToUTF16(), Owner() ? Owner()->Target() : nullptr).c_str())
                .ToUTF8();
    flags = kind == kFileDialogFolderAncestors ? kBIFReturnFSAncestors : kBIFReturnOnlyFSDirs;
    request.flags = flags;
    // The path of an earlier run is dropped first, so that a cancelled run cannot leave it for
    // Perform.
    chosen.clear();
    // The chooser is a window of the main thread (the toolkit lives there); the path comes
    // back whole, in UTF-8, whatever its length and its letters.
    CThread* thread = gLoom ? gLoom->ThisThread() : nullptr;
    // Cancelling of this thread is held off while the chooser is up, since the call below works on
    // this function's locals by reference. Both ways out, the exception's and the normal one, have
    // to turn it on again.
    if (thread) thread->AbleCancel(false);
    bool accepted = false;
    uint32_t error = 0;
    try {
        RunOnMainThread([&] {
            request.owner = DialogOwnerWindow(TDialogOwner::kApplication);
            accepted = BrowseForFolder(request, &chosen);
            // The error is read within the same main-thread call, before another dialog can
            // replace it.
            error = accepted ? 0 : CommDlgExtendedError();
        });
    } catch (...) {
        if (thread) thread->AbleCancel(true);
        throw;
    }
    if (thread) thread->AbleCancel(true);
    if (!accepted) {
        // Only this code is reported as an error. A refusal with another code, 0 included, counts
        // as the user's cancel.
        if (error == kCDErrDialogFailure) ThrowOSErr(error);
        Cancel();
    }
}

void CWinBrowseForFolderHandler::Perform(TMessage*) {
    // This comes before the test for a target, so an empty path is an error even when nobody would
    // receive the folder.
    if (chosen.empty()) ThrowError(kFileSpecFailure);
    CObject* target = Owner() ? Owner()->Target() : nullptr;
    if (!target) return;
    auto* folder = new TDirSpec;
    folder->SetNativePath(chosen);
    TValue value;
    value.Set(kDirSpecValueType, reinterpret_cast<uintptr_t>(folder));
    target->SetProperty(resultProperty, &value, nullptr);
}

} // namespace Sorvex::Win
