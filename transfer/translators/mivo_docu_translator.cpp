#include "transfer/translators/mivo_docu_translator.h"

#include "components/component_list/component_list.h"
#include "components/kernel/mivo_component.h"
#include "core/kernel/buffer.h"
#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/memory_manager.h"
#include "core/kernel/message.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/transfer.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/number_text/arithmetic.h"
#include "core/number_text/date_time.h"
#include "core/persistence/cluster_item.h"
#include "core/persistence/docu_class_list.h"
#include "core/streams/file_stream.h"
#include "core/streams/item_stream.h"
#include "core/streams/temp_stream.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "host/kernel/tick_count.h"
#include "runtime/alerts/note_alert.h"
#include "runtime/application/application.h"
#include "runtime/application/threads/loom.h"
#include "runtime/application/threads/thread.h"
#include "runtime/hooks/scrap_service.h"
#include "runtime/application/undo/undoer.h"
#include "storage/item_containers/bento_container.h"
#include "storage/documents/docu_version.h"
#include "storage/documents/docu_scrap.h"
#include "storage/documents/document.h"
#include "storage/documents/mivo_document.h"
#include "storage/documents/mivo_scrap_document.h"
#include "transfer/files/file_palette_services.h"
#include "transfer/files/file_spec.h"
#include "transfer/files/file_list.h"
#include "transfer/translators/import_document.h"

#include <optional>
#include <string>
#include <vector>

TClass CMivoDocuTranslator::sClass(kCMivoDocuTranslatorClassTag, kCTranslatorClassTag, 0,
                                   &CMivoDocuTranslator::RegisterClass);

namespace {

// The creator and file type of the program's documents.
constexpr char kDocuFileType[] = "C#+D";
// Byte 28 of the header: a template.
constexpr uint8_t kLabelKindTemplate = 2;
constexpr int32_t kLabelKindOffset = 28;
constexpr int32_t kLabelHeaderBytes = 29;
// Byte 29 of the header: a stream on the file is being opened, a document is being read, a
// thumbnail is being built.
constexpr uint8_t kLabelStreamOpening = 0x1;
constexpr uint8_t kLabelDocumentReading = 0x2;
constexpr uint8_t kLabelThumbnailBuilding = 0x8;
// Permissions of opening: read and write (others may read), read only (others may read).
constexpr int16_t kOpenReadWrite = kPermReadWriteShareRead;
constexpr int16_t kOpenReadOnlyPermission = kPermReadShareRead;
// A file mode of the registry's file open.
constexpr int16_t kMatchFileOpen = 1;
// Persistent flag bit 0: a template.
constexpr uint16_t kPersTemplate = 0x1;
// The run-time document flag of a document made from a template.
constexpr uint16_t kDocuMadeFromTemplate = 0x80;
// The stationery property of documents.
constexpr uint32_t kPropStationery = 0x6783A;
// Containers up to this size are copied into memory, larger ones into a temporary file.
constexpr int32_t kTemplateCopyInMemory = 32000;
// The date style of a template document's name.
constexpr int kTemplateNameDateForm = 3;

// The change wish of a read-only document that is to be written.
constexpr uint32_t kChangeToWritable = 0x67847;
// The class of the stream a document travels in.
constexpr uint32_t kTransferDocumentClass = 0x1451042;

// The memory a translation needs before it starts: opening a file, reading transfer data,
// writing pieces.
constexpr int32_t kReserveOpenFile = 71680;
constexpr int32_t kReserveReadTransfer = 30720;
constexpr int32_t kReserveWritePieces = 51200;
// The cluster type of a document's root, and the clone kind of pieces written as a document.
constexpr uint32_t kDocumentClusterType = 0x6D042;
constexpr int kClonePiecesKind = 15;
// How components tear off from a template cloned: into the new document (copy, or clone way),
// then back to the template.
constexpr int kTearOffCloneWay = 0;
constexpr int kTearOffCopy = 1;
constexpr int kTearOffBack = 3;
constexpr int kTearOffFileCopy = 2;
// Components of this class are torn off even when unnamed.
constexpr uint32_t kClassPipeline = 0x146C042;
// A template with components of missing classes cannot be cloned.
constexpr int32_t kStatusTemplateClassesMissing = static_cast<int32_t>(0x8006D018);
// Opening through the translator list: files that a translator opens; its prompts by whether
// the message names a format.
constexpr uint16_t kMatchOpenFile = 0x4200;
constexpr int16_t kPromptOpenAny = 63;
constexpr int16_t kPromptOpenNamed = 64;
constexpr uint32_t kTypeOpenOptions = 0x34080;
// Find answers 0 instead of throwing when no translator matches.
constexpr uint16_t kFindQuietly = 0x01;
// A memory item holds pieces up to this size before the copy into the target.
constexpr uint32_t kElemWrittenPieces = 0x8A847;

// Gives a looked-up element back.
struct TElementHold {
    TValue* value;
    ~TElementHold() {
        if (value) value->Release();
    }
};

void ApplicationCaution(int16_t list, int32_t n, CStr* names) {
    if (!gApplication) return;
    TRecord record;
    if (names) {
        TValue value;
        value.Set(names, kCStrClassTag);
        record.AddElement(kElemDirectObject, &value, true);
    }
    gApplication->CautionUser(list, n, nullptr, &record, nullptr, nullptr);
}

CMivoDocuTranslator::TCaution sCaution = &ApplicationCaution;
CMivoDocuTranslator::TFunctionRecalc sFunctionRecalc = nullptr;

int32_t ErrorCodeOf(CException* e) {
    return CObject::IsA(e, kCErrorExceptionClassTag) ? static_cast<CErrorException*>(e)->ErrorCode()
                                                     : 0;
}

// The document of the file is in use, naming it.
CException* FileBusy(const TFileSpec& spec) {
    auto* busy = new CErrorException(kStatusDocuFileBusy);
    const std::string path = spec.NativePath();
    CStr* named = new CStr;
    named->Set(path.c_str(), static_cast<int32_t>(path.size()), kStrEncodingUTF8);
    busy->SetParamText(named);
    return busy;
}

// A failure to open the file's stream as the user learns of it: another open that forbids
// ours (another program holding the document) says the document is in use.
CException* AsOpenFailure(CException* e, const TFileSpec& spec) {
    if (ErrorCodeOf(e) != kFileSpecSharingViolation) return e;
    e->Release();
    return FileBusy(spec);
}

// How long an open waits for a close of the same file that runs on another thread: in steps,
// not by the clock, since tests may pin the tick count. The wait lasts while the close goes on;
// only steps in which it did nothing count against the bound, and a close that goes on past
// the longest wait is taken for one that runs in a circle.
constexpr uint32_t kCloseWaitStepMs = 20;
constexpr int32_t kCloseWaitSteps = 500;       // 10 seconds in which the close does nothing
constexpr int32_t kCloseWaitLongestTimes = 60; // 10 minutes of steps or more in all
int32_t sCloseWaitSteps = kCloseWaitSteps;

// A document whose close has begun is never handed out again: its windows are going and its
// container, which still holds the file, closes next. A close running on another thread (a
// user thread that waits on the main thread meanwhile) is waited for, giving up the run
// permission so that it can go on, until it has ended and let go of the file; one that runs
// on this very thread, or that stops going on (a long save still goes on), leaves the file in
// use.
void AwaitCloseOf(const TFileSpec& spec) {
    const TFilePath file = spec.FilePath();
    uint32_t seen = 0;
    int32_t idle = 0;
    const int64_t longest = int64_t{sCloseWaitSteps} * kCloseWaitLongestTimes;
    for (int64_t step = 0;; ++step) {
        bool onThisThread = false;
        uint32_t progress = 0;
        if (!CDocument::ClosingDocumentOf(file, &onThisThread, &progress)) return;
        CThread* self = gLoom ? gLoom->ThisThread() : nullptr;
        if (progress != seen) {
            seen = progress;
            idle = 0;
        }
        if (onThisThread || !self || !self->IsCurrentThread() || idle >= sCloseWaitSteps ||
            step >= longest)
            throw FileBusy(spec);
        ++idle;
        self->WaitTill(HostTickCount() + kCloseWaitStepMs);
    }
}

[[noreturn]] void ThrowMissingClasses(CStr* names) {
    auto* e = new CErrorException(kStatusClassesMissing);
    if (names) {
        names->AddRef();
        e->SetParamText(names);
    }
    throw static_cast<CException*>(e);
}

// A file's header byte at the offset, 0 when the file cannot be read or is shorter.
uint8_t HeaderByte(const TFileSpec& spec, int32_t offset) {
    try {
        TFileSpec file = spec;
        TempRef<TStream> stream;
        stream.Attach(file.Open(kMatchFileOpen));
        if (!stream) return 0;
        uint8_t header[kLabelHeaderBytes] = {};
        stream.Get()->SetPos(0);
        if (stream.Get()->ReadMax(kLabelHeaderBytes, header) < offset + 1) return 0;
        return header[offset];
    } catch (CException* e) {
        e->Release();
        return 0;
    }
}

// A folder, or a file without a container file in it, is refused before anything opens it for
// writing (the label flags of a document are written at once on opening). A file that cannot
// be read is left to the open, which reports why.
void RefuseWhatIsNoDocument(const TFileSpec& spec) {
    const std::string path = spec.NativePath();
    if (spec.IsDirectory()) ThrowErrorNaming(kStatusDocumentIsFolder, path.c_str());
    bool holds = true;
    try {
        TFileSpec file = spec;
        TempRef<TStream> stream;
        stream.Attach(file.Open(kOpenReadOnlyPermission));
        holds = CBentoContainer::HoldsContainer(stream.Get());
    } catch (CException* e) {
        if (e->IsA(kCMemoryExceptionClassTag)) throw;
        e->Release();
    }
    if (!holds) ThrowErrorNaming(kStatusNoDocumentFile, path.c_str());
}

uintptr_t DocuTranslateHandler(CObject* self, TMessage* message) {
    return static_cast<uint32_t>(static_cast<CMivoDocuTranslator*>(self)->Translate(message));
}

CObject* MakeDocuTranslator(uintptr_t registry) {
    return new CMivoDocuTranslator(reinterpret_cast<CBaseTranslators*>(registry));
}

// A container that is closed unless it was handed on.
struct TOpenContainer {
    CBentoContainer* container = nullptr;
    ~TOpenContainer() {
        if (!container) return;
        try {
            container->Close(true);
        } catch (CException* e) {
            e->Release();
        }
        container->Release();
    }
};

// The document of the container's root, with a reference; kStatusNotADocument without one.
CMivoDocument* RootDocument(CBentoContainer* container) {
    RItem root;
    container->RootItem(&root);
    if (root.IsEmpty()) ThrowError(kStatusNotADocument);
    RClusterItem cluster(root);
    CObject* head = *cluster;
    if (!CObject::IsA(head, kCMivoDocumentClassTag)) ThrowError(kStatusNotADocument);
    head->AddRef();
    return static_cast<CMivoDocument*>(head);
}

// Closes a document read or made here after a failure; the failure goes on.
void CloseAfterFailure(CMivoDocument* document) {
    if (!document) return;
    try {
        if (gApplication) gApplication->RemoveDocument(document);
        document->CloseDocument();
    } catch (CException* e) {
        e->Release();
    }
    document->Release();
}

// Reads the document of an open container and opens it: added to the application (which holds
// it), label bits 0 and 1 cleared. Answers it with a reference.
CMivoDocument* ReadAndAdd(CBentoContainer* container, uint16_t options) {
    CMivoDocument* document = RootDocument(container);
    try {
        if (options & kOpenForThumbnail) document->SetThumbnailFlag(true);
        // The application opens what it is given; without one it is opened here.
        if (gApplication)
            gApplication->AddDocument(document);
        else
            document->Opened(0);
        container->SetLabelFlags(kLabelStreamOpening | kLabelDocumentReading, 0, true);
    } catch (...) {
        CloseAfterFailure(document);
        throw;
    }
    return document;
}

struct TOpened {
    CMivoDocument* document = nullptr; // a reference
    bool missingClasses = false;
    TempRef<CStr> missingNames;
};

// Steps 4 and 5 of opening: the busy marks, the container and the document.
TOpened OpenContainer(TStream* stream, uint16_t options, bool writable) {
    if (options & kOpenRefuseBusy) {
        const uint8_t flags = CBentoContainer::LabelFlags(stream);
        if (flags & kLabelStreamOpening) ThrowError(kStatusLabelStreamOpening);
        if (flags & kLabelDocumentReading) ThrowError(kStatusLabelDocumentReading);
        if (flags & kLabelThumbnailBuilding) ThrowError(kStatusLabelThumbnailBuilding);
    }
    const bool marked = writable && CBentoContainer::HasLabelAtStart(stream);
    constexpr uint8_t kBusyMarks = kLabelStreamOpening | kLabelDocumentReading;
    const uint8_t marksBefore = marked ? CBentoContainer::LabelFlags(stream) & kBusyMarks : 0;
    if (marked) CBentoContainer::SetDocumentLabelFlag(stream, true);
    TOpenContainer open;
    TOpened opened;
    try {
        open.container = new CBentoContainer(nullptr, kDocuFileType);
        open.container->OpenOnStream(stream, writable, false, false);
        if (writable)
            open.container->SetLabelFlags(kLabelStreamOpening | kLabelDocumentReading,
                                          kLabelDocumentReading, true);
        CheckDocuVersionOnOpen(open.container, kProductCodeName);
        CStr* names = nullptr;
        CDocuClassList* classes = open.container->DocuClassList(&names);
        opened.missingNames.Attach(names);
        opened.missingClasses = classes && classes->NamedClassesMissing();
        opened.document = ReadAndAdd(open.container, options);
    } catch (...) {
        // A failed open leaves the busy marks as they were, also when the document's close
        // already closed the container: set ones would refuse the file for good.
        if (marked) {
            try {
                if (open.container && open.container->IsOpen())
                    open.container->SetLabelFlags(kBusyMarks, marksBefore, true);
                CBentoContainer::SetLabelFlagBits(stream, kBusyMarks, marksBefore);
            } catch (CException* e) {
                e->Release();
            }
        }
        throw;
    }
    // The document holds its container now; the holder's reference goes.
    open.container->Release();
    open.container = nullptr;
    return opened;
}

// The pattern of a template document's name (string 32 of list 3000).
std::u16string TemplateNamePattern() {
    TStringList list(kStrListDocuments, nullptr);
    list.Init();
    TempRef<CStr> text;
    text.Attach(list.GetNonEmptyString(kStrTemplateDocuName, nullptr));
    return text ? text.Get()->ToUTF16() : std::u16string(u"^0 ^1");
}

std::u16string FileNameOf(const TFilePath& path) {
    const std::string whole = path.PathString();
    const std::string::size_type slash = whole.rfind('/');
    CStr name((slash == std::string::npos ? whole : whole.substr(slash + 1)).c_str());
    return name.ToUTF16();
}

// Gives a message its tag back when the scope ends.
class TDocuTagSwap {
public:
    TDocuTagSwap(TMessage* m, uint32_t tag) : message(m), old(m->MessageTag()) {
        message->SetMessageTag(tag);
    }
    ~TDocuTagSwap() { message->SetMessageTag(old); }
    TDocuTagSwap(const TDocuTagSwap&) = delete;
    TDocuTagSwap& operator=(const TDocuTagSwap&) = delete;

private:
    TMessage* message;
    uint32_t old;
};

// The application opens files through the translator list: the translator that opens the
// file (the one the message names, else the best match) translates it, the request being the
// message itself re-tagged, or a new one.
CActor* OpenThroughTranslator(const TFilePath& file, TMessage* message, uint16_t flags) {
    TFileSpec spec;
    spec.SetNativePath(file.PathString());
    // A folder is no file that a translator reads: the program's own opening names it.
    if (spec.IsDirectory()) return CMivoDocuTranslator::OpenFile(spec, flags, message);
    CTranslators* registry = CTranslators::List();
    TMatchParams params;
    params.flags = kMatchOpenFile;
    params.listMask = 0xFFFF;
    params.SetFile(spec);
    TValue* format = message ? message->LookupElement(kElemChoicePosition) : nullptr;
    TElementHold holdFormat{format};
    const int32_t index = registry->Find(format, &params, gApplication, message,
                                         format ? kPromptOpenNamed : kPromptOpenAny,
                                         kStrListTranslatorPrompts, nullptr, 0, kFindQuietly);
    // A list without the program's own entries (none loaded yet) still opens its documents.
    if (index < 1) return CMivoDocuTranslator::OpenFile(spec, flags, message);
    TMessage* request = message;
    TempRef<TMessage> own;
    if (!request) {
        own.Attach(new TMessage(kMsgTranslate, gApplication));
        request = own.Get();
    }
    TValue options(kTypeOpenOptions, flags);
    request->SetElement(kElemOpenOptions, &options, true);
    TValue noResult;
    request->SetElement(kElemTranslateResult, &noResult, true);
    TValue fileValue;
    fileValue.Set(kFileSpecValueType, reinterpret_cast<uintptr_t>(new TFileSpec(spec)));
    request->SetElement(kElemTranslateFile, &fileValue, true);
    // A document the file is imported into is made by this open, in its making (see
    // MakeImportDocument): it ends as a new one, asking nothing on closing while nobody changed
    // it, and can be saved at once.
    TOpeningMakings makings;
    {
        TDocuTagSwap swap(request, kMsgTranslate);
        const int32_t status = registry->Translate(&params, index, request, true);
        if (status < 0) ThrowError(status);
    }
    TValue* result = request->LookupElement(kElemTranslateResult);
    TElementHold holdResult{result};
    CObject* opened =
        result && TToken::IsToken(result) ? static_cast<TToken*>(result)->Object() : nullptr;
    if (!CObject::IsA(opened, kCActorClassTag)) return nullptr;
    opened->AddRef(); // for the caller
    return static_cast<CActor*>(opened);
}

void ProgramFileType(TFileType* type, bool asTemplate) {
    *type = asTemplate ? sMivoStationaryType : sMivoDocumentType;
}

struct TInstallOpenDocumentWay {
    TInstallOpenDocumentWay() {
        CApplication::SetOpenDocumentWay(&OpenThroughTranslator);
        CMivoDocument::TDocumentServices services = CMivoDocument::DocumentServices();
        services.fileType = &ProgramFileType;
        CMivoDocument::SetDocumentServices(services);
    }
} sInstallOpenDocumentWay;

} // namespace

int32_t SetCloseWaitStepsForTesting(int32_t steps) {
    const int32_t before = sCloseWaitSteps;
    sCloseWaitSteps = steps;
    return before;
}

CMivoDocuTranslator::TFunctionRecalc
CMivoDocuTranslator::SetFunctionRecalc(TFunctionRecalc recalc) {
    TFunctionRecalc before = sFunctionRecalc;
    sFunctionRecalc = recalc;
    return before;
}

CMivoDocuTranslator::TCaution CMivoDocuTranslator::SetCaution(TCaution caution) {
    TCaution before = sCaution;
    sCaution = caution;
    return before;
}

void CMivoDocuTranslator::RegisterClass() {
    const int32_t maker = RegisterMaker(sClass.tag, &MakeDocuTranslator);
    gConstructorList->AddParameter(maker, kElemTranslatorRegistry, kTypeTranslatorRegistry, 0, 4,
                                   0);
    RegisterMessageMethod(&sClass, kMsgTranslate, &DocuTranslateHandler);
}

bool CMivoDocuTranslator::MatchOne(TMatchParams* params, int32_t, uint16_t options,
                                   TBuffer* buffer) {
    if (!params || !params->file) return false;
    uint8_t kind = 0;
    if (buffer && buffer->Size() >= kLabelHeaderBytes)
        kind = buffer->Data()[kLabelKindOffset];
    else
        kind = HeaderByte(*params->file, kLabelKindOffset);
    if (kind == kLabelKindTemplate) return !(options & kMatchNoTemplates);
    return !(options & kMatchNoDocuments);
}

int32_t CMivoDocuTranslator::Translate(TMessage* message) {
    if (!message) return kStatusNotADocument;
    TValue* modeValue = message->LookupElement(kElemTranslateFlags);
    const auto mode = static_cast<uint16_t>(modeValue ? modeValue->GetIndex() : 0);
    if (modeValue) modeValue->Release();
    CMivoDocument* document = nullptr;
    switch (mode & kDocuTranslateModeMask) {
    case kDocuTranslateOpenFile: {
        TValue* fileValue = message->LookupElement(kElemTranslateFile);
        TElementHold holdFile{fileValue};
        if (!fileValue || fileValue->Type() != kFileSpecValueType || !fileValue->payload)
            return kStatusNotADocument;
        TValue* optionsValue = message->LookupElement(kElemOpenOptions);
        const auto options = static_cast<uint16_t>(optionsValue ? optionsValue->GetIndex() : 0);
        if (optionsValue) optionsValue->Release();
        document = OpenFile(*reinterpret_cast<TFileSpec*>(fileValue->payload), options, message);
        break;
    }
    case kDocuTranslateFromTransfer: {
        TValue* data = message->LookupElement(kElemTranslateTransfer);
        TElementHold holdData{data};
        auto* channel = data ? reinterpret_cast<CObject*>(data->payload) : nullptr;
        if (!CObject::IsA(channel, CTransfer::sClass.tag)) ThrowError(kStatusNotADocument);
        TempRef<CObject> scrap;
        scrap.Attach(ReadTransfer(static_cast<CTransfer*>(channel)));
        // The answer holds the stand-in (and so the document) until the caller lets it go.
        TToken result(scrap.Get(), nullptr);
        result.UseRealUseCount(true);
        message->SetElement(kElemTranslateResult, &result, true);
        return 0;
    }
    case kDocuTranslateWritePieces: {
        TValue* tokens = message->LookupElement(kElemWrittenPieces);
        TElementHold holdTokens{tokens};
        TValue* fileValue = message->LookupElement(kElemTranslateTargetFile);
        TElementHold holdFile{fileValue};
        TValue* streamValue = message->LookupElement(kElemTranslateTargetObject);
        TElementHold holdStream{streamValue};
        const TFileSpec* file =
            fileValue && fileValue->Type() == kFileSpecValueType && fileValue->payload
                ? reinterpret_cast<const TFileSpec*>(fileValue->payload)
                : nullptr;
        CObject* target = streamValue ? streamValue->ObjectPayload() : nullptr;
        auto* stream = dynamic_cast<TStream*>(target);
        // Pieces of anything but a product document are not this translator's.
        if (!PiecesDocument(tokens)) return kStatusNotADocument;
        WritePieces(tokens, file, stream, message);
        return 0;
    }
    default:
        return kStatusNotADocument;
    }
    TempRef<CMivoDocument> hold;
    hold.Attach(document);
    TToken result(document, nullptr);
    message->SetElement(kElemTranslateResult, &result, true);
    return 0;
}

CObject* CMivoDocuTranslator::ReadTransfer(CTransfer* channel) {
    gMemManager.CheckMemoryReserve(0, kReserveReadTransfer, 0);
    TempRef<CObject> stream;
    stream.Attach(channel->GetStream(kTransferDocumentClass, 0));
    auto* data = dynamic_cast<TStream*>(stream.Get());
    if (!data) ThrowError(kStatusNotADocument);
    TempRef<CMivoDocument> document;
    document.Attach(OpenTransferStream(data));
    // The stand-in holds the document and closes it when it goes.
    return new CDocuScrap(document.Get());
}

namespace {

// The tokens of a value: itself when it is one, else the tokens of its list (each with a
// reference).
std::vector<TValue*> TokensOf(const TValue* value) {
    std::vector<TValue*> tokens;
    if (!value) return tokens;
    if (TToken::IsToken(value)) {
        tokens.push_back(new TToken(*static_cast<const TToken*>(value)));
        return tokens;
    }
    const int32_t n = TValueList::CountOf(value);
    for (int32_t i = 1; i <= n; ++i) {
        TValue* element = static_cast<const TValueList*>(value)->NthElement(i);
        if (element && TToken::IsToken(element))
            tokens.push_back(element);
        else if (element)
            element->Release();
    }
    return tokens;
}

struct TTokensHold {
    std::vector<TValue*> tokens;
    ~TTokensHold() {
        for (TValue* t : tokens)
            t->Release();
    }
};

// A piece cloned into the document being written: a clone of a component heads a cluster of
// its own and is entered in the component list (it is not deleted when unused); answers a token
// for the clone.
TToken ClonePieceInto(CMivoDocument* document, const TToken& token) {
    CObject* object = *token;
    if (!object) ThrowError(kStatusNotADocument);
    auto* store = dynamic_cast<IClusterStore*>(document->Container());
    if (!store) ThrowError(kStatusNotADocument);
    CObject* placeholder = nullptr;
    RClusterItem cluster(store, &placeholder, object->Class()->tag, 1);
    TClonePB block;
    block.kind = static_cast<int16_t>(kClonePiecesKind);
    block.value1 = kClonePurposePiece;
    block.destination = placeholder;
    CObject* clone = nullptr;
    try {
        clone = object->Clone(&block);
    } catch (...) {
        if (placeholder) placeholder->Release();
        cluster.DeleteCluster();
        throw;
    }
    if (!clone) {
        if (placeholder) placeholder->Release();
        cluster.DeleteCluster();
        ThrowError(kStatusNotADocument); // a piece that cannot be copied
    }
    cluster.SetClusterHead(clone, &placeholder);
    TToken made(clone, nullptr);
    clone->Release(); // the cluster holds it
    document->AddComponentItem(cluster);
    if (auto* list = static_cast<CComponentList*>(document->ComponentList())) {
        const int32_t index = list->IndexOfItem(cluster);
        if (index > 0)
            list->SetComponentFlags(
                index, static_cast<uint16_t>(list->ComponentFlags(index) & ~kCompAutoDelete));
    }
    return made;
}

// The clipboard document whose pieces the tokens name when the application's clipboard holds
// exactly those pieces of it (no reference), else null.
CMivoScrapDocu* ClipboardHolding(CMivoDocument* source, const std::vector<TValue*>& tokens) {
    if (!source->IsScrap()) return nullptr;
    TempRef<IScrapService> clipboard(
        static_cast<IScrapService*>(FindScrapService(IID_IScrapService)));
    if (!clipboard) return nullptr;
    // The scrap itself: its data are the piece it holds, not the clipboard document.
    TempRef<CObject> scrap;
    scrap.Attach(clipboard->AcquireScrap());
    if (!CObject::IsA(scrap.Get(), kCDocuScrapClassTag) ||
        static_cast<CDocuScrap*>(scrap.Get())->RealScrap() != source)
        return nullptr;
    auto* document = static_cast<CMivoScrapDocu*>(source);
    std::vector<const TToken*> named;
    for (TValue* t : tokens)
        named.push_back(static_cast<const TToken*>(t));
    return document->HoldsPiece(named) ? document : nullptr;
}

// Copies the whole of the document's container stream into the target (its position kept).
void CopyContainerOf(CMivoDocument* document, TStream* target) {
    CBentoContainer* bento = document->Bento();
    TStream* from = bento ? bento->Stream() : nullptr;
    if (!from) ThrowError(kStatusNotADocument);
    const int32_t keep = from->GetPos();
    from->SetPos(0);
    try {
        from->Copy(from->EoF(), target);
    } catch (...) {
        from->SetPos(keep);
        throw;
    }
    from->SetPos(keep);
}

} // namespace

CMivoDocument* CMivoDocuTranslator::PiecesDocument(const TValue* tokensValue) {
    TTokensHold tokens{TokensOf(tokensValue)};
    if (tokens.tokens.empty()) return nullptr;
    CObject* first = *static_cast<const TToken&>(*tokens.tokens.front());
    CDocument* owner = first ? first->SearchDocument() : nullptr;
    return CObject::IsA(owner, kCMivoDocumentClassTag) ? static_cast<CMivoDocument*>(owner)
                                                       : nullptr;
}

void CMivoDocuTranslator::WritePieces(const TValue* tokensValue, const TFileSpec* file,
                                      TStream* stream, TMessage* message) {
    TTokensHold tokens{TokensOf(tokensValue)};
    CMivoDocument* source = PiecesDocument(tokensValue);
    if (!source) ThrowError(kStatusNotADocument);
    TempRef<TStream> target;
    if (file) {
        TFileSpec spec = *file;
        TFileType type;
        source->GetFileType(&type, nullptr, nullptr);
        spec.SetFileType(type, 0, nullptr);
        target.Attach(spec.Create(true, kOpenReadWrite));
        // Until the pieces are written whole the new file goes with its stream, and a file it
        // is to replace stays as it was.
        static_cast<TFileStream*>(target.Get())->SetDeleteFile(true);
    } else {
        if (!stream) ThrowError(kStatusNotADocument);
        // What the clipboard holds already goes as it is.
        if (CMivoScrapDocu* clipboard = ClipboardHolding(source, tokens.tokens)) {
            CopyContainerOf(clipboard, stream);
            return;
        }
        stream->AddRef();
        target.Attach(stream);
    }
    gMemManager.CheckMemoryReserve(0, kReserveWritePieces, 0);
    // A stream that cannot go back gets the document built in memory and copied.
    const bool inMemory = (target.Get()->StreamFlags() & kStreamNoPositioning) != 0;
    TempRef<TStream> built;
    if (inMemory)
        built.Attach(new TTempStream);
    else {
        target.Get()->AddRef();
        built.Attach(target.Get());
    }
    TOpenContainer open;
    open.container = new CBentoContainer(nullptr, kDocuFileType);
    open.container->OpenNew(built.Get());
    CObject* placeholder = nullptr;
    RClusterItem root(open.container, &placeholder, kDocumentClusterType, 1);
    CMivoDocument* document =
        file ? new CMivoDocument(placeholder, true) : new CMivoScrapDocu(placeholder);
    root.SetClusterHead(document, &placeholder);
    open.container->SetRootItem(root.Item().Record());
    // The cluster holds the document; this reference is given back when it is closed.
    try {
        document->SetInheritDocu(source);
        document->StdInit(true, false);
        document->CloneControl(kCloneStepOpen, kClonePiecesKind, message);
        std::vector<TToken> made;
        try {
            for (TValue* token : tokens.tokens)
                made.push_back(ClonePieceInto(document, *static_cast<TToken*>(token)));
        } catch (...) {
            document->CloneControl(kCloneStepFailed, kClonePiecesKind, message);
            throw;
        }
        document->CloneControl(kCloneStepDone, kClonePiecesKind, message);
        if (document->IsScrap()) static_cast<CMivoScrapDocu*>(document)->SetScrapPiece(made);
        document->KillUndo();
        gClassList->FlattenCluster(&root);
        document->DocuIncDirty();
        TMessage save(kMsgSaveRequest, nullptr);
        document->HandleSave(&save);
        if (inMemory) {
            TStream* from = built.Get();
            const int32_t keep = from->GetPos();
            from->SetPos(0);
            from->Copy(from->EoF(), target.Get());
            from->SetPos(keep);
        }
    } catch (...) {
        root = RClusterItem();
        CloseAfterFailure(document);
        throw;
    }
    root = RClusterItem();
    document->CloseDocument();
    document->Release();
    open.container->Release(); // written: nothing is left to close
    open.container = nullptr;
    if (file) static_cast<TFileStream*>(target.Get())->SetDeleteFile(false);
}

CMivoDocument* CMivoDocuTranslator::OpenFile(const TFileSpec& spec, uint16_t options,
                                             TMessage* message) {
    bool asItself = (options & kOpenTemplateAsItself) != 0;
    if (message) {
        if (TValue* v = message->LookupElement(kElemOpenTemplateAsItself)) {
            try {
                asItself = asItself || v->GetBoolean();
            } catch (CException* e) {
                e->Release();
            }
            v->Release();
        }
    }
    AwaitCloseOf(spec);
    // A document of the file that is open already.
    if (gApplication) {
        CActor* open = gApplication->FindDocument(spec.FilePath(), 0);
        if (CObject::IsA(open, kCMivoDocumentClassTag)) {
            auto* document = static_cast<CMivoDocument*>(open);
            // Still listed with its close begun: a close that failed holds the file yet.
            if (document->AboutToBeClosed()) throw FileBusy(spec);
            if ((options & kOpenNeedsWriting) && document->ReadOnly())
                document->WantChange(kChangeToWritable, options, nullptr);
            // A template that is open already is used by cloning it; it stays open.
            if ((document->PersFlags() & kPersTemplate) && !asItself)
                return CloneFromTemplate(document, message);
            document->AddRef();
            return document;
        }
    }
    RefuseWhatIsNoDocument(spec);
    gMemManager.CheckMemoryReserve(0, kReserveOpenFile, 0);
    TKeepSafetyHandle keepSafety;
    const bool readOnlyWanted = (options & kOpenReadOnly) && !(options & kOpenRefuseBusy);
    int16_t permission = readOnlyWanted ? kOpenReadOnlyPermission : kOpenReadWrite;
    // The file browser learns of the file in use until it is read (not for a thumbnail it
    // builds itself): its thumbnail queues pause meanwhile.
    std::optional<TToldFileUse> told;
    if (!(options & kOpenForThumbnail)) told.emplace(spec, permission);
    TempRef<CException> note;
    TFileSpec file = spec;
    TempRef<TStream> stream;
    try {
        stream.Attach(file.Open(permission));
    } catch (CException* e) {
        if (e->IsA(kCMemoryExceptionClassTag)) throw;
        CException* failure = AsOpenFailure(e, spec);
        if (options & (kOpenReadOnly | kOpenNeedsWriting)) throw failure;
        note.Attach(failure);
        permission = kOpenReadOnlyPermission;
        try {
            stream.Attach(file.Open(permission));
        } catch (CException* again) {
            // Reading forbids others to write: a file that another program holds for writing
            // cannot be had read only either, and is in use.
            if (again->IsA(kCMemoryExceptionClassTag)) throw;
            throw AsOpenFailure(again, spec);
        }
    }
    bool writable = permission == kOpenReadWrite;
    TOpened opened = OpenContainer(stream.Get(), options, writable);
    stream.Clear(); // the container holds it
    CMivoDocument* document = opened.document;
    try {
        document->SetChangeCount(0);
        const bool isTemplate = (document->PersFlags() & kPersTemplate) != 0;
        if (!isTemplate || asItself) {
            if (opened.missingClasses) {
                if (!(options & kOpenSilently))
                    sCaution(kStrListDocuments, kCautionMissingClasses, opened.missingNames.Get());
                if (writable) {
                    // Stored again, the document would lose what the missing classes hold:
                    // it is read again from a read-only container.
                    CMivoDocument* writableOne = document;
                    document = nullptr;
                    if (gApplication) gApplication->RemoveDocument(writableOne);
                    writableOne->CloseDocument();
                    writableOne->Release();
                    writable = false;
                    TFileSpec again = spec;
                    TempRef<TStream> readOnly;
                    readOnly.Attach(again.Open(kOpenReadOnlyPermission));
                    document = OpenContainer(readOnly.Get(), options, false).document;
                }
            } else if (note && !(options & kOpenSilently)) {
                TempRef<CStr> reason;
                reason.Attach(note.Get()->ErrorText(message, kAlertBare));
                TStringList list(kStrListDocuments, nullptr);
                list.Init();
                TempRef<CStr> text;
                text.Attach(list.GetString(kStrOpenedReadOnly, nullptr));
                if (text) {
                    if (reason) text.Get()->ReplaceParam(reason.Get(), 1);
                    text.Get()->ProcessParams(nullptr, nullptr, nullptr, 0);
                    PostDocumentNote(text.Get());
                }
            }
        } else {
            if (opened.missingClasses) ThrowMissingClasses(opened.missingNames.Get());
            CMivoDocument* made = nullptr;
            if (document->PersFlags() & kPersCloneWay) {
                made = CloneFromTemplate(document, message);
                // Opened only to be cloned: the template closes again.
                CloseAfterFailure(document);
            } else {
                made = NewFromTemplate(document);
                document->Release();
            }
            document = made;
        }
    } catch (...) {
        CloseAfterFailure(document);
        throw;
    }
    return document;
}

CMivoDocument* CMivoDocuTranslator::OpenTransferStream(TStream* stream) {
    TOpenContainer open;
    open.container = new CBentoContainer(nullptr, kDocuFileType);
    open.container->OpenOnStream(stream, false, false, false);
    CheckDocuVersionOnOpen(open.container, kProductCodeName);
    CStr* names = nullptr;
    CDocuClassList* classes = open.container->DocuClassList(&names);
    TempRef<CStr> missing;
    missing.Attach(names);
    if (classes && classes->NamedClassesMissing()) ThrowMissingClasses(missing.Get());
    CMivoDocument* document = RootDocument(open.container);
    try {
        document->Opened(0);
    } catch (...) {
        CloseAfterFailure(document);
        throw;
    }
    open.container->Release();
    open.container = nullptr;
    return document;
}

namespace {

// The name of a document made from the template: the date and time, with the template's name.
std::u16string NameFromTemplate(CMivoDocument* templateDocument) {
    CBentoContainer* bento = templateDocument->Bento();
    if (!bento) ThrowError(kStatusNotADocument);
    std::u16string fileName = FileNameOf(templateDocument->File());
    {
        CStr own;
        if (const CStr* named = bento->Name(&own)) fileName = named->ToUTF16();
    }
    return CMivoDocuTranslator::DatedCopyName(fileName, templateDocument->ScanControlChars());
}

// Tells each component of the document that is named, or is a pipeline, to tear off.
void TearOffComponents(CMivoDocument* document, CDocument* other, int mode) {
    auto* list = static_cast<CComponentList*>(document->ComponentList());
    if (!list) return;
    for (int32_t i = 1; i <= list->Count(); ++i) {
        if (!list->ComponentValid(i)) continue;
        if ((list->ComponentFlags(i) & kCompUnnamed) && list->ComponentClassAt(i) != kClassPipeline)
            continue;
        CObject* component = list->ComponentObjectAt(i);
        if (CObject::IsA(component, kCMivoComponentClassTag))
            static_cast<CMivoComponent*>(component)->TearOff(other, mode);
    }
}

// The template's file as the new document's library file: entered in its file list (when the
// template has a file and the document a file list).
void EnterLibraryFile(CMivoDocument* document, const TFilePath& templateFile) {
    if (!templateFile.Valid()) return;
    CFileList* files = document->FileList(true);
    if (!files) return;
    TFileSpec spec;
    spec.SetNativePath(templateFile.PathString());
    // The document holds the entry through its library file; the use Create gave goes back.
    const int32_t index = files->Create(spec, kFileKindLibrary);
    document->SetLibraryFile(index);
    files->DeleteAt(index);
}

// The template's own file (empty when it has none).
TFilePath TemplateFileOf(CMivoDocument* templateDocument) {
    TFilePath file;
    if (!templateDocument->GetFile(&file)) return TFilePath();
    return file;
}

// The last steps of a document made from a template, in its making: no template any more, the
// functions that depend on how it was made recalculated, the template's master lock and
// password.
void FinishFromTemplate(CMivoDocument* document, uint8_t masterLock,
                        const std::u16string& password) {
    TValue notTemplate(kTypeBoolean, 0);
    document->SetProperty(kPropStationery, &notTemplate, nullptr);
    document->SetPersFlags(static_cast<uint16_t>(document->PersFlags() & ~kPersTemplate));
    if (sFunctionRecalc) {
        sFunctionRecalc(document, kFunctionCreationDate);
        sFunctionRecalc(document, kFunctionTemplateDocument);
    }
    document->SynchronizeFile();
    document->SetMasterLock(masterLock);
    document->SetMasterLockPassword(password);
}

} // namespace

CMivoDocument* CMivoDocuTranslator::CloneFromTemplate(CMivoDocument* templateDocument,
                                                      TMessage* message) {
    CBentoContainer* bento = templateDocument->Bento();
    if (!bento) ThrowError(kStatusNotADocument);
    {
        CStr* names = nullptr;
        CDocuClassList* classes = bento->DocuClassList(&names);
        TempRef<CStr> missing;
        missing.Attach(names);
        if (classes && classes->NamedClassesMissing()) ThrowError(kStatusTemplateClassesMissing);
    }
    gMemManager.CheckMemoryReserve(0, kReserveOpenFile, 0);
    TKeepSafetyHandle keepSafety;
    const uint8_t masterLock = templateDocument->MasterLock();
    const std::u16string password = templateDocument->MasterLockPassword();
    const std::u16string name = NameFromTemplate(templateDocument);
    const TFilePath templateFile = TemplateFileOf(templateDocument);

    TempRef<TStream> memory;
    memory.Attach(new TTempStream);
    TOpenContainer open;
    open.container = new CBentoContainer(nullptr, kDocuFileType);
    open.container->OpenNew(memory.Get());
    CObject* placeholder = nullptr;
    RClusterItem root(open.container, &placeholder, kDocumentClusterType, 1);
    auto* document = new CMivoDocument(placeholder, true);
    root.SetClusterHead(document, &placeholder);
    open.container->SetRootItem(root.Item().Record());
    gClassList->FlattenCluster(&root);
    // The document's cluster keeps its container from here on; a failure closes the document.
    open.container->Release();
    open.container = nullptr;
    root = RClusterItem();
    try {
        // Listed and torn off from the template in its making: it ends as a new one.
        const TDocumentMaking making(document);
        document->CheckName(name);
        document->SetDocuFlag(kDocuMadeFromTemplate, true);
        EnterLibraryFile(document, templateFile);
        document->InitFromDocument(templateDocument, message);
        if (gApplication)
            gApplication->AddDocument(document);
        else
            document->Opened(0);
        const int mode =
            (templateDocument->PersFlags() & kPersCloneWay) ? kTearOffCloneWay : kTearOffCopy;
        document->CloneControl(kCloneStepOpen, CMivoDocument::kCloneKindTemplate, message);
        try {
            TearOffComponents(templateDocument, document, mode);
        } catch (...) {
            document->CloneControl(kCloneStepFailed, CMivoDocument::kCloneKindTemplate, message);
            throw;
        }
        document->CloneControl(kCloneStepDone, CMivoDocument::kCloneKindTemplate, message);
        TearOffComponents(document, templateDocument, kTearOffBack);
        FinishFromTemplate(document, masterLock, password);
    } catch (...) {
        CloseAfterFailure(document);
        throw;
    }
    return document;
}

CMivoDocument* CMivoDocuTranslator::NewFromTemplate(CMivoDocument* templateDocument) {
    const std::u16string name = NameFromTemplate(templateDocument);
    const TFilePath templateFile = TemplateFileOf(templateDocument);
    CBentoContainer* bento = templateDocument->Bento();
    const uint8_t masterLock = templateDocument->MasterLock();
    const std::u16string password = templateDocument->MasterLockPassword();
    CMivoDocument* document = nullptr;
    if (bento->UpdateMode()) {
        // A read-only template stays as it is: its file is copied and the copy opened.
        TStream* source = bento->Stream();
        const int32_t keep = source->GetPos();
        const int32_t size = source->EoF();
        TempRef<TStream> copy;
        if (size <= kTemplateCopyInMemory) {
            copy.Attach(new TTempStream);
        } else {
            TFileSpec temp;
            CStr tempName(name.c_str());
            copy.Attach(temp.CreateTempFile(&tempName, kPermReadWriteOnly));
        }
        source->SetPos(0);
        source->Copy(size, copy.Get());
        source->SetPos(keep);
        if (gApplication) gApplication->RemoveDocument(templateDocument);
        templateDocument->CloseDocument();
        TOpenContainer open;
        open.container = new CBentoContainer(nullptr, kDocuFileType);
        open.container->OpenOnStream(copy.Get(), true, true, false);
        document = ReadAndAdd(open.container, 0);
        open.container->Release();
        open.container = nullptr;
    } else {
        std::string utf8 = CStr(name.c_str()).ToUTF8();
        bento->MoveContentsTo(nullptr, utf8.c_str());
        templateDocument->AddRef();
        document = templateDocument;
    }
    try {
        // Listed already, it is made from the template in its making: it ends as a new one.
        const TDocumentMaking making(document);
        document->CheckName(name);
        document->SetDocuFlag(kDocuMadeFromTemplate, true);
        EnterLibraryFile(document, templateFile);
        document->SetDocuDate(VHDateTime());
        TearOffComponents(document, document, kTearOffFileCopy);
        FinishFromTemplate(document, masterLock, password);
    } catch (...) {
        CloseAfterFailure(document);
        throw;
    }
    return document;
}

std::u16string CMivoDocuTranslator::DatedCopyName(const std::u16string& fileName,
                                                  TScanValueInfo* settings) {
    std::u16string dateText;
    TempRef<CStr> date;
    date.Attach(
        TArithmetic::SecondsToSystemText(VHDateTime() / 86400.0, kTemplateNameDateForm, settings));
    if (date) dateText = date.Get()->ToUTF16();
    return CMivoDocument::TemplateDocuName(TemplateNamePattern(), dateText, fileName);
}

bool CMivoDocuTranslator::ReadsFile(const TFileSpec& file) {
    CTranslators* registry = CTranslators::List();
    if (!registry) return false;
    TMatchParams params;
    params.flags = kMatchOpenFile;
    params.listMask = 0xFFFF;
    params.SetFile(file);
    try {
        if (registry->Lookup(&params) < 1 || !params.matchList) return false;
    } catch (CException* e) {
        e->Release(); // a file that cannot be read is no document of ours
        return false;
    }
    for (const int32_t index : *params.matchList)
        if (index > 0 && registry->Header(index).classId == kCMivoDocuTranslatorClassTag)
            return true;
    return false;
}

// ---- the import translators' requests ----

namespace {

constexpr uint32_t kPropImportDocumentName = 512026;

} // namespace

int8_t RequestBoolean(TMessage* request, uint32_t key) {
    TempRef<TValue> held(request->LookupParameter(key, kTypeBoolean));
    if (!held) return -1;
    return held->payload ? 1 : 0;
}

int32_t RequestInteger(TMessage* request, uint32_t key, int32_t otherwise) {
    TempRef<TValue> held(request->LookupElement(key));
    if (!held || held->IsEmpty()) return otherwise;
    return static_cast<int32_t>(static_cast<int16_t>(held->payload));
}

uint32_t RequestWord(TMessage* request, uint32_t key, uint32_t otherwise) {
    TempRef<TValue> held(request->LookupElement(key));
    if (!held || held->IsEmpty()) return otherwise;
    return static_cast<uint32_t>(held->payload);
}

namespace {

// The target's property that says it takes an import without a caution.
constexpr uint32_t kPropTargetTakesImport = 0x145490A;
// Handing the sheet over: the target's placement message, and opening a new document's sheet.
constexpr uint32_t kPropSheetPlaced = 0x145483A;
constexpr uint32_t kMsgPlaceComponent = 512020;
constexpr uint32_t kElemPlaceTarget = 0x3B017;
constexpr uint32_t kElemPlaceSheet = 0x7D017;
constexpr uint32_t kTypePlacement = 243840;
constexpr uint32_t kMsgOpenComponent = 512132;
constexpr uint16_t kImportIntoTarget = 0x0080;
constexpr uint16_t kImportOpenAsNew = 0x0200;
constexpr uint16_t kImportModeMask = 0x0280;

} // namespace

int16_t NewSheetPlacement(int16_t requested) {
    constexpr int16_t kRefill = 25, kRefillAgain = 26;
    constexpr int16_t kPlacedRefill = 5, kPlacedRefillAgain = 6, kPlacedOther = 10;
    return requested == kRefill        ? kPlacedRefill
           : requested == kRefillAgain ? kPlacedRefillAgain
                                       : kPlacedOther;
}

void CautionImportTarget(TMessage* request, TToken* target, bool takesComponent, int16_t caution,
                         CDomain* domain) {
    if (!takesComponent && RequestBoolean(request, kElemImportWarned) != 1 && target) {
        TValue takes;
        int32_t status = -1;
        try {
            status = target->GetProperty(kPropTargetTakesImport, &takes, 0, false);
        } catch (CException* e) {
            // A target that cannot say is cautioned about like one that holds data.
            if (dynamic_cast<CCancelException*>(e)) throw;
            e->Release();
        }
        if ((status < 0 || !takes.payload) && gApplication)
            gApplication->CautionUser(caution, 1, domain, nullptr, target->Object(), nullptr);
    }
    TValue warned(kTypeBoolean, uintptr_t(1));
    request->SetElement(kElemImportWarned, &warned, true);
}

void HandOverImportedSheet(TMessage* request, uint16_t flags, TToken* target, bool takesComponent,
                           TToken* sheet, TToken* document, int16_t placement) {
    const uint16_t mode = flags & kImportModeMask;
    if ((flags & kImportIntoTarget) && takesComponent && target && target->Object()) {
        TValue on(kTypeBoolean, uintptr_t(1));
        sheet->SetProperty(kPropSheetPlaced, &on, 0);
        TempRef<TMessage> place(
            static_cast<TMessage*>(request->Clone(nullptr, kMsgPlaceComponent, 0u)));
        place->SetElement(kElemPlaceTarget, target, true);
        place->SetElement(kElemPlaceSheet, sheet, true);
        TValue where(kTypePlacement, uintptr_t(static_cast<uint16_t>(placement)));
        place->SetElement(kElemImportPlacement, &where, true);
        const int32_t status = target->Object()->Message(place.Get());
        if (status < 0) ThrowError(status);
    } else if (mode == kImportOpenAsNew && sheet->Object()) {
        TempRef<TMessage> open(new TMessage(kMsgOpenComponent, nullptr));
        open->SetElement(kElemPlaceTarget, sheet, true);
        try {
            sheet->Object()->Message(open.Get());
        } catch (CException* e) {
            if (dynamic_cast<CCancelException*>(e)) throw;
            e->Release();
        }
    }
    TempRef<TValue> result(request->LookupElement(kElemTranslateResult));
    if (result)
        request->SetElement(kElemTranslateResult, mode == kImportIntoTarget ? sheet : document,
                            true);
}

TToken CreateImportDocument(CTranslator* translator, const TFileSpec& file, int32_t missingStatus) {
    TToken document;
    if (!MakeImportDocument(&document)) ThrowError(missingStatus);
    TempRef<CStr> name(new CStr());
    translator->GetDocName(&file, name.Get());
    if (!name->IsEmpty()) {
        TValue named;
        named.Set(name.Get(), kTypeCStr);
        document.Object()->SetProperty(kPropImportDocumentName, &named, nullptr);
    }
    return document;
}

void PostFailedFormulasNote(TNoteAlert* notes, int32_t count, CDomain* domain) {
    constexpr int32_t kItemLead = 2, kItemNote = 3;
    if (!notes || count <= 0) return;
    TempRef<CStr> text(ResGetString(kStrListImportFormulaNote, kItemNote, nullptr, domain));
    if (!text) return;
    TempRef<CStr> number(new CStr(count));
    TempRef<CStr> lead(ResGetString(kStrListImportFormulaNote, kItemLead, nullptr, domain));
    text->ReplaceParam(number.Get(), 0);
    if (lead) text->ReplaceParam(lead.Get(), 1);
    notes->PostNote(text.Get(), 0);
}
