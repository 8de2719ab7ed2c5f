// The text accesses over a Word 97 document's stories: the main text, one note's text and one
// header or footer story. Each pulls the story block by block through the document reader, one
// character and one paragraph exception per block, and turns Word's control characters into the
// text's own; note references become numbered note ranges that open the note's own text.
#pragma once

#include "core/kernel/interface_impl.h"
#include "extensions/wordio97/word97_ranges.h"
#include "extensions/wordio97/word97_reader.h"
#include "extensions/wordio97/word_char_props.h"
#include "extensions/wordio97/word_para_props.h"
#include "text/text_access/text_access.h"
#include "text/text_access/text_ranges.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Word97 {

class XWord97FootnoteRangeIterator;

// Loads the properties of a run: its paragraph's (with the section's, when the run carries its
// paragraph's exceptions) and its characters', in the paragraph's style `istd`.
void LoadRunProperties(TWord97HeaderHandler* reader, const TWordRun& run, CWordParagraphStyle* para,
                       CWordCharacterStyle* chars, uint16_t* istd);
constexpr int32_t kNoteNumberCycle = 30000;
constexpr size_t kBlockBufferStart = 1024;

class XWord97TextAccess
    : public Sorvex::XBase<Sorvex::TInterfaceList<ISorvexTextAccess, IVLTextAccessStyleInfo>> {
public:
    // The style answers only when the import makes character or paragraph styles.
    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    // The block's formatting as styles of the receiving document's text styles (the target is
    // not used: the reader's document receives them); one use for the caller.
    int32_t AcquireCharStyle(CDocument* target) override;
    int32_t AcquireParaStyle(CDocument* target) override;
    ISorvexTextRangeIterator* AcquireRangeIterator(const TGUID& kind, const TGUID& iid) override;
    void SetSoftHyphens(bool on) override { keepOptionalHyphens = on; }
    // The next run is the story's first again.
    void Reset() override;
    bool NextRun() override;
    bool RunHasRanges() override {
        return notePending || formulaPending || floatingPending || indexPending;
    }
    uint16_t SourceEncoding() override { return kTextAccessUnicode; }
    int16_t RunLanguage() override { return 0; }
    int32_t RunLength() override { return int32_t(block.size()); }
    int32_t GetCharacters(char16_t* buffer, int32_t most) override;
    int32_t ProgressUnitsRemaining() override;

    int32_t BlockStart() const { return blockStart; }
    // The properties of the current block, for the style conversion.
    const TWordCharProps& CharProps() const { return chars.current; }
    const TWordParaProps& ParaProps() const { return para.props; }
    uint16_t ParaIstd() const { return istd; }
    bool FirstBlockOfParagraph() const { return firstBlockOfParagraph; }
    TWord97HeaderHandler* Reader() const { return reader; }
    // The number or date picture of the current block's formula, empty when it has none.
    const std::u16string& FormatPicture() const { return formatPicture; }
    bool FormulaPending() const { return formulaPending; }
    // Whether the current paragraph's at-least line height is below its largest character, so
    // that its style takes single proportional spacing instead.
    bool WantsSingleLineSpacing() const;

protected:
    // The reader gets a reference.
    XWord97TextAccess(TWord97HeaderHandler* reader, int kind, int32_t start, int32_t length);
    ~XWord97TextAccess() override;

    virtual bool FindRun(int32_t storyCp, TWordRun& run) {
        return reader->FindRun(kind, storyCp, run);
    }
    // The main text places a note reference at the block's start; others answer false.
    virtual bool PlaceNoteReference(int32_t cp, bool* found);
    // A note whose reference at cp, the block's start, is its own marker text (not numbered
    // automatically) takes the block's characters as its marker; others place nothing.
    virtual void PlaceMarkedNote(int32_t) {}
    // Whether the story's last mark is left out (notes and cells end with one).
    virtual bool ClipsFinalMark() const { return false; }
    virtual bool DropsHidden() const { return false; }
    // The text becomes the span of the story; one that does not lie inside it leaves the text
    // empty.
    void TakeSpan(int32_t start, int32_t length);
    // Whether a table met in the text becomes one floating object (a cell's text reads a table
    // inside it as text).
    virtual bool MakesTables() const { return true; }

    TWord97HeaderHandler* reader; // one reference
    int kind;
    int32_t start, length;
    std::u16string block;
    XWord97FootnoteRangeIterator* notes = nullptr; // one reference, the main text's only
    bool notePending = false;

private:
    void LoadProperties(const TWordRun& run);
    // A date, time, page or section character at the block's start (cp counts across the
    // stories): its placeholder, and its formula range when formulas are asked for.
    void PlaceSpecial(int32_t cp, char16_t c);
    // A field whose begin character at cp (across the stories) starts the block: its result
    // under a formula range, or, unconverted, its code dropped; answers the CPs consumed.
    int32_t PlaceField(int32_t cp);
    // The XE field whose begin character lies at cp (across the stories) is kept for the next
    // block; false when no such field begins there.
    bool KeepIndexEntry(int32_t cp);
    // The XE fields that begin in a hidden run the text leaves out.
    void KeepHiddenIndexEntries(const TWordRun& run);
    // A field the field table does not hold: its text up to its end character is dropped.
    int32_t DropDamagedField(int32_t cp);
    // A picture (1) or drawn object (8) character at cp, the block's start: its placeholder
    // and floating-object range; false when there is no object to place.
    bool PlaceObject(int32_t cp, char16_t c);
    // The line-height scan of a paragraph from its first block: its at-least line height and
    // its largest visible character; the properties of the current block are kept.
    void ScanLineHeight(int32_t storyCp);
    // The main text hands its first block's section to the reader.
    virtual bool TakesSection() const { return false; }
    // The number of the section a section-number character at cp stands in.
    virtual int32_t SectionNumberAt(int32_t cp) const { return reader->SectionNumber(cp); }
    // Fills the block from the run; answers the CPs consumed.
    int32_t FillBlock(const TWordRun& run, const std::u16string& text);

    bool keepOptionalHyphens = false;
    size_t readIndex = 0;
    int32_t blockStart = 0, nextPosition = 0;
    CWordCharacterStyle chars;
    CWordParagraphStyle para;
    uint16_t istd = 0;
    bool paragraphStartPending = true;
    bool firstBlockOfParagraph = true;
    bool lastRunEndedSection = false;
    XWord97FormulaRangeIterator* formulas = nullptr;        // one reference
    XWord97FloatingObjectRangeIterator* floaters = nullptr; // one reference
    XWord97IndexRangeIterator* indexEntries = nullptr;      // one reference
    bool formulaPending = false, floatingPending = false, indexPending = false;
    // The index entries read since the last block, by the CP of their fields: they stand at
    // the start of the next block that holds characters.
    std::vector<std::pair<int32_t, TWord97IndexEntry>> entriesAhead;
    std::u16string formatPicture;
    // The object id of an embedded object whose field is being read, 0 when none.
    uint32_t pendingOleId = 0;
    int16_t lineAtLeast = 0;    // twips
    uint16_t largestHeight = 0; // half points
};

class XWord97MainTextAccess final : public XWord97TextAccess {
public:
    explicit XWord97MainTextAccess(TWord97HeaderHandler* reader);

protected:
    bool PlaceNoteReference(int32_t cp, bool* found) override;
    void PlaceMarkedNote(int32_t cp) override;
    bool DropsHidden() const override { return true; }

private:
    bool TakesSection() const override { return true; }
    // The footnote or endnote whose reference lies at cp: its kind and its number in the
    // sequence of its kind; null when neither table has one there.
    const TWordNote* NoteAt(int32_t cp, int* noteKind, int32_t* number) const;
    // Whether a numbered note of the kind shows a mark of its own: when its kind's numbers
    // differ from the ones the text counts itself (1, 2, 3 over all notes in order).
    bool OwnNumberMark(int noteKind) const;
};

// The text of one footnote (kind 1) or endnote (kind 2).
class XWord97FootnoteTextAccess final : public XWord97TextAccess {
public:
    XWord97FootnoteTextAccess(TWord97HeaderHandler* reader, int kind, int32_t start, int32_t length)
        : XWord97TextAccess(reader, kind, start, length) {}

protected:
    bool ClipsFinalMark() const override { return true; }
};

// One header or footer story by its index among the sections' stories.
class XWord97HeaderTextAccess final : public XWord97TextAccess {
public:
    XWord97HeaderTextAccess(TWord97HeaderHandler* reader, int32_t index);

private:
    // A header's stories lie after the main text: its section is the one whose story it is.
    int32_t SectionNumberAt(int32_t) const override { return sectionNumber; }
    int32_t sectionNumber;
};

// The text of one table cell, its final mark left out.
class XWord97TableTextAccess final : public XWord97TextAccess {
public:
    // A cell that does not lie inside its story is empty.
    XWord97TableTextAccess(TWord97HeaderHandler* reader, int kind, int32_t start, int32_t length);

protected:
    bool ClipsFinalMark() const override { return true; }
    bool MakesTables() const override { return false; }
};

// The text of one text box of the main text (kind 4) or of the headers (kind 5).
class XWord97TextBoxTextAccess final : public XWord97TextAccess {
public:
    // A box that does not lie inside its story is empty.
    XWord97TextBoxTextAccess(TWord97HeaderHandler* reader, int kind, int32_t start, int32_t length);

protected:
    bool ClipsFinalMark() const override { return true; }
    bool DropsHidden() const override { return true; }
};

class XWord97FootnoteRange;

// The note ranges of the main text, in order of creation.
class XWord97FootnoteRangeIterator final
    : public Sorvex::XBase<
          Sorvex::TInterfaceList<ISorvexTextRangeIterator, ISorvexTextnoteMarkerCycleList>> {
public:
    explicit XWord97FootnoteRangeIterator(XWord97TextAccess* access) : access(access) {}

    void Reset() override { list.Reset(); }
    ISorvexTextRange* AcquireNext() override;
    bool More() override { return true; }
    CStrList* AcquireMarkerCycle() override { return nullptr; }

    bool InReset() const { return list.InReset(); }
    XWord97TextAccess* Access() const { return access; }
    int32_t RangeCount() const { return list.Count(); }
    // Makes a range at the access's block start unless one is there.
    void Place(int noteKind, bool autoNumbered, const std::u16string& marker, int32_t textStart,
               int32_t textLength);

protected:
    ~XWord97FootnoteRangeIterator() override;

private:
    XWord97TextAccess* access; // not counted: it owns this iterator
    TWord97RangeList<XWord97FootnoteRange> list;
};

class XWord97FootnoteRange final
    : public Sorvex::XBase<Sorvex::TInterfaceList<ISorvexTextRange, ISorvexTextnoteAccess>> {
public:
    XWord97FootnoteRange(XWord97FootnoteRangeIterator* holder, int32_t ordinal, int32_t position)
        : holder(holder), ordinal(ordinal), position(position) {}

    int32_t RunRelation() override { return RangeStatus(holder); }
    int32_t RunStartOffset() override { return RangeOffset(holder, 0); }
    int32_t RunEndOffset() override { return RangeOffset(holder, int32_t(marker.size())); }
    int32_t GetNoteFlags() override { return 0; }
    int32_t GetNoteNumber() override { return ordinal; }
    int32_t GetMarkerMode() override;
    CStr* GetMarkerText(CStr* out) override;
    ISorvexTextAccess* AcquireNoteTextAccess(const TGUID& iid) override;

    void Detach() { holder = nullptr; }
    int32_t Position() const { return position; }

    std::u16string marker;
    int noteKind = 1;
    bool autoNumbered = false;
    int32_t textStart = 0, textLength = 0;

protected:
    ~XWord97FootnoteRange() override = default;

private:
    void CheckAttached() const;
    XWord97FootnoteRangeIterator* holder; // not counted; null once detached
    int32_t ordinal, position;
};

} // namespace Word97
