/*
 * Writes the cells named by a source token as delimited text to a file or a stream. Translate,
 * reached through the translate message, finds the sheet behind the token, opens the target, and
 * runs PrepareStream, ExportParts and FinishStream in that order before it flushes. ExportParts
 * turns each cell or range part into a trimmed T3DRange and passes it to ExportRange, which writes
 * it row by row. These steps share the source member, which is set only while Translate runs, so
 * ExportParts and ExportRange throw when called without it.
 */
#include "extensions/Spreadsheet/contents/sp_text_exporter.h"

#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/script_services.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/token_iterator.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list_iterator.h"
#include "core/strings/str.h"
#include "extensions/Spreadsheet/contents/sp_all_iterator.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/model/cell_data_list.h"
#include "extensions/Spreadsheet/model/value_tree.h"
#include "extensions/Spreadsheet/views/sp_selection.h"
#include "transfer/files/file_spec.h"

#include <cstring>
#include <memory>
#include <string>

TClass CSpTextExporter::sClass(kCSpTextExporterClassTag, kCTranslatorClassTag, 0,
                               &CSpTextExporter::RegisterClass);

namespace {

// The parts of a token that name cells: a cell descriptor and a range, each a T3DRange.
constexpr uint32_t kExportPartCell = 0x01653840;
constexpr uint32_t kExportPartRange = kTypeT3DRange;
constexpr uint32_t kTypeExportTranslators = 0x0008B052;
constexpr int16_t kExportFilePermission = 51; // read and write, not shared

// The status goes through uint32_t so that a negative one is not sign-extended: 0x8003B018 stays
// that value in a 64-bit result instead of becoming 0xFFFFFFFF8003B018.
uintptr_t ExporterTranslateHandler(CObject* self, TMessage* message) {
    return static_cast<uint32_t>(static_cast<CSpTextExporter*>(self)->Translate(message));
}

CObject* MakeTextExporter(uintptr_t registry) {
    return new CSpTextExporter(reinterpret_cast<CBaseTranslators*>(registry));
}

// The range as it is exported: in the sheet's lines, whole columns cut after the last used row,
// whole rows after the last used column and whole planes after the last used plane, so that
// naming a whole line does not write thousands of empty ones.
T3DRange ExportedRange(CSpContents* sheet, T3DRange r) {
    // Both questions are asked before ValidateColRow, which rewrites the marks of whole lines into
    // real line numbers; afterwards a whole column could not be told from a long range.
    const int lines = static_cast<const T2DRange&>(r).IsColOrRow();
    const bool planes = r.planeStart == kSpWholeStart;
    r.ValidateColRow();
    // A range with explicit ends is not cut to the used cells, so its empty rows and columns are
    // written too.
    if (lines == kSpNotWhole && !planes) return r;
    const T3DCoords used = sheet->UsedContentsOrNone();
    // Ends are exclusive, hence the + 1: with the last used row at 20, whole columns get rowEnd 21
    // and row 20 is still written.
    if (lines == kSpEntireColumns || lines == kSpBothWhole)
        r.rowEnd = static_cast<int16_t>(used.row + 1);
    if (lines == kSpEntireRows || lines == kSpBothWhole)
        r.colEnd = static_cast<int16_t>(used.col + 1);
    if (planes) r.planeEnd = static_cast<int16_t>(used.plane + 1);
    r.ValidateRange();
    return r;
}

// A count of zero or less writes nothing, which ExportRange relies on for adjacent positions.
void WriteSeparators(TStream* stream, char16_t separator, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        stream->WriteUnicode(separator);
}

} // namespace

void CSpTextExporter::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CSpTextExporter), nullptr);
    const int32_t maker = RegisterMaker(sClass.tag, &MakeTextExporter);
    gConstructorList->AddParameter(maker, kElemTranslatorRegistry, kTypeExportTranslators, 0, 4, 0);
    RegisterMessageMethod(&sClass, kMsgTranslate, &ExporterTranslateHandler);
}

CSpTextExporter::CSpTextExporter(CBaseTranslators* owner) : CTranslator(owner) {}

// Translate clears source when it ends, so there is a hold to free here only if one was left in
// place.
CSpTextExporter::~CSpTextExporter() {
    if (source) CObject::ZombieFree(source);
}

void CSpTextExporter::SetExportFileType(TFileSpec* spec) {
    if (spec) spec->SetFileType(TFileType(kSpTextFileType, kSpTextFileExtension), 0, nullptr);
}

void CSpTextExporter::PrepareStream(TStream* stream) {
    // Plain text in the system's 8-bit encoding.
    stream->MarkText(gSystemEncoding);
}

void CSpTextExporter::FinishStream(TStream*) {}

void CSpTextExporter::ExportRange(const T3DRange& range, TStream* stream) {
    auto* sheet = static_cast<CSpContents*>(CObject::TestZombie(source));
    if (!sheet) ThrowError(kStatusSpExportSourceGone);
    // A window of a single row; the one iterator made from it is aimed at every further row
    // through MyReset instead of being made anew.
    T3DRange row = T3DRange::Of(range.colStart, range.rowStart, range.planeStart, range.colEnd,
                                static_cast<int16_t>(range.rowStart + 1),
                                static_cast<int16_t>(range.planeStart + 1));
    std::unique_ptr<TSPVRIterator> values(SpRangeIteratorForValues(sheet, row));
    if (!values) ThrowError(kStatusSpExportSourceGone);
    const int32_t columns = range.colEnd - range.colStart;
    CStr text;
    for (int16_t plane = range.planeStart; plane < range.planeEnd; ++plane) {
        for (int16_t r = range.rowStart; r < range.rowEnd; ++r) {
            row.rowStart = r;
            row.rowEnd = static_cast<int16_t>(r + 1);
            row.planeStart = plane;
            row.planeEnd = static_cast<int16_t>(plane + 1);
            values->MyReset(&row);
            // Separators are owed from this column on. With columns 1 to 4 (colEnd 5) and text in
            // 2 and 4, one goes before column 2, two before column 4 and none at the end: three in
            // all, as in every row of four columns. A row without text gets its three from the
            // call after the loop. This needs the cells to come in ascending column order.
            int32_t written = range.colStart; // the last column written
            int32_t index = 0;
            TCellDataSp cell;
            T3DCoords at;
            while (values->PlusPlus(index, &cell, &at)) {
                const uint16_t kind = cell.flags & kCellKindMask;
                // A skipped cell leaves written as it is, so the next cell with text, or the end
                // of the row, makes up its separator.
                if (index == 0 || kind == kCellKindNone || kind == kCellKindTenant) continue;
                TExtendedDataParams record;
                sheet->GetCellViaIndex(index, &record);
                try {
                    sheet->Data2CStr(&record, &at, &text);
                } catch (...) {
                    // The record is released on both ways out, since a failing conversion would
                    // otherwise leave its data behind.
                    FreeExtendedData(&record);
                    throw;
                }
                FreeExtendedData(&record);
                const std::u16string shown = text.ToUTF16();
                if (shown.empty()) continue;
                WriteSeparators(stream, columnSeparator, at.col - written);
                stream->WriteDelimited(shown.data(), static_cast<int32_t>(shown.size()), quote,
                                       columnSeparator, false);
                written = at.col;
            }
            WriteSeparators(stream, columnSeparator, range.colStart + columns - 1 - written);
            stream->WriteUnicode(rowSeparator);
        }
    }
}

// Parts of other types, without payload or too small for a T3DRange are passed over. The remaining
// ranges follow one another in token order with nothing between them.
void CSpTextExporter::ExportParts(const TValue* token, TStream* stream) {
    TTokenIterator tokens(token, kTokenIteratePieces);
    TToken* each = nullptr;
    while (tokens.PlusPlus(&each)) {
        TValueListIterator parts(each->PartCode(), true);
        TValue* part = nullptr;
        while (parts.PlusPlus(&part)) {
            if (!part || (part->Type() != kExportPartCell && part->Type() != kExportPartRange) ||
                !part->payload || part->size < static_cast<int16_t>(sizeof(T3DRange)))
                continue;
            T3DRange r;
            std::memcpy(static_cast<void*>(&r), reinterpret_cast<const void*>(part->payload),
                        sizeof r);
            // Looked up anew for each part, because ExportedRange reads the sheet before
            // ExportRange makes its own test.
            auto* sheet = static_cast<CSpContents*>(CObject::TestZombie(source));
            if (!sheet) ThrowError(kStatusSpExportSourceGone);
            ExportRange(ExportedRange(sheet, r), stream);
        }
    }
}

int32_t CSpTextExporter::Translate(TMessage* message) {
    if (!message) return kStatusBadParameter;
    TempRef<TValue> given(message->LookupElement(kElemTranslateSourceToken));
    if (!given || !TToken::IsToken(given.Get())) ThrowError(kStatusSpBadRange);
    const TValue* token = given.Get();
    CObject* object = static_cast<TToken*>(given.Get())->Object();
    // Declared at this level because token and object may point into it until the export is over.
    TValue selectionToken;
    if (CObject::IsA(object, kCSpSelectionClassTag)) {
        // A selection exports the ranges of its own token.
        static_cast<CSpSelection*>(object)->GetSelectionToken(&selectionToken);
        if (!TToken::IsToken(&selectionToken)) ThrowError(kStatusSpBadRange);
        token = &selectionToken;
        object = static_cast<TToken*>(&selectionToken)->Object();
    }
    // A clipboard sheet is a sheet too.
    if (!CObject::IsA(object, kCSpContentsClassTag)) ThrowError(kStatusSpBadRange);

    struct THold {
        CSpTextExporter* self;
        explicit THold(CSpTextExporter* s, CObject* o) : self(s) {
            o->ZombieHold();
            self->source = o;
        }
        // Runs on every way out, exceptions included; the null keeps the exporter's destructor
        // from freeing the same hold again.
        ~THold() {
            CObject::ZombieFree(self->source);
            self->source = nullptr;
        }
    } hold(this, object);

    TStream* stream = nullptr;
    TempRef<TValue> file(message->LookupElement(kElemTranslateTargetFile));
    // A target file takes precedence; the target object is looked at only when no usable file is
    // given.
    if (file && file->Type() == kFileSpecValueType && file->payload) {
        auto* spec = reinterpret_cast<TFileSpec*>(file->payload);
        SetExportFileType(spec);
        stream = spec->Create(true, kExportFilePermission);
    } else {
        TempRef<TValue> target(message->LookupElement(kElemTranslateTargetObject));
        stream = target ? dynamic_cast<TStream*>(target->ObjectPayload()) : nullptr;
        // The reference taken here outlives target, which lets go at the end of this block, and
        // matches the Release calls below that also serve a created file.
        if (stream) stream->AddRef();
    }
    if (!stream) return 0;
    try {
        PrepareStream(stream);
        ExportParts(token, stream);
        FinishStream(stream);
        // Written out before the answer, so that a failing medium is not reported as success.
        stream->Flush();
    } catch (CException*) {
        stream->Release();
        throw;
    }
    stream->Release();
    return 0;
}
