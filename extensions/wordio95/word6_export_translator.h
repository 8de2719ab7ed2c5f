// CWord6Exp: the Word 6/95 export translator. The registry sends it the translate request of an
// export of a text (a word text, a component or the one object of a selection); it reads the
// text run by run through the text access the object hands out and writes a non-complex Word 6
// document stream: the header, the text as 8-bit characters, the section properties, the
// formatted disk pages of character and paragraph properties, the style sheet of the
// document's named paragraph styles, the section table, the two bin tables, the font table and
// the document properties. Into a stream its caller hands it, that stream is all it writes;
// into a file it writes a compound file whose "WordDocument" stream it is.
#pragma once

#include "core/kernel/object.h"
#include "extensions/wordio95/word6_export.h"
#include "extensions/wordio97/word97_export_diffs.h"
#include "extensions/wordio97/word97_export_pages.h"
#include "extensions/wordio97/word97_export_sections.h"
#include "extensions/wordio97/word_export_files.h"

#include <cstdint>
#include <map>
#include <memory>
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
class CWordExpStyleSheet;
}

namespace Word6 {

class CWord6LanguageList;

constexpr uint32_t kCWord6ExpClassTag = 0x01B44042;

class CWord6Exp final : public CObject,
                        private TWord6ExportWriter,
                        private Word97::TWordExportSource {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CWord6Exp();
    ~CWord6Exp() override;

    // The handler of the translate message: 0, or the failure thrown. A file that could not be
    // written whole is deleted.
    int32_t HandleTranslate(TMessage* message);
    // The document stream of a text access (its styles those of the document, which may be
    // null) into the stream; answers the header as written.
    Word6ExportFib WriteDocument(ISorvexTextAccess* access, CMivoDocument* document,
                                 TStream* stream);

    const Word97::CSED& Sections() const { return sections; }
    const Word97::CBinTable& ChpxBins() const { return chpxBins; }
    const Word97::CBinTable& PapxBins() const { return papxBins; }
    // The stream positions just after every paragraph and section mark of the text written.
    const std::vector<uint32_t>& ParagraphEnds() const { return paragraphEnds; }
    // The characters every run took in the stream, a section mark before it counted.
    const std::vector<int32_t>& RunLengths() const { return runLengths; }

    // Converts characters of a symbol font to the bytes the map gives them; 0x3F for those it
    // lacks.
    static void MapSymbolText(const char16_t* characters, int32_t count, uint8_t* bytes,
                              const std::map<char16_t, uint8_t>& map);

private:
    uint32_t WriteText(TStream& stream) override;
    uint32_t WriteSectionProperties(TStream& stream, uint32_t position) override;
    uint32_t SectionCount() const override;
    uint16_t WriteChpxPages(TStream& stream, uint32_t position) override;
    uint16_t WritePapxPages(TStream& stream, uint32_t position, Word6ExportFib& header) override;
    uint32_t WriteStyleSheet(TStream& stream) override;
    void WriteSectionTable(TStream& stream) override;
    void WriteChpxBinTable(TStream& stream) override;
    void WritePapxBinTable(TStream& stream) override;
    uint32_t WriteFontTable(TStream& stream) override;
    void Progress(int32_t share) override { ShowProgress(share); }

    uint32_t textLength = 0;
    Word97::CSED sections;
    Word97::CBinTable chpxBins;
    Word97::CBinTable papxBins;
    std::vector<uint32_t> paragraphEnds;
    std::vector<int32_t> runLengths;
    std::vector<TRunStyles> runStyles;
    Word97::TWordExpFonts fonts;
    CWord6LanguageList* languages =
        nullptr; // the module's table, while a text with styles is written
    std::unique_ptr<Word97::CWordExpStyleSheet> styleSheet;
    std::vector<char16_t> charBuffer;
    std::vector<uint8_t> byteBuffer;
};

} // namespace Word6
