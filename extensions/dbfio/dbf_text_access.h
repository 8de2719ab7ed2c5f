// The text form of a dBASE table, through which a text pulls a table as tab-separated lines: the
// line of field names, then one line per valid record, each ended by CR. Numbers are written in
// the general layout, dates in the system's numeric date form, logical fields as T and F, texts
// and memos as they stand (a memo's control characters as spaces, so it stays on its line).
#pragma once

#include "extensions/dbfio/dbf_reader.h"
#include "text/text_access/text_access.h"

#include <cstdint>
#include <string>
#include <vector>

class TStream;

// One memo's text: the source bytes (a window over the memo file) in their encoding, delivered
// as one paragraph, CR LF and LF as CR, other control characters (but tab) as spaces.
class XDBTTextAccess : public ISorvexTextAccess {
public:
    // Takes a reference on the source; no source throws 0x80041018.
    XDBTTextAccess(TStream* source, uint16_t encoding);

    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override { return ++refCount; }
    int32_t Release() override;

    ISorvexTextRangeIterator* AcquireRangeIterator(const TGUID&, const TGUID&) override {
        return nullptr;
    }
    void SetSoftHyphens(bool) override {}
    void Reset() override;
    // The next paragraph; false when nothing is left.
    bool NextRun() override;
    bool RunHasRanges() override { return false; }
    uint16_t SourceEncoding() override;
    int16_t RunLanguage() override { return 0; }
    // The paragraph's characters not yet delivered.
    int32_t RunLength() override;
    int32_t GetCharacters(char16_t* buffer, int32_t most) override;
    int32_t ProgressUnitsRemaining() override { return RunLength(); }
    // Records left out because their deletion mark was damaged (none for a memo).
    virtual int32_t SkippedRecords() const { return 0; }

protected:
    virtual ~XDBTTextAccess();
    // Starts a new paragraph of the characters.
    void SetParagraph(std::u16string characters);

    TStream* source = nullptr; // one reference
    uint16_t encoding = 0;
    int32_t size = 0; // the source's bytes, then the paragraph's characters
    int32_t position = 0;
    std::u16string paragraph;

private:
    int32_t refCount = 1;
};

// A table's text: the line of field names, then one line per valid record, each a paragraph
// ended by CR, its fields separated by tabs. Records whose first byte is neither a space nor '*'
// are left out and counted.
class XDBFTextAccess final : public XDBTTextAccess {
public:
    // References the reader and the memo stream (may be null). With `textFieldsOnly` only 'C'
    // and 'M' fields are rendered. A reader without fields throws 0x80041018.
    XDBFTextAccess(CDBFReader* reader, TStream* memo, bool textFieldsOnly);

    void Reset() override;
    bool NextRun() override;
    // The table's bytes still to come.
    int32_t ProgressUnitsRemaining() override;
    int32_t SkippedRecords() const override { return skipped; }

private:
    ~XDBFTextAccess() override;
    // The next record that renders into `line`; false when none is left.
    bool NextRecord(std::u16string* line);

    CDBFReader* reader = nullptr; // one reference
    TStream* memo = nullptr;      // one reference, or null
    std::vector<TDBFFieldDesc> fields;
    int32_t recordIndex = 0;
    int32_t recordCount = 0;
    int32_t headerLength = 0;
    int32_t recordLength = 0;
    int32_t skipped = 0;
    bool textFieldsOnly = false;
    bool headerLine = false;
};

// Every paragraph of the text access, from its start.
std::u16string PullDbfText(ISorvexTextAccess* access);

// The table's whole text, pulled from an XDBFTextAccess; *skipped receives the count of records
// left out.
std::u16string RenderDbfTable(CDBFReader* reader, TStream* memo, bool textFieldsOnly,
                              int32_t* skipped);

// The bytes in the encoding as UTF-16; every encoding but 0x100 and 0x200 needs the Unicode
// service.
std::u16string DbfDecodeText(uint16_t encoding, const uint8_t* bytes, int32_t count);
