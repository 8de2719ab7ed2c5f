/*
 * Recognises a dBASE or FoxPro table by its header and imports it on a translate message.
 * HandleTranslate opens the table, checks it, settles the target document and component, opens the
 * memo file and chooses the encoding. A text target is then sent a set-data message and pulls the
 * lines from a text access that GetProperty lends; otherwise FillSheet writes the records cell by
 * cell through an importer. The tokens, the text access, the progress display and the skipped
 * count are members shared by these steps for one run, and Finish resets the tokens and the access
 * whether or not the run succeeded.
 */
#include "extensions/dbfio/dbf_translator.h"

#include "components/kernel/mivo_component.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/data_exchange.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/script_services.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/lists/fixed_list.h"
#include "core/number_text/arithmetic.h"
#include "core/streams/stream_kinds.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "extensions/Spreadsheet/contents/sp_importer.h"
#include "extensions/Spreadsheet/model/ranges.h"
#include "extensions/dbfio/dbf_reader.h"
#include "extensions/dbfio/dbf_text_access.h"
#include "extensions/dbfio/module_entry.h"
#include "calc/calculator/calc_interface.h"
#include "components/styles/style.h"
#include "text/styles/text_styles.h"
#include "runtime/alerts/note_alert.h"
#include "runtime/application/actors/actor.h"
#include "runtime/application/application.h"
#include "storage/documents/mivo_document.h"
#include "text/encodings/script_manager.h"
#include "text/text_access/text_access.h"
#include "transfer/files/file_spec.h"
#include "transfer/tokens/token_data.h"
#include "transfer/translators/mivo_docu_translator.h"
#include "transfer/translators/text_import.h"
#include "ui/progress/progress.h"

#include <string>

TClass CDBFTranslator::sClass(kCDBFTranslatorClassTag, kCTranslatorClassTag, 0,
                              &CDBFTranslator::RegisterClass);

namespace {

// Read permission, others may read.
constexpr int16_t kDbfOpenPermission = 33;
// The smallest table: a header, one descriptor and its terminator.
constexpr int32_t kSmallestTable = 65;
// Handing the table to a text: the set-data message's elements.
constexpr uint32_t kElemSetDataTarget = 241687;
constexpr uint32_t kElemSetDataSource = 512023;
constexpr uint32_t kTypePlacement = 243840;
constexpr int16_t kDefaultPlacement = 10;
// A new sheet component and its name.
constexpr uint32_t kSheetComponentClass = 23351362;
constexpr uint32_t kPropComponentName = 21317659;
// String items.
constexpr int32_t kItemProgressTitle = 1;
constexpr int32_t kItemProgressText = 2;
constexpr int32_t kItemSkippedNote = 1;
constexpr int32_t kItemRowsNote = 2;
// The property of the kinds of data the translator delivers.
constexpr uint32_t kPropDeliveredKinds = 512330;
const char kTableSuffix[] = ".DBF";
// Tried in this order, so a ".DBT" wins when both files lie beside the table.
const char* const kMemoSuffixes[] = {".DBT", ".FPT"};
// Paths are compared as 8-bit text.
constexpr int16_t kEncodingOfPaths = 0x200;

// The status passes through 32 unsigned bits so that a negative code is not sign-extended in a
// wider result: -1 arrives as 0xFFFFFFFF.
uintptr_t DbfTranslateHandler(CObject* self, TMessage* message) {
    return static_cast<uint32_t>(static_cast<CDBFTranslator*>(self)->HandleTranslate(message));
}

CObject* MakeDbfTranslator(uintptr_t registry) {
    return new CDBFTranslator(reinterpret_cast<CBaseTranslators*>(registry));
}

// Gives back a looked-up message element when its scope ends, also when ThrowError leaves the
// function. It must not be copied, since both copies would release the same value.
struct TElementHold {
    TValue* value;
    ~TElementHold() {
        if (value) value->Release();
    }
};

// The caller owns the string and has to allow for null.
CStr* ModuleString(int16_t list, int32_t n) {
    return ResGetString(list, n, nullptr, DbfModuleDomain());
}

// Turns a failure to open into null, which lets a missing memo file pass as an ordinary case. A
// cancel by the user is thrown on, so it still ends the import.
TStream* OpenFile(const TFileSpec& file) {
    try {
        return const_cast<TFileSpec&>(file).Open(kDbfOpenPermission);
    } catch (CException* e) {
        if (dynamic_cast<CCancelException*>(e)) throw;
        e->Release();
        return nullptr;
    }
}

// The memo file beside a table whose path ends in ".DBF": ".DBT", else ".FPT". Null without one.
TStream* OpenMemoFile(const TFileSpec& table, std::string* path) {
    const std::string name = table.NativePath();
    const size_t n = sizeof kTableSuffix - 1;
    // At least one character must stand before the suffix.
    if (name.size() <= n) return nullptr;
    TempRef<CStr> suffix(new CStr(kTableSuffix));
    // Compares the last four bytes without regard to case, so "orders.dbf" qualifies too.
    if (!suffix->Equal(reinterpret_cast<const uint8_t*>(name.data() + name.size() - n),
                       static_cast<int32_t>(n), kEncodingOfPaths, kEqualIgnoreCase))
        return nullptr;
    for (const char* memoSuffix : kMemoSuffixes) {
        // "ORDERS.DBF" gives "ORDERS.DBT" and then "ORDERS.FPT". The caller's path is written only
        // once one of them has opened.
        const std::string memoPath = name.substr(0, name.size() - n) + memoSuffix;
        TFileSpec spec;
        spec.Set(memoPath.c_str());
        if (TStream* s = OpenFile(spec)) {
            *path = memoPath;
            return s;
        }
    }
    return nullptr;
}

} // namespace

std::u16string DbfDecodeText(uint16_t encoding, const uint8_t* bytes, int32_t count) {
    // One UTF-16 unit is set aside per byte, so an encoding used here must not yield more units
    // than it has bytes.
    std::u16string text(static_cast<size_t>(count), u'\0');
    if (!count) return text;
    const int32_t n = gScriptMngr->TranslateToUnicode(encoding, bytes, text.data(), count);
    // A negative answer from the service becomes an empty text, which callers cannot tell from a
    // field without characters.
    text.resize(static_cast<size_t>(n < 0 ? 0 : n));
    return text;
}

// The maker is registered first because its number is what the registry parameter is attached to;
// that parameter reaches MakeDbfTranslator as its one argument.
void CDBFTranslator::RegisterClass() {
    const int32_t maker = RegisterMaker(sClass.tag, &MakeDbfTranslator);
    gConstructorList->AddParameter(maker, kElemTranslatorRegistry, kTypeTranslatorRegistry, 0, 4,
                                   0);
    RegisterMessageMethod(&sClass, kMsgTranslate, &DbfTranslateHandler);
}

CDBFTranslator::CDBFTranslator(CBaseTranslators* owner) : CTranslator(owner) {}

CDBFTranslator::~CDBFTranslator() {
    if (textAccess) textAccess->Release();
}

// Answers from the header alone, without reading field descriptors, so a table that matches can
// still be refused by ReadHeader during the import. Any exception, including the one for a header
// cut short, means no match.
bool CDBFTranslator::MatchOne(TMatchParams* params, int32_t, uint16_t, TBuffer*) {
    if (!params || !params->file) return false;
    try {
        TempRef<TStream> s(params->AcquireMBStream());
        // 32 bytes of header, 32 of one descriptor and 1 of terminator make 65.
        if (!s || s->EoF() < kSmallestTable) return false;
        // Table numbers are little-endian; the byte order has to be set before the header is read.
        s->SetSex(false);
        s->SetPos(0);
        TDBFHeader header;
        return header.HeaderFromStream(s.Get());
    } catch (CException* e) {
        e->Release();
        return false;
    }
}

int32_t CDBFTranslator::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (tag == kPropDeliveredKinds) {
        if (out) out->AddToList(kTypeTag, kCTextAccessClassTag, false);
        return CTranslator::GetProperty(tag, out, parameter, flag);
    }
    if (tag == kPropTextAccess) {
        if (!out) return 0;
        // An access exists only while a delivery or a long memo is being handled, as Finish
        // releases it. Asked at another time, the property answers a status instead of an empty
        // list.
        if (!textAccess) return kStatusDbfNoTextAccess;
        // AcquireInterface adds a reference, which the holder gives back at the end of the block.
        TempRef<IVLUnknown> face(textAccess->AcquireInterface(IID_ISorvexTextAccess));
        if (!face) return kStatusDbfNoTextAccess;
        out->AddToList(face.Get(), false);
        return 0;
    }
    return CObject::GetProperty(tag, out, parameter, flag);
}

void CDBFTranslator::ShowNotes(bool complete) {
    lastNotes.clear();
    // A full import without damaged records shows no alert and leaves lastNotes empty.
    if (skipped <= 0 && complete) return;
    std::u16string text;
    // Appends one note with its count put in, separated from an earlier one by CR. A string that
    // cannot be found drops its note.
    auto add = [&](int32_t item, int32_t count) {
        TempRef<CStr> s(ModuleString(kDbfNotesList, item));
        if (!s) return;
        TempRef<CStr> number(new CStr(count));
        s->ReplaceParam(number.Get(), 0);
        if (!text.empty()) text += u'\r';
        text += s->ToUTF16();
    };
    if (skipped > 0) add(kItemSkippedNote, skipped);
    // Row 1 holds the field names, so a sheet has room for one record fewer than it has rows: a
    // last row of 100 would give 99.
    if (!complete) add(kItemRowsNote, kDbfLastRow - 1);
    lastNotes = text;
    TNoteAlert notes;
    notes.PostNote(text, 0);
    notes.ShowAlert();
}

// Writes the field names into row 1 and the valid records from row 2 on. False means that the rows
// ran out while the file still had a record to offer.
bool CDBFTranslator::FillSheet(CDBFReader* reader, TStream* memo, TSpImporter* importer,
                               uint16_t encoding) {
    TStream* table = reader->Table();
    const TDBFHeader& header = reader->Header();
    std::vector<TDBFFieldDesc> fields;
    for (int32_t i = 1; i <= reader->FieldCount(); ++i)
        fields.push_back(reader->Field(i));
    table->SetPos(header.headerLength);
    int16_t column = 1;
    for (const TDBFFieldDesc& field : fields) {
        TempRef<CStr> name(
            new CStr(DbfDecodeText(encoding, field.name, field.NameLength()).c_str()));
        TValue value;
        value.Set(name.Get(), kTypeCStr);
        T3DCoords cell(column++, 1, 1);
        importer->SetImpVal(&cell, kImpPartCell, &value, kImpValuesTexts, 0);
    }
    int16_t row = 2;
    const int32_t end = table->EoF();
    for (int32_t r = 1; r <= header.recordCount; ++r) {
        // Records are numbered from 1 here: with a header of 97 bytes and records of 11, record 3
        // starts at 97 + 2 * 11 = 119. The product is taken in 64 bits because header values can
        // carry it past 32.
        const int64_t at = header.headerLength + int64_t(r - 1) * header.recordLength;
        // A record count past the file's end stops at the last record the file holds.
        if (at >= end) break;
        // Stands after the end test, so a table that exactly fills the sheet still counts as
        // complete. The row is a 16-bit number: the limit must stay below 32767, or the row could
        // not pass it.
        if (row > kDbfLastRow) return false;
        table->SetPos(static_cast<int32_t>(at));
        // A deleted or damaged record leaves the row free for the next one, so the sheet gets no
        // gaps.
        if (ReadRecord(reader, memo, importer, row, encoding, fields)) ++row;
        if (progress) progress->Progress(table->GetPos());
    }
    return true;
}

// Expects the table at the record's deletion mark and answers whether the record took its row; a
// valid record takes one even if all its fields are blank. The descriptors come by modifiable
// reference because StoreMemo hands them on to StoreLongMemo.
bool CDBFTranslator::ReadRecord(CDBFReader* reader, TStream* memo, TSpImporter* importer,
                                int16_t row, uint16_t encoding,
                                std::vector<TDBFFieldDesc>& fields) {
    TStream* table = reader->Table();
    const int32_t recordEnd = table->GetPos() + reader->Header().recordLength;
    const uint8_t mark = table->ReadByte();
    if (mark != ' ') {
        // Only a mark that is neither a space nor '*' counts as damage; deleted records are left
        // out without a note.
        if (mark != '*') ++skipped;
        return false;
    }
    int16_t column = 1;
    int32_t index = 0;
    for (TDBFFieldDesc& field : fields) {
        // The 1-based field number, as the reader's Field and SetField count.
        ++index;
        const int16_t col = column++;
        T3DCoords cell(col, row, 1);
        const int32_t length = field.type == 'C' ? field.TextLength() : field.length;
        // A field whose length passes its record gives no value, nor do the fields after it.
        if (table->GetPos() + length > recordEnd) break;
        double number = 0;
        bool have = false;
        uint32_t type = kTypeDouble;
        switch (field.type) {
        case 'B':
            have = reader->ReadDouble(field, &number);
            break;
        case 'F':
        case 'N':
            have = reader->ReadNumber(field, &number);
            break;
        case 'Y':
            have = reader->ReadCurrency(field, &number);
            break;
        case 'I': {
            int32_t i = 0;
            have = reader->ReadInteger(field, &i);
            // A double holds every 32-bit integer exactly, so nothing is lost on the way to the
            // cell.
            number = i;
            break;
        }
        case 'L': {
            uint8_t b = 0;
            have = reader->ReadLogical(field, &b);
            number = b;
            break;
        }
        case 'D':
            have = reader->ReadDate(field, &number);
            // The value is a double like the other numbers; the type is what tells the sheet that
            // it is a date.
            type = kTypeDateTime;
            break;
        case 'T':
            have = reader->ReadDateTime(field, &number);
            type = kTypeDateTime;
            break;
        case 'C': {
            std::string bytes;
            // On failure the reader has already moved to the field's end, so the loop can go on
            // with the next field.
            if (!reader->ReadFieldBytes(length, &bytes)) break;
            while (!bytes.empty() && (bytes.back() == ' ' || bytes.back() == 0))
                bytes.pop_back();
            // The CStr below is made from zero-terminated text and would stop at an inner zero: A,
            // B, 0, C becomes ABC instead of AB.
            std::erase(bytes, '\0');
            if (bytes.empty()) break;
            const std::u16string text =
                DbfDecodeText(encoding, reinterpret_cast<const uint8_t*>(bytes.data()),
                              static_cast<int32_t>(bytes.size()));
            TempRef<CStr> s(new CStr(text.c_str()));
            TValue value;
            value.Set(s.Get(), kTypeCStr);
            importer->SetImpVal(&cell, kImpPartCell, &value, kImpValuesTexts, 0);
            break;
        }
        case 'M':
            StoreMemo(reader, memo, importer, col, row, field, index, encoding);
            break;
        default:
            table->SetPos(table->GetPos() + length);
            break;
        }
        // Set by the numeric, logical and date decoders alone. Texts and memos have stored their
        // own value by now, and a blank field leaves its cell untouched.
        if (have) {
            TValue value(type, &number, sizeof number, false);
            importer->SetImpVal(&cell, kImpPartCell, &value, 0, 0);
        }
    }
    // Moves past whatever the fields did not use, so that FillSheet, which reports this position
    // as progress, counts a record broken off early in full.
    table->SetPos(recordEnd);
    return true;
}

void CDBFTranslator::StoreMemo(CDBFReader* reader, TStream* memo, TSpImporter* importer,
                               int16_t column, int16_t row, TDBFFieldDesc& field,
                               int32_t fieldIndex, uint16_t encoding) {
    int32_t start = 0, end = 0;
    // Starts as the table's encoding; LocateMemo replaces it when the memo names its own.
    uint16_t memoEncoding = encoding;
    if (!reader->LocateMemo(field, memo, &start, &end, &memoEncoding) || end <= start) return;
    // The limit is in bytes of the memo file, before decoding.
    if (end - start >= kDbfLongMemo) {
        // A long memo's text part pulls the memo through a text access over its bytes, which
        // becomes the one the translator lends.
        const int32_t back = reader->Table()->GetPos();
        // The window makes the memo's bytes look like a whole stream, so the access's end of file
        // is the memo's end and not that of the memo file.
        TempRef<TSubStream> window(new TSubStream(memo, false, false, start, end - start));
        window->MarkText(memoEncoding);
        auto* access = new XDBTTextAccess(window.Get(), memoEncoding);
        // The new access's first reference passes to the member, and the access holds its own
        // reference on the window, so it outlives this block and stays until the next long memo or
        // Finish.
        if (textAccess) textAccess->Release();
        textAccess = access;
        std::u16string text = PullDbfText(access);
        reader->Table()->SetPos(back);
        // A zero character ends a CStr made from a zero-terminated text: none stays inside.
        std::erase(text, u'\0');
        if (!text.empty()) StoreLongMemo(importer, column, row, field, fieldIndex, reader, text);
        return;
    }
    // The range lies inside the memo file (the reader bounds it by the file's length).
    std::string bytes(static_cast<size_t>(end - start), '\0');
    const int32_t back = reader->Table()->GetPos();
    memo->SetPos(start);
    const int32_t got = memo->ReadMax(end - start, bytes.data());
    // Keeps the bytes that were really read; after a failed read the text is empty and the cell is
    // left alone.
    bytes.resize(static_cast<size_t>(got > 0 ? got : 0));
    reader->Table()->SetPos(back);
    std::u16string text =
        DbfDecodeText(memoEncoding, reinterpret_cast<const uint8_t*>(bytes.data()),
                      static_cast<int32_t>(bytes.size()));
    // Unlike the table's text form, a cell keeps the memo's tabs and line ends, the latter as CR.
    text.resize(static_cast<size_t>(
        CDBFReader::NormalizeControlChars(text.data(), static_cast<int32_t>(text.size()))));
    // A zero character ends a CStr made from a zero-terminated text: none stays inside.
    std::erase(text, u'\0');
    if (text.empty()) return;
    TempRef<CStr> s(new CStr(text.c_str()));
    TValue value;
    value.Set(s.Get(), kTypeCStr);
    T3DCoords cell(column, row, 1);
    importer->SetImpVal(&cell, kImpPartCell, &value, kImpValuesTexts, 0);
}

// Runs at the end of each import that got as far as its try block. With failedOpen the document
// was made by this very import and is closed; otherwise, also after a failed import into an
// existing target, it is only taken out of its initializing state.
void CDBFTranslator::Finish(bool failedOpen) {
    if (textAccess) textAccess->Release();
    textAccess = nullptr;
    // The component stays known as the last one after the working token is emptied.
    lastComponent = componentToken;
    componentToken = TToken();
    if (CObject* object = documentToken.Object()) {
        if (auto* document = dynamic_cast<CMivoDocument*>(object)) {
            if (failedOpen)
                document->CloseDocument();
            else
                document->EndInitializing();
        }
    }
    documentToken = TToken();
}

void CDBFTranslator::SendTextDelivery(TMessage* setData, CMivoDocument* document) {
    // The target pulls the whole table while the document is held (its end during the send
    // leaves no dangling pointer) and its style notifications wait.
    const int32_t status = SendWithStyleNoticesHeld(document, componentToken.Object(), setData);
    // A negative status from the target becomes an exception, so that HandleTranslate runs the
    // same cleanup as for any other failure.
    if (status < 0) ThrowError(status);
}

// Runs one import. Up to the try block a failure simply leaves by exception, as no document has
// been touched yet. From there on it is caught and kept, the cleanup at the end undoes the
// suspended states, and then it is thrown again.
int32_t CDBFTranslator::HandleTranslate(TMessage* message) {
    if (!message) ThrowError(kStatusDbfNotHandled);
    // Preparation.
    skipped = 0;
    lastNotes.clear();
    lastMemoPath.clear();
    documentToken = TToken();
    componentToken = TToken();
    lastComponent = TToken();
    const uint16_t flags = static_cast<uint16_t>(RequestInteger(message, kElemTranslateFlags, 0));
    const uint16_t mode = flags & kDbfModeMask;
    TElementHold targetValue{message->LookupElement(kElemTranslateTargetToken)};
    // The token belongs to the looked-up element, so target is valid only while targetValue lives,
    // which is until the function ends.
    TToken* target = targetValue.value && TToken::IsToken(targetValue.value)
                         ? static_cast<TToken*>(targetValue.value)
                         : nullptr;
    const uint32_t targetKind = RequestWord(message, kElemTranslateTargetType, 0);
    const bool targetTakesComponent = targetKind == kDbfTargetTakesComponent;
    if (mode == kDbfImportIntoTarget)
        CautionImportTarget(message, target, targetTakesComponent, kDbfCaution, DbfModuleDomain());
    TElementHold fileValue{message->LookupElement(kElemTranslateFile)};
    if (!fileValue.value || fileValue.value->Type() != kFileSpecValueType ||
        !fileValue.value->payload)
        ThrowError(kStatusDbfNotHandled);
    // Copied out of the message value, as the file is needed again for the document and for the
    // memo file's path.
    const TFileSpec file = *reinterpret_cast<TFileSpec*>(fileValue.value->payload);
    TempRef<TStream> table(OpenFile(file));
    if (!table) ThrowError(kStatusDbfNotHandled);
    table->SetSex(false);
    const int16_t requested = static_cast<int16_t>(RequestInteger(message, kElemDbfPlacement, 0));
    int16_t placement = requested ? requested : kDefaultPlacement;

    // The following variables stand outside the try block because the cleanup after it needs them.
    CException* failure = nullptr;
    CActor* undoActor = nullptr;
    bool complete = true;
    TempRef<TStream> memo;
    RSafeItem heldItem;
    CMivoComponent* initializing = nullptr;
    gImportInProg = true;
    // The formulas' service is loaded before the sheet is filled.
    CMivoService::LookupService(kServiceCalculator);
    try {
        TempRef<CStr> title(ModuleString(kDbfProgressList, kItemProgressTitle));
        TempRef<CStr> docName(new CStr());
        GetDocName(&file, docName.Get());
        if (title) title->ReplaceParam(docName.Get(), 0);
        TempRef<CStr> text(ModuleString(kDbfProgressList, kItemProgressText));
        // The table's length is the full scale, matching the stream positions that FillSheet
        // reports.
        TProgress display(title.Get(), text.Get(), table->EoF());
        // Borrowed from a local of the try block, so the member has to be cleared after it.
        progress = &display;
        TempRef<CFixedList> fields(new CFixedList(nullptr, kDbfFieldDescSize, 0, 0, 0, 0));
        TempRef<CDBFReader> reader(new CDBFReader(table.Get(), fields.Get()));
        // Comes before any document or sheet is made, so a damaged or encrypted table fails
        // without leaving an empty one behind.
        reader->ReadHeader();
        // Targets.
        if (mode == kDbfOpenAsNew) {
            documentToken = CreateImportDocument(this, file, kStatusDbfNoDocument);
        } else if (mode == kDbfImportIntoTarget && target && target->Object()) {
            CObject* object = target->Object();
            // A range or a text receives the data itself. For other target kinds the component
            // token stays empty, which makes the code below create a sheet in the target's
            // document.
            if (targetKind == kDbfTargetRange || targetKind == kDbfTargetText)
                componentToken = *target;
            CObject* document = object;
            if (auto* component = dynamic_cast<CMivoComponent*>(object))
                if (component->MivoDocument()) document = component->MivoDocument();
            documentToken = TToken(document, nullptr);
            if (targetKind == kDbfTargetRange)
                if (auto* actor = dynamic_cast<CActor*>(document)) actor->KillUndo();
        } else {
            ThrowError(kStatusDbfNotHandled);
        }
        undoActor = dynamic_cast<CActor*>(documentToken.Object());
        // Paired with the resume after the try block, which is reached on success and on failure.
        if (undoActor) undoActor->SuspendUndo(true);
        if (!componentToken.Object()) {
            TToken* made = CTCreateElementF(&documentToken, kSheetComponentClass);
            if (!made) ThrowError(kStatusDbfNotHandled);
            // The token is copied before the created one is released.
            componentToken = *made;
            made->Release();
            if (flags & kDbfNameAfterFile) {
                TValue named;
                named.Set(docName.Get(), kTypeCStr);
                componentToken.SetProperty(kPropComponentName, &named, 0);
            }
            // Keeps a reference on the new sheet's item through the delivery; the cleanup drops it
            // before Finish.
            if (CObject* component = componentToken.Object())
                if (Sorvex::IItemRecord* item = component->ClusterItem()) heldItem = item;
            // Worked out from the raw request, where 0 still means that no placement was asked
            // for.
            placement = NewSheetPlacement(requested);
        }
        initializing = dynamic_cast<CMivoComponent*>(componentToken.Object());
        if (initializing) initializing->SetInitializing(true);
        // The memo file.
        if (reader->HasMemo()) {
            memo = TempRef<TStream>(OpenMemoFile(file, &lastMemoPath));
            if (memo) {
                // The memo header is read through this stream, so its byte order is set first, as
                // for the table.
                memo->SetSex(false);
                if (!reader->ReadMemoHeader(memo.Get())) {
                    // A memo file that cannot be used is treated like a missing one, and its path
                    // is cleared so that lastMemoPath names only a file really used.
                    memo = TempRef<TStream>();
                    lastMemoPath.clear();
                }
            }
        }
        // The encoding.
        uint16_t encoding = reader->Header().encoding;
        // A code-page mark in the table outranks the caller's wish. Without a mark the message's
        // encoding is taken if it resolves to one; 0 leaves the reader's default.
        if (reader->Header().codePageMark == 0) {
            TElementHold asked{message->LookupElement(kElemDbfEncoding)};
            if (asked.value)
                if (const uint16_t e = CScriptManager::ResolveEncoding(asked.value)) encoding = e;
        }
        // Written back because the table's text access takes its encoding from the header, while
        // FillSheet gets it as an argument. It must happen before the access is created.
        reader->Header().encoding = encoding;
        // Delivery.
        if (targetKind == kDbfTargetText && mode == kDbfImportIntoTarget) {
            if (!reader->Table()) ThrowError(kStatusDbfNoReader);
            auto* access = new XDBFTextAccess(reader.Get(), memo.Get(), false);
            if (textAccess) textAccess->Release();
            // Must be set before the message is sent: the target reads it through GetProperty
            // while the send is running. The member's reference also keeps the access alive for
            // the skipped count below.
            textAccess = access;
            display.PushProgress(table->EoF());
            // A copy of the request under another message kind, so its other elements travel along
            // and the original stays unchanged.
            TempRef<TMessage> setData(
                static_cast<TMessage*>(message->Clone(nullptr, kMsgSetData, 0u)));
            setData->SetElement(kElemSetDataTarget, &componentToken, true);
            // The translator names itself as the source of the data.
            TToken self(this, nullptr);
            setData->SetElement(kElemSetDataSource, &self, true);
            TValue where(kTypePlacement, uintptr_t(static_cast<uint16_t>(placement)));
            setData->SetElement(kElemDbfPlacement, &where, true);
            SendTextDelivery(setData.Get(), dynamic_cast<CMivoDocument*>(documentToken.Object()));
            display.Progress(table->EoF());
            // Read after the send, when the target has pulled the records; before it the count
            // would still be 0. There is no row limit on this way, so complete stays true.
            skipped = access->SkippedRecords();
        } else {
            // Lives in this branch only, so it is destroyed before the sheet is handed over.
            TSpImporter importer(&componentToken, message, false);
            complete = FillSheet(reader.Get(), memo.Get(), &importer, encoding);
        }
        // Finishing.
        HandOverImportedSheet(message, flags, target, targetTakesComponent, &componentToken,
                              &documentToken, placement);
        lastPlacement = placement;
        if (initializing) initializing->SetInitializing(false);
        // Cleared so that the cleanup does not end the initializing state a second time; after an
        // exception it is still set, and the cleanup ends it.
        initializing = nullptr;
        ShowNotes(complete);
    } catch (CException* e) {
        // Kept without releasing it, since the same exception goes on to the caller below.
        failure = e;
    }
    progress = nullptr;
    if (initializing) initializing->SetInitializing(false);
    heldItem = RItem();
    gImportInProg = false;
    // The document can have gone away during the delivery, and undoActor would then dangle; the
    // token tells whether it still exists.
    if (undoActor && documentToken.Object()) undoActor->SuspendUndo(false);
    // Only a document that this import opened may be closed on failure, not the one the user was
    // importing into.
    Finish(failure != nullptr && mode == kDbfOpenAsNew);
    if (failure) throw failure;
    return 0;
}
