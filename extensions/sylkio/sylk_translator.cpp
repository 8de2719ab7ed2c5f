#include "extensions/sylkio/sylk_translator.h"

#include "components/kernel/mivo_component.h"
#include "components/styles/style.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/script_services.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/streams/stream_kinds.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "extensions/Spreadsheet/contents/sp_importer.h"
#include "extensions/sylkio/module_entry.h"
#include "extensions/sylkio/sylk_escapes.h"
#include "runtime/alerts/note_alert.h"
#include "runtime/application/actors/actor.h"
#include "runtime/application/application.h"
#include "storage/documents/mivo_document.h"
#include "transfer/files/file_spec.h"
#include "transfer/tokens/token_data.h"
#include "transfer/translators/mivo_docu_translator.h"
#include "ui/progress/progress.h"

TClass CSYLKTranslator::sClass(kCSYLKTranslatorClassTag, kCTranslatorClassTag, 0,
                               &CSYLKTranslator::RegisterClass);

namespace {

// Read permission, others may read.
constexpr int16_t kSylkOpenPermission = 33;
// The target's property that says it takes an import without a caution.
constexpr uint32_t kPropTargetTakesImport = 0x145490A;
// Handing the sheet over: the target's placement message, and opening a new document's sheet.
constexpr uint32_t kPropSheetPlaced = 0x145483A;
constexpr uint32_t kMsgPlaceComponent = 512020;
constexpr uint32_t kElemPlaceTarget = 0x3B017;
constexpr uint32_t kElemPlaceSheet = 0x7D017;
constexpr uint32_t kTypePlacement = 243840;
constexpr uint32_t kMsgOpenComponent = 512132;
constexpr int16_t kDefaultPlacement = 10;
constexpr int16_t kPlacementRefill = 25, kPlacementRefillAgain = 26;
constexpr int16_t kPlacedRefill = 5, kPlacedRefillAgain = 6;
// A sheet component: the kind of a new one, and its name property.
constexpr uint32_t kSheetComponentClass = 0x1645042;
constexpr uint32_t kPropComponentName = 0x145481B;
// String items.
constexpr int32_t kItemCaution = 1;
constexpr int32_t kItemProgressTitle = 1;
constexpr int32_t kItemProgressText = 2;
constexpr int32_t kItemFormulaLead = 2;

uintptr_t SylkTranslateHandler(CObject* self, TMessage* message) {
    return static_cast<uint32_t>(static_cast<CSYLKTranslator*>(self)->HandleTranslate(message));
}

CObject* MakeSylkTranslator(uintptr_t registry) {
    return new CSYLKTranslator(reinterpret_cast<CBaseTranslators*>(registry));
}

struct TElementHold {
    TValue* value;
    ~TElementHold() {
        if (value) value->Release();
    }
};

int32_t RequestInteger(TMessage* request, uint32_t key, int32_t otherwise) {
    TElementHold held{request->LookupElement(key)};
    if (!held.value || held.value->IsEmpty()) return otherwise;
    return static_cast<int32_t>(static_cast<int16_t>(held.value->payload));
}

CStr* ModuleString(int16_t list, int32_t n) {
    return ResGetString(list, n, nullptr, SylkModuleDomain());
}

// The text encoding of cells without a format of their own: the program's default, whose
// UTF-16 setting reads a SYLK byte as Windows code page 1252.
uint16_t DefaultTextEncoding() {
    return gDefaultEncoding == kEncodingUnicode ? kSylkByteEncoding : gDefaultEncoding;
}

} // namespace

void CSYLKTranslator::RegisterClass() {
    const int32_t maker = RegisterMaker(sClass.tag, &MakeSylkTranslator);
    gConstructorList->AddParameter(maker, kElemTranslatorRegistry, kTypeTranslatorRegistry, 0, 4,
                                   0);
    RegisterMessageMethod(&sClass, kMsgTranslate, &SylkTranslateHandler);
}

CSYLKTranslator::CSYLKTranslator(CBaseTranslators* owner) : CTranslator(owner) {
    if (!SylkModuleEnded())
        errorNames = std::make_unique<TStringList>(kSylkErrorNameList, SylkModuleDomain());
    if (errorNames) errorNames->Init();
    defaultEncoding = DefaultTextEncoding();
}

CSYLKTranslator::~CSYLKTranslator() {
    EndImport();
}

void CSYLKTranslator::BeginRead(TStream* stream, const TToken* sheet, TMessage* message,
                                bool formulas) {
    EndImport();
    if (stream) {
        text = new TTextStream(stream, kLineEndsCR, 0);
        text->SetPos(0);
    }
    formulasOption = formulas;
    if (sheet && sheet->Object()) {
        sheetToken = *sheet;
        importer = std::make_unique<TSpImporter>(&sheetToken, message, false);
    }
}

void CSYLKTranslator::EndImport() {
    sheetToken = TToken();
    // The importer's end completes the import into the sheet.
    importer.reset();
    if (text) {
        text->Release();
        text = nullptr;
    }
    failedFormulas = 0;
    progress = nullptr;
    heldSheetItem = RItem();
    documentToken = TToken();
    column = row = 1;
    dateOffset = 0;
    programId = 0;
    defaultPicture = 1;
    defaultEncoding = DefaultTextEncoding();
}

void CSYLKTranslator::FormulaFailed(int32_t position, int32_t length) {
    ++failedFormulas;
    text->SetPos(position);
    std::string bytes(static_cast<size_t>(length), '\0');
    text->Read(length, bytes.data());
    TempRef<CStr> lead(ModuleString(kSylkFormulaNoteList, kItemFormulaLead));
    std::u16string value = lead ? lead->ToUTF16() : std::u16string();
    TempRef<CStr> formula(
        CStr::Create(bytes.data(), static_cast<int32_t>(bytes.size()), kSylkByteEncoding));
    value += formula->ToUTF16();
    TempRef<CStr> str(
        CStr::Create(value.data(), static_cast<int32_t>(value.size() * 2), kStrEncodingUTF16));
    TValue v;
    v.Set(str.Get(), kTypeCStr);
    SetCellValue(&v);
}

void CSYLKTranslator::ShowNotes() {
    if (!failedFormulas) return;
    TNoteAlert notes;
    PostFailedFormulasNote(&notes, failedFormulas, SylkModuleDomain());
    lastNotes = notes.Text();
    notes.ShowAlert();
}

void CSYLKTranslator::ReadOptions(TMessage* message) {
    int8_t formulas = RequestBoolean(message, kElemSylkFormulas);
    int8_t formats = RequestBoolean(message, kElemSylkFormats);
    if ((formulas < 0 || formats < 0) && gApplication) {
        gApplication->AskUser(kSylkOptionsDialog, this, message);
        formulas = RequestBoolean(message, kElemSylkFormulas);
        formats = RequestBoolean(message, kElemSylkFormats);
    }
    // A still missing option keeps the last request's value.
    if (formulas >= 0) formulasOption = formulas == 1;
    if (formats >= 0) formatsOption = formats == 1;
}

int32_t CSYLKTranslator::HandleTranslate(TMessage* message) {
    if (!message) ThrowError(kStatusSylkUnreadable);
    EndImport();
    lastNotes.clear();
    filledSheet = TToken();
    const uint16_t flags = static_cast<uint16_t>(RequestInteger(message, kElemTranslateFlags, 0));
    const uint16_t mode = flags & kSylkModeMask;
    TElementHold targetValue{message->LookupElement(kElemTranslateTargetToken)};
    TToken* target = targetValue.value && TToken::IsToken(targetValue.value)
                         ? static_cast<TToken*>(targetValue.value)
                         : nullptr;
    const bool targetTakesComponent =
        static_cast<uint32_t>(RequestInteger(message, kElemTranslateTargetType, 0)) ==
        kSylkTargetTakesComponent;
    // Step 1: an import into an existing sheet asks first, once per request.
    if (mode == kSylkImportIntoTarget && !targetTakesComponent) {
        if (RequestBoolean(message, kElemSylkWarned) != 1 && target) {
            TValue takes;
            int32_t status = -1;
            try {
                status = target->GetProperty(kPropTargetTakesImport, &takes, 0, false);
            } catch (CException* e) {
                if (dynamic_cast<CCancelException*>(e)) throw;
                e->Release();
            }
            if ((status < 0 || !takes.payload) && gApplication)
                gApplication->CautionUser(kSylkCautionAlert, kItemCaution, SylkModuleDomain(),
                                          nullptr, target->Object(), nullptr);
        }
        TValue warned(kTypeBoolean, uintptr_t(1));
        message->SetElement(kElemSylkWarned, &warned, true);
    }
    // Step 2.
    ReadOptions(message);
    TElementHold fileValue{message->LookupElement(kElemTranslateFile)};
    if (!fileValue.value || fileValue.value->Type() != kFileSpecValueType ||
        !fileValue.value->payload)
        ThrowError(kStatusSylkUnreadable);
    const TFileSpec file = *reinterpret_cast<TFileSpec*>(fileValue.value->payload);
    // Step 3.
    {
        TStream* raw = const_cast<TFileSpec&>(file).Open(kSylkOpenPermission);
        if (!raw) ThrowError(kStatusSylkUnreadable);
        TempRef<TStream> held(raw);
        text = new TTextStream(raw, kLineEndsCR, 0);
    }
    CException* failure = nullptr;
    CActor* undoActor = nullptr;
    // Step 4.
    gImportInProg = true;
    try {
        // Step 5.
        const int16_t requested =
            static_cast<int16_t>(RequestInteger(message, kElemSylkPlacement, 0));
        int16_t placement = requested ? requested : kDefaultPlacement;
        TempRef<CStr> title(ModuleString(kSylkProgressList, kItemProgressTitle));
        TempRef<CStr> docName(new CStr());
        GetDocName(&file, docName.Get());
        if (title) title->ReplaceParam(docName.Get(), 0);
        TempRef<CStr> progressText(ModuleString(kSylkProgressList, kItemProgressText));
        TProgress display(title.Get(), progressText.Get(), text->EoF());
        progress = &display;
        // Step 6.
        if (mode == kSylkImportIntoTarget && target && target->Object()) {
            if (!targetTakesComponent) sheetToken = TToken(target->Object(), nullptr);
            CObject* document = target->Object();
            if (auto* component = dynamic_cast<CMivoComponent*>(document))
                if (component->MivoDocument()) document = component->MivoDocument();
            documentToken = TToken(document, nullptr);
        } else {
            documentToken = CreateImportDocument(this, file, kStatusSylkNoDocument);
        }
        // Step 7.
        undoActor = dynamic_cast<CActor*>(documentToken.Object());
        if (undoActor) undoActor->SuspendUndo(true);
        // Step 8.
        if (!sheetToken.Object()) {
            TToken* made = CTCreateElementF(&documentToken, kSheetComponentClass);
            if (!made) ThrowError(kStatusSylkUnreadable);
            sheetToken = *made;
            made->Release();
            if (flags & kSylkNameAfterFile) {
                TValue named;
                named.Set(docName.Get(), kTypeCStr);
                sheetToken.SetProperty(kPropComponentName, &named, 0);
            }
        }
        if (CObject* component = sheetToken.Object())
            if (Sorvex::IItemRecord* item = component->ClusterItem()) heldSheetItem = item;
        placement = requested == kPlacementRefill        ? kPlacedRefill
                    : requested == kPlacementRefillAgain ? kPlacedRefillAgain
                                                         : kDefaultPlacement;
        // Step 9.
        filledSheet = sheetToken;
        auto* component = dynamic_cast<CMivoComponent*>(sheetToken.Object());
        if (component) component->SetInitializing(true);
        importer = std::make_unique<TSpImporter>(&sheetToken, message, false);
        text->SetPos(0);
        // Step 10.
        CException* readFailure = nullptr;
        try {
            ReadRecords();
        } catch (CException* e) {
            readFailure = e;
        }
        if (component) component->SetInitializing(false);
        if (readFailure) throw readFailure;
        lastPlacement = placement;
        // Step 11.
        if ((flags & kSylkImportIntoTarget) && targetTakesComponent && target) {
            TValue on(kTypeBoolean, uintptr_t(1));
            sheetToken.SetProperty(kPropSheetPlaced, &on, 0);
            TempRef<TMessage> place(new TMessage(kMsgPlaceComponent, nullptr));
            place->SetElement(kElemPlaceTarget, target, true);
            place->SetElement(kElemPlaceSheet, &sheetToken, true);
            TValue where(kTypePlacement, uintptr_t(static_cast<uint16_t>(placement)));
            place->SetElement(kElemSylkPlacement, &where, true);
            const int32_t status = target->Object()->Message(place.Get());
            if (status < 0) ThrowError(status);
        } else if (mode == kSylkOpenAsNew) {
            TempRef<TMessage> open(new TMessage(kMsgOpenComponent, nullptr));
            open->SetElement(kElemPlaceTarget, &sheetToken, true);
            // A sheet that cannot show itself yet keeps what was read: the document holds it.
            try {
                sheetToken.Object()->Message(open.Get());
            } catch (CException* e) {
                if (dynamic_cast<CCancelException*>(e)) throw;
                e->Release();
            }
        }
        TElementHold result{message->LookupElement(kElemTranslateResult)};
        if (result.value)
            message->SetElement(kElemTranslateResult,
                                mode == kSylkImportIntoTarget ? &sheetToken : &documentToken, true);
        // Steps 12 and 13.
        progress = nullptr;
        display.EndProgress();
        ShowNotes();
    } catch (CException* e) {
        failure = e;
    }
    // Step 14: always, also after a failure.
    progress = nullptr;
    failedFormulas = 0;
    gImportInProg = false;
    if (undoActor && documentToken.Object()) undoActor->SuspendUndo(false);
    const TToken document = documentToken;
    EndImport();
    if (auto* mivo = dynamic_cast<CMivoDocument*>(document.Object())) {
        if (failure && mode == kSylkOpenAsNew) {
            filledSheet = TToken();
            try {
                mivo->CloseDocument();
            } catch (CException* e) {
                e->Release();
            }
        } else if (mode != kSylkImportIntoTarget) {
            mivo->EndInitializing();
        }
    }
    if (failure) throw failure;
    return 0;
}
