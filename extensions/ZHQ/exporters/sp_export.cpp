/*
 * Turns a token that names a sheet, a selection or a list of ranges into one HTML table. Translate
 * takes its scale, layout flag and output mode from the elements of the message, lets MakeArea
 * gather the ranges into a counted TSpExportArea, and hands that area to TSpTableWriter. The mode
 * decides where the table goes: straight into the message's stream, or through a temporary stream
 * into a page of its own. CanWriteHTML is a separate test on a message that writes nothing.
 */
#include "extensions/ZHQ/exporters/sp_export.h"

#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value_list.h"
#include "core/streams/temp_stream.h"
#include "core/strings/str.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/contents/sp_export_source.h"
#include "extensions/ZHQ/elements/translate_elements.h"
#include "extensions/ZHQ/elements/translator_element.h"
#include "extensions/ZHQ/exporters/exporter_registration.h"
#include "extensions/ZHQ/exporters/sp_export_area.h"
#include "extensions/ZHQ/exporters/sp_table_writer.h"
#include "extensions/ZHQ/session/html_export_session.h"
#include "graphics/values/matrix.h"
#include "runtime/application/selections/selection.h"
#include "storage/documents/mivo_document.h"
#include "transfer/files/file_spec.h"
#include "transfer/translators/mivo_docu_translator.h"

namespace ZHQ {

TClass CZHQSpExport::sClass(kCZHQSpExportClassTag, kCHTMLTranslatorClassTag, 0,
                            &CZHQSpExport::RegisterClass);

namespace {

// Two bits of the translate flags are compared as a pair: 0x800 alone asks for a page, while
// 0x400, 0xC00 or neither bit leads to the message's stream.
constexpr uint32_t kSpWhereMask = 0xC00;
constexpr uint32_t kSpWholePage = 0x800;
// The highest matrix complexity that CanWriteHTML accepts. Translate reads just the a and d
// entries of the matrix, so whatever else a matrix holds would be lost in the table.
constexpr int16_t kSpMostScaling = 2;

} // namespace

void CZHQSpExport::RegisterClass() {
    RegisterWebExporter<CZHQSpExport>(&sClass);
}

uint16_t CZHQSpExport::SelectedByUser(bool selected, CObject* dialog, uint32_t changedProperty,
                                      const TRecord* record, const TMatchParams*) {
    return SelectWithModeDescription(selected, dialog, changedProperty, record);
}

// The mere presence of a text flow address is a refusal, whatever its value. A message without a
// transformation is accepted, as Translate then works at scale 1.
bool CZHQSpExport::CanWriteHTML(const TMessage* message) {
    TempRef<TValue> flow(const_cast<TMessage*>(message)->LookupElement(kElemZHQTextFlowAddress));
    if (flow) return false;
    TSMatrix matrix;
    return !TransformationElement(message, &matrix) || matrix.complexity <= kSpMostScaling;
}

TSpExportArea* CZHQSpExport::MakeArea(const TValue* token) {
    if (!token || !TToken::IsToken(token)) ThrowError(kStatusNothingExportable);
    bool whole = true;
    // Declared outside the branch because value points at it until the last token is read.
    TValue selected;
    const TValue* value = token;
    CObject* object = static_cast<const TToken*>(token)->Object();
    if (CObject::IsA(object, kCSelectionClassTag)) {
        static_cast<CSelection*>(object)->GetSelectionToken(&selected);
        value = &selected;
        whole = false;
    }
    // A list of tokens, each a range of the one sheet; a single token is a list of one.
    std::vector<TValue*> tokens;
    // Keeps the references to the list's elements, since tokens holds bare pointers that the loop
    // below still uses.
    std::vector<TempRef<TValue>> elements;
    if (value->Kind() == kKindList) {
        const auto* list = static_cast<const TValueList*>(value);
        // List elements count from 1. Null elements are skipped, so a list that yields no token
        // ends in the error for a missing area.
        for (int32_t i = 1; i <= list->ElementCount(); ++i) {
            elements.emplace_back(list->NthElement(i));
            if (elements.back()) tokens.push_back(elements.back().Get());
        }
    } else {
        tokens.push_back(const_cast<TValue*>(value));
    }
    TSpExportArea* area = nullptr;
    try {
        // The first token fixes the sheet for the whole area; a later token from another sheet
        // fails the export.
        for (TValue* one : tokens) {
            TSpExportSource source;
            source.TakeToken(one, kStatusNothingExportable);
            if (!area) area = new TSpExportArea(source.sheet);
            if (source.sheet != area->Sheet()) ThrowError(kStatusZHQBadArea);
            area->AddRange(source.range);
        }
        if (!area) ThrowError(kStatusNothingExportable);
        // Titles come after all ranges because they are laid along the bounds of what has been
        // added. Validity is asked once at the end, as AddRange does not throw for a bad range but
        // marks the area, and the mark stays.
        area->AddTitles(whole);
        if (!area->Valid()) ThrowError(kStatusZHQBadArea);
    } catch (...) {
        if (area) area->Release();
        throw;
    }
    return area;
}

int32_t CZHQSpExport::Translate(TMessage* message) {
    // Scales are 16.16 fixed point, so 0x10000 is 1.0 and applies when the message brings no
    // matrix.
    int32_t horizontal = 0x10000;
    int32_t vertical = 0x10000;
    TSMatrix matrix;
    if (TransformationElement(message, &matrix)) {
        horizontal = matrix.a;
        vertical = matrix.d;
    }
    TempRef<TValue> styledValue(message->LookupElement(kElemZHQStyledTable));
    const bool styled = styledValue && styledValue->GetBoolean();
    TempRef<TValue> flags(message->LookupElement(kElemTranslateFlags));
    const uint32_t where = flags ? static_cast<uint32_t>(flags->GetInt32()) & kSpWhereMask : 0;
    TempRef<TValue> token(message->LookupElement(kElemTranslateSourceToken));
    // Takes over the reference that MakeArea returns. The sheet pointer below is borrowed from the
    // area and stays good as long as this holder lives.
    TempRef<TSpExportArea> area(MakeArea(token.Get()));
    CSpContents* sheet = area->Sheet();

    if (where != kSpWholePage) {
        TempRef<TStream> stream(AcquireMessageStream(message));
        TSpTableWriter(sheet, area.Get(), horizontal, vertical, styled).Write(stream.Get());
        return 0;
    }
    TFileSpec file = MessageFile(message);
    ResetExport(message);
    PrepareOutputFile(&file, SheetComponent(sheet), nullptr);
    SetCurrentOutputFile(file);
    // The table first: a failure leaves no page behind.
    TempRef<TTempStream> body(new TTempStream());
    TSpTableWriter(sheet, area.Get(), horizontal, vertical, styled).Write(body.Get());
    TempRef<CStr> title(PageTitle(SheetComponent(sheet), nullptr, file));
    WriteWholePage(&file, SheetComponent(sheet)->MivoDocument(), title.Get(), body.Get());
    body->Close();
    ShowNotes(true);
    return 0;
}

} // namespace ZHQ
