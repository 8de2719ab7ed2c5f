// TPSScanner: reads the structuring comments of a PostScript section (the lines that begin with
// "%") without interpreting any PostScript. Comment scanners of the TCommentScanInfo family are
// attached to it; each recognises one kind of comment and records its values into storage that
// its creator provides. One pass over the header comments asks every attached scanner; a value
// that the header defers to the trailer ("(atend)") is read again from the trailer, which is found
// by searching backwards from the end of the data. The comment names and fixed words are texts of
// the module's resources, so that the scanner itself holds no comment spelling.
//
// Results of the reading primitives and of the comment scanners are bit sets:
//   1 end of data, 2 a continuation line ("%%+"), 4 a line that is no comment (or the end of the
//   header), 8 positioned at the next comment line, 16 read, 0x20 deferred to the trailer.
#pragma once

#include "core/numeric/fixed_geometry.h"
#include "extensions/Picture/conversion/pict_export.h"

#include <cstdint>
#include <map>
#include <string>

class CFixedList;
class CStr;
class CStrList;
class IFocus;
class TPSScanner;
class TStream;

// Result bits.
constexpr int kScanEnd = 0x01;
constexpr int kScanContinuation = 0x02;
constexpr int kScanNoComment = 0x04;
constexpr int kScanAtComment = 0x08;
constexpr int kScanRead = 0x10;
constexpr int kScanDeferred = 0x20;
constexpr int kScanBody = 0x40;
constexpr int kScanNoCloseParen = 0x80;
// Read, and positioned at the next comment line.
constexpr int kScanReadAtComment = kScanRead | kScanAtComment;
// The value is deferred to the trailer.
constexpr int kScanReadDeferred = kScanRead | kScanDeferred;
// The header ended.
constexpr int kScanHeaderEnd = kScanRead | kScanNoComment;

// Sections a comment scanner takes part in (its mask), and the sections of a scan.
constexpr uint16_t kScanSectionDone = 0;
constexpr uint16_t kScanSectionHeader = 1;
constexpr uint16_t kScanSectionBody = 2;
constexpr uint16_t kScanSectionTrailer = 4;

// The string list of the names a plate goes by: plate n's is kPictStrPlateNames + n. The comment
// names and words are texts of the PostScript list (kPictStrPostScript).
constexpr int16_t kPictStrPlateNames = 6526;

// Keywords: indices into kPictStrPostScript.
constexpr int kKeyHeaderStart = 2;
constexpr int kKeyPostScriptVersion = 3;
constexpr int kKeyEPSF = 4;
constexpr int kKeyBoundingBox = 6;
constexpr int kKeyAtEnd = 7;
constexpr int kKeyDocumentFonts = 8;
constexpr int kKeyNeededFonts = 9;
constexpr int kKeySuppliedFonts = 10;
constexpr int kKeyNeededResources = 11;
constexpr int kKeySuppliedResources = 12;
constexpr int kKeyProcessColors = 13;
constexpr int kKeyCustomColors = 14;
constexpr int kKeyFontResource = 15;
constexpr int kKeyCMYKCustomColor = 16;
constexpr int kKeyRGBCustomColor = 17;
constexpr int kKeyTrailer = 20;
constexpr int kKeyEOF = 21;
constexpr int kKeyBeginPhotoshop = 72;
constexpr int kKeyEndPhotoshop = 73;
constexpr int kKeyCyanPlate = 75;
constexpr int kKeyPlateFile = 79;
constexpr int kKeyEndComments = 80;

// The longest keyword, the longest trailer keyword and the longest token kept.
constexpr int kScanLongestKeyword = 63;
constexpr int kScanLongestTrailerKeyword = 31;
constexpr int kScanLongestToken = 255;

// Failures of EPS data: no PostScript header line, no usable bounding box, a number that
// overflows.
constexpr int32_t kStatusEPSNoHeader = static_cast<int32_t>(0x8170F818);
constexpr int32_t kStatusEPSNoBoundingBox = static_cast<int32_t>(0x8170F848);
constexpr int32_t kStatusEPSNumberOverflow = static_cast<int32_t>(0x8170F858);

// Font marks of a font map.
constexpr uint8_t kFontNeeded = 0;
constexpr uint8_t kFontSupplied = 1;
constexpr uint8_t kFontSubsetSupplied = 2;
using TPSFontMap = std::map<std::string, uint8_t>;

// The plate of a DCS file that is being separated, and where its data lies.
constexpr uint8_t kDCSPlateNone = 0;
constexpr uint8_t kDCSPlateComment = 1; // a DCS 1.0 plate comment: a file of its own
constexpr uint8_t kDCSPlateFile = 2;    // a DCS 2.0 plate-file comment
struct TDCSPlate {
    IFocus* focus = nullptr;
    CStr* fileName = nullptr; // made on demand; the creator of the record owns it
    int32_t offset = 0;
    int32_t length = 0;
    uint8_t state = kDCSPlateNone;
};

// Where the hexadecimal Photoshop resource block of an EPS lies.
struct TEPSPhotoShopRange {
    int32_t byteCount = 0;
    int32_t start = 0;
    int32_t length = 0;
};

class VL_PICT_EXPORT TCommentScanInfo {
public:
    TCommentScanInfo() = default;
    virtual ~TCommentScanInfo(); // deletes the rest of the list
    TCommentScanInfo(const TCommentScanInfo&) = delete;
    TCommentScanInfo& operator=(const TCommentScanInfo&) = delete;
    virtual int Scan(TPSScanner* scanner) = 0;

    TCommentScanInfo* next = nullptr;
    uint16_t mask = kScanSectionHeader;
};

// The end of the header comments.
class VL_PICT_EXPORT TEndHeaderInfo : public TCommentScanInfo {
public:
    int Scan(TPSScanner* scanner) override;
};

// The bounding box: lower-left x, y, upper-right x, y in 16.16 points.
class VL_PICT_EXPORT TBoundingBoxInfo : public TCommentScanInfo {
public:
    explicit TBoundingBoxInfo(Fixed* box) : box(box) {}
    int Scan(TPSScanner* scanner) override;

    Fixed* box;
    // The header's deferred value: from after the colon to its line end.
    int32_t deferredStart = 0;
    int32_t deferredEnd = 0;
    // The value text of the comment last read (in the trailer: the one the header deferred).
    std::string valueText;
};

// A list of font names; each enters the map, marked supplied when this scanner's mark is.
class VL_PICT_EXPORT TFontInfo : public TCommentScanInfo {
public:
    TFontInfo(TPSFontMap* fonts, int keyword, uint8_t mark)
        : fonts(fonts), keyword(keyword), mark(mark) {}
    int Scan(TPSScanner* scanner) override;

    TPSFontMap* fonts;
    int keyword;
    uint8_t mark;
};

// A list of resources, of which the fonts enter the map.
class VL_PICT_EXPORT TResFontInfo : public TFontInfo {
public:
    using TFontInfo::TFontInfo;
    int Scan(TPSScanner* scanner) override;
};

// Custom colours with their values: CMYK (four components) or RGB (three).
class VL_PICT_EXPORT TColorValueInfo : public TCommentScanInfo {
public:
    TColorValueInfo(CStrList* names, CFixedList* colors, bool cmyk);
    int Scan(TPSScanner* scanner) override;

    CStrList* names;
    CFixedList* colors;
    int16_t kind;
    int16_t components;
    int keyword;
};

// Colour names only; a new one is black (CMYK) in the colour list.
class VL_PICT_EXPORT TColorNameInfo : public TCommentScanInfo {
public:
    TColorNameInfo(CStrList* names, CFixedList* colors, int keyword)
        : names(names), colors(colors), keyword(keyword) {}
    int Scan(TPSScanner* scanner) override;

    CStrList* names;
    CFixedList* colors;
    int keyword;
};

// The DCS plate comments: with a plate record, where the data of the focus's current plate lies;
// with an out flag, whether the file names plates in files of their own.
class VL_PICT_EXPORT TDCSInfo : public TCommentScanInfo {
public:
    TDCSInfo(TDCSPlate* plate, bool* ownFiles);
    int Scan(TPSScanner* scanner) override;

    TDCSPlate* plate;
    bool* ownFiles;
    int firstPlateKeyword = kKeyCyanPlate;
};

// The Photoshop resource block that Photoshop writes into its EPS files, in hexadecimal.
class VL_PICT_EXPORT TEPSPhotoShopInfo : public TCommentScanInfo {
public:
    explicit TEPSPhotoShopInfo(TEPSPhotoShopRange* range) : range(range) {}
    int Scan(TPSScanner* scanner) override;

    TEPSPhotoShopRange* range;
};

class VL_PICT_EXPORT TPSScanner {
public:
    // Takes a reference to the stream and reads from its position.
    explicit TPSScanner(TStream* stream);
    ~TPSScanner(); // releases the stream, deletes the comment scanners
    TPSScanner(const TPSScanner&) = delete;
    TPSScanner& operator=(const TPSScanner&) = delete;

    // ---- reading primitives ----
    int NextChar(); // the next byte, or -1 at the end
    void PushBack() { pushedBack = current >= 0; }
    int32_t Position() const;
    void SetPosition(int32_t position);
    bool AtEnd();
    int32_t Remaining() const;
    int MatchKeyword(int index);
    int NextLine();
    void SkipBlanks();
    void SkipDashesAndBlanks();
    int SkipToNextComment();
    int CountOpenParens();
    int SkipCloseParens(int count);
    int EndValue();
    int ReadFixed(Fixed* out);
    int ReadInteger(int32_t* out);
    int ReadString();
    int ReadWord(bool toLineEnd);
    int CheckAtEnd();
    int NextPercentLine(bool blanksOnly);
    int SkipHexLine();
    // The token that ReadString and ReadWord filled.
    const std::string& Token() const { return token; }

    // ---- the scan ----
    int ReadHeaderLine(bool* isEPSF, int32_t* endPosition, Fixed* version);
    int SeekTrailer();
    int ScanSection(uint16_t section);
    int Scan();
    // Puts the comment scanner at the front of the list (owned from now on).
    void AddInfo(TCommentScanInfo* info);

    bool TrailerMode() const { return trailerMode; }
    bool DeferredSeen() const { return deferredSeen; }
    int32_t DeferralCount() const { return deferrals; }
    void CountDeferral() { ++deferrals; }
    void SetDeferredSeen() { deferredSeen = true; }
    TStream* Stream() const { return stream; }
    // The loaded keyword (loaded first when another index is asked for).
    const std::string& Keyword(int index);

private:
    int ReadNumber(int32_t* integer, Fixed* fraction, bool withFraction);
    int32_t ReadBackwards(int32_t position);

    TStream* stream;
    int keywordIndex = -1;
    std::string keyword;
    std::string token;
    int current = -1;
    bool pushedBack = false;
    bool atEnd = false;
    bool trailerMode = false;
    bool deferredSeen = false;
    bool headerEndedAtLine = false;
    int32_t deferrals = 0;
    TCommentScanInfo* infos = nullptr;
    // The block of the backwards trailer search.
    std::string backBlock;
    int32_t backStart = -1;
};
