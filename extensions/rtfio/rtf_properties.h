// The property sets of the RTF reader: the document format and the font entry being read (one
// each per parser), and the section, paragraph, character and picture properties of each open
// group. Each set knows its defaults and the control-word ids that change it; "p" is the word's
// parameter after the defaults of its parameter kind. Lengths are twips unless a field says
// otherwise.
#pragma once

#include <cstdint>

struct TRTFDocumentFormat {
    int16_t encoding = 512;
    int16_t defaultFont = -1;
    int16_t defaultTabWidth = 720;
    int16_t valueA = 0;
    int16_t valueB = 0;
    int32_t valueC = 1;
    int16_t valueD = 0;
    int16_t defaultLanguage = 1024;
    int16_t valueE = 0;
    int16_t modeF = 1;
    int16_t modeG = 1;
    int32_t valueH = 1;
    int32_t valueI = 1;
    int16_t modeJ = 4;
    int16_t modeK = 4;
    int16_t modeL = 1;
    int16_t modeM = 1;
    int16_t paperWidth = 12240;
    int16_t paperHeight = 15840;
    int16_t valueN = 0;
    int16_t leftMargin = 1800;
    int16_t rightMargin = 1800;
    int16_t topMargin = 1440;
    int16_t bottomMargin = 1440;
    int16_t gutter = 0;
    int16_t valueO = 1;
    int16_t valueP = 3;
    int16_t valueQ = 3;
    uint32_t flags1 = 1;
    uint32_t flags2 = 0;
    uint32_t flags3 = 0;
    int32_t unicodeSkip = 1;

    static constexpr uint32_t kFacingPages = 0x80;
    static constexpr uint32_t kMirrorMargins = 0x100;

    // Applies a document-format word; ids the set has no field for change nothing.
    void Apply(int16_t id, int32_t p);
};

struct TRTFFontEntry {
    int16_t number = 0;
    int32_t family = 0;
    int16_t charset = 3;
    int16_t pitch = 1;
    int16_t codePage = 0;
    int16_t encoding = 0;

    void Apply(int16_t id, int32_t p);
};

constexpr int kRtfMaxColumns = 128;
constexpr int kRtfMaxTabs = 50;

struct TRTFSectionProperties {
    int16_t styleNumber = -1;
    int16_t basedOn = -1;
    int16_t valueA = 0;
    int16_t valueB = 0;
    int32_t sectionStyle = 0;
    int16_t valueC = 0;
    int16_t sectionBreak = 2;
    int16_t columns = 1;
    int32_t columnSpace = 720;
    // 0 to 127 addresses a column; 128 (from any index above 127) and negative indexes address
    // none, and the column width and space words are then ignored.
    int16_t columnIndex = 0;
    int16_t columnWidths[kRtfMaxColumns] = {};
    int16_t columnRightSpaces[kRtfMaxColumns] = {};
    int16_t valueD = 1;
    int32_t valueE = 360;
    int16_t valueF = 1;
    int32_t pageWidth = 12240;
    int32_t pageHeight = 15840;
    int32_t leftMargin = 1800;
    int32_t rightMargin = 1800;
    int32_t topMargin = 1440;
    int32_t bottomMargin = 1440;
    int32_t gutter = 0;
    int32_t valueG = 720;
    int32_t valueH = 720;
    int16_t valueI = 1;
    int32_t valueJ = 720;
    int32_t valueK = 720;
    int32_t modeL = 0;
    int16_t valueM = 0;
    int16_t modeN = 0;
    uint32_t flags = 0x80;

    // The defaults, with page size, margins and gutter from the document format.
    void Reset(const TRTFDocumentFormat& document);
    void Apply(int16_t id, int32_t p, const TRTFDocumentFormat& document);
};

struct TRTFParagraphProperties {
    int16_t styleNumber = -1;
    int16_t basedOn = -1;
    int16_t valueA = 0;
    int32_t alignment = 0;
    int32_t firstIndent = 0;
    int32_t leftIndent = 0;
    int32_t rightIndent = 0;
    int32_t spaceBefore = 0;
    int32_t spaceAfter = 0;
    int16_t lineSpacing = 0;
    int16_t lineSpacingMultiple = 0;
    int16_t valueB = 0;
    // The words that describe a tab come before its position word, which stores the tab.
    int16_t tabCount = 0;
    int16_t tabPositions[kRtfMaxTabs] = {};
    int32_t tabLeaders[kRtfMaxTabs] = {};
    int16_t tabLeaderChars[kRtfMaxTabs];
    int32_t tabAlignments[kRtfMaxTabs] = {};
    uint32_t flags = 0;
    // The level of a heading of the contents (0: none).
    uint8_t contentsLevel = 0;

    TRTFParagraphProperties() { Reset(); }
    void Reset();
    void Apply(int16_t id, int32_t p);
};

constexpr int32_t kRtfNoRunCharset = 3;

struct TRTFCharacterProperties {
    int16_t styleNumber = -1;
    int16_t basedOn = -1;
    int32_t verticalOffset = 0; // half points
    int32_t spacingA = 0;
    int32_t positionKind = 0;
    int32_t spacing = 0;
    int32_t valueB = 0;
    int16_t font = -1;
    int32_t fontSlot = 0;
    int16_t slotFonts[3] = {-1, -1, -1};
    int16_t fontSize = 0; // half points
    int16_t valueC = 0;
    int32_t valueD = 0;
    int32_t underline = 0;
    int16_t colour = 0;
    int16_t valueE = -1;
    // The run's own character set (\\cchs); 3, none, until set and again after each font word.
    int32_t charset = kRtfNoRunCharset;
    int16_t language = 1024;
    uint32_t flags = 0;
    int32_t unicodeSkip = 1;

    static constexpr uint32_t kBold = 0x1;
    static constexpr uint32_t kItalic = 0x8;
    static constexpr uint32_t kHidden = 0x200;

    // The defaults, with the default font, language and Unicode skip count of the document.
    void Reset(const TRTFDocumentFormat& document);
    void Apply(int16_t id, int32_t p, const TRTFDocumentFormat& document);
    bool operator==(const TRTFCharacterProperties&) const = default;
};

struct TRTFPictureProperties {
    int32_t kind = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t goalWidth = 0;
    int32_t goalHeight = 0;
    int32_t scaleX = 0;
    int32_t scaleY = 0;
    int32_t binaryLength = 0;
    bool binary = false;
    bool insideContainer = false;
    bool pictureSeen = false;

    void Reset() { *this = TRTFPictureProperties{}; }
    void Apply(int16_t id, int32_t p);
};
