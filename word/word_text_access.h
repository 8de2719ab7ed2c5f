// XMivoWordTextAccessInterface: a word text handed out run by run through ISorvexTextAccess.
// A run is a whole style run, cut at the end of the range read; floating-object anchors are
// never delivered, a footnote reference is delivered as the footnote's marker text while the
// text-notes iterator exists, and soft hyphens stand at hyphenation points when asked for.
// Beside the characters the runs record where the ranges of the acquired kinds lie, as offsets
// into the run's delivered characters (RunOffsetOf).
#pragma once

#include "core/kernel/interface_impl.h"
#include "text/calculated/calculated_text.h"
#include "text/editing/text_selection.h"
#include "text/text_access/text_access.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class CWordContents;
class CTextStyles;
class TBlockCursor;
class XMivoWordRangeIterator;

// The range kinds a word text hands out iterators for.
// kTextnotesRangeKind (text/text_access/text_access.h): every note.
// {BDF77040-CD74-11D7-BDF0-000A958A2DE0}
inline constexpr TGUID kFootnotesRangeKind = {
    0xBDF77040, 0xCD74, 0x11D7, {0xBD, 0xF0, 0x00, 0x0A, 0x95, 0x8A, 0x2D, 0xE0}};
// {C3C0B7B4-CD74-11D7-A595-000A958A2DE0}
inline constexpr TGUID kEndnotesRangeKind = {
    0xC3C0B7B4, 0xCD74, 0x11D7, {0xA5, 0x95, 0x00, 0x0A, 0x95, 0x8A, 0x2D, 0xE0}};
// {F8718D18-8753-11D6-8917-003065B4F908}
inline constexpr TGUID kURLRefRangeKind = {
    0xF8718D18, 0x8753, 0x11D6, {0x89, 0x17, 0x00, 0x30, 0x65, 0xB4, 0xF9, 0x08}};
// {E827E099-875D-11D6-96C3-003065B4F908}
inline constexpr TGUID kXRefRangeKind = {
    0xE827E099, 0x875D, 0x11D6, {0x96, 0xC3, 0x00, 0x30, 0x65, 0xB4, 0xF9, 0x08}};
// {674451B6-8757-11D6-8507-003065B4F908}
inline constexpr TGUID kNameRangeKind = {
    0x674451B6, 0x8757, 0x11D6, {0x85, 0x07, 0x00, 0x30, 0x65, 0xB4, 0xF9, 0x08}};
// {C46649C1-875E-11D6-BB59-003065B4F908}
inline constexpr TGUID kIndexEntryRangeKind = {
    0xC46649C1, 0x875E, 0x11D6, {0xBB, 0x59, 0x00, 0x30, 0x65, 0xB4, 0xF9, 0x08}};
// {D26B3904-4D38-11D6-9713-000A27D760C8}
inline constexpr TGUID kFormulaRangeKind = {
    0xD26B3904, 0x4D38, 0x11D6, {0x97, 0x13, 0x00, 0x0A, 0x27, 0xD7, 0x60, 0xC8}};
// {100A7A52-8763-11D6-85D2-003065B4F908}
inline constexpr TGUID kFloatingObjectRangeKind = {
    0x100A7A52, 0x8763, 0x11D6, {0x85, 0xD2, 0x00, 0x30, 0x65, 0xB4, 0xF9, 0x08}};

// The iterator slots, in the order the text access keeps them.
enum TWordRangeKind : int32_t {
    kWordRangeTextNotes = 0,
    kWordRangeURLRefs,
    kWordRangeXRefs,
    kWordRangeNames,
    kWordRangeIndexEntries,
    kWordRangeFormulas,
    kWordRangeFloaters,
    kWordRangeKinds
};

// Which note kind was handed out.
constexpr int32_t kNoteKindNone = 0;
constexpr int32_t kNoteKindAll = 1;
constexpr int32_t kNoteKindFootnotes = 2;
constexpr int32_t kNoteKindEndnotes = 4;
// The text keeps its notes in a footnote area (endnotes rather than footnotes).
constexpr uint32_t kTextFlagFootnoteArea = 0x8;
// The element flag that picks cross references among hyperlinks and names among markers.
constexpr uint16_t kElemSubKind = 0x100;
constexpr char16_t kSoftHyphenChar = 0x00AD;

class XMivoWordTextAccessInterface final
    : public Sorvex::XBase<Sorvex::TInterfaceList<ISorvexTextAccess, IVLTextAccessStyleInfo>> {
public:
    // Over the range of the text (copied; the caller keeps its pointers). Without a text
    // throws 0x8003B018.
    XMivoWordTextAccessInterface(CWordContents* contents, const TSimpleTextSelection& range);

    // ISorvexTextAccess
    ISorvexTextRangeIterator* AcquireRangeIterator(const TGUID& kind, const TGUID& iid) override;
    void SetSoftHyphens(bool on) override { softHyphens = on; }
    void Reset() override;
    bool NextRun() override;
    bool RunHasRanges() override;
    uint16_t SourceEncoding() override { return 0; }
    int16_t RunLanguage() override;
    int32_t RunLength() override { return runOutputLength; }
    int32_t GetCharacters(char16_t* buffer, int32_t most) override;
    int32_t ProgressUnitsRemaining() override { return sourceLeft - readIndex; }

    // IVLTextAccessStyleInfo
    int32_t AcquireCharStyle(CDocument* target) override;
    int32_t AcquireParaStyle(CDocument* target) override;

    // The offset in the current run's delivered characters of a text position; -1 outside
    // the run (its end counts only with allowEnd).
    int32_t RunOffsetOf(int32_t position, bool allowEnd) const;
    // How [a, b) lies against the run: 1 inside, 2 starts inside and ends after, 3 covers it,
    // 4 starts before and ends inside, 5 lies before it.
    int32_t RunRelationOf(int32_t a, int32_t b) const;
    // The marker text of a footnote by its element code (its 1-based number in the low bits).
    std::u16string FootnoteMarkerText(uint32_t code);

    CWordContents* Contents() const { return contents; }
    int32_t NoteKind() const { return noteKind; }
    // Whether the current run holds the start of a range of the kind.
    bool RunFlag(int32_t kind) const { return runFlags[kind]; }
    int32_t CurrentPosition() const;
    // The characters of the text the current run covers, and where the range read lies.
    int32_t RunSourceLength() const { return runSourceLength; }
    int32_t StartPosition() const;
    int32_t EndPosition() const { return endPosition; }

private:
    ~XMivoWordTextAccessInterface() override;

    bool HyphenPointBefore(TBlockCursor* cursor, int32_t position);
    // The footnote whose element covers the position, as its element code; 0 for none.
    uint32_t FootnoteAt(int32_t position);
    // Writes what fits of the marker of the footnote at the position; the rest is held back.
    int32_t WriteFootnoteMarker(int32_t position, char16_t* buffer, int32_t avail);
    XMivoWordRangeIterator* MakeIterator(int32_t kind);
    CStyleRunsList* Runs() const;
    // The run of the style runs that holds `current`, or 0.
    int32_t CurrentStyleRun() const;
    // The index in the target's sheet (or, for the own document, one more use of it).
    int32_t HandOutStyle(int32_t index, CDocument* target, bool paragraph);

    TSimpleTextSelection range;
    int32_t current = 0;
    int32_t endPosition = 0;
    CWordContents* contents = nullptr;                       // one reference
    CTextStyles* textStyles = nullptr;                       // not owned
    XMivoWordRangeIterator* iterators[kWordRangeKinds] = {}; // one reference each
    std::vector<std::pair<int32_t, int32_t>> offsetMap;      // source position, offset
    std::u16string heldBack;
    int32_t runSourceLength = 0;
    int32_t runOutputLength = 0;
    int32_t outputLeft = 0;
    bool softHyphens = false;
    int32_t readIndex = 0;
    int32_t sourceLeft = 0;
    bool runFlags[kWordRangeKinds] = {};
    int32_t noteKind = kNoteKindNone;
};
