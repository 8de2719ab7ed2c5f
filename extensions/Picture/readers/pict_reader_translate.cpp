// The translate message of picture readers: importing a picture into a picture component, and
// writing a component's stored data out into a file or a stream.
#include "core/kernel/constructor_list.h"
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
#include "extensions/Picture/readers/pict_reader.h"
#include "transfer/files/file_spec.h"

namespace {

constexpr int16_t kModeDefault = 10;
constexpr uint32_t kElemImportMode = 0x7D1D7;
constexpr int16_t kModeReplace = 25;
constexpr int16_t kModeReplaceKeep = 26;
constexpr int16_t kPlaceReplace = 5;
constexpr int16_t kPlaceReplaceKeep = 6;
// Directions of the translation flags.
constexpr uint16_t kDirectionIntoTarget = 0x0080;
constexpr uint16_t kDirectionNewDocument = 0x0200;
constexpr uint16_t kDirectionToFile = 0x0800;
constexpr uint16_t kDirectionToObject = 0x0400;
constexpr uint16_t kOpenView = 0x0200;
// Permissions of a created file.
constexpr int16_t kCreatePermission = 51;
constexpr int32_t kCopyAll = 0x7FFFFFFF;
// Target classes: the new document itself, a new component in the target's document.
constexpr uint32_t kClassNewDocument = 0x1451042;
constexpr uint32_t kClassNewComponent = 0x1454842;
constexpr uint32_t kTypeClassTag = 0x3E800;
// The placement message and its elements.
constexpr uint32_t kMsgPlace = 0x7D014;
constexpr uint32_t kElemPlaceReceiver = 0x3B017;
constexpr uint32_t kElemPlaceValue = 0x7D017;
constexpr uint32_t kElemPlaceExtra = 0x7D2B7;

// An element of the message (one reference), let go at the end of the scope.
struct TElement {
    TElement(TMessage* message, uint32_t key) : value(message->LookupElement(key)) {}
    ~TElement() {
        if (value) value->Release();
    }
    TElement(const TElement&) = delete;
    TElement& operator=(const TElement&) = delete;
    TValue* value;
};

// Elements of the translate message beside the registry's.
constexpr uint32_t kElemResult = 0x7D067;
constexpr uint32_t kTypeTranslatorsList = 0x23A852;
constexpr uint32_t kTypeStream = 0xCC052;

uintptr_t PictTranslateHandler(CObject* self, TMessage* message) {
    return static_cast<uint32_t>(static_cast<CPictReader*>(self)->TranslateMessage(message));
}

TFileSpec* FileOf(const TElement& e) {
    return e.value && e.value->Type() == kFileSpecValueType
               ? reinterpret_cast<TFileSpec*>(e.value->payload)
               : nullptr;
}

} // namespace

void CPictReader::RegisterReaderClass(TClass* cls, CObject* (*make)(uintptr_t registry)) {
    const int32_t maker = RegisterMaker(cls->tag, make);
    gConstructorList->AddParameter(maker, kElemTranslatorRegistry, kTypeTranslatorsList, 0, 4, 0);
    RegisterMessageMethod(cls, kMsgTranslate, &PictTranslateHandler);
}

int32_t CPictReader::TranslateMessage(TMessage* message) {
    if (!message) ThrowError(kStatusPictNoTarget);
    TElement flagsValue(message, kElemTranslateFlags);
    if (!flagsValue.value) ThrowError(kStatusPictBadRequest);
    const auto flags = static_cast<uint16_t>(flagsValue.value->GetIndex());
    TElement modeValue(message, kElemImportMode);
    const auto mode = static_cast<int16_t>(modeValue.value ? modeValue.value->GetIndex() : 0);
    TElement fileValue(message, kElemTranslateFile);
    TElement transferValue(message, kElemTranslateTransfer);
    CTransfer* transfer = nullptr;
    if (transferValue.value) {
        CObject* object = transferValue.value->ObjectPayload();
        if (CObject::IsA(object, CTransfer::sClass.tag)) transfer = static_cast<CTransfer*>(object);
    }
    TElement targetValue(message, kElemTranslateTargetToken);
    TToken* target = targetValue.value && TToken::IsToken(targetValue.value)
                         ? static_cast<TToken*>(targetValue.value)
                         : nullptr;
    TElement classValue(message, kElemTranslateTargetType);
    const uint32_t targetClass = classValue.value ? classValue.value->GetTag() : 0;
    TElement parameter(message, kElemTranslateSourceToken);
    TElement destFile(message, kElemTranslateTargetFile);
    TElement destObject(message, kElemTranslateTargetObject);
    TStream* destStream =
        destObject.value ? dynamic_cast<TStream*>(destObject.value->ObjectPayload()) : nullptr;
    (void)kTypeStream;
    TValue result;
    const int32_t status =
        Translate(message, flags, mode, FileOf(fileValue), transfer, target, targetClass, &result,
                  parameter.value, FileOf(destFile), destStream);
    if (result.Type() != 0) message->SetElement(kElemResult, &result, true);
    return status;
}

int16_t CPictReader::PlacementMode(int16_t importMode) {
    if (importMode == kModeReplace) return kPlaceReplace;
    if (importMode == kModeReplaceKeep) return kPlaceReplaceKeep;
    return kModeDefault;
}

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

int32_t CPictReader::ImportGraphicsData(TMessage* message, uint16_t flags, int16_t mode,
                                        TFileSpec* file, CTransfer* transfer, TToken* target,
                                        uint32_t targetClass, TValue* result, TPoint* point) {
    // The import binds the reader anew: a source let go by an earlier import does not count.
    sourceLost = 0;
    TTempPictReader access(AcquireAccess());
    Initialize(nullptr, (flags & kMatchSourceFile) ? file : nullptr,
               (flags & kMatchSourceTransfer) ? transfer : nullptr, nullptr, kPictInitImport, 0);
    CObject* component =
        DoTranslate(flags, file, target, targetClass, result, mode, nullptr, point, message);
    if (component) component->Release();
    (void)kOpenView;
    return 0;
}

CObject* CPictReader::DoTranslate(uint16_t flags, TFileSpec*, TToken* target, uint32_t targetClass,
                                  TValue* result, int16_t mode, CStr*, TPoint*, TMessage* message) {
    if (infoOnly) ThrowError(kStatusPictNoData);
    if (mode == 0) mode = kModeDefault;
    const uint16_t direction = flags & kMatchTargetGroup;
    if (direction == kDirectionIntoTarget) {
        if (targetClass == 0) targetClass = kClassNewComponent;
    } else if (direction == kDirectionNewDocument) {
        // A new document comes from the application's create-element message, which the
        // picture import does not reach yet.
        ThrowError(kStatusPictBadRequest);
    } else {
        ThrowError(kStatusPictBadRequest);
    }
    if (!target) ThrowError(kStatusPictNoTarget);
    CObject* targetObject = target->Object();
    if (!targetObject) ThrowError(kStatusPictNoTarget);
    if (targetClass == kClassNewDocument || targetClass == kClassNewComponent)
        return ImportIntoNewComponent(target, targetObject, targetClass, result, mode, message);
    // Any other class: the target is the picture to fill.
    auto* contents = dynamic_cast<CPictContents*>(targetObject);
    if (!contents) ThrowError(kStatusPictWrongTarget);
    contents->SetDataFromPictTranslatorInfo(this, mode, message);
    if (result) *result = *static_cast<TValue*>(target);
    contents->AddRef();
    return contents;
}

CObject* CPictReader::ImportIntoNewComponent(TToken* target, CObject* targetObject,
                                             uint32_t targetClass, TValue* result, int16_t mode,
                                             TMessage* message) {
    auto* document = dynamic_cast<CMivoDocument*>(
        targetClass == kClassNewDocument ? targetObject : targetObject->Document());
    auto* list = document ? dynamic_cast<CComponentList*>(document->ComponentList()) : nullptr;
    if (!list) ThrowError(kStatusPictNoTarget);
    const TValue kind(kTypeClassTag, uintptr_t(kCPictContentsClassTag));
    TValue readerValue(kTypePictReader, reinterpret_cast<uintptr_t>(this));
    RClusterItem item = list->CreateComponent(document, kind, 0, &readerValue, nullptr, message);
    auto* component = dynamic_cast<CMivoComponent*>(item.ClusterHead());
    if (!component) ThrowError(kStatusPictNoData);
    try {
        if (targetClass == kClassNewDocument) {
            component->SetAutoDelete(false);
        } else {
            TempRef<TMessage> place(new TMessage(kMsgPlace, nullptr));
            place->SetElement(kElemPlaceReceiver, target, true);
            TToken made(component, nullptr);
            place->SetElement(kElemPlaceValue, &made, true);
            TValue placement(kTypeInt16, uintptr_t(uint16_t(PlacementMode(mode))));
            place->SetElement(kElemImportMode, &placement, true);
            if (message) {
                TempRef<TValue> extra(message->LookupElement(kElemPlaceExtra));
                if (extra.Get()) place->SetElement(kElemPlaceExtra, extra.Get(), true);
            }
            const int32_t status = targetObject->Message(place.Get());
            if (status < 0) ThrowError(status);
        }
    } catch (...) {
        item.DeleteCluster();
        throw;
    }
    if (result) {
        TToken made(component, nullptr);
        *result = made;
    }
    component->AddRef();
    return component;
}

int32_t CPictReader::WriteOut(uint16_t, TToken* target, TFileSpec* destFile, TStream* destStream) {
    if (!target) ThrowError(kStatusPictNoTarget);
    CObject* object = target->Object();
    if (!object) ThrowError(kStatusPictNoTarget);
    auto* contents = dynamic_cast<CPictContents*>(object);
    const TPictTypeRow& own = PictTypeByReader(ClassTag());
    if (!contents || (own.type && contents->PictType() != own.type))
        ThrowError(kStatusPictWrongTarget);
    if (!destFile && !destStream) ThrowError(kStatusPictNoTarget);
    bool created = false;
    try {
        TTempPictReader data(contents->AcquireOrgReader(0));
        if (!data.Get()) ThrowError(kStatusPictNoData);
        TTempPRStream source(data.Get());
        TStream* into = destStream;
        if (destFile) {
            into = destFile->Create(true, kCreatePermission);
            created = true;
        }
        try {
            source.Stream()->SetPos(0);
            source.Stream()->Copy(kCopyAll, into);
            into->Flush();
        } catch (...) {
            if (destFile) into->Release();
            throw;
        }
        if (destFile) into->Release();
    } catch (...) {
        if (created) {
            try {
                destFile->Delete();
            } catch (CException* e) {
                e->Release();
            }
        }
        Dispose();
        throw;
    }
    Dispose();
    return 0;
}
