/*
 * Carries out a request to import a SYLK file, from opening it to handing over the filled sheet,
 * and manages the state the record readers work on. HandleTranslate settles options and file, and
 * OpenText loads the text into memory with a stream over it and a movable window for formulas. A
 * document and sheet are then found or made, an importer is attached to the sheet, and ReadRecords
 * fills it. EndImport releases all of this and restores the starting values; it must run before
 * another text is opened. BeginRead prepares the same state from a given stream and sheet, without
 * a request.
 */
#include "extensions/sylkio/sylk_translator.h"

#include "components/kernel/mivo_component.h"
#include "components/styles/style.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/ptr_stream.h"
#include "core/kernel/script_services.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/streams/stream_kinds.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "calc/calculator/calc_interface.h"
#include "extensions/Spreadsheet/contents/sp_importer.h"
#include "extensions/sylkio/module_entry.h"
#include "extensions/sylkio/sylk_escapes.h"
#include "runtime/alerts/note_alert.h"
#include "runtime/application/actors/actor.h"
#include "runtime/application/application.h"
#include "storage/documents/mivo_document.h"
#include "transfer/channels/transfer_channels.h"
#include "transfer/files/file_spec.h"
#include "transfer/tokens/token_data.h"
#include "transfer/translators/mivo_docu_translator.h"
#include "ui/progress/progress.h"

TClass CSYLKTranslator::sClass(kCSYLKTranslatorClassTag, kCTranslatorClassTag, 0,
                               &CSYLKTranslator::RegisterClass);

namespace {

// The bytes read from the text stream at a time.
constexpr int32_t kTextChunk = 1 << 16;
// Read permission, others may read.
constexpr int16_t kSylkOpenPermission = 33;
constexpr int16_t kDefaultPlacement = 10;
// A sheet component: the kind of a new one, and its name property.
constexpr uint32_t kSheetComponentClass = 0x1645042;
constexpr uint32_t kPropComponentName = 0x145481B;
// String items.
constexpr int32_t kItemProgressTitle = 1;
constexpr int32_t kItemProgressText = 2;
// Indexes the formula note list, not the progress list, so it may share the number 2 with the
// progress text.
constexpr int32_t kItemFormulaLead = 2;

// The result passes through uint32_t so that a negative status is not sign-extended in the wider
// return type.
uintptr_t SylkTranslateHandler(CObject* self, TMessage* message) {
    return static_cast<uint32_t>(static_cast<CSYLKTranslator*>(self)->HandleTranslate(message));
}

CObject* MakeSylkTranslator(uintptr_t registry) {
    return new CSYLKTranslator(reinterpret_cast<CBaseTranslators*>(registry));
}

// The string may be missing, so callers test for null; they hold the result in a TempRef.
CStr* ModuleString(int16_t list, int32_t n) {
    return ResGetString(list, n, nullptr, SylkModuleDomain());
}

// The text encoding of cells without a format of their own: the program's default, whose
// UTF-16 setting reads a SYLK byte as Windows code page 1252.
uint16_t DefaultTextEncoding() {
    return gDefaultEncoding == kEncodingUnicode ? kSylkByteEncoding : gDefaultEncoding;
}

} // namespace

// The maker must be registered first, because its number ties the registry parameter to it.
void CSYLKTranslator::RegisterClass() {
    const int32_t maker = RegisterMaker(sClass.tag, &MakeSylkTranslator);
    gConstructorList->AddParameter(maker, kElemTranslatorRegistry, kTypeTranslatorRegistry, 0, 4,
                                   0);
    RegisterMessageMethod(&sClass, kMsgTranslate, &SylkTranslateHandler);
}

CSYLKTranslator::CSYLKTranslator(CBaseTranslators* owner) : CTranslator(owner) {
    // Without the module's resources no error name is known: every error value reads N/A.
    if (!SylkModuleEnded()) {
        // A list that fails to load is discarded and the translator stays usable; a cancel still
        // goes to the caller.
        try {
            errorNames = std::make_unique<TStringList>(kSylkErrorNameList, SylkModuleDomain());
            errorNames->Init();
        } catch (CException* e) {
            if (dynamic_cast<CCancelException*>(e)) throw;
            e->Release();
            errorNames.reset();
        }
    }
    fileEncoding = defaultEncoding = DefaultTextEncoding();
    LoadPalette();
    EndFormats();
}

CSYLKTranslator::~CSYLKTranslator() {
    EndImport();
}

// Ends any import in progress first. Either pointer may be null: without a stream no text is
// opened, and without a sheet there is no importer, so values read are dropped.
void CSYLKTranslator::BeginRead(TStream* stream, const TToken* sheet, TMessage* message,
                                bool formulas, bool formats) {
    EndImport();
    if (stream) {
        OpenText(stream);
    }
    formulasOption = formulas;
    formatsOption = formats;
    if (sheet && sheet->Object()) {
        // The importer is given the address of this member, which lasts beyond the call, rather
        // than that of the caller's token.
        sheetToken = *sheet;
        importer = std::make_unique<TSpImporter>(&sheetToken, message, false);
    }
}

// Overwrites the stream pointers without releasing them, so EndImport must have run before.
// Afterwards the source is no longer needed, as the whole text is in memory.
void CSYLKTranslator::OpenText(TStream* source) {
    // The file's text with its line ends as CR, read once: the records are read from it byte by
    // byte, measuring each field before reading it.
    TempRef<TStream> converted(new TTextStream(source, kLineEndsCR, 0));
    converted->SetPos(0);
    lines.clear();
    char chunk[kTextChunk];
    for (int32_t n; (n = converted->ReadMax(kTextChunk, chunk)) > 0;)
        lines.append(chunk, static_cast<size_t>(n));
    // LibreOffice writes its SYLK files in UTF-8, others in the Windows ANSI code page.
    fileEncoding = SylkFileEncoding(reinterpret_cast<const uint8_t*>(lines.data()), lines.size(),
                                    DefaultTextEncoding());
    defaultEncoding = fileEncoding;
    // The stream gets the address of the buffer in lines, so the string must be complete by now
    // and stay unchanged until EndImport has released the stream.
    text = new TPtrStream(lines.data(), static_cast<int32_t>(lines.size()));
    // Starts as an empty window; ReadCellFormula moves it over each formula that goes to the sheet
    // unchanged.
    fieldStream = new TSubStream(text, false, false, 0, 0);
    fieldStream->MarkText(fileEncoding);
    formulaSource = new CStreamTransfer(this, fieldStream);
}

// May be called repeatedly, since each pointer is cleared once released. The two options stay, as
// ReadOptions falls back on them, and so do filledSheet, lastNotes and lastPlacement, which hold
// an import's results.
void CSYLKTranslator::EndImport() {
    sheetToken = TToken();
    // The importer's end completes the import into the sheet; the cells then hold their own
    // uses of the formats and styles.
    importer.reset();
    EndFormats();
    // Released in the reverse of the order in OpenText: the transfer uses the window, the window
    // the text stream, and that stream the bytes in lines.
    if (formulaSource) {
        formulaSource->Release();
        formulaSource = nullptr;
    }
    if (fieldStream) {
        fieldStream->Release();
        fieldStream = nullptr;
    }
    if (text) {
        text->Release();
        text = nullptr;
    }
    lines.clear();
    lines.shrink_to_fit();
    failedFormulas = 0;
    progress = nullptr;
    heldSheetItem = RItem();
    documentToken = TToken();
    // A first C record without X or Y thus lands in column 1 or row 1.
    column = row = 1;
    dateOffset = 0;
    programId = 0;
    defaultPicture = 1;
    fileEncoding = defaultEncoding = DefaultTextEncoding();
}

// Puts the lead text and the formula's original bytes into the current cell as text, after any
// value from the same record. It moves the stream; ReadCellFormula sets the position again
// afterwards.
void CSYLKTranslator::FormulaFailed(int32_t position, int32_t length) {
    ++failedFormulas;
    text->SetPos(position);
    std::string bytes(static_cast<size_t>(length), '\0');
    text->Read(length, bytes.data());
    TempRef<CStr> lead(ModuleString(kSylkFormulaNoteList, kItemFormulaLead));
    std::u16string value = lead ? lead->ToUTF16() : std::u16string();
    TempRef<CStr> formula(
        CStr::Create(bytes.data(), static_cast<int32_t>(bytes.size()), fileEncoding));
    value += formula->ToUTF16();
    TempRef<CStr> str(
        CStr::Create(value.data(), static_cast<int32_t>(value.size() * 2), kStrEncodingUTF16));
    TValue v;
    v.Set(str.Get(), kTypeCStr);
    SetCellValue(&v);
}

// Must run before EndImport, which clears the count. The text is kept in lastNotes so that it
// outlives the alert.
void CSYLKTranslator::ShowNotes() {
    if (!failedFormulas) return;
    TNoteAlert notes;
    PostFailedFormulasNote(&notes, failedFormulas, SylkModuleDomain());
    lastNotes = notes.Text();
    notes.ShowAlert();
}

// RequestBoolean has three outcomes here: negative for a missing option, 1 for on and 0 for off.
void CSYLKTranslator::ReadOptions(TMessage* message) {
    int8_t formulas = RequestBoolean(message, kElemSylkFormulas);
    int8_t formats = RequestBoolean(message, kElemSylkFormats);
    // One missing option is enough to ask. Both are then read again from the message, which the
    // dialog was given, so an answer there can also replace the option that was present.
    if ((formulas < 0 || formats < 0) && gApplication) {
        gApplication->AskUser(kSylkOptionsDialog, this, message);
        formulas = RequestBoolean(message, kElemSylkFormulas);
        formats = RequestBoolean(message, kElemSylkFormats);
    }
    // A still missing option keeps the last request's value.
    if (formulas >= 0) formulasOption = formulas == 1;
    if (formats >= 0) formatsOption = formats == 1;
}

// Problems with the message or the file throw before a document or sheet is made. Later errors
// inside the try block are held until the state is restored, then thrown on.
int32_t CSYLKTranslator::HandleTranslate(TMessage* message) {
    if (!message) ThrowError(kStatusSylkUnreadable);
    EndImport();
    lastNotes.clear();
    filledSheet = TToken();
    const uint16_t flags = static_cast<uint16_t>(RequestInteger(message, kElemTranslateFlags, 0));
    // The flags word holds the mode and, apart from it, single bits such as kSylkNameAfterFile.
    const uint16_t mode = flags & kSylkModeMask;
    TempRef<TValue> targetValue(message->LookupElement(kElemTranslateTargetToken));
    // Points into the value held by targetValue, so it is valid only as long as that reference
    // lives.
    TToken* target = targetValue && TToken::IsToken(targetValue.Get())
                         ? static_cast<TToken*>(targetValue.Get())
                         : nullptr;
    const bool targetTakesComponent =
        RequestWord(message, kElemTranslateTargetType, 0) == kSylkTargetTakesComponent;
    // Step 1: an import into an existing sheet asks first, once per request.
    if (mode == kSylkImportIntoTarget)
        CautionImportTarget(message, target, targetTakesComponent, kSylkCautionAlert,
                            SylkModuleDomain());
    // Step 2.
    ReadOptions(message);
    TempRef<TValue> fileValue(message->LookupElement(kElemTranslateFile));
    if (!fileValue || fileValue->Type() != kFileSpecValueType || !fileValue->payload)
        ThrowError(kStatusSylkUnreadable);
    const TFileSpec file = *reinterpret_cast<TFileSpec*>(fileValue->payload);
    // Step 3.
    {
        TStream* raw = const_cast<TFileSpec&>(file).Open(kSylkOpenPermission);
        if (!raw) ThrowError(kStatusSylkUnreadable);
        // The file is held for this block only; the import then works from the copy in memory.
        TempRef<TStream> held(raw);
        OpenText(raw);
    }
    // Both of these live outside the try block because the clean-up after it needs them.
    CException* failure = nullptr;
    CActor* undoActor = nullptr;
    // Step 4: the formulas' service is loaded before the first formula reaches the sheet.
    gImportInProg = true;
    CMivoService::LookupService(kServiceCalculator);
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
        // Points to a local of the try block, so it has to be cleared once the block is left,
        // after a failure too. The total is the text's length, which matches the positions
        // ReadRecords reports.
        progress = &display;
        // Step 6.
        if (mode == kSylkImportIntoTarget && target && target->Object()) {
            // A target that takes a component is a container, so sheetToken stays empty and step 8
            // makes a new sheet. Otherwise the target itself is the sheet to fill.
            if (!targetTakesComponent) sheetToken = TToken(target->Object(), nullptr);
            CObject* document = target->Object();
            // For a component the document it belongs to is used, so that undo and new sheets are
            // handled at document level.
            if (auto* component = dynamic_cast<CMivoComponent*>(document))
                if (component->MivoDocument()) document = component->MivoDocument();
            documentToken = TToken(document, nullptr);
        } else {
            // Also reached when the mode asks for a target but the request brings none.
            documentToken = CreateImportDocument(this, file, kStatusSylkNoDocument);
        }
        // Step 7.
        undoActor = dynamic_cast<CActor*>(documentToken.Object());
        // Paired with the call in step 14, which runs after a failure as well.
        if (undoActor) undoActor->SuspendUndo(true);
        // Step 8.
        if (!sheetToken.Object()) {
            TToken* made = CTCreateElementF(&documentToken, kSheetComponentClass);
            if (!made) ThrowError(kStatusSylkUnreadable);
            // The token is copied into the member before the made one is released.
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
        placement = NewSheetPlacement(requested);
        // Step 9.
        filledSheet = sheetToken;
        auto* component = dynamic_cast<CMivoComponent*>(sheetToken.Object());
        if (component) component->SetInitializing(true);
        importer = std::make_unique<TSpImporter>(&sheetToken, message, false);
        text->SetPos(0);
        // Step 10.
        CException* readFailure = nullptr;
        // This inner catch lets SetInitializing(false) run before the error travels on; the same
        // exception object is then thrown again, so it is not released here.
        try {
            ReadRecords();
        } catch (CException* e) {
            readFailure = e;
        }
        if (component) component->SetInitializing(false);
        if (readFailure) throw readFailure;
        lastPlacement = placement;
        // Step 11.
        HandOverImportedSheet(message, flags, target, targetTakesComponent, &sheetToken,
                              &documentToken, placement);
        // Steps 12 and 13.
        progress = nullptr;
        // The progress display ends before the alert can come up.
        display.EndProgress();
        ShowNotes();
    } catch (CException* e) {
        failure = e;
    }
    // Step 14: always, also after a failure.
    progress = nullptr;
    failedFormulas = 0;
    gImportInProg = false;
    // Depends on documentToken still naming the document, so it has to come before EndImport,
    // which empties that token.
    if (undoActor && documentToken.Object()) undoActor->SuspendUndo(false);
    // A copy, because EndImport clears the member while the document is still needed below. The
    // import is completed there before the document ends its initializing.
    const TToken document = documentToken;
    EndImport();
    if (auto* mivo = dynamic_cast<CMivoDocument*>(document.Object())) {
        // A failed open closes its new document, and filledSheet is emptied so that it does not
        // name a sheet in it. An error while closing is released, so the first failure is the one
        // reported. An existing target document is left open and untouched by both branches.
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
    // Thrown last, when undo, the global flag and the streams are back in their resting state.
    if (failure) throw failure;
    return 0;
}
