// CWord97Exp: the Word 97 export translator. The registry sends it the translate request of an
// export of a text (a word text, a component or the one object of a selection); the writer reads
// the text run by run through its text access and writes a Word 97 main document stream: the
// file information block (FIB), the text, the section properties, the formatted disk pages of
// character and paragraph properties, the style sheet, the section table, the two bin tables,
// the font table and the document properties. Into a stream its caller hands it, that stream is
// all it writes; into a file it writes a compound file whose "WordDocument" stream is it (and
// whose "0Table" stream is the same bytes, as Word 97 readers look for the tables there).
#pragma once

#include "core/kernel/object.h"
#include "extensions/wordio97/word97_export_pages.h"
#include "extensions/wordio97/word97_export_sections.h"
#include "extensions/wordio97/word_export_files.h"
#include "transfer/translators/text_export_request.h"

#include <cstdint>
#include <string>
#include <vector>

class CDrawStyleList;
class CMivoDocument;
class CTextStyles;
class ISorvexTextAccess;
class IVLTextAccessStyleInfo;
class ITaskProgress;
class TMessage;
class TStream;
class TToken;

namespace Word97 {

constexpr uint32_t kCWord97ExpClassTag = 0x01B50842;

// The request is not one the export takes, or its token gives no text access.
constexpr int32_t kStatusWord97ExportNotHandled = kStatusTextExportNotHandled;
// The selection to export holds more than one object.
constexpr int32_t kStatusWord97ExportNotSingle = kStatusTextExportNotSingle;

constexpr int32_t kWordFibBytes = 898;
constexpr uint32_t kWordExpFcMin = 0x400;

// The FIB as written (every field at its file offset) and the layout bookkeeping.
struct TWordFib {
    uint8_t bytes[kWordFibBytes] = {};
    int32_t textChars = 0;
    int32_t sectionCount = 1;
    int32_t chpPages = 0;
    uint32_t chpPagesPos = 0;
    int32_t papPages = 0;
    uint32_t papPagesPos = 0;
    int32_t stshSize = 0;
    int32_t sepxSize = 0;
    int32_t chpBinSize = 0;
    int32_t papBinSize = 0;
    int32_t fontTableSize = 0;
    int32_t dopSize = 0;
    int32_t clxSize = 0;
    // Positions the layout computes.
    uint32_t stshPos = 0, sedPos = 0, chpBinPos = 0, papBinPos = 0, fontPos = 0, dopPos = 0;
    // Whether the final paragraph mark counts in textChars yet.
    bool markCounted = false;

    void Reset();
    // The positions of every part from the bookkeeping, and the FIB fields that give them.
    void ComputeLayout();
    void Set16(uint32_t at, uint16_t value);
    void Set32(uint32_t at, uint32_t value);
    uint16_t Get16(uint32_t at) const;
    uint32_t Get32(uint32_t at) const;
};

class CWord97Exp final : public CObject, private TWordExportSource {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CWord97Exp();
    ~CWord97Exp() override;

    // The handler of the translate message: 0, or the failure thrown. A file that could not be
    // written whole is deleted.
    int32_t HandleTranslate(TMessage* message);
    // The main document stream of the token's text into the stream, without progress.
    static void ExportToStream(const TToken& what, TStream* stream);
    // The main document stream of a text access (its styles those of the document, which may
    // be null) into the stream.
    void WriteDocument(ISorvexTextAccess* access, CMivoDocument* document, TStream* stream);

    const TWordFib& Fib() const { return fib; }
    const CSED& Sections() const { return sections; }
    const CBinTable& CharacterBins() const { return chpBins; }
    const CBinTable& ParagraphBins() const { return papBins; }

private:
    void SeekExtending(int32_t position);
    int32_t WriteText();
    int32_t WriteSections(uint32_t position);
    int32_t WriteCharacterPages(uint32_t position);
    int32_t WriteParagraphPages(uint32_t position, const class CWordExpStyleSheet& styleSheet);
    int32_t WriteFontTable();
    int32_t WriteDocumentProperties();
    int32_t WritePieceTable();

    TStream* stream = nullptr;
    TWordFib fib;
    CSED sections;
    CBinTable chpBins;
    CBinTable papBins;
    // What the text pass met: the file position after every section break; every run written,
    // its length (a section break before it counted) and its styles; every paragraph's end
    // (the character position after its mark or section break) and paragraph style.
    struct TParagraphEnd {
        int32_t cp = 0;
        int32_t para = 0;
    };
    std::vector<uint32_t> sectionStarts;
    std::vector<int32_t> runLengths;
    std::vector<TRunStyles> runStyles;
    std::vector<TParagraphEnd> paragraphEnds;
    TWordExpFonts fonts;
    std::vector<char16_t> textBuffer;
};

} // namespace Word97
