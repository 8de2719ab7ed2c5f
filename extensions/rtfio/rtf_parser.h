// The RTF parser: what the reading of an RTF stream knows at any point (the group stack of
// property states, the destination, the document format, the colour, font and style entry
// being read) and what each control word does there. The text access drives it token by token.
#pragma once

#include "core/strings/str.h"
#include "extensions/rtfio/rtf_properties.h"
#include "extensions/rtfio/rtf_reader.h"

#include <cstdint>
#include <memory>

// Destinations.
constexpr int32_t kRtfDestBeforeHeader = 1;
constexpr int32_t kRtfDestHeader = 2;
constexpr int32_t kRtfDestFontTable = 3;
constexpr int32_t kRtfDestColourTable = 9;
constexpr int32_t kRtfDestStyleSheet = 10;
constexpr int32_t kRtfDestStyleEntry = 11;
constexpr int32_t kRtfDestBody = 28;
constexpr int32_t kRtfDestFootnote = 29;
constexpr int32_t kRtfDestFootnoteText = 30;
constexpr int32_t kRtfDestField = 31;
constexpr int32_t kRtfDestFieldInstruction = 32;
constexpr int32_t kRtfDestPicture = 34;
constexpr int32_t kRtfDestPictureContainer = 35;
constexpr int32_t kRtfDestLinkedPicture = 36;
constexpr int32_t kRtfDestIndexEntry = 37;

// The property state of one open group.
struct TRTFPropertyState {
    TRTFSectionProperties section;
    TRTFParagraphProperties paragraph;
    TRTFCharacterProperties character;
    TRTFPictureProperties picture;
    int32_t destination = kRtfDestBeforeHeader;
    std::unique_ptr<TRTFPropertyState> enclosing;
};

class TRTFParser {
public:
    // Groups nested deeper than this get no state of their own: they count as open, and every
    // word in them is ignored until they close, so that input of any depth is read in bounded
    // memory.
    static constexpr int32_t kMaxGroupDepth = 512;

    // Loads the control-word table when there is none yet (its failure fails the parser and the
    // next parser tries again); a null stream throws 0x8003B018.
    explicit TRTFParser(TStream* input);
    TRTFParser(const TRTFParser&) = delete;
    TRTFParser& operator=(const TRTFParser&) = delete;
    ~TRTFParser();

    TRTFReader& Reader() { return reader; }

    void PushState();
    // Without an enclosing state nothing changes: the outermost state stays.
    void PopState();
    void ResetState();
    // Dispatches a control word; answers whether the group that it opens is to be skipped.
    bool HandleControlWord(const TRTFControlWordEntry& entry, int32_t p, bool first,
                           bool* pendingIgnorable);
    // The destination a group being opened will have, from the tokens ahead (queued for
    // NextToken).
    int32_t PeekDestination(bool first);

    static uint16_t SpecialCharacter(int16_t id, int32_t p, uint32_t flags);
    static bool IsTextWord(const TRTFControlWordEntry& entry);
    static bool IsFieldWord(int16_t id);
    // The words that begin a picture's group, or a container of pictures.
    static bool BeginsPicture(int16_t id);
    static CStr FieldFormula(int16_t id);
    static CStr FieldPicture(int16_t id);

    TRTFPropertyState& State() { return *current; }
    int32_t Destination() const { return current->destination; }
    void SetDestination(int32_t destination) { current->destination = destination; }
    // Open groups, those beyond the depth limit included.
    int32_t GroupDepth() const { return depth + overflow; }
    int32_t StateCount() const { return depth + 1; }

    TRTFDocumentFormat document;
    TRTFFontEntry font;
    bool bodyMode = false;
    int32_t info = 0;
    int16_t red = 0, green = 0, blue = 0;
    int16_t styleNumber = 0;
    int32_t styleKind = 0;
    int16_t basedOn = -1;
    int16_t nextStyle = -1;
    // A paragraph style entry's own character style ("\vorlanocs"), -1 none.
    int16_t linkedCharStyle = -1;
    bool footnotesWanted = false;
    bool picturesWanted = false;
    bool indexEntriesWanted = false;

private:
    bool HandleDestinationWord(int16_t id, int32_t p);
    void HandleStyleEntryWord(int16_t id, int32_t p);
    // Applies a section, paragraph or character word to the current state; false for others.
    bool ApplyStateWord(const TRTFControlWordEntry& entry, int32_t p);
    void ResetProperties(TRTFPropertyState* state);

    TRTFReader reader;
    int32_t peekedDestination = 0;
    std::unique_ptr<TRTFPropertyState> current;
    int32_t depth = 0;
    int32_t overflow = 0;
};
