// CZHQSpExport: a spreadsheet, or its selected ranges, written as one HTML table: on a page of
// its own (the whole sheet's used cells with its title rows and columns, or the selection's
// ranges) or into the stream of the page that shows the sheet in a container. The cells are
// collected by `TSpExportArea` and the table is written by `TSpTableWriter`.
#pragma once

#include "extensions/ZHQ/writer/html_translator.h"

#include <cstdint>

class TMessage;
class TValue;

namespace ZHQ {

class TSpExportArea;

constexpr uint32_t kCZHQSpExportClassTag = 0x2B8F842;
// The message's flag that asks for a table with fixed layout.
constexpr uint32_t kElemZHQStyledTable = 0x2B8E8F7;

class CZHQSpExport : public CHTMLTranslator {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CZHQSpExport(CBaseTranslators* owner = nullptr) : CHTMLTranslator(owner) {}

    uint16_t SelectedByUser(bool selected, CObject* dialog, uint32_t changedProperty,
                            const TRecord* record, const TMatchParams* params) override;

    // The translate message: the table into the message's stream, or a whole page into its
    // file. Answers 0; failures are thrown (0x82B8F828 for a part that is no cell range,
    // 0x82B8F818 for ranges that cannot be exported).
    int32_t Translate(TMessage* message);
    static bool CanWriteHTML(const TMessage* message);
    // The area of the token's ranges (a selection's, else the sheet's used cells); one
    // reference for the caller.
    static TSpExportArea* MakeArea(const TValue* token);
};

} // namespace ZHQ
