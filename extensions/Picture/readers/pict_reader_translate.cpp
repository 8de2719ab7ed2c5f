// The translate message of picture readers: importing a picture into a picture component, and
// writing a component's stored data out into a file or a stream.
#include "core/kernel/constructor_list.h"
#include "core/kernel/data_exchange.h"
#include "components/component_list/component_list.h"
#include "components/kernel/mivo_component.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/persistence/cluster_item.h"
#include "storage/documents/mivo_document.h"
#include "core/kernel/message.h"
#include "core/kernel/stream.h"
#include "core/kernel/token.h"
#include "core/kernel/transfer.h"
#include "core/kernel/value.h"
#include "extensions/Picture/component/pict_contents.h"
#include "extensions/Picture/component/pict_types.h"
#include "extensions/Picture/module_entry.h"
#include "extensions/Picture/readers/pict_reader.h"
#include "core/strings/string_list.h"
#include "core/strings/str.h"
#include "runtime/application/application.h"
#include "ui/progress/progress.h"
#include "transfer/files/file_spec.h"
#include "transfer/translators/import_document.h"

#include <iterator>

namespace {

// PlacementMode turns these import modes into the placement modes below: 25 becomes 5 and 26
// becomes 6.
constexpr int16_t kModeReplace = 25;
constexpr int16_t kModeReplaceKeep = 26;
constexpr int16_t kPlaceReplace = 5;
constexpr int16_t kPlaceReplaceKeep = 6;
// Directions of the translation flags.
constexpr uint16_t kDirectionIntoTarget = 0x0080;
constexpr uint16_t kDirectionNewDocument = 0x0200;
constexpr uint16_t kDirectionToFile = 0x0800;
constexpr uint16_t kDirectionToObject = 0x0400;
// The same bit as kDirectionNewDocument, so an import into a new document also opens a view of its
// picture.
constexpr uint16_t kOpenView = 0x0200;
// Permissions of a created file.
constexpr int16_t kCreatePermission = 51;
constexpr int32_t kCopyAll = 0x7FFFFFFF;
// Target classes: the new document itself, a new component in the target's document.
constexpr uint32_t kTargetNewDocument = 0x1451042;
constexpr uint32_t kTargetNewComponent = 0x1454842;
constexpr uint32_t kTypeClassTag = 0x3E800;
// The placement message and its elements.
constexpr uint32_t kMsgPlace = 0x7D014;
constexpr uint32_t kElemPlaceReceiver = 0x3B017;
constexpr uint32_t kElemPlaceValue = 0x7D017;

// An element of the message (one reference), let go at the end of the scope.
struct TElement {
    TElement(TMessage* message, uint32_t key) : value(message->LookupElement(key)) {}
    ~TElement() {
        if (value) value->Release();
    }
    // A copy would release the same reference a second time, so elements can't be copied.
    TElement(const TElement&) = delete;
    TElement& operator=(const TElement&) = delete;
    // Null stands for an element the message doesn't carry; the destructor and the users of the
    // value test for it.
    TValue* value;
};

// The new document of an import: the document's name property and the flag the message may
// carry for it.
constexpr uint32_t kPropDocumentName = 0x7D01A;
constexpr uint32_t kElemDocumentFlag = 0x7D1C7;
constexpr uint32_t kPropDocumentFlag = 0x6783A;
// The message that opens a view of a component, with the component's token.
constexpr uint32_t kMsgOpenComponentView = 0x7D084;
constexpr uint32_t kElemOpenComponent = 0x3B017;
// The progress text of a write-out (parameter 1: the picture's name).
constexpr int16_t kStrListPictModule = 6501;
constexpr int32_t kStrWriteOutProgress = 8;

// Elements of the translate message beside the registry's.
constexpr uint32_t kTypeTranslatorsList = 0x23A852;
constexpr uint32_t kTypeStream = 0xCC052;

uintptr_t PictTranslateHandler(CObject* self, TMessage* message) {
    // The status passes through uint32_t so that a negative one isn't sign-extended in a wider
    // uintptr_t: -1 travels as 0xFFFFFFFF.
    return static_cast<uint32_t>(static_cast<CPictReader*>(self)->TranslateMessage(message));
}

// Lends the payload pointer without taking a reference, so the result is good only while the
// TElement lives. An absent element or one of another type gives null, which WriteOut takes as no
// destination file.
TFileSpec* FileOf(const TElement& e) {
    return e.value && e.value->Type() == kFileSpecValueType
               ? reinterpret_cast<TFileSpec*>(e.value->payload)
               : nullptr;
}

} // namespace

// Registers the maker with a parameter for the translator registry, then routes the translate
// message to PictTranslateHandler. The handler casts its object to CPictReader unchecked, so `cls`
// has to be a class derived from it.
void CPictReader::RegisterReaderClass(TClass* cls, CObject* (*make)(uintptr_t registry)) {
    const int32_t maker = RegisterMaker(cls->tag, make);
    gConstructorList->AddParameter(maker, kElemTranslatorRegistry, kTypeTranslatorsList, 0, 4, 0);
    RegisterMessageMethod(cls, kMsgTranslate, &PictTranslateHandler);
}

// Unpacks the message into plain fields. `file`, `transfer` and `target` point into the values
// kept in `held`, so they stay good only as long as the request itself. Only the flags are
// required; the other elements may be absent.
TPictTranslateRequest::TPictTranslateRequest(TMessage* m) : message(m) {
    if (!message) ThrowError(kStatusPictNoTarget);
    // The order matters: the code below reads `held` by index, 0 for the flags up to 5 for the
    // target class.
    const uint32_t keys[] = {kElemTranslateFlags,       kElemMode,
                             kElemTranslateFile,        kElemTranslateTransfer,
                             kElemTranslateTargetToken, kElemTranslateTargetType};
    for (size_t i = 0; i < std::size(keys); ++i)
        held[i] = message->LookupElement(keys[i]);
    if (!held[0]) {
        // The destructor doesn't run for an object whose constructor throws, so the references
        // already taken are released by hand here.
        for (TValue* v : held)
            if (v) v->Release();
        ThrowError(kStatusPictBadRequest);
    }
    flags = static_cast<uint16_t>(held[0]->GetIndex());
    mode = static_cast<int16_t>(held[1] ? held[1]->GetIndex() : 0);
    if (held[2] && held[2]->Type() == kFileSpecValueType)
        file = reinterpret_cast<TFileSpec*>(held[2]->payload);
    if (held[3]) {
        // An object that is no CTransfer is ignored rather than refused, as are a file or target
        // element of the wrong type.
        CObject* object = held[3]->ObjectPayload();
        if (CObject::IsA(object, CTransfer::sClass.tag)) transfer = static_cast<CTransfer*>(object);
    }
    if (held[4] && TToken::IsToken(held[4])) target = static_cast<TToken*>(held[4]);
    targetClass = held[5] ? held[5]->GetTag() : 0;
}

TPictTranslateRequest::~TPictTranslateRequest() {
    for (TValue* v : held)
        if (v) v->Release();
}

// A result still of type 0 was never filled in, and then the message gets no result element at
// all.
void TPictTranslateRequest::Answer(TValue* result) {
    if (result->Type() != 0) message->SetElement(kElemResult, result, true);
}

// Keeps the request and the three elements alive until Translate returns, because the pointers
// passed on are borrowed from them. The result goes into the message only on a normal return; an
// exception from Translate skips Answer.
int32_t CPictReader::TranslateMessage(TMessage* message) {
    TPictTranslateRequest request(message);
    TElement parameter(message, kElemTranslateSourceToken);
    TElement destFile(message, kElemTranslateTargetFile);
    TElement destObject(message, kElemTranslateTargetObject);
    TStream* destStream =
        destObject.value ? dynamic_cast<TStream*>(destObject.value->ObjectPayload()) : nullptr;
    (void)kTypeStream;
    TValue result;
    const int32_t status = Translate(message, request.flags, request.mode, request.file,
                                     request.transfer, request.target, request.targetClass, &result,
                                     parameter.value, FileOf(destFile), destStream);
    request.Answer(&result);
    return status;
}

int16_t CPictReader::PlacementMode(int16_t importMode) {
    if (importMode == kModeReplace) return kPlaceReplace;
    if (importMode == kModeReplaceKeep) return kPlaceReplaceKeep;
    // Every mode but 25 and 26, kModeDefault included, is placed the default way.
    return kModeDefault;
}

// Picks the way by the target group of the flags: to a file or an object is a write-out,
// everything else is tried as an import. A direction that neither way knows is refused later, in
// DoTranslate.
int32_t CPictReader::Translate(TMessage* message, uint16_t flags, int16_t mode, TFileSpec* file,
                               CTransfer* transfer, TToken* target, uint32_t targetClass,
                               TValue* result, const TValue*, TFileSpec* destFile,
                               TStream* destStream) {
    const uint16_t direction = flags & kMatchTargetGroup;
    if (direction == kDirectionToObject || direction == kDirectionToFile)
        return WriteOut(flags, target, destFile, destStream);
    importFlag = 1;
    return ImportGraphicsData(message, flags, mode, file, transfer, target, targetClass, result,
                              nullptr);
}

// Binds the reader to its source, lets DoTranslate make or fill the picture, then opens a view if
// asked. DoTranslate hands back a reference of its own, which has to be released here on both the
// normal and the failing path.
int32_t CPictReader::ImportGraphicsData(TMessage* message, uint16_t flags, int16_t mode,
                                        TFileSpec* file, CTransfer* transfer, TToken* target,
                                        uint32_t targetClass, TValue* result, TPoint* point) {
    // The import binds the reader anew: a source let go by an earlier import does not count.
    sourceLost = 0;
    TTempPictReader access(AcquireAccess());
    // A file or transfer counts as the source only when its flag is set; one that merely came
    // along in the message is passed as null.
    Initialize(nullptr, (flags & kMatchSourceFile) ? file : nullptr,
               (flags & kMatchSourceTransfer) ? transfer : nullptr, nullptr, kPictInitImport, 0);
    CObject* component =
        DoTranslate(flags, file, target, targetClass, result, mode, nullptr, point, message);
    try {
        if (component && (flags & kOpenView)) OpenComponentView(component);
    } catch (...) {
        // Only OpenComponentView can throw here, and it is called only with a component, so the
        // pointer isn't null.
        component->Release();
        throw;
    }
    if (component) component->Release();
    return 0;
}

// Asks the component itself to open a view. "Not handled" may come back as an exception or as a
// status, and both count as success; any other exception or negative status reaches the caller.
void OpenComponentView(CObject* component) {
    if (!component) ThrowError(kStatusPictNoTarget);
    TempRef<TMessage> open(new TMessage(kMsgOpenComponentView, nullptr));
    TToken token(component, nullptr);
    open->SetElement(kElemOpenComponent, &token, true);
    int32_t status = 0;
    try {
        status = component->Message(open.Get());
    } catch (CException* e) {
        // A component that opens no views of its own is shown by its document.
        const bool unhandled = e->IsA(kCErrorExceptionClassTag) &&
                               static_cast<CErrorException*>(e)->ErrorCode() == kStatusNotHandled;
        if (!unhandled) throw;
        // The exception ends here, so its reference is dropped; one that is rethrown keeps it for
        // the next handler.
        e->Release();
        return;
    }
    if (status < 0 && status != kStatusNotHandled) ThrowError(status);
}

// Settles the target and its class from the direction, then either creates a component or fills an
// existing picture. Either way the returned object carries a reference that the caller must
// release.
CObject* CPictReader::DoTranslate(uint16_t flags, TFileSpec* file, TToken* target,
                                  uint32_t targetClass, TValue* result, int16_t mode, CStr* name,
                                  TPoint*, TMessage* message) {
    if (infoOnly) ThrowError(kStatusPictNoData);
    // Declared at function level because `target` may be pointed at it below and is used until the
    // end.
    TToken newDocument;
    if (mode == 0) mode = kModeDefault;
    const uint16_t direction = flags & kMatchTargetGroup;
    if (direction == kDirectionIntoTarget) {
        // Without a class the picture becomes a new component in the target's document. A class
        // that was given is kept, so an existing picture can be filled instead.
        if (targetClass == 0) targetClass = kTargetNewComponent;
    } else if (direction == kDirectionNewDocument) {
        // The picture's own component is the document's.
        if (!MakeImportDocument(&newDocument)) ThrowError(kStatusPictNoTarget);
        CObject* document = newDocument.Object();
        // The document is named after the picture: the given name, else the file's.
        TempRef<CStr> title;
        // A given name belongs to the caller, so it gets an extra reference for `title` to drop;
        // the string made from the file name is new and is simply taken over.
        if (name) {
            name->AddRef();
            title.Attach(name);
        } else if (file) {
            title.Attach(new CStr());
            GetDocName(file, title.Get());
        }
        if (title.Get() && !title->IsEmpty()) {
            TValue named;
            named.Set(title.Get(), kTypeCStr);
            document->SetProperty(kPropDocumentName, &named, nullptr);
        }
        if (message) {
            TempRef<TValue> flag(message->LookupElement(kElemDocumentFlag));
            if (flag.Get()) document->SetProperty(kPropDocumentFlag, flag.Get(), nullptr);
        }
        target = &newDocument;
        if (result) *result = newDocument;
        // Replaces whatever class the caller passed: in this direction the target is always the
        // document just made.
        targetClass = kTargetNewDocument;
    } else {
        ThrowError(kStatusPictBadRequest);
    }
    if (!target) ThrowError(kStatusPictNoTarget);
    CObject* targetObject = target->Object();
    if (!targetObject) ThrowError(kStatusPictNoTarget);
    if (targetClass == kTargetNewDocument || targetClass == kTargetNewComponent)
        return ImportIntoNewComponent(target, targetObject, targetClass, result, mode, message);
    // Any other class: the target is the picture to fill.
    auto* contents = dynamic_cast<CPictContents*>(targetObject);
    if (!contents) ThrowError(kStatusPictWrongTarget);
    contents->SetDataFromPictTranslatorInfo(this, mode, message);
    if (result) *result = *static_cast<TValue*>(target);
    // Matches the reference ImportIntoNewComponent returns, so that ImportGraphicsData can release
    // the result whichever branch made it.
    contents->AddRef();
    return contents;
}

// Creates the picture in the document's component list with this reader as its data, then has the
// target object place it, unless the target is the new document itself. A failure after the
// creation removes the component again.
CObject* CPictReader::ImportIntoNewComponent(TToken* target, CObject* targetObject,
                                             uint32_t targetClass, TValue* result, int16_t mode,
                                             TMessage* message) {
    // The target is the document itself for kTargetNewDocument, otherwise an object inside one. A
    // failed cast at either step leaves `list` null and ends in the one check below.
    auto* document = dynamic_cast<CMivoDocument*>(
        targetClass == kTargetNewDocument ? targetObject : targetObject->Document());
    auto* list = document ? dynamic_cast<CComponentList*>(document->ComponentList()) : nullptr;
    if (!list) ThrowError(kStatusPictNoTarget);
    const TValue kind(kTypeClassTag, uintptr_t(kCPictContentsClassTag));
    TValue readerValue(kTypePictReader, reinterpret_cast<uintptr_t>(this));
    RClusterItem item = list->CreateComponent(document, kind, 0, &readerValue, nullptr, message);
    auto* component = dynamic_cast<CMivoComponent*>(item.ClusterHead());
    if (!component) ThrowError(kStatusPictNoData);
    try {
        if (targetClass == kTargetNewDocument) {
            // No placement message is sent for a new document, so automatic deletion is turned off
            // here instead.
            component->SetAutoDelete(false);
        } else {
            TempRef<TMessage> place(new TMessage(kMsgPlace, nullptr));
            place->SetElement(kElemPlaceReceiver, target, true);
            TToken made(component, nullptr);
            place->SetElement(kElemPlaceValue, &made, true);
            // The mode is translated and narrowed to 16 bits before it is widened into the
            // payload: an import with mode 25 sends 5.
            TValue placement(kTypeInt16, uintptr_t(uint16_t(PlacementMode(mode))));
            place->SetElement(kElemMode, &placement, true);
            if (message) {
                TempRef<TValue> extra(message->LookupElement(kElemPlaceCount));
                if (extra.Get()) place->SetElement(kElemPlaceCount, extra.Get(), true);
            }
            const int32_t status = targetObject->Message(place.Get());
            // Turning a negative status into an exception sends a refused placement through the
            // same clean-up as a thrown one.
            if (status < 0) ThrowError(status);
            // The place holds the new picture now: the use it was made with goes, so that the
            // picture leaves the document with the last place that shows it (a frame deleted,
            // or a drop undone and forgotten) instead of staying there unseen.
            KeepWithContainer(component);
        }
    } catch (...) {
        item.DeleteCluster();
        throw;
    }
    // For a new document this replaces the document token that DoTranslate stored, so the answer
    // names the picture.
    if (result) {
        TToken made(component, nullptr);
        *result = made;
    }
    component->AddRef();
    return component;
}

// Copies the picture's original data into the file or the stream; when both are given, the file
// wins. All checks on target and destination come before the file is created, so a refused request
// leaves no file behind.
int32_t CPictReader::WriteOut(uint16_t, TToken* target, TFileSpec* destFile, TStream* destStream) {
    if (!target) ThrowError(kStatusPictNoTarget);
    CObject* object = target->Object();
    if (!object) ThrowError(kStatusPictNoTarget);
    auto* contents = dynamic_cast<CPictContents*>(object);
    const TPictTypeRow& own = PictTypeByReader(ClassTag());
    // A reader whose row has type 0 accepts a picture of any type; the others write out only their
    // own.
    if (!contents || (own.type && contents->PictType() != own.type))
        ThrowError(kStatusPictWrongTarget);
    if (!destFile && !destStream) ThrowError(kStatusPictNoTarget);
    // Set only once Create has returned, so the clean-up never deletes a file this call didn't
    // create, for instance when the picture has no data.
    bool created = false;
    try {
        TTempPictReader data(contents->AcquireOrgReader(0));
        if (!data.Get()) ThrowError(kStatusPictNoData);
        TTempPRStream source(data.Get());
        TempRef<CStr> task(
            ResGetString(kStrListPictModule, kStrWriteOutProgress, nullptr, PictModuleDomain()));
        if (task.Get()) {
            CStr pictureName;
            contents->GetComponentName(&pictureName);
            task->ReplaceParam(&pictureName, 1);
        }
        TProgress progress(nullptr, task.Get(), 0);
        TStream* into = destStream;
        if (destFile) {
            into = destFile->Create(true, kCreatePermission);
            created = true;
        }
        try {
            source.Stream()->SetPos(0);
            source.Stream()->Copy(kCopyAll, into);
            // Flushed inside the inner try, so a write error that shows up only here also counts
            // as a failed write-out.
            into->Flush();
        } catch (...) {
            // Only the stream made by Create is owned here; the caller's `destStream` is left
            // alone. The release comes before the outer handler deletes the file, so the file
            // isn't deleted while this stream still holds it.
            if (destFile) into->Release();
            throw;
        }
        if (destFile) into->Release();
    } catch (...) {
        if (created) {
            try {
                destFile->Delete();
            } catch (CException* e) {
                // A failed deletion is swallowed so that the `throw` below passes on the error
                // that stopped the write-out.
                e->Release();
            }
        }
        Dispose();
        throw;
    }
    Dispose();
    return 0;
}
