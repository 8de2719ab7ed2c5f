/*
 * Imports a version-3 file into a new document, with Translate as the path through it. It clears
 * the old state, settles the options, reads the header and slot table, then makes the document and
 * fills it: pages, file link, contents, groups and chains. The result is handed to the caller, or
 * saved as a template and opened from there. The steps share the document token, the slot table
 * and the managers, so their order matters. FinishImport gives this state back before an import,
 * after it and on failure.
 */
#include "extensions/legacyio/vl3_translator.h"

#include "core/collections/default_value.h"
#include "core/collections/property_dict.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/stream.h"
#include "core/kernel/value.h"
#include "runtime/application/application.h"
#include "runtime/hooks/application_files.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value_list.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "extensions/legacyio/module_entry.h"
#include "extensions/legacyio/vl3_frames.h"
#include "extensions/legacyio/vl3_graph.h"
#include "extensions/legacyio/vl3_group_manager.h"
#include "extensions/legacyio/vl3_import_state.h"
#include "extensions/legacyio/vl3_managers.h"
#include "extensions/legacyio/vl3_pict.h"
#include "extensions/legacyio/vl3_pipe_manager.h"
#include "extensions/legacyio/vl3_slot_array.h"
#include "extensions/legacyio/vl3_spreadsheet.h"
#include "extensions/legacyio/vl3_text.h"
#include "runtime/application/actors/actor.h"
#include "storage/documents/document.h"
#include "storage/documents/mivo_document.h"
#include "transfer/files/file_spec.h"
#include "transfer/translators/mivo_docu_translator.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "ui/progress/progress.h"

#include <climits>
#include <string>

TClass CVL3Translator::sClass(kCVL3TranslatorClassTag, kCTranslatorClassTag, 0,
                              &CVL3Translator::RegisterClass);

namespace {

uintptr_t VL3TranslateHandler(CObject* self, TMessage* message) {
    // The status passes through uint32_t so that a negative one is not sign-extended into the
    // wider result.
    return static_cast<uint32_t>(static_cast<CVL3Translator*>(self)->Translate(message));
}

CObject* MakeVL3Translator(uintptr_t registry) {
    return new CVL3Translator(reinterpret_cast<CBaseTranslators*>(registry));
}

// Gives a looked-up element back.
struct TElementHold {
    // The lookup's reference is released when the scope ends, also when an exception leaves it.
    TValue* value;
    ~TElementHold() {
        if (value) value->Release();
    }
};

// The three import options are user-interface preferences, on until the user says otherwise:
// the options window starts from them.
TDefaultValue gVL3FirstOptionDefault(kElemVL3FirstOption, kTypeBoolean, 1, 0, &gUIDefaults);
TDefaultValue gVL3PictureOptionDefault(kElemVL3PictureOption, kTypeBoolean, 1, 0, &gUIDefaults);
TDefaultValue gVL3HalfPointOptionDefault(kElemVL3HalfPointOption, kTypeBoolean, 1, 0, &gUIDefaults);

// The option's user-interface preference (its default without preferences) into the request.
void OfferPreference(TMessage* request, uint32_t key) {
    TValue value;
    CPropertyDict* preferences = gApplication ? gApplication->UIPreferences() : nullptr;
    // A failed lookup and an empty preference are treated alike: the registered default takes
    // their place. If that is empty too, the request stays as it was.
    if (!preferences || preferences->GetProperty(key, &value, nullptr, false) < 0 ||
        value.IsEmpty())
        gUIDefaults.GetDefault(key, &value);
    if (value.IsEmpty()) return;
    TValue answer(kTypeBoolean, uintptr_t(value.GetBoolean() ? 1 : 0));
    request->SetElement(key, &answer, true);
}

constexpr uint32_t kRecordTypeVL3Creation = 0x37040;
// The document's master lock, and its wanted state: an import ends with the document open to
// changes (a lock turned on here could never be turned off by the user).
constexpr uint32_t kPropVL3ImportState = 0x145108A;
constexpr uint32_t kElemVL3ImportEnded = 0x1451077;
// Saving the document as a template, and opening the saved file.
constexpr uint32_t kMsgVL3SaveAs = 512452;
constexpr uint32_t kElemVL3SaveFile = 512311;
constexpr uint32_t kElemVL3SaveAsTemplate = 512439;
constexpr uint32_t kMsgVL3Open = 512132;
constexpr uint32_t kElemVL3OpenFile = 241687;
// The document's link to the file it was made from, as a file index of its file list.
constexpr uint32_t kPropVL3DocumentFileLink = 0x145113A;
constexpr uint32_t kTypeVL3FileIndex = 0x1FA880;

// The caller owns the string; Translate keeps both of its strings in TempRefs.
CStr* ModuleString(int16_t list, int32_t n) {
    return ResGetString(list, n, nullptr, LegacyModuleDomain());
}

// The pointer is cleared before the release, so code that runs during the release and comes back
// here finds null.
template <class T>
void ReleaseInto(T*& p) {
    if (!p) return;
    T* held = p;
    p = nullptr;
    held->Release();
}

} // namespace

void CVL3Translator::RegisterClass() {
    const int32_t maker = RegisterMaker(sClass.tag, &MakeVL3Translator);
    gConstructorList->AddParameter(maker, kElemTranslatorRegistry, kTypeTranslatorRegistry, 0, 4,
                                   0);
    RegisterMessageMethod(&sClass, kMsgTranslate, &VL3TranslateHandler);
}

CVL3Translator::CVL3Translator(CBaseTranslators* owner) : CTranslator(owner) {}

CVL3Translator::~CVL3Translator() {
    // An import that never finished closes its document here. The release of the stream that
    // follows then finds nothing left to do.
    FinishImport(true);
    ReleaseStream();
}

void CVL3Translator::AdvanceProgress(int32_t delta) {
    // The position counts on without a display; only the drawing is skipped.
    progressPosition += delta;
    if (progress) progress->Progress(progressPosition);
}

void CVL3Translator::CreateNewDocument(const TFileSpec& file) {
    documentToken = CreateImportDocument(this, file, kStatusVL3Unreadable);
}

// Needs the header already read and the document made. The units receive the address of the token
// rather than a copy, and FinishImport releases them before it clears the token.
void CVL3Translator::MakeUnits() {
    const int16_t version = header.Version();
    sheetUnit = new CVL3Spreadsheet(this, header.SheetItem(), &documentToken, version);
    textUnit = new CVL3Text(this, header.TextItem(), &documentToken, version);
    chartUnit = new CVL3Graph(this, header.ChartItem(), &documentToken, version);
    pictUnit = new CVL3Pict(this, header.PictureItem(), &documentToken, version);
}

// With `close` the document is closed and dropped; without it the document is unlocked, its
// initializing ended, and left open. Calling this with nothing to finish does no harm, which
// Translate and the destructor rely on.
void CVL3Translator::FinishImport(bool close) {
    ReleaseInto(sheetUnit);
    ReleaseInto(textUnit);
    ReleaseInto(pictUnit);
    ReleaseInto(chartUnit);
    // The table came from the managers and is not released here; the pointer must not stay behind
    // when they go.
    slots = nullptr;
    ReleaseInto(managers);
    for (TVL3PageEntry& entry : pageTokens)
        entry.token->Release();
    pageTokens.clear();
    ReleaseInto(groups);
    ReleaseInto(chains);
    groupMembers.clear();
    // Without this the next import would answer with the group members of the previous file.
    groupMembersRead = false;
    drawnInTexts.clear();
    mainPageToken = TToken();
    pagesSetMainPage = false;
    problems.reset();
    ReleaseStream();
    pagesToken = TToken();
    CObject* object = documentToken.Object();
    if (!object) return;
    auto* document =
        CObject::IsA(object, kCDocumentClassTag) ? static_cast<CDocument*>(object) : nullptr;
    if (close) {
        // The extra reference keeps the object alive once the token is cleared. The token goes
        // first so that a call back into this method during the close finds no document to close
        // again.
        object->AddRef();
        TempRef<CObject> hold(object);
        documentToken = TToken();
        if (document) document->CloseDocument();
        return;
    }
    try {
        TRecord ended(kRecordTypeVL3Creation);
        TValue unlocked(kTypeBoolean, uintptr_t(0));
        ended.SetElement(kElemVL3ImportEnded, &unlocked, true);
        object->SetProperty(kPropVL3ImportState, &ended, nullptr);
    } catch (CException* e) {
        // Failing to unlock does not undo a finished import, so the exception ends here.
        e->Release(); // the document keeps its state
    }
    if (auto* mivo = dynamic_cast<CMivoDocument*>(object)) mivo->EndInitializing();
    documentToken = TToken();
}

const std::vector<int16_t>& CVL3Translator::GroupMembers(int16_t group) {
    // Without a slot table the pass is not marked as done, so a later call can still make it.
    if (!groupMembersRead && slots) {
        // One pass over the slot table, whatever the number of groups and texts.
        groupMembersRead = true;
        // Slots count from 1, and the upper limit keeps the number within the int16 the lists
        // store. If slot 5 names group 3, 5 is added to the list of 3; members thus stand in
        // ascending order.
        for (int32_t i = 1; i <= slots->Count() && i <= INT16_MAX; ++i) {
            TVL3SlotRecord member;
            const int16_t in = slots->RecordAt(i, &member) ? member.Int16At(kVL3SlotGroup) : 0;
            // A slot that names itself as its group is left out, otherwise a walk down the members
            // would meet it again at once.
            if (in > 0 && in != i) groupMembers[in].push_back(static_cast<int16_t>(i));
        }
    }
    // A group without members answers with this shared empty list, as a reference needs something
    // that outlasts the call.
    static const std::vector<int16_t> none;
    const auto found = groupMembers.find(group);
    return found != groupMembers.end() ? found->second : none;
}

// Works on documentToken, which Translate sets again for this call after FinishImport has cleared
// it.
void CVL3Translator::SaveAsConvertedTemplate(const TFileSpec& file) {
    CObject* object = documentToken.Object();
    if (!object) return;
    // A free name beside the file: an existing file is never replaced.
    const TFileSpec target = ConvertedTemplateSpec(file);
    TempRef<TMessage> save(new TMessage(kMsgVL3SaveAs, nullptr));
    TValue where(kFileSpecValueType, reinterpret_cast<uintptr_t>(new TFileSpec(target)));
    save->SetElement(kElemVL3SaveFile, &where, true);
    TValue asTemplate(kTypeBoolean, uintptr_t(1));
    save->SetElement(kElemVL3SaveAsTemplate, &asTemplate, true);
    const int32_t status = object->Message(save.Get());
    // Thrown while the document is still held, so the handler in Translate can close it.
    if (status < 0) ThrowError(status);
    // The converted document is closed before the open message is posted; `target` is a local copy
    // and outlives it.
    FinishImport(true);
    // The saved template is opened in the converted document's place.
    if (!gApplication || !gApplication->MsgDispatcher()) return;
    TempRef<TMessage> open(new TMessage(kMsgVL3Open, nullptr));
    TValue opened(kFileSpecValueType, reinterpret_cast<uintptr_t>(new TFileSpec(target)));
    open->SetElement(kElemVL3OpenFile, &opened, true);
    // False asks for the template itself to be opened, not for a document made from it.
    TValue asDocument(kTypeBoolean, uintptr_t(0));
    open->SetElement(kElemOpenTemplateAsDocument, &asDocument, true);
    gApplication->MsgDispatcher()->PostMessage(open.Get(), gApplication, nullptr, 0);
}

// Zero means no link, both in the header and as the managers' answer, and the document then gets
// no property. Must run after InitLists and once the document exists.
void CVL3Translator::SetFileLink() {
    const int16_t link = header.FileLink();
    if (link == 0 || !managers) return;
    const int32_t index = managers->FileLink(link, 0, 0);
    if (index == 0) return;
    TValue value(kTypeVL3FileIndex, uintptr_t(uint32_t(index)));
    documentToken.SetProperty(kPropVL3DocumentFileLink, &value, 0);
}

void CVL3Translator::ReleaseStream() {
    if (!stream) return;
    TStream* s = stream;
    stream = nullptr;
    s->Release();
}

// The stream stays open after this, since the managers read the slot table from it; FinishImport
// releases it.
void CVL3Translator::ReadHeader(TFileSpec& file) {
    ReleaseStream();
    // The registry offers the translator for names without an extension too; a folder is
    // named as such, as the program's own documents do.
    if (file.IsDirectory()) ThrowErrorNaming(kStatusDocumentIsFolder, file.NativePath().c_str());
    stream = file.Open(kVL3OpenPermission);
    if (!stream) ThrowError(kStatusVL3Unreadable);
    ReadVL3FileHeader(stream, &header);
    olderFile = header.OlderFile();
    rulerTable = header.RulerTable();
}

// The plain name is taken if it is free. Otherwise a number is added from 2 upward, so "Letter.x"
// becomes "Letter 2.x".
TFileSpec CVL3Translator::ConvertedTemplateSpec(const TFileSpec& file) {
    TFileSpec target(file);
    target.SetFileType(sMivoStationaryType, kReplaceOldExtension, &sVL3StationaryType);
    if (!target.Exists()) return target;
    // Numbers go between the name and its extension; a dot in a folder's name is no extension.
    const std::string path = target.NativePath();
    const size_t slash = path.rfind('/');
    size_t dot = path.rfind('.');
    // A name that only begins with a dot has no extension either: "/a/.x" becomes "/a/.x 2".
    // Without the last test the number would stand before the dot.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) ||
        dot == (slash == std::string::npos ? 0 : slash + 1))
        dot = path.size();
    const std::string stem = path.substr(0, dot);
    const std::string extension = path.substr(dot);
    for (int32_t number = 2; number <= kVL3MaxTemplateNameNumber; ++number) {
        TFileSpec candidate;
        candidate.SetNativePath(stem + " " + std::to_string(number) + extension);
        if (!candidate.Exists()) return candidate;
    }
    // Reached when every number up to the limit is taken; giving up is preferred to replacing a
    // file.
    ThrowError(kStatusNoTargetFile);
}

// Values already in the request win, and the user is asked only when at least one is missing.
void CVL3Translator::ReadOptions(TMessage* request) {
    const uint32_t keys[] = {kElemVL3FirstOption, kElemVL3PictureOption, kElemVL3HalfPointOption};
    // Three states: negative for missing, 0 for off, 1 for on.
    int8_t values[3];
    bool missing = false;
    for (int i = 0; i < 3; ++i) {
        values[i] = RequestBoolean(request, keys[i]);
        missing = missing || values[i] < 0;
    }
    // Without an application nobody can be asked: the defaults serve.
    if (missing && gApplication) {
        // The window shows the request's values: a missing option starts as the user's
        // preference.
        for (int i = 0; i < 3; ++i)
            if (values[i] < 0) OfferPreference(request, keys[i]);
        // The answers come back through the request, which is why all three are read from it
        // again.
        gApplication->AskUser(kVL3OptionsDialog, this, request);
        for (int i = 0; i < 3; ++i)
            values[i] = RequestBoolean(request, keys[i]);
    }
    // A value still missing, for example without an application, leaves the member as it is.
    if (values[0] >= 0) firstOption = values[0] != 0;
    if (values[1] >= 0) pictureOption = values[1] != 0;
    if (values[2] >= 0) halfPointOption = values[2] != 0;
}

bool CVL3Translator::SavesAsTemplate(const TFileSpec& file, TMessage* request) {
    TFileType type;
    file.GetFileType(&type);
    // Only a stationery file can end as a template. Even then, a request to open it as a document
    // yields an ordinary one; a missing element counts as no such request.
    if (!type.Compare(sVL3StationaryType)) return false;
    return !request || RequestBoolean(request, kElemOpenTemplateAsDocument) != 1;
}

int32_t CVL3Translator::Translate(TMessage* message) {
    if (!message) ThrowError(kStatusVL3Unreadable);
    // Held until the method ends, because `file` refers to the value's payload.
    TElementHold fileValue{message->LookupElement(kElemTranslateFile)};
    if (!fileValue.value || fileValue.value->Type() != kFileSpecValueType ||
        !fileValue.value->payload)
        ThrowError(kStatusVL3Unreadable);
    const TFileSpec& file = *reinterpret_cast<TFileSpec*>(fileValue.value->payload);
    // Step 1: a clean state for this import.
    FinishImport(true);
    olderFile = false;
    currentChainKind = 0;
    halfPointOption = true;
    saveAsTemplate = false;
    progressPosition = 0;
    problems = std::make_unique<CErrAccumListVL3>();
    if (RequestBoolean(message, kElemTranslateWarnFirst) == 1 && gApplication)
        gApplication->CautionUser(kVL3AlertList, kVL3CautionWarnFirst, LegacyModuleDomain(),
                                  nullptr, this, nullptr);
    saveAsTemplate = SavesAsTemplate(file, message);
    // ReadHeader receives the request's own file through a non-const reference; the later steps
    // use this copy.
    const TFileSpec kept(file);
    ReadOptions(message);
    ReadHeader(*reinterpret_cast<TFileSpec*>(fileValue.value->payload));
    // The slot table and the item directory, checked against the file before anything is made.
    managers = new CVL3Managers(stream, firstOption);
    // Filled in by the reading of the slot table, which must therefore come before the progress
    // display is made.
    progressRange = 0;
    slots = managers->ReadSlotTable(kVL3SlotTablePosition, header.SlotCount(), kVL3UnitKindMask,
                                    &progressRange);
    managers->Init();
    TempRef<CStr> title(ModuleString(kVL3ProgressList, kVL3ProgressTitle));
    TempRef<CStr> text(ModuleString(kVL3ProgressList, kVL3ProgressText));
    TProgress display(title.Get(), text.Get(), progressRange);
    progress = &display;
    groups = new CGroupManager(slots);
    // The program-wide state that the build changes, given back on every path.
    const int16_t interactionLevel = gApplication ? gApplication->DialogSuppression() : 0;
    // The exception is kept rather than passed on at once, so that the state, undo and dialog
    // level are restored first.
    CException* failure = nullptr;
    {
        TVL3ImportStateHold state;
        if (gApplication) gApplication->SetDialogSuppression(kVL3ImportInteractionLevel);
        CActor* undoActor = nullptr;
        try {
            CreateNewDocument(kept);
            undoActor = dynamic_cast<CActor*>(documentToken.Object());
            // Undo is suspended before any content is made, so the steps of the import are not
            // recorded one by one.
            if (undoActor) undoActor->SuspendUndo(true);
            state.TakePreference(gApplication);
            // The lists need the new document, and the file link and contents below need the
            // lists.
            managers->InitLists(documentToken, header);
            BuildPages();
            SetFileLink();
            MakeUnits();
            ConvertContents();
            // Groups and chains come after the contents, as they join what the conversion has
            // made. The chains object is null when none was needed.
            groups->BuildGroups();
            if (chains) chains->BuildChains();
            SetupDocumentWindow();
        } catch (CException* e) {
            failure = e;
        }
        state.Restore();
        // Runs after success and failure alike; the object is looked up again because a failed
        // build may have no document.
        if (undoActor && documentToken.Object()) undoActor->SuspendUndo(false);
    }
    if (gApplication) gApplication->SetDialogSuppression(interactionLevel);
    // The display is a local of this call, so the member must not point to it any longer.
    progress = nullptr;
    if (failure) {
        // The half-built document is closed before the same exception goes on to the caller, who
        // then has to release it.
        FinishImport(true);
        throw failure;
    }
    display.EndProgress(false);
    // The document is handed over only if the request has a place for it. In the template case
    // nothing is set, since this document is about to be closed.
    if (!saveAsTemplate) {
        TElementHold result{message->LookupElement(kElemTranslateResult)};
        if (result.value) message->SetElement(kElemTranslateResult, &documentToken, true);
    }
    // Must come before FinishImport, which discards the list.
    if (problems) problems->ReportProblems();
    // FinishImport clears the token without closing the document; this copy lets the template be
    // saved afterwards, from an unlocked and fully initialized document.
    const TToken made = documentToken;
    FinishImport(false);
    if (saveAsTemplate) {
        documentToken = made;
        try {
            SaveAsConvertedTemplate(kept);
        } catch (...) {
            // Closes the document if saving failed; if it was already closed, this finds an empty
            // token.
            FinishImport(true);
            throw;
        }
    }
    return 0;
}
