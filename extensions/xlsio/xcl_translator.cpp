/*
 * Recognises Excel files, opens the record stream inside them and runs one translation from
 * request to finished document. MatchOne only sniffs a file's first bytes and streams;
 * HandleTranslate repeats that decision on its own, sets up the member state (stream, tokens,
 * options, tables, progress) and then calls the record reading methods, which work on that state.
 * ResetState has to run before and after each translation, because the same translator object can
 * serve several requests. Failures are caught, held while undo, initializing and state are put
 * back, and thrown again at the end. The OLE variant differs in keeping the OLE manager from
 * selection to deselection.
 */
#include "extensions/xlsio/xcl_translator.h"

#include "components/kernel/mivo_component.h"
#include "calc/calculator/calc_interface.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "extensions/Spreadsheet/contents/sp_importer.h"
#include "extensions/xlsio/module_entry.h"
#include "extensions/xlsio/xcl_formats.h"
#include "extensions/xlsio/xcl_formula_text.h"
#include "runtime/alerts/note_alert.h"
#include "runtime/application/actors/actor.h"
#include "runtime/application/application.h"
#include "storage/documents/mivo_document.h"
#include "transfer/files/file_spec.h"
#include "transfer/ole/ole_manager.h"
#include "transfer/ole/ole_storage.h"
#include "transfer/translators/mivo_docu_translator.h"
#include "ui/progress/progress.h"

#include <string>

TClass CXCLTranslator::sClass(kCXCLTranslatorClassTag, kCTranslatorClassTag, 0,
                              &CXCLTranslator::RegisterClass);
TClass CXCLOleTranslator::sClass(kCXCLOleTranslatorClassTag, kCXCLTranslatorClassTag, 0,
                                 &CXCLOleTranslator::RegisterClass);

namespace {

// Read permission, others may read.
constexpr int16_t kXclOpenPermission = 33;
// The signature bytes D0 CF read as one little-endian word, for the stream that reads words;
// MatchOne compares the two bytes singly because it reads them raw.
constexpr uint16_t kOleSignatureWord = 0xCFD0;
constexpr uint8_t kOleSignature0 = 0xD0, kOleSignature1 = 0xCF;
constexpr uint16_t kRecordBOF = 0x0809;
constexpr uint16_t kRecordBOF4 = 0x0409;
// Offset of a plain file's BOF type word.
constexpr int32_t kPlainBOFTypeOffset = 6;
// In order of preference: when a file holds both streams, OpenBIFFStream reads "Workbook" and
// never looks at "Book".
const char16_t* const kWorkbookStreams[] = {u"Workbook", u"Book"};
// String items.
constexpr int32_t kItemProgressTitle = 1;
// The same number as the title, but looked up in kXclNotesList, while the title comes from
// kXclProgressTitleList.
constexpr int32_t kItemProgressText = 1;
constexpr int32_t kItemSkippedNote = 2;
constexpr int32_t kItemRowsNote = 6;

// The cast to uint32_t keeps a negative status from being sign-extended when uintptr_t has 64
// bits.
uintptr_t XclTranslateHandler(CObject* self, TMessage* message) {
    return static_cast<uint32_t>(static_cast<CXCLTranslator*>(self)->HandleTranslate(message));
}

// The registry pointer arrives as an integer, as the constructor parameter that RegisterClass
// declares for this maker.
CObject* MakeXclTranslator(uintptr_t registry) {
    return new CXCLTranslator(reinterpret_cast<CBaseTranslators*>(registry));
}

CObject* MakeXclOleTranslator(uintptr_t registry) {
    return new CXCLOleTranslator(reinterpret_cast<CBaseTranslators*>(registry));
}

// Releases a looked-up message element when the scope ends, also when an error is thrown; a
// missing element (null) is allowed. Anything pointing into the value is good only as long as the
// hold.
struct TElementHold {
    TValue* value;
    ~TElementHold() {
        if (value) value->Release();
    }
};

// The caller owns the result and must test it for null before replacing parameters in it.
CStr* ModuleString(int16_t list, int32_t n) {
    return ResGetString(list, n, nullptr, XlsModuleDomain());
}

// Acquires the manager into *held at most once; the reference there belongs to the caller, who
// releases it even when this returns null because the object is no COleMgr. On null the callers go
// on with a manager of their own.
COleMgr* OleManager(CObject** held) {
    if (!*held && gApplication) *held = gApplication->AcquireOleManager();
    if (auto* manager = dynamic_cast<COleMgr*>(*held)) return manager;
    return nullptr;
}

// The named stream of a compound file when it exists, else null.
COleStream* OpenWorkbookStream(COleStorage* storage, const char16_t* name) {
    TempRef<CStr> streamName(new CStr(name));
    return storage->OpenOleStream(*streamName.Get(), false);
}

} // namespace

void RecalcSheet(const TToken& sheet) {
    CObject* component = sheet.Object();
    if (!component) return;
    TMessage recalc(kMsgXclRecalcThisComp, nullptr);
    component->Message(&recalc);
}

// The translate handler is registered for this class alone; CXCLOleTranslator names this class as
// its parent in its sClass and registers only a maker.
void CXCLTranslator::RegisterClass() {
    const int32_t maker = RegisterMaker(sClass.tag, &MakeXclTranslator);
    gConstructorList->AddParameter(maker, kElemTranslatorRegistry, kTypeTranslatorRegistry, 0, 4,
                                   0);
    RegisterMessageMethod(&sClass, kMsgTranslate, &XclTranslateHandler);
}

void CXCLOleTranslator::RegisterClass() {
    const int32_t maker = RegisterMaker(sClass.tag, &MakeXclOleTranslator);
    gConstructorList->AddParameter(maker, kElemTranslatorRegistry, kTypeTranslatorRegistry, 0, 4,
                                   0);
}

CXCLTranslator::CXCLTranslator(CBaseTranslators* owner) : CTranslator(owner) {}

// For an OLE translator this is the second reset, after the one in its own destructor, so
// ResetState must cope with state that is already empty.
CXCLTranslator::~CXCLTranslator() {
    ResetState();
}

// The new stream is referenced before the old one is released, so setting the stream already held
// does not destroy it. SetSex(false) selects little-endian reading, which all BIFF fields need.
void CXCLTranslator::SetStream(TStream* s) {
    if (s) s->AddRef();
    if (stream) stream->Release();
    stream = s;
    if (stream) stream->SetSex(false);
}

// Can be called at any time and repeatedly: each owned pointer is set to null after its release.
// What callers read after a translation survives it: lastNotes, lastPlacement, filledSheets and
// the counters of skipped sheets, which HandleTranslate clears itself when the next request
// starts.
void CXCLTranslator::ResetState() {
    EndSheet();
    ReleaseExternSheets();
    globalNames.clear();
    substreamNames.clear();
    printTitles.clear();
    formulaDefinitions.clear();
    ReleaseFormats();
    biff4Formats = 0;
    importedPath.clear();
    if (formulaText) {
        formulaText->Release();
        formulaText = nullptr;
    }
    delete sheetList;
    sheetList = nullptr;
    SetStream(nullptr);
    documentToken = TToken();
    sheetToken = TToken();
    palette.clear();
    sharedStrings.clear();
    stringResultPending = false;
    if (xfTable) {
        xfTable->Release();
        xfTable = nullptr;
    }
    if (fontTable) {
        fontTable->Release();
        fontTable = nullptr;
    }
    dateOffset = 0;
    version = 0;
    textEncoding = 0x0200;
    bofLevel = 0;
    formulasOption = false;
    formatsOption = false;
    counters[kXclFailedFormulas] = 0;
    counters[kXclRowsBeyond] = 0;
    // Not owned: it points to a local of HandleTranslate.
    progress = nullptr;
    heldSheetItem = RItem();
    // The reference taken for a compound file; the OLE translator keeps the one of its
    // selection.
    if (oleManager && !keepsOleManager) {
        oleManager->Release();
        oleManager = nullptr;
    }
}

// Makes only what is missing, so a second call keeps the filled tables; ResetState releases both.
void CXCLTranslator::MakeFormatTables() {
    if (!xfTable) xfTable = new CXFServer;
    if (!fontTable) fontTable = new CXCLFontServer;
}

// The flag must fall first, or ResetState would leave the manager's reference unreleased, here and
// again in the base destructor.
CXCLOleTranslator::~CXCLOleTranslator() {
    keepsOleManager = false;
    ResetState();
}

uint16_t CXCLOleTranslator::SelectedByUser(bool selected, CObject* dialog, uint32_t changedProperty,
                                           const TRecord* record, const TMatchParams* params) {
    // The flag rises only when a manager was really acquired. Repeated selections therefore take
    // one reference, and a deselection releases exactly that one; a manager already held by a
    // running translation is taken over instead of acquired twice.
    if (selected && !keepsOleManager && gApplication) {
        if (!oleManager) oleManager = gApplication->AcquireOleManager();
        keepsOleManager = oleManager != nullptr;
    } else if (!selected && keepsOleManager) {
        keepsOleManager = false;
        oleManager->Release();
        oleManager = nullptr;
    }
    return CTranslator::SelectedByUser(selected, dialog, changedProperty, record, params);
}

// Any failure to open or read the compound file counts as no match, so probing a foreign file
// raises no error to the caller.
bool CXCLTranslator::MatchOne(TMatchParams* params, int32_t, uint16_t, TBuffer*) {
    if (!params || !params->file) return false;
    uint8_t head[4] = {};
    {
        TStream* s = nullptr;
        try {
            s = params->file->Open(kXclOpenPermission);
        } catch (CException* e) {
            e->Release();
            return false;
        }
        if (!s) return false;
        // Released at the end of this block, before the OLE storage opens the same file.
        TempRef<TStream> held(s);
        // A file shorter than four bytes cannot hold a record header and is no match.
        const int32_t got = s->EoF() >= 4 ? 4 : 0;
        if (got) s->Read(4, head);
        if (!got) return false;
        // For a plain file the first word decides: bytes 09 08 give 0x0809 and match, bytes 09 04
        // give 0x0409 and match, anything else is left to other translators.
        if (head[0] != kOleSignature0 || head[1] != kOleSignature1) {
            // A plain file is taken only as a BIFF4 (or BIFF5) file: its first record a BOF.
            const uint16_t first = static_cast<uint16_t>(head[0] | (head[1] << 8));
            return first == kRecordBOF4 || first == kRecordBOF;
        }
    }
    bool found = false;
    CObject* manager = nullptr;
    try {
        COleMgr* ole = OleManager(&manager);
        // Declared before the storage so that it is destroyed after it.
        TempRef<COleMgr> own(ole ? nullptr : new COleMgr);
        if (!ole) ole = own.Get();
        TempRef<COleStorage> storage(ole->OpenOleStorage(*params->file));
        for (const char16_t* name : kWorkbookStreams) {
            TempRef<COleStream> s(OpenWorkbookStream(storage.Get(), name));
            if (!s) continue;
            s->SetSex(false);
            uint16_t id = 0;
            if (s->EoF() >= 4) *s.Get() >> id;
            // A stream of the right name is not enough; it must begin with a BOF. Otherwise the
            // next name is tried.
            if (id == kRecordBOF) {
                found = true;
                break;
            }
        }
    } catch (CException* e) {
        e->Release();
    }
    // Stands after the catch so that the reference is dropped on both paths.
    if (manager) manager->Release();
    return found;
}

// Whether the file is a plain file (no compound file) whose first record is no BOF that the
// record reader reads; *ole tells whether it is a compound file. A file that cannot be opened is
// left to the translation, which says so.
bool CXCLTranslator::IsPlainFileOfAnUnreadVersion(const TFileSpec& file, bool* ole) {
    *ole = false;
    TStream* s = nullptr;
    try {
        s = const_cast<TFileSpec&>(file).Open(kXclOpenPermission);
    } catch (CException* e) {
        e->Release();
        return false;
    }
    if (!s) return false;
    TempRef<TStream> held(s);
    s->SetSex(false);
    uint16_t firstId = 0;
    // With fewer than two bytes the word stays 0, which is no signature, and the length test below
    // refuses the file.
    if (s->EoF() >= 2) *s >> firstId;
    *ole = firstId == kOleSignatureWord;
    // A compound file is not judged here; OpenBIFFStream finds out whether it has a workbook
    // stream.
    if (*ole) return false;
    // The type word takes bytes 6 and 7, so eight bytes are the least: a file of seven is refused
    // even when it begins with a BOF id.
    if (s->EoF() < kPlainBOFTypeOffset + 2) return true;
    return firstId != kRecordBOF4 && firstId != kRecordBOF;
}

// Leaves the opened stream in the member `stream` or throws; it never returns without one.
void CXCLTranslator::OpenBIFFStream(const TFileSpec& file, bool ole) {
    if (!ole) {
        TStream* s = const_cast<TFileSpec&>(file).Open(kXclOpenPermission);
        if (!s) ThrowError(kStatusXclUnreadable);
        SetStream(s);
        // SetStream took its own reference, so the one from Open is given back.
        s->Release();
        return;
    }
    // Acquired into the member, not a local, so the manager lives until ResetState or, for the OLE
    // translator, until deselection.
    COleMgr* manager = OleManager(&oleManager);
    TempRef<COleMgr> own(manager ? nullptr : new COleMgr);
    if (!manager) manager = own.Get();
    TempRef<COleStorage> storage;
    try {
        storage = TempRef<COleStorage>(manager->OpenOleStorage(file));
    } catch (CException* e) {
        // A cancel by the user passes unchanged; every other failure becomes the status for an
        // unreadable file.
        if (dynamic_cast<CCancelException*>(e)) throw;
        e->Release();
        ThrowError(kStatusXclUnreadable);
    }
    for (const char16_t* name : kWorkbookStreams) {
        TempRef<COleStream> s(OpenWorkbookStream(storage.Get(), name));
        if (!s) continue;
        SetStream(s.Get());
        return;
    }
    ThrowError(kStatusXclUnreadable);
}

void CXCLTranslator::HoldSheetItem(const TToken& sheet) {
    if (CObject* component = sheet.Object())
        if (Sorvex::IItemRecord* item = component->ClusterItem()) heldSheetItem = item;
}

// Posts the notes in a fixed order (formulas, skipped sheets, rows) with a line break between
// groups, not within one. With 2 failed formulas, 1 chart sheet, 3 macro sheets and 5 rows beyond:
// formula note, break, chart count, macro count, break, rows note.
void CXCLTranslator::ShowNotes() {
    const bool any = counters[kXclFailedFormulas] || counters[kXclRowsBeyond] ||
                     counters[kXclSkippedA3] || counters[kXclChartSheets] ||
                     counters[kXclMacroSheets];
    if (!any) return;
    TNoteAlert notes;
    bool earlier = false;
    if (counters[kXclFailedFormulas]) {
        PostFailedFormulasNote(&notes, counters[kXclFailedFormulas], XlsModuleDomain());
        earlier = true;
    }
    const TXclCounter skipped[] = {kXclSkippedA3, kXclChartSheets, kXclMacroSheets};
    bool skippedAny = false;
    for (TXclCounter c : skipped) {
        if (!counters[c]) continue;
        if (earlier && !skippedAny) notes.PostNote(std::u16string(u"\n"), 0);
        skippedAny = true;
        // The three kinds share one text and differ only in the number put into it.
        TempRef<CStr> text(ModuleString(kXclNotesList, kItemSkippedNote));
        TempRef<CStr> count(new CStr(counters[c]));
        if (text) {
            text->ReplaceParam(count.Get(), 0);
            notes.PostNote(text.Get(), 0);
        }
    }
    earlier = earlier || skippedAny;
    if (counters[kXclRowsBeyond]) {
        if (earlier) notes.PostNote(std::u16string(u"\n"), 0);
        TempRef<CStr> text(ModuleString(kXclNotesList, kItemRowsNote));
        TempRef<CStr> count(new CStr(counters[kXclRowsBeyond]));
        if (text) {
            text->ReplaceParam(count.Get(), 0);
            notes.PostNote(text.Get(), 0);
        }
    }
    lastNotes = notes.Text();
    notes.ShowAlert();
}

// The message must carry a file; target, options and placement may be missing.
int32_t CXCLTranslator::HandleTranslate(TMessage* message) {
    if (!message) ThrowError(kStatusXclUnreadable);
    // Step 1.
    ResetState();
    lastNotes.clear();
    filledSheets.clear();
    for (int32_t& c : counters)
        c = 0;
    const uint16_t flags = static_cast<uint16_t>(RequestInteger(message, kElemTranslateFlags, 0));
    const uint16_t mode = flags & kXclModeMask;
    TElementHold targetValue{message->LookupElement(kElemTranslateTargetToken)};
    // Points into targetValue, which therefore has to live to the end of the method.
    TToken* target = targetValue.value && TToken::IsToken(targetValue.value)
                         ? static_cast<TToken*>(targetValue.value)
                         : nullptr;
    // The target's kind is a 32-bit class word: read as a 16-bit integer it never matched.
    const bool targetTakesComponent =
        RequestWord(message, kElemTranslateTargetType, 0) == kXclTargetTakesComponent;
    // Step 2: an import into an existing sheet asks first, once per request.
    if (mode == kXclImportIntoTarget)
        CautionImportTarget(message, target, targetTakesComponent, kXclCautionList,
                            XlsModuleDomain());
    TElementHold fileValue{message->LookupElement(kElemTranslateFile)};
    if (!fileValue.value || fileValue.value->Type() != kFileSpecValueType ||
        !fileValue.value->payload)
        ThrowError(kStatusXclUnreadable);
    const TFileSpec file = *reinterpret_cast<TFileSpec*>(fileValue.value->payload);
    // A plain file that begins with no BOF of BIFF4 or later (a BIFF2 or BIFF3 worksheet, or no
    // Excel file at all) is refused before the user is asked how to read it.
    // What the first bytes say of the kind of file is kept for step 4.
    bool ole = false;
    if (IsPlainFileOfAnUnreadVersion(file, &ole)) ThrowError(kStatusXclUnreadable);
    // Step 3: the options, asked for when missing.
    int8_t formulas = RequestBoolean(message, kElemXclFormulas);
    int8_t formats = RequestBoolean(message, kElemXclFormats);
    if ((formulas < 0 || formats < 0) && gApplication) {
        gApplication->AskUser(kXclOptionsDialog, this, message);
        // The dialog gets the message itself, so its answers are read back from there.
        formulas = RequestBoolean(message, kElemXclFormulas);
        formats = RequestBoolean(message, kElemXclFormats);
    }
    {
        const std::string native = file.NativePath();
        importedPath.assign(native.begin(), native.end());
    }

    CException* failure = nullptr;
    CActor* undoActor = nullptr;
    try {
        // An option still missing is negative, not 1, and so counts as off.
        formulasOption = formulas == 1;
        formatsOption = formats == 1;
        // The calculation serves the formulas from the first one the sheet is given.
        if (formulasOption) CMivoService::LookupService(kServiceCalculator);
        // Step 4: which kind of file, as the first bytes told before the options were asked.
        // Step 5.
        OpenBIFFStream(file, ole);
        // A plain file begins with a BIFF4 or BIFF5 BOF (the check before the options refused
        // the others); only a worksheet or a workbook is read.
        uint16_t type = 0;
        // For a compound file the type stays 0 and is not used: ReadWorkbook handles its stream.
        if (!ole) {
            if (stream->EoF() >= kPlainBOFTypeOffset + 2) {
                stream->SetPos(kPlainBOFTypeOffset);
                *stream >> type;
            }
            if (type != kBOFWorksheet && type != kBOFWorkbook) ThrowError(kStatusXclNotHandled);
        }
        // Step 6.
        const int16_t requested =
            static_cast<int16_t>(RequestInteger(message, kElemXclPlacement, 0));
        // A requested code of 0 means none: 0 gives 10, 3 stays 3.
        int16_t placement = requested ? requested : kXclDefaultPlacement;
        // Step 7.
        TempRef<CStr> title(ModuleString(kXclProgressTitleList, kItemProgressTitle));
        TempRef<CStr> docName(new CStr());
        GetDocName(&file, docName.Get());
        if (title) title->ReplaceParam(docName.Get(), 0);
        TempRef<CStr> text(ModuleString(kXclNotesList, kItemProgressText));
        TProgress display(title.Get(), text.Get(), stream->EoF());
        // `display` dies with the try block, so the pointer is cleared on both ways out of it.
        progress = &display;
        // Step 8.
        if (mode == kXclOpenAsNew) {
            documentToken = CreateImportDocument(this, file, kStatusXclNoDocument);
        } else if (mode == kXclImportIntoTarget && target && target->Object()) {
            display.CancelToStop();
            // Only a target that takes no component is itself the sheet to fill. Otherwise the
            // token stays empty and a plain worksheet gets a new component below.
            if (!targetTakesComponent) sheetToken = TToken(target->Object(), nullptr);
            CObject* document = target->Object();
            if (auto* component = dynamic_cast<CMivoComponent*>(document))
                if (component->MivoDocument()) document = component->MivoDocument();
            // When the target is a component lying in a document, undo and new sheets concern that
            // document, not the component.
            documentToken = TToken(document, nullptr);
        } else {
            // Also reached by an import whose target is missing or has no object.
            documentToken = CreateImportDocument(this, file, kStatusXclNoDocument);
        }
        // Step 9.
        undoActor = dynamic_cast<CActor*>(documentToken.Object());
        // Paired with the call in step 14, which is why failures are held and not thrown straight
        // through.
        if (undoActor) undoActor->SuspendUndo(true);
        MakeFormatTables();
        // Step 10.
        if (ole) {
            ReadWorkbook(message);
            HoldSheetItem(sheetToken);
        } else {
            if (type == kBOFWorksheet) {
                if (!sheetToken.Object()) {
                    sheetToken = NewSheetComponent();
                    if (flags & kXclNameAfterFile) {
                        TValue named;
                        named.Set(docName.Get(), kTypeCStr);
                        sheetToken.SetProperty(kXclPropComponentName, &named, 0);
                    }
                }
                HoldSheetItem(sheetToken);
                // Only a single worksheet has its placement worked out anew from the requested
                // code; workbooks keep the one of step 6.
                placement = NewSheetPlacement(requested);
                // Reading works through the member token and may change it; this copy finishes the
                // sheet and is put back for the handover in step 13.
                const TToken sheet = sheetToken;
                filledSheets.push_back(sheet);
                importer = std::make_unique<TSpImporter>(&sheetToken, message, false);
                auto* component = dynamic_cast<CMivoComponent*>(sheet.Object());
                if (component) component->SetInitializing(true);
                CException* sheetFailure = nullptr;
                try {
                    ReadSheet(0, true, message);
                } catch (CException* e) {
                    // Held so that initializing ends, the sheet recalculates and the importer goes
                    // even after a partial read; what was read by then stays in the sheet.
                    sheetFailure = e;
                }
                if (component) component->SetInitializing(false);
                RecalcSheet(sheet);
                importer.reset();
                sheetToken = sheet;
                if (sheetFailure) throw sheetFailure;
            } else if (type == kBOFWorkbook) {
                ReadBIFF4Workbook(message);
            } else {
                ThrowError(kStatusXclNotHandled);
            }
        }
        lastPlacement = placement;
        // Step 12.
        ShowNotes();
        // Step 13.
        HandOverImportedSheet(message, flags, target, targetTakesComponent, &sheetToken,
                              &documentToken, placement);
        progress = nullptr;
    } catch (CException* e) {
        failure = e;
    }
    // Step 14: always, also after a failure.
    progress = nullptr;
    // undoActor is a bare pointer taken from the token's object, so it is used only while the
    // token still has that object.
    if (undoActor && documentToken.Object()) undoActor->SuspendUndo(false);
    if (auto* document = dynamic_cast<CMivoDocument*>(documentToken.Object()))
        if (mode != kXclImportIntoTarget) document->EndInitializing();
    // Comes after the last use of documentToken, which it empties, and before the held failure is
    // thrown on.
    ResetState();
    if (failure) throw failure;
    return 0;
}
