/*
 * Supplies the application's help behaviour and puts it in place when the program starts. A
 * startup action waits for the application and the constructor list, registers the maker of the
 * help menu's command, and constructs the behaviour by its class tag, so the registered
 * constructor decides the concrete class. The menu's list is read through GetProperty, and the
 * open-help message goes through its handler to OpenHelp and ends in OpenHelpFile. Behind the list
 * stands one static file lookup, made on first use and released at shutdown.
 */
#include "product/sorvex_help.h"

#include "components/commands/action_command.h"
#include "components/commands/command_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/lists/list.h"
#include "core/services/startup_actions.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "runtime/alerts/note_alert.h"
#include "runtime/application/application.h"
#include "runtime/hooks/event_hooks.h"
#include "transfer/files/file_finder.h"
#include "transfer/files/file_spec.h"

namespace {

constexpr int32_t kStatusModal = static_cast<int32_t>(0x80066818);

int32_t IndexOf(const TValue* parameter) {
    // Documents count from 1, so 0 means that no entry was named.
    return parameter && !parameter->IsEmpty() ? parameter->GetIndex() : 0;
}

uintptr_t OpenHelpHandler(CObject* self, TMessage* message) {
    return static_cast<uintptr_t>(static_cast<CSorvexHelp*>(self)->OpenHelp(message));
}

// The help menu's list: the documents the application's help behaviour lists, one chosen sent
// to it as the open-help message with the document's index.
void MakeHelpCommands(CCommandList* list) {
    if (!gApplication) return;
    TempRef<CListActionCommand> documents(new CListActionCommand(
        nullptr, 0, gApplication, kPropHelpObject, nullptr, kMsgOpenHelp, nullptr, 0));
    documents->SetCommandTag(kCommandHelpDocuments);
    list->AddCommand(documents.Get());
}

// Gives the application the help of its desktop (the one made for the help class) once both
// exist, with its menu's command, and takes them away at the end.
class THelpStartupAction final : public Sorvex::TStartupAction {
public:
    bool DoStartup() override {
        // Nothing is changed until both objects exist. From then on each path returns true with
        // the action already moved to shutdown, even if no help class has a constructor.
        if (!gApplication || !gConstructorList) return false;
        MoveToShutdown();
        AddApplicationCommandsMaker(&MakeHelpCommands);
        if (!gConstructorList->FindConstructor(kCSorvexHelpClassTag)) return true;
        TMessage creation(kCSorvexHelpClassTag, nullptr);
        CObject* made = gConstructorList->Construct(&creation);
        if (!CObject::IsA(made, kCSorvexHelpClassTag)) {
            // Construct hands over a reference, so an object of the wrong class must be given back
            // here.
            if (made) made->Release();
            return true;
        }
        help = static_cast<CSorvexHelp*>(made);
        help->AddTo(gApplication);
        return true;
    }
    bool DoShutdown(bool final) override {
        if (!final) return false;
        RemoveApplicationCommandsMaker(&MakeHelpCommands);
        if (help) {
            // The behaviour is detached only if it still has an actor; the Release after it gives
            // up the reference kept since startup.
            if (help->Actor()) help->Remove();
            help->Release();
            help = nullptr;
        }
        CSorvexHelp::ReleaseLookup();
        RemoveFromList();
        return true;
    }

private:
    CSorvexHelp* help = nullptr;
};

THelpStartupAction sHelpStartupAction;

} // namespace

TClass CSorvexHelp::sClass(kCSorvexHelpClassTag, kCBehaviorClassTag, 0,
                           &CSorvexHelp::RegisterClass);
CFileLookupRequest* CSorvexHelp::sHelpLookup = nullptr;

void CSorvexHelp::RegisterClass() {
    RegisterMessageMethod(&sClass, kMsgOpenHelp, &OpenHelpHandler);
}

int32_t CSorvexHelp::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool) {
    switch (tag) {
    case kPropHelpObject:
        if (out) out->Set(this, kTypeObject);
        return 0;
    case kPropElementToken:
        if (out) out->Set(kTypeInt32, static_cast<uint32_t>(IndexOf(parameter)));
        return 0;
    case kPropElementValue: {
        // The list is refreshed before a name or a count is read, so both follow the files now in
        // the folder.
        Update();
        CFileLookupRequest* lookup = HelpLookup();
        TFileSpec file;
        lookup->GetFile(IndexOf(parameter), &file);
        TempRef<CStr> name(new CStr);
        file.FileName(name.Get());
        if (out) out->Set(name.Get(), kTypeCStr);
        return 0;
    }
    case kPropListCount:
        Update();
        if (out)
            out->Set(kTypeInt32,
                     static_cast<uint32_t>(static_cast<int16_t>(HelpLookup()->Count())));
        return 0;
    default:
        return kStatusPropertyRefused;
    }
}

void CSorvexHelp::AddCriterias(CFileLookupRequest*) {}

void CSorvexHelp::Update() {
    HelpLookup()->Update();
}

CFileLookupRequest* CSorvexHelp::HelpLookup() {
    if (sHelpLookup) return sHelpLookup;
    TempRef<CFileFinder> finder(CFileFinder::AcquireInstance());
    TDirSpec folder;
    bool haveFolder = false;
    try {
        CStr name;
        ResGetString(kStrListProgram, kStrHelpFolder, &name, nullptr);
        if (!name.IsEmpty()) {
            folder.SetNativePath(finder->AppCodeFolder()->NativePath() + name.ToUTF8() + "/");
            TFileSpec asFile;
            asFile.SetNativePath(folder.NativePath());
            haveFolder = asFile.IsDirectory();
        }
    } catch (CException* e) {
        e->Release(); // without the folder's name or the program's place there is no help folder
    }
    CFileLookupRequest* lookup = finder->NewRequest();
    // Without a help folder the lookup is still made and kept, so the folder is not searched for
    // again until ReleaseLookup has run.
    if (haveFolder) lookup->SetDirectory(folder, true);
    lookup->SetSortByName(true);
    // The pointer is stored before the criteria are added, so an override of AddCriterias that
    // calls HelpLookup gets this object and does not start a second one. The criteria come from
    // whichever behaviour asks first.
    sHelpLookup = lookup;
    AddCriterias(lookup);
    return lookup;
}

int32_t CSorvexHelp::OpenHelp(TMessage* message) {
    // This test stands before the query test, so a query is refused as well while a modal window
    // is up.
    if (gDesktopTargets && gDesktopTargets->ModalWindow()) return kStatusModal;
    if (message->IsQuery()) return 0;
    TempRef<TValue> index(message->LookupElement(kElemHelpIndex));
    // A missing or empty index opens document 1, unlike IndexOf, which turns it into 0.
    OpenHelpFile(index && !index->IsEmpty() ? index->GetIndex() : 1);
    return 0;
}

void CSorvexHelp::ReleaseLookup() {
    CFileLookupRequest* lookup = sHelpLookup;
    // The static pointer is cleared before the release, so nothing running during the release can
    // reach the old lookup. The next HelpLookup makes a new one.
    sHelpLookup = nullptr;
    if (lookup) lookup->Release();
}
