// CWordTextAccess: the word text read run by run through the sequential text access. A run is
// a stretch of one style run; for a reader that asks for them, a footnote reference, a
// floating-object anchor and the characters of each formula form runs of their own, and
// GetRunInfo tells what they hold. Anchors and references inside plain runs come out as the
// word module's replacement texts.
#pragma once

#include "text/editing/text_selection.h"
#include "transfer/text_export/text_access.h"

#include <cstdint>

class CWordContents;

constexpr uint32_t kCWordTextAccessClassTag = 0x1608842;
// The value type of a reference to a word text access.
constexpr uint32_t kTypeWordTextAccessRef = 0x1608842;
// The word texts' strings that stand for an anchor and a footnote reference in plain runs.
constexpr int32_t kStrAnchorReplacement = 12;
constexpr int32_t kStrFootnoteReplacement = 13;

class CWordTextAccess final : public CTextAccess {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // Over a footnote's own text: footnote runs are never made there.
    CWordTextAccess(CWordContents* contents, const TSimpleTextSelection& range);
    // Over the text a selection value designates (null: the body).
    CWordTextAccess(CWordContents* contents, const TValue* selection);
    ~CWordTextAccess() override;

    bool InfoSupported(uint32_t kind) override;
    bool PlusPlus(TTextRunDesc* run) override;
    void Reset() override;
    bool More() override;
    int32_t GetCharacters(int32_t offset, uint16_t* buffer, int32_t max) override;
    bool GetRunInfo(uint32_t kind, void* info) override;
    int32_t ProgressUnitsRemaining() override;

    bool NotesExcluded() const { return notesExcluded; }

private:
    void Begin(const TSimpleTextSelection& range);
    int32_t Position(int32_t pointer) const;
    void Dispose(int32_t* pointer);
    const std::u16string& Replacement(char16_t c);
    bool FootnoteInfo(TFootnoteRunInfo* info);
    bool FloatingObjectInfo(TFloatingObjectRunInfo* info);
    bool FormulaInfo(TFormulaRunInfo* info);

    CWordContents* contents = nullptr; // not counted: used while the text lives
    int32_t runStart = 0;
    int32_t runLength = 0;
    int32_t rangeStart = 0;
    int32_t cursor = 0; // the start of the next run
    int32_t rangeEnd = 0;
    int32_t readShift = 0;
    int32_t pending = 0;
    int32_t replacementIndex = 0;
    std::u16string replacement;
    bool notesExcluded = false;
    // The run's kind as PlusPlus made it.
    uint32_t runKind = kTextRunPlain;
    // The replacement texts, read once.
    std::u16string anchorText, footnoteText;
    bool anchorRead = false, footnoteRead = false;
};
