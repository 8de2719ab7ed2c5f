// ISorvexTextAccess: the text-access interface through which exporters, importers and data
// sources read a text run by run (a run is a stretch in one character style), as UTF-16 units
// that the caller copies into a buffer of its own. Beside the characters a reader can ask where
// footnotes, references, markers, formulas and floating objects lie in the run, through range
// iterators by range kind, and (IVLTextAccessStyleInfo) which styles the run has.
#pragma once

#include "core/kernel/guid.h"
#include "core/kernel/interfaces.h"

#include <cstdint>

class CDocument;

// {B1CEE1FC-4D38-11D6-83A6-000A27D760C8}
inline constexpr TGUID IID_ISorvexTextAccess = {
    0xB1CEE1FC, 0x4D38, 0x11D6, {0x83, 0xA6, 0x00, 0x0A, 0x27, 0xD7, 0x60, 0xC8}};
// {D0BA8FAA-4D37-11D6-9AB7-000A27D760C8}
inline constexpr TGUID IID_IVLTextAccessStyleInfo = {
    0xD0BA8FAA, 0x4D37, 0x11D6, {0x9A, 0xB7, 0x00, 0x0A, 0x27, 0xD7, 0x60, 0xC8}};
// {BA187994-4D38-11D6-B274-000A27D760C8}; a range answers the same identifier.
inline constexpr TGUID IID_ISorvexTextRangeIterator = {
    0xBA187994, 0x4D38, 0x11D6, {0xB2, 0x74, 0x00, 0x0A, 0x27, 0xD7, 0x60, 0xC8}};
inline constexpr TGUID IID_ISorvexTextRange = IID_ISorvexTextRangeIterator;

// The encoding a source reports for 16-bit characters.
constexpr uint16_t kTextAccessUnicode = 0x8000;
// The property through which an object (a text, a selection, a translator) gives its text as
// a text access, and the class of a text access as data kinds name it.
constexpr uint32_t kPropTextAccess = 0x248840;
constexpr uint32_t kCTextAccessClassTag = 0x70042;

// One range of a kind (a footnote, a reference, ...), placed in the run being delivered.
class ISorvexTextRange : public IVLUnknown {
public:
    // 1 inside the run, 2 starts inside and ends after, 3 covers it, 4 starts before and
    // ends inside, 5 lies before it.
    virtual int32_t RunRelation() = 0;
    // Offsets into the run's delivered characters; -1 outside the run.
    virtual int32_t RunStartOffset() = 0;
    virtual int32_t RunEndOffset() = 0;

protected:
    ~ISorvexTextRange() = default;
};

// The ranges of one kind: run by run those that start in the current run, or after Reset all
// of them in order.
class ISorvexTextRangeIterator : public IVLUnknown {
public:
    virtual void Reset() = 0;
    virtual ISorvexTextRange* AcquireNext() = 0;
    virtual bool More() = 0;

protected:
    ~ISorvexTextRangeIterator() = default;
};

class ISorvexTextAccess : public IVLUnknown {
public:
    // The iterator of a range kind, with a reference; null for a kind the source does not
    // have. Readers ask before the first run, so that the runs record the ranges.
    virtual ISorvexTextRangeIterator* AcquireRangeIterator(const TGUID& kind, const TGUID& iid) = 0;
    // Soft hyphens at hyphenation points from the next run on (a plain-text source: whether
    // U+001F is delivered).
    virtual void SetSoftHyphens(bool on) = 0;
    // Back to the start of the text.
    virtual void Reset() = 0;
    // Moves to the next run; false when nothing is left.
    virtual bool NextRun() = 0;
    // Whether a range of an acquired kind starts in the run.
    virtual bool RunHasRanges() = 0;
    // The encoding of the text as a whole (0x8000: 16-bit characters).
    virtual uint16_t SourceEncoding() = 0;
    virtual int16_t RunLanguage() = 0;
    // The characters the run delivers.
    virtual int32_t RunLength() = 0;
    // Copies at most `most` characters of the run from where the last call stopped; answers
    // the count, 0 once the run is read.
    virtual int32_t GetCharacters(char16_t* buffer, int32_t most) = 0;
    virtual int32_t ProgressUnitsRemaining() = 0;

protected:
    ~ISorvexTextAccess() = default;
};

// The character and paragraph style at the current run, moved into the caller's document when
// it names another one; the caller owns one use of the index it receives.
class IVLTextAccessStyleInfo : public IVLUnknown {
public:
    virtual int32_t AcquireCharStyle(CDocument* target) = 0;
    // 0 when no paragraph style is in effect.
    virtual int32_t AcquireParaStyle(CDocument* target) = 0;

protected:
    ~IVLTextAccessStyleInfo() = default;
};

// The range kind of text notes (footnotes and endnotes together).
// {C32B6CB6-4D38-11D6-9613-000A27D760C8}
inline constexpr TGUID kTextnotesRangeKind = {
    0xC32B6CB6, 0x4D38, 0x11D6, {0x96, 0x13, 0x00, 0x0A, 0x27, 0xD7, 0x60, 0xC8}};

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<ISorvexTextAccess>) {
    return IID_ISorvexTextAccess;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IVLTextAccessStyleInfo>) {
    return IID_IVLTextAccessStyleInfo;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<ISorvexTextRangeIterator>) {
    return IID_ISorvexTextRangeIterator;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<ISorvexTextRange>) {
    return IID_ISorvexTextRange;
}
