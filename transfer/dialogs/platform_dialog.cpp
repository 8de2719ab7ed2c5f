/*
 * Runs a platform dialog in fixed stages: a behaviour prepares, runs, performs and cleans up, and
 * passes each stage to a handler object that it makes by class id on the first run and then keeps.
 * Run drives the order and covers the failure paths, while subclasses override single stages. The
 * behaviour holds counted references to its target, its handler and a queue of extension objects,
 * which is emptied when a run ends.
 */
#include "transfer/dialogs/platform_dialog.h"

#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/object.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"

TClass CPlfmDialogBehavior::sClass(kCPlfmDialogBehaviorClassTag, kCBehaviorClassTag, 0,
                                   &CPlfmDialogBehavior::RegisterClass);
TClass CFileDialogBehavior::sClass(kCFileDialogBehaviorClassTag, kCPlfmDialogBehaviorClassTag, 0,
                                   &CFileDialogBehavior::RegisterClass);
TClass CPlfmDialogHandler::sClass(kCPlfmDialogHandlerClassTag, kCObjectClassTag, 0,
                                  &CPlfmDialogHandler::RegisterClass);

CPlfmDialogBehavior::CPlfmDialogBehavior(CObject* target) {
    SetTarget(target);
}

CPlfmDialogBehavior::~CPlfmDialogBehavior() {
    DropExtensionObjects();
    SetPlfmHandler(nullptr);
    SetTarget(nullptr);
}

// Takes from the front, so objects come out in the order they were added; null means the queue is
// empty.
CObject* CPlfmDialogBehavior::AcquireConstructor() {
    if (extensionObjects.empty()) return nullptr;
    CObject* next = extensionObjects.front();
    extensionObjects.erase(extensionObjects.begin());
    return next; // the list's reference becomes the caller's
}

// The list is swapped out first, so a Release that reaches back into this behaviour finds an empty
// queue and not one being walked.
void CPlfmDialogBehavior::DropExtensionObjects() {
    std::vector<CObject*> dropped;
    dropped.swap(extensionObjects);
    for (CObject* made : dropped)
        made->Release();
}

void CPlfmDialogBehavior::AddExtensionObject(CObject* made) {
    if (!made) return;
    made->AddRef();
    extensionObjects.push_back(made);
}

// The new reference is taken before the old one is dropped, so setting the same object again
// cannot destroy it in between.
void CPlfmDialogBehavior::SetTarget(CObject* object) {
    if (object) object->AddRef();
    if (target) target->Release();
    target = object;
}

void CPlfmDialogBehavior::SetPlfmHandler(CPlfmDialogHandler* newHandler) {
    if (newHandler) newHandler->AddRef();
    if (handler) {
        // Others may still hold the old handler, so its link back to this behaviour is cut before
        // the release.
        handler->SetOwner(nullptr);
        handler->Release();
    }
    handler = newHandler;
}

bool CPlfmDialogBehavior::MakeHandler() {
    const uint32_t cls = HandlerClass();
    if (!cls || !gConstructorList) return false;
    TMessage request(cls, this);
    TValue owner(kTypeObjectPtr, reinterpret_cast<uintptr_t>(this));
    request.AddElement(kParamDialogHandlerOwner, &owner, true);
    // The temporary gives up its reference on return; SetPlfmHandler takes the one that lasts.
    TempRef<CObject> made(gConstructorList->Construct(&request));
    if (!made || !made->IsA(kCPlfmDialogHandlerClassTag)) return false;
    SetPlfmHandler(static_cast<CPlfmDialogHandler*>(made.Get()));
    return true;
}

void CPlfmDialogBehavior::Run(TMessage* message) {
    if (!handler && !MakeHandler()) ThrowError(kStatusMissing);
    TempRef<CPlfmDialogBehavior> self(this);
    // Pairs with the release by the guard above, keeping this object alive if its last outside
    // reference goes while the dialog is up.
    AddRef();
    try {
        PrepareDialog(message);
    } catch (...) {
        // The handler cleans up what it made; the behaviour's own clean-up needs a preparation.
        CPlfmDialogBehavior::CleanupDialog(message);
        DropExtensionObjects();
        throw;
    }
    try {
        RunDialog(message);
        // Reached only when RunDialog returns normally; a throw from it skips Perform but still
        // cleans up.
        Perform(message);
    } catch (...) {
        CleanupDialog(message);
        DropExtensionObjects();
        throw;
    }
    CleanupDialog(message);
    // What the area was given is the run's: an object that refers back to this behaviour
    // (a button's command) holds it no longer than the run.
    DropExtensionObjects();
}

void CPlfmDialogBehavior::PrepareDialog(TMessage* message) {
    if (!handler) ThrowError(kStatusMissing);
    handler->PrepareDialog(message);
}

void CPlfmDialogBehavior::RunDialog(TMessage*) {
    if (!handler) ThrowError(kStatusMissing);
    handler->RunDialog();
}

void CPlfmDialogBehavior::Perform(TMessage* message) {
    if (handler) handler->Perform(message);
}

void CPlfmDialogBehavior::CleanupDialog(TMessage*) {
    if (handler) handler->CleanupDialog();
}

bool CPlfmDialogBehavior::FileFilter(std::u16string*, uint32_t*) {
    return false;
}

void CPlfmDialogBehavior::DialogHook(int32_t, int32_t) {}

// The two folder kinds share one handler class; every other kind gets the file handler.
uint32_t CFileDialogBehavior::HandlerClass() const {
    return kind == kFileDialogFolder || kind == kFileDialogFolderAncestors
               ? kFolderDialogHandlerClass
               : kFileDialogHandlerClass;
}

void CPlfmDialogHandler::PrepareDialog(TMessage*) {}
