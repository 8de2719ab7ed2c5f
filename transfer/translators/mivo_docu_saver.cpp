// The savers of product documents and the document's choice among them.
#include "transfer/translators/mivo_docu_saver.h"

#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/os_error.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/numeric/platform_wrappers.h"
#include "core/persistence/cluster_store.h"
#include "core/persistence/docu_class_list.h"
#include "core/streams/file_stream.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "host/files/file_operations.h"
#include "runtime/application/application.h"
#include "storage/item_containers/bento_container.h"
#include "storage/documents/mivo_document.h"
#include "storage/documents/mivo_document_save.h"
#include "transfer/files/file_palette_services.h"
#include "transfer/files/file_spec.h"
#include "transfer/translators/mivo_docu_translator.h"

#include <memory>
#include <string>

namespace {

uint16_t SaverGet16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t SaverGet32(const uint8_t* p) {
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

uint8_t MajorOf(uint16_t format) {
    return static_cast<uint8_t>(format >> 8);
}

// A boolean element of the request; false when it is missing.
bool BooleanElement(TMessage* message, uint32_t key, bool* present = nullptr) {
    TValue* value = message ? message->LookupParameter(key) : nullptr;
    if (present) *present = value != nullptr;
    if (!value) return false;
    const bool on = value->GetBoolean();
    value->Release();
    return on;
}

// The file the request names (element kElemTargetFile), when it names one.
bool TargetFileOf(TMessage* message, TFileSpec* out) {
    TValue* value = message ? message->LookupParameter(kElemTargetFile) : nullptr;
    if (!value) return false;
    const bool given = value->Type() == kFileSpecValueType && value->payload != 0;
    if (given) *out = *reinterpret_cast<const TFileSpec*>(value->payload);
    value->Release();
    return given;
}

void SetTargetFile(TMessage* message, const TFileSpec& spec) {
    TValue value(kFileSpecValueType, reinterpret_cast<uintptr_t>(new TFileSpec(spec)));
    message->SetElement(kElemTargetFile, &value, true);
}

// The file type of the document or template the request writes, and the other one.
void FileTypes(TMessage* message, CMivoDocument* document, const TFileType** type,
               const TFileType** other) {
    bool given = false;
    bool asTemplate = BooleanElement(message, kElemSaveTemplate, &given);
    if (!given) asTemplate = (document->PersFlags() & kPersStationery) != 0;
    *type = asTemplate ? &sMivoStationaryType : &sMivoDocumentType;
    *other = asTemplate ? &sMivoDocumentType : &sMivoStationaryType;
}

// Extensions of the chosen file follow the file type (an extension of the other type goes).
constexpr uint16_t kSaveFileTypeFlags = 6;

// Asks the user for the file to save into; the chosen file takes the document's file type.
void AskForSaveFile(CMivoDocument* document, TMessage* message) {
    if (!gApplication) Cancel();
    gApplication->AskUser(kDialogSaveFile, document, message);
    TFileSpec chosen;
    if (!TargetFileOf(message, &chosen)) Cancel();
    const TFileType* type = nullptr;
    const TFileType* other = nullptr;
    FileTypes(message, document, &type, &other);
    chosen.SetFileType(*type, kSaveFileTypeFlags, other);
    SetTargetFile(message, chosen);
}

bool ContainerIsTemporary(CMivoDocument* document) {
    CBentoContainer* bento = document->Bento();
    return !bento || bento->IsTemporary();
}

bool NamedClassesMissing(CMivoDocument* document) {
    auto* store = dynamic_cast<IClusterStore*>(document->Container());
    CDocuClassList* dictionary = store ? store->DocuClassList() : nullptr;
    return !dictionary || dictionary->NamedClassesMissing();
}

// The answer to the format question (a four-character code), asking when it is missing and
// the saved format has a question; 0 when there is still none.
uint32_t FormatAnswer(CMivoDocument* document, TMessage* message) {
    auto look = [&]() -> uint32_t {
        TValue* value = message->LookupParameter(kElemFormatAnswer);
        if (!value) return 0;
        const auto answer = static_cast<uint32_t>(value->GetEnumeration());
        value->Release();
        return answer;
    };
    uint32_t answer = look();
    if (answer != 0) return answer;
    uint32_t question = 0;
    switch (MajorOf(document->SavedDocuFormat())) {
    case 1:
        question = kQuestionFormatOfMajor1;
        break;
    case 2:
        question = kQuestionFormatOfMajor2;
        break;
    case 3:
        question = kQuestionFormatOfMajor3;
        break;
    default:
        return 0;
    }
    if (!gApplication) return 0;
    gApplication->AskUser(question, document, message);
    return look();
}

// 'NoOv': the document's file with the copy's suffix behind its name is offered as the file to
// save into.
void OfferNewFile(CMivoDocument* document, TMessage* message) {
    TFilePath own;
    if (document->GetFile(&own) && own.Valid()) {
        TFileSpec spec;
        spec.SetNativePath(own.PathString());
        CStr name;
        spec.GetFileNameOnly(&name);
        TempRef<CStr> suffix(
            NewResGetVarString(kStrListDocumentTexts, kStrCopyNameSuffix, nullptr));
        if (suffix.Get()) name.Concat(*suffix.Get());
        CStr extension;
        spec.FileExtension(&extension);
        if (extension.ByteLength() > 0) {
            name.Concat(".");
            name.Concat(extension);
        }
        TDirSpec folder;
        spec.GetParentDir(&folder);
        TFileSpec copy;
        copy.Set(folder, name);
        SetTargetFile(message, copy);
    }
    AskForSaveFile(document, message);
}

} // namespace

int32_t FindSaveTranslator(CBaseTranslators* registry, uint16_t format, bool wantTemplate) {
    if (!registry) return 0;
    // The registry's entries that take a product document as a value and write a file.
    TMatchParams params;
    params.flags = kSaveLookupFlags;
    params.listMask = 0xFFFF;
    params.sourceTypes.AddType(
        TTypeInfo{kCMivoDocumentClassTag, kSaveLookupTypeFlags, kSaveLookupTypeIndex});
    if (registry->Lookup(&params) <= 0 || !params.matchList) return 0;
    int32_t best = 0;
    int32_t bestDistance = kNoSaveDistance;
    for (const int32_t index : *params.matchList) {
        if (index < 1) continue;
        TExtensionRecord extension{};
        const bool writesTemplates =
            registry->GetDefaultExtension(index, &extension) && (extension.flags & 1) != 0;
        uint8_t table[kFormatTableMaxBytes] = {};
        const int32_t size = registry->GetDetail(index, kDetailTargetTypes, table, sizeof table);
        if (size < kFormatTableEntrySize) continue;
        for (int32_t at = 0; at + kFormatTableEntrySize <= size; at += kFormatTableEntrySize) {
            if (SaverGet32(table + at) != kCMivoDocumentClassTag) continue;
            const uint16_t entryFormat = SaverGet16(table + at + 6);
            if (MajorOf(entryFormat) != MajorOf(format)) continue;
            int32_t distance = int32_t(entryFormat & 0xFF) - int32_t(format & 0xFF);
            if (distance < 0) continue;
            if (writesTemplates != wantTemplate) distance += kTemplateMismatchDistance;
            if (distance < bestDistance) {
                bestDistance = distance;
                best = index;
            }
            if (distance == 0) break;
        }
    }
    return best;
}

CObject* AcquireSaveTranslatorFor(uint16_t format, bool wantTemplate) {
    CTranslators* registry = CTranslators::List();
    const int32_t index = FindSaveTranslator(registry, format, wantTemplate);
    return index > 0 ? registry->GetTranslator(index) : nullptr;
}

CObject* ChooseSaveTranslator(CMivoDocument* document, TMessage* message) {
    const bool wantTemplate = (document->PersFlags() & kPersStationery) != 0;
    const bool copy = BooleanElement(message, kElemSaveCopy);
    if (copy && NamedClassesMissing(document)) ThrowError(kStatusCopyMissingClasses);
    TFileSpec given;
    const bool fileGiven = TargetFileOf(message, &given);
    if (document->CurrentDocuFormat() == 0) document->DetermineDocuFormats();
    CObject* translator = nullptr;
    if (!fileGiven && (ContainerIsTemporary(document) || copy)) {
        AskForSaveFile(document, message);
    } else if (!fileGiven &&
               MajorOf(document->CurrentDocuFormat()) > MajorOf(document->SavedDocuFormat())) {
        // The file is older than its contents.
        const uint32_t answer = FormatAnswer(document, message);
        if (answer == 0 || answer == kAnswerNewFormat) {
            translator = AcquireSaveTranslatorFor(kDocuFormatCurrent, wantTemplate);
        } else if (answer == kAnswerNewFile) {
            OfferNewFile(document, message);
        } else if (answer == kAnswerOldFormat) {
            if (MajorOf(document->SavedDocuFormat()) < 2) ThrowError(kStatusOldFormatRefused);
            translator =
                AcquireSaveTranslatorFor(document->SavedDocuFormat() & 0xFF00, wantTemplate);
        } else {
            ThrowError(kStatusUnknownFormatAnswer);
        }
    }
    if (!translator) {
        if (TValue* wanted = message->LookupParameter(kElemChoicePosition)) {
            const int32_t index = wanted->Type() == kTypeTranslatorIndex
                                      ? static_cast<int16_t>(wanted->payload & 0xFFFF)
                                      : 0;
            wanted->Release();
            CTranslators* registry = CTranslators::List();
            if (index > 0 && index <= registry->TranslatorCount())
                translator = registry->GetTranslator(index);
        }
    }
    if (!translator)
        translator = AcquireSaveTranslatorFor(document->CurrentDocuFormat(), wantTemplate);
    if (!translator) translator = AcquireSaveTranslatorFor(kDocuFormatCurrent, wantTemplate);
    if (!translator) ThrowError(kStatusNoSaveTranslator);
    TToken token(document, nullptr);
    message->SetElement(kElemTranslateSourceToken, &token, true);
    return translator;
}

// ---- the saver ----

namespace {

CObject* MakeDocuSaver(uintptr_t registry) {
    return new CMivoDocuSaver(reinterpret_cast<CBaseTranslators*>(registry));
}

uintptr_t SaverTranslateHandler(CObject* self, TMessage* message, uintptr_t token) {
    auto* value = reinterpret_cast<TValue*>(token);
    CObject* object = TToken::IsToken(value) ? static_cast<TToken*>(value)->Object() : nullptr;
    if (!CObject::IsA(object, kCMivoDocumentClassTag))
        return uintptr_t(uint32_t(kStatusBadParameter));
    static_cast<CMivoDocuSaver*>(self)->Translate(message, static_cast<CMivoDocument*>(object));
    return 0;
}

// The new file of a save: deleted when the save fails, kept once it succeeded.
class TNewSaveFile {
public:
    ~TNewSaveFile() {
        if (!stream.Get() || kept) return;
        auto* file = static_cast<TFileStream*>(stream.Get());
        // A stream that the container holds on lives on; the file goes all the same.
        file->SetDeleteFile(false);
        try {
            spec.Delete();
        } catch (CException* e) {
            e->Release();
        }
    }
    TFileSpec spec;
    TempRef<TStream> stream;
    bool kept = false;
};

// The name a document had before a save into a file renamed it: given back unless the save
// succeeded.
struct TNameBeforeSave {
    CMivoDocument* document;
    std::u16string before;
    bool active = false;
    ~TNameBeforeSave() {
        if (active) document->CheckName(before);
    }
};

// The document asks the translator list for its save translator.
struct TSaveTranslatorChooserInstaller {
    TSaveTranslatorChooserInstaller() {
        CMivoDocument::SetSaveTranslatorChooser(&ChooseSaveTranslator);
    }
} sSaveTranslatorChooserInstaller;

// A save into a new file failed after the document moved into it: the document goes on in a
// temporary stream of its own (its next save asks for a file), so that the new file can go and
// nothing is later written into a file that is no longer there.
void LeaveNewFile(CMivoDocument* document) {
    try {
        if (CBentoContainer* bento = document->Bento()) bento->MoveContentsTo(nullptr, nullptr);
    } catch (CException* e) {
        e->Release();
    }
}

} // namespace

TClass CMivoDocuSaver::sClass(kCMivoDocuSaverClassTag, kCTranslatorClassTag, 0,
                              &CMivoDocuSaver::RegisterClass);

void CMivoDocuSaver::RegisterClass() {
    const int32_t maker = RegisterMaker(sClass.tag, &MakeDocuSaver);
    gConstructorList->AddParameter(maker, kElemTranslatorRegistry, kTypeTranslatorRegistry, 0,
                                   sizeof(void*), 0);
    const int32_t at = RegisterMessageMethod(&sClass, kMsgTranslate, &SaverTranslateHandler);
    AddParameter(&sClass, at, kElemTranslateSourceToken, 0x10, 0, sizeof(void*), 0);
}

uint16_t CMivoDocuSaver::Format() {
    if (formatRead) return format;
    formatRead = true;
    CBaseTranslators* registry = Registry();
    if (!registry || TranslatorIndex() < 1) return format;
    uint8_t table[kFormatTableEntrySize] = {};
    if (registry->GetDetail(TranslatorIndex(), kDetailTargetTypes, table, sizeof table) ==
        kFormatTableEntrySize)
        format = SaverGet16(table + 6);
    return format;
}

uint16_t CMivoDocuSaver::SelectedByUser(bool selected, CObject* dialog, uint32_t changedProperty,
                                        const TRecord* record, const TMatchParams* params) {
    const uint16_t answer =
        CTranslator::SelectedByUser(selected, dialog, changedProperty, record, params);
    if (!selected || !params || !params->sourceToken || !TToken::IsToken(params->sourceToken))
        return answer;
    CObject* object = static_cast<TToken*>(params->sourceToken)->Object();
    if (CObject::IsA(object, kCMivoDocumentClassTag) &&
        Format() < static_cast<CMivoDocument*>(object)->CurrentDocuFormat())
        VHBeep();
    return answer;
}

namespace {

// A file written from a document in update mode is opened as a document of its own and shown
// (a template as itself); without an application nothing opens.
void ReopenThroughTheApplication(const TFileSpec& file) {
    if (!gApplication) return;
    CActor* opened = gApplication->OpenDocument(file.FilePath(), nullptr, kOpenTemplateAsItself);
    if (CObject::IsA(opened, kCMivoDocumentClassTag)) static_cast<CMivoDocument*>(opened)->Show(0);
}

} // namespace

void CMivoDocuSaver::WriteCopy(TMessage* message, CMivoDocument* document, TStream* stream,
                               const std::u16string& name, bool templateGiven, bool asTemplate) {
    stream->SetBufferSize(kCopyBufferSize);
    TClonePB block;
    block.kind = CMivoDocument::kCloneKindCopy;
    block.message = message;
    block.destination = stream;
    block.depth = kCopyCloneDepth;
    CObject* made = document->Clone(&block);
    if (!CObject::IsA(made, kCMivoDocumentClassTag)) {
        if (made) made->Release();
        ThrowError(kStatusNotHandled);
    }
    auto* clone = static_cast<CMivoDocument*>(made);
    CException* kept = nullptr;
    try {
        // The copy goes by its own file's name, as a document saved into a file does.
        clone->ChangeName(name);
        if (Format() != 0 && clone->CurrentDocuFormat() != Format())
            clone->ConvertDocumentFormat(Format());
        if (templateGiven) {
            TValue value(kTypeBoolean, asTemplate ? 1 : 0);
            const int32_t status = clone->SetProperty(kDocuPropStationery, &value, nullptr);
            if (status < 0) ThrowError(status);
        }
        clone->HandleSave(message);
    } catch (CException* e) {
        kept = e;
    }
    // The clone is closed in any case.
    try {
        clone->CloseDocument();
    } catch (CException* e) {
        if (kept)
            e->Release();
        else
            kept = e;
    }
    clone->Release();
    if (kept) throw kept;
}

void CMivoDocuSaver::Translate(TMessage* message, CMivoDocument* document) {
    const TFileType* type = nullptr;
    const TFileType* other = nullptr;
    FileTypes(message, document, &type, &other);
    bool templateGiven = false;
    const bool asTemplate = BooleanElement(message, kElemSaveTemplate, &templateGiven);
    const bool copy = BooleanElement(message, kElemSaveCopy);

    TFileSpec target;
    const bool fileGiven = TargetFileOf(message, &target);
    // A copy is always written into a file of its own.
    if (copy && !fileGiven) ThrowError(kStatusNotHandled);
    TNewSaveFile written;
    if (fileGiven) {
        TFilePath own;
        const bool isOwn = document->GetFile(&own) && own.PathString() == target.NativePath();
        written.spec = target;
        if (isOwn || target.Exists()) {
            // The old file stays whole until the new one is complete. The new one is written
            // beside the file itself, where a symbolic link at the target leads, to take its
            // place there; the link stays.
            std::string real;
            if (HostFile::FollowLinks(target.NativePath(), &real, nullptr) &&
                real != target.NativePath())
                written.spec.SetNativePath(real);
            written.stream.Attach(written.spec.CreateWithArbitrate(kPermReadWriteShareRead));
        } else {
            written.spec.SetFileType(*type, kSaveFileTypeFlags, other);
            target = written.spec;
            // A new file, too, is written under a hidden name beside it and takes its name
            // only when whole: whoever opens that name while the save runs (the user, another
            // program) finds the document complete or not at all.
            written.stream.Attach(target.CreateBeside(kPermReadWriteShareRead, &written.spec));
        }
        static_cast<TFileStream*>(written.stream.Get())->SetDeleteFile(true);
    }
    if (copy) {
        const bool isOwn = fileGiven && [&] {
            TFilePath own;
            return document->GetFile(&own) && own.PathString() == target.NativePath();
        }();
        CStr copyName;
        target.FileName(&copyName);
        WriteCopy(message, document, written.stream.Get(), copyName.ToUTF16(), templateGiven,
                  asTemplate);
        auto* stream = static_cast<TFileStream*>(written.stream.Get());
        stream->SetDeleteFile(false);
        written.kept = true;
        if (!isOwn) target.Replace(written.spec, stream);
        if (isOwn) {
            // The copy took the place of the document's own file: the document is opened from
            // it.
            document->CloseDocument();
            target.Replace(written.spec, stream);
            written.stream.Clear();
            ReopenThroughTheApplication(target);
        }
        TellFileWritten(target);
        return;
    }
    if (Format() != 0 && document->CurrentDocuFormat() != Format())
        document->ConvertDocumentFormat(Format());
    // Saved into a file, the document goes by that file's name from now on, also when it was
    // untitled: the name is set before it is written, so that the file stores it and the
    // document opened from it later goes by it too. A failed save gives the old name back.
    const std::u16string oldName = document->Name();
    TNameBeforeSave renamed{document, oldName};
    if (fileGiven) {
        CStr fileName;
        target.FileName(&fileName);
        renamed.active = document->CheckName(fileName.ToUTF16());
    }
    bool moved = false;
    if (fileGiven) {
        moved = document->MoveToStream(written.stream.Get());
        // In update mode the document stays in its file: the new file holds it as last saved.
        // The document closes, the new file takes the target's place and is opened anew.
        if (!moved) {
            auto* stream = static_cast<TFileStream*>(written.stream.Get());
            stream->SetDeleteFile(false);
            // Only once the new file took the target's place is the document closed: a
            // failure leaves it open and the new file goes.
            target.Replace(written.spec, stream);
            written.kept = true;
            renamed.active = false;
            document->CloseDocument();
            written.stream.Clear(); // the file is let go before it is opened anew
            ReopenThroughTheApplication(target);
            TellFileWritten(target);
            return;
        }
    }
    try {
        if (templateGiven) {
            TValue value(kTypeBoolean, asTemplate ? 1 : 0);
            const int32_t status = document->SetProperty(kDocuPropStationery, &value, nullptr);
            if (status < 0) ThrowError(status);
        }
        document->HandleSave(message);
        if (!fileGiven) return;
        auto* stream = static_cast<TFileStream*>(written.stream.Get());
        stream->SetDeleteFile(false);
        // The new name reaches the disk with the folder that holds it.
        target.Replace(written.spec, stream);
    } catch (...) {
        if (moved) LeaveNewFile(document);
        throw;
    }
    written.kept = true;
    renamed.active = false;
    // The document lives in the file now, also when it took the place of another one.
    document->SetFile(target.FilePath());
    document->FileChanged(target.FilePath());
    TellFileWritten(target);
}
