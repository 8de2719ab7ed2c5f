// CSpTextExporter: the translator that writes the cells of one or more ranges of a sheet as plain
// text: one line per row, the cells of a row separated by tabs and each row ended by a carriage
// return, every cell as the sheet shows it. A cell text holding a tab or an apostrophe is
// enclosed in apostrophes, with each apostrophe inside doubled, so that a reader can take the
// columns apart again.
#pragma once

#include "extensions/Spreadsheet/model/ranges.h"
#include "transfer/translator_registry/translator_registry.h"

#include <cstdint>

class TFileSpec;
class TMessage;
class TStream;

constexpr uint32_t kCSpTextExporterClassTag = 0x01666042;
// The file type of the export.
constexpr uint32_t kSpTextFileType = 0x54455854; // 'TEXT'
constexpr char kSpTextFileExtension[] = "txt";
// The stream's text type: eight-bit text.
constexpr uint32_t kSpTextStreamType = 0x0004C040;
// The sheet went away during the export, or its cells could not be walked.
constexpr int32_t kStatusSpExportSourceGone = static_cast<int32_t>(0x81666018);
// The separators and the quote character.
constexpr char16_t kSpExportColumnSeparator = u'\t';
constexpr char16_t kSpExportRowSeparator = u'\r';
constexpr char16_t kSpExportQuote = u'\'';

class CSpTextExporter : public CTranslator {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CSpTextExporter(CBaseTranslators* owner = nullptr);
    ~CSpTextExporter() override;

    // The file gets the text type and the extension "txt".
    virtual void SetExportFileType(TFileSpec* spec);
    // The stream takes eight-bit text in the system encoding.
    virtual void PrepareStream(TStream* stream);
    virtual void FinishStream(TStream* stream);
    // Writes the cells of one range of the source (every plane, row by row). Throws
    // kStatusSpExportSourceGone when the source is gone.
    virtual void ExportRange(const T3DRange& range, TStream* stream);

    // The handler of the translate request: the sheet, clipboard sheet or sheet selection that
    // the request's token names goes into its file or stream. 0, or kStatusSpBadRange (thrown)
    // for a token that names none of them.
    int32_t Translate(TMessage* message);

private:
    // The ranges of the token's cell and range parts, each as it is exported.
    void ExportParts(const TValue* token, TStream* stream);

    CObject* source = nullptr; // zombie-held for one export
    char16_t columnSeparator = kSpExportColumnSeparator;
    char16_t rowSeparator = kSpExportRowSeparator;
    char16_t quote = kSpExportQuote;
};
