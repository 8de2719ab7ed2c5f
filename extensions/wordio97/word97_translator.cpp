#include "extensions/wordio97/word97_translator.h"

#include "components/kernel/containers.h"
#include "components/kernel/mivo_component.h"
#include "components/styles/draw_style_list.h"
#include "components/styles/draw_styles.h"
#include "components/styles/style.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/data_exchange.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/script_services.h"
#include "core/kernel/storage_item.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/transfer.h"
#include "core/kernel/value.h"
#include "core/numeric/twips.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "extensions/wordio97/module_entry.h"
#include "extensions/wordio97/word97_reader.h"
#include "extensions/wordio97/word97_text_access.h"
#include "layout/import/import_pages.h"
#include "layout/pages/page.h"
#include "runtime/application/actors/actor.h"
#include "runtime/application/application.h"
#include "storage/documents/mivo_document.h"
#include "text/text_access/text_access.h"
#include "transfer/files/file_spec.h"
#include "transfer/ole/ole_manager.h"
#include "transfer/ole/ole_storage.h"
#include "transfer/tokens/token_data.h"
#include "transfer/translators/mivo_docu_translator.h"
#include "transfer/translators/text_import.h"
#include "ui/progress/progress.h"
#include "ui/views/layout/layouter.h"
#include "word/word_contents.h"

namespace Word97 {

#ifdef VORLANO_WORD97_SOURCES_IN_WORD6
TClass CWord97::sClass(kCWord97BaseInWord6ClassTag, kCTranslatorClassTag, 0, nullptr);
#else
TClass CWord97::sClass(kCWord97ClassTag, kCTranslatorClassTag, 0, &CWord97::RegisterClass);
#endif

namespace {

constexpr uint16_t kActionMask = 0x0FC0;
constexpr uint16_t kActionNewDocument = 0x0200;
constexpr uint16_t kFromFile = 0x4000;
constexpr uint32_t kElemImportKind = 0x0007D1D7;
constexpr uint32_t kElemNewDocumentFlag = 0x0007D1C7;
constexpr uint32_t kPropDocumentNewFlag = 0x0006783A;
constexpr uint32_t kPropComponentPlaced = 0x0145483A;
constexpr uint32_t kPropDeliveredKinds = 0x0007D14A;
constexpr int32_t kStatusNoTextAccess = static_cast<int32_t>(0x8003B028);
// The import kind when the request names none.
constexpr int16_t kKindDefault = 10;
// The query for the size a new text wants: a layout record asking about 100 by 100 points
// within 8000 by 8000; the height it answers is the height its text has.
constexpr uint32_t kMsgDesiredSize = 0x00065054;
constexpr uint32_t kElemLayoutRecord = 0x00065137;
constexpr uint32_t kTypeLayoutRecord = 0x000AE050;
constexpr int32_t kAskedLargest = 8000 << 16;
constexpr int32_t kAskedSize = 100 << 16;
// The module's progress: text 4 of its list, over 100 steps, 5 of them reading the file.
constexpr int16_t kProgressList = 21026;
constexpr int32_t kProgressImportText = 4;
constexpr int32_t kProgressSteps = 100;
constexpr int32_t kProgressRead = 5;
constexpr int32_t kProgressPulled = 99;
constexpr int16_t kStoryTokenCount = 6;

const char16_t kWordStreamName[] = u"WordDocument";

uintptr_t TranslateHandler(CObject* self, TMessage* message) {
    return static_cast<uint32_t>(static_cast<CWord97*>(self)->HandleTranslate(message));
}

CObject* MakeTranslator(uintptr_t registry) {
    return new CWord97(reinterpret_cast<CBaseTranslators*>(registry));
}

// The OLE manager of the application, or one of the caller's own when there is none; the
// caller releases `held`.
COleMgr* OleManager(CObject** held) {
    if (gApplication) *held = gApplication->AcquireOleManager();
    if (auto* manager = dynamic_cast<COleMgr*>(*held)) return manager;
    if (*held) (*held)->Release();
    auto* own = new COleMgr;
    *held = own;
    return own;
}

// The "WordDocument" stream of a file's compound file (with a reference), and the storage it
// lies in; null when the file is none or has no such stream.
COleStream* OpenWordStream(const TFileSpec& file, TempRef<COleStorage>* storage) {
    CObject* held = nullptr;
    COleStream* stream = nullptr;
    try {
        COleMgr* manager = OleManager(&held);
        *storage = TempRef<COleStorage>(manager->OpenOleStorage(file));
        TempRef<CStr> name(new CStr(kWordStreamName));
        if (storage->Get()) stream = storage->Get()->OpenOleStream(*name.Get(), false);
    } catch (CException* e) {
        if (held) held->Release();
        if (dynamic_cast<CCancelException*>(e)) throw;
        e->Release(); // a file that is no compound file has no stream
        return nullptr;
    }
    // The manager is let go at once; the storage stays open for the request.
    if (held) held->Release();
    return stream;
}

const TFileSpec* FileOf(TValue* value) {
    return value && value->Type() == kFileSpecValueType && value->payload
               ? reinterpret_cast<const TFileSpec*>(value->payload)
               : nullptr;
}

// The height a new text component answers for its text; 0 when it answers none.
int32_t AnsweredHeight(CObject* component) {
    TLayoutPB request;
    request.max = TPoint(kAskedLargest, kAskedLargest);
    request.desired = TPoint(kAskedSize, kAskedSize);
    TValue block(kTypeLayoutRecord, reinterpret_cast<uintptr_t>(&request));
    TMessage query(kMsgDesiredSize, nullptr);
    query.MakeQuery();
    query.SetElement(kElemLayoutRecord, &block, true);
    try {
        component->Message(&query);
    } catch (CException* e) {
        if (dynamic_cast<CCancelException*>(e)) throw;
        e->Release();
        return 0;
    }
    return request.desired.y;
}

// The height of the last container of index 1 or more that shows the component; 0 for none.
int32_t ContainerHeight(CObject* target) {
    auto* component = dynamic_cast<CMivoComponent*>(target);
    CContainers* containers = component ? component->Containers() : nullptr;
    int32_t height = 0;
    for (int32_t slot = 1; containers && slot <= containers->Count(); ++slot) {
        TPoint extent;
        bool flag = false;
        containers->GetContainerExtend(slot, &extent, &flag);
        if (extent.y > 0) height = extent.y;
    }
    return height;
}

} // namespace

bool IsImportedWordStream(const uint8_t* bytes, size_t size) {
    if (size < 4) return false;
    const uint16_t ident = uint16_t(bytes[0] | bytes[1] << 8);
    const uint16_t nFib = uint16_t(bytes[2] | bytes[3] << 8);
    return ident == kWordIdent && nFib >= kLeastImportedNFib;
}

void CWord97::RegisterClass() {
    RegisterTranslatorClass(&sClass, &MakeTranslator, &TranslateHandler);
}

CWord97::CWord97(CBaseTranslators* owner) : CTranslator(owner) {
    if (gApplication) application = TToken(gApplication, nullptr);
}

CWord97::~CWord97() {
    ReleaseTokens();
    if (reader) reader->Release();
}

void CWord97::ReleaseTokens() {
    delete documentToken;
    documentToken = nullptr;
    delete textToken;
    textToken = nullptr;
    delete pagesToken;
    pagesToken = nullptr;
    delete mainContainerToken;
    mainContainerToken = nullptr;
    for (TToken*& story : storyTokens) {
        delete story;
        story = nullptr;
    }
    for (TToken*& container : storyContainers) {
        delete container;
        container = nullptr;
    }
}

bool CWord97::MatchOne(TMatchParams* params, int32_t, uint16_t, TBuffer*) {
    if (!params || !params->file) return false;
    bool matches = false;
    try {
        TempRef<COleStorage> storage;
        TempRef<COleStream> stream(OpenWordStream(*params->file, &storage));
        if (stream) {
            uint8_t lead[4] = {};
            stream->SetPos(0);
            matches = stream->ReadMax(int32_t(sizeof lead), lead) == int32_t(sizeof lead) &&
                      IsImportedWordStream(lead, sizeof lead);
        }
    } catch (CException* e) {
        e->Release(); // a file that cannot be tested does not match
        matches = false;
    }
    return matches;
}

int32_t CWord97::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (tag == kPropDeliveredKinds) {
        if (out) out->AddToList(kTypeTag, kCTextAccessClassTag, false);
        return CObject::GetProperty(tag, out, parameter, flag);
    }
    if (tag == kPropTextAccess) {
        if (!out) return 0;
        if (!reader) return kStatusNoTextAccess;
        auto* access = new XWord97MainTextAccess(reader);
        TempRef<IVLUnknown> face(access->AcquireInterface(IID_ISorvexTextAccess));
        access->Release();
        if (!face) return kStatusNoTextAccess;
        out->AddToList(face.Get(), false);
        return 0;
    }
    return CObject::GetProperty(tag, out, parameter, flag);
}

TWord97HeaderHandler* CWord97::CreateReader(TStream* stream, COleStorage* storage,
                                            CObject* document, uint16_t options) {
    auto* reader = new TWord97HeaderHandler(stream, storage, document, options);
    try {
        // The named styles of the document become the receiving document's own.
        reader->CreateDocumentStyles();
    } catch (...) {
        reader->Release();
        throw;
    }
    return reader;
}

int32_t CWord97::HandleTranslate(TMessage* message) {
    if (!message) ThrowError(kWordErrorMissingStream);
    // Step 1: the request's fields start empty; the reader of the last request stays.
    ReleaseTokens();
    const uint16_t flags = static_cast<uint16_t>(RequestInteger(message, kElemTranslateFlags, 0));
    const uint16_t action = flags & kActionMask;
    const bool readFile = (flags & kFromFile) != 0;
    optionBits = static_cast<uint16_t>(ReadTextImportOptions(message, this, readFile));
    gImportInProg = true;

    const uint32_t targetClass = RequestWord(message, kElemTranslateTargetType, 0);
    const bool intoComponent = targetClass == kImportTargetTakesComponent;
    TempRef<TValue> target(message->LookupElement(kElemTranslateTargetToken));
    TToken* targetToken = target.Get() && TToken::IsToken(target.Get())
                              ? static_cast<TToken*>(target.Get())
                              : nullptr;
    TempRef<TValue> file(message->LookupElement(kElemTranslateFile));
    const TFileSpec* spec = FileOf(file.Get());
    TempRef<TValue> transfer(message->LookupElement(kElemTranslateTransfer));
    CObject* transferObject = transfer.Get() ? transfer.Get()->ObjectPayload() : nullptr;
    auto* channel = CObject::IsA(transferObject, CTransfer::sClass.tag)
                        ? static_cast<CTransfer*>(transferObject)
                        : nullptr;

    CException* failure = nullptr;
    CActor* undoActor = nullptr;
    bool newDocument = false, newComponent = false;
    RClusterItem heldItem; // the new text stays held while it is filled
    TempRef<COleStorage> storage;
    TempRef<TStream> stream;
    try {
        // Step 4: the "WordDocument" stream, from the file's compound file or the transfer.
        if (readFile) {
            if (spec) {
                stream = TempRef<TStream>(OpenWordStream(*spec, &storage));
                if (stream) {
                    stream->SetTextType(kWordStreamType);
                    stream->SetEncoding(gDefaultEncoding);
                }
            }
        } else if (channel) {
            CObject* given = channel->GetStream(kWordStreamType, 0);
            stream = TempRef<TStream>(dynamic_cast<TStream*>(given));
            if (!stream && given) given->Release();
        }
        if (!stream) ThrowError(kWordErrorMissingStream);
        stream->SetSex(false);
        // Step 5: the receiving document.
        if (action == kActionNewDocument) {
            const TFileSpec none;
            documentToken = new TToken(
                CreateImportDocument(this, spec ? *spec : none, kWordErrorMissingStream));
            newDocument = true;
            const int8_t wish = RequestBoolean(message, kElemNewDocumentFlag);
            if (wish >= 0 && documentToken->Object()) {
                TValue v(kTypeBoolean, uintptr_t(wish));
                documentToken->Object()->SetProperty(kPropDocumentNewFlag, &v, nullptr);
            }
        } else {
            if (!targetToken || !targetToken->Object()) ThrowError(kWordErrorMissingStream);
            if (!intoComponent) textToken = new TToken(*targetToken);
            documentToken = new TToken(ImportTargetDocument(*targetToken));
        }
        auto* document = dynamic_cast<CMivoDocument*>(documentToken->Object());
        if (!documentToken->Object()) ThrowError(kWordErrorMissingStream);
        // Step 6.
        undoActor = dynamic_cast<CActor*>(documentToken->Object());
        if (undoActor) undoActor->SuspendUndo(true);
        // Steps 7 and 8: the kind, and a new text component named after the file.
        const int16_t requested = static_cast<int16_t>(RequestInteger(message, kElemImportKind, 0));
        setDataKind = requested ? requested : kKindDefault;
        if (!textToken) {
            CStr name;
            if (readFile && spec) GetDocName(spec, &name);
            heldItem = CreateImportComponent(document, kCWordContentsTag, &name);
            if (!*heldItem) ThrowError(kWordErrorMissingStream);
            textToken = new TToken(*heldItem, nullptr);
            newComponent = true;
            setDataKind = NewSheetPlacement(requested);
        }
        // Step 9.
        TempRef<CStr> title(ImportProgressTitle(const_cast<TFileSpec*>(spec), channel, nullptr));
        TempRef<CStr> text(
            ResGetString(kProgressList, kProgressImportText, nullptr, Word97ModuleDomain()));
        TProgress progress(title.Get(), text.Get(), kProgressSteps);
        if (action != kActionNewDocument) progress.CancelToStop();
        progress.PushProgress(kProgressRead);
        // Step 10: the reader checks and reads the whole file.
        TWord97HeaderHandler* made =
            CreateReader(stream.Get(), storage.Get(), document, optionBits);
        if (reader) reader->Release();
        reader = made;
        // Step 11: the height the text has, for the objects fitted into it.
        if (action != kActionNewDocument) {
            const int32_t height = newComponent ? AnsweredHeight(textToken->Object())
                                                : ContainerHeight(textToken->Object());
            if (height > 0) reader->SetAvailableHeight(height);
        }
        // Step 12: the text pulls the main text through this translator's text access.
        progress.Progress(kProgressRead);
        progress.PushProgress(kProgressPulled);
        {
            TToken self(this, nullptr);
            const int32_t status =
                SendImportSetData(message, textToken, &self, setDataKind, document, newComponent);
            if (status < 0) ThrowError(status);
        }
        progress.Progress(kProgressPulled);
        // Step 13: the target takes the new component.
        if (intoComponent) {
            TValue on(kTypeBoolean, uintptr_t(1));
            textToken->SetProperty(kPropComponentPlaced, &on, 0);
            if (!targetToken || !targetToken->Object()) ThrowError(kWordErrorMissingStream);
            const int32_t status =
                SendImportSetData(message, targetToken, textToken, setDataKind, nullptr);
            if (status < 0) ThrowError(status);
        }
        // Step 14: the column line and where the notes go.
        if (newComponent) {
            if (reader->MultiColumn() && reader->LineBetweenColumns()) {
                // The text draws no line between its columns unless it is given one; a line the
                // document cannot give leaves it so.
                CDrawStyleList* styles = document ? document->DrawStyleList() : nullptr;
                const int16_t line = styles ? styles->StandardStyle(kStdLine1) : 0;
                TValue v(kTypeDrawStyleIndex, uintptr_t(static_cast<uint16_t>(line)));
                try {
                    if (line) textToken->SetProperty(kPropColumnRuleLine, &v, 0);
                } catch (CException* e) {
                    if (dynamic_cast<CCancelException*>(e)) throw;
                    e->Release();
                }
            }
            if (!reader->Footnotes().empty() || !reader->Endnotes().empty()) {
                TValue atEnd(kTypeBoolean, uintptr_t(reader->Footnotes().empty() ? 1 : 0));
                textToken->SetProperty(kPropNotesAtEnd, &atEnd, 0);
            }
        }
        // Step 15: a new document's pages, the text placed in the first page.
        if (action == kActionNewDocument) {
            BuildPageLayout(FloatingStories());
            for (int story = 0; story < kStoryTokenCount; ++story)
                if (storyTokens[story] && StoryHasText(story))
                    ImportStory(storyTokens[story], story, setDataKind, message);
            GiveFieldStoriesPageCopies();
            TValue on(kTypeBoolean, uintptr_t(1));
            textToken->SetProperty(kPropComponentPlaced, &on, 0);
            OpenImportPages(pagesToken, this);
        }
        progress.Progress(kProgressSteps);
    } catch (CException* e) {
        failure = e;
    }
    // Step 16: the clean-up, on every path.
    heldItem = RClusterItem();
    stream = TempRef<TStream>();
    storage = TempRef<COleStorage>();
    // The reader stays for this request's text access, but keeps nothing of the document's
    // styles: the document may close while the translator still holds the reader.
    if (reader) {
        try {
            reader->ReleaseDocumentStyles();
        } catch (CException* e) {
            if (failure) {
                e->Release();
            } else {
                failure = e;
            }
        }
    }
    if (undoActor && documentToken && documentToken->Object()) undoActor->SuspendUndo(false);
    if (!failure) {
        TempRef<TValue> reply(message->LookupElement(kElemTranslateResult));
        TToken* result = action == kActionNewDocument ? documentToken : textToken;
        if (reply.Get() && result) message->SetElement(kElemTranslateResult, result, true);
    }
    gImportInProg = false;
    if (newDocument && documentToken)
        if (auto* document = dynamic_cast<CMivoDocument*>(documentToken->Object())) {
            // A document whose import failed is closed: nothing half made is left open.
            if (failure) {
                document->AddRef();
                TempRef<CMivoDocument> hold(document);
                ReleaseTokens();
                try {
                    document->CloseDocument();
                } catch (CException* e) {
                    e->Release();
                }
            } else {
                document->EndInitializing();
            }
        }
    ReleaseTokens();
    if (failure) {
        // The reader of a failed request is let go with it.
        if (reader) reader->Release();
        reader = nullptr;
        throw failure;
    }
    return 0;
}

} // namespace Word97
