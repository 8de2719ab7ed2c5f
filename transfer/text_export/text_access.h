// CTextAccess: the sequential reader of formatted text that exporters and converters walk run by
// run. Each kind of text (the word text, the sheet, the importers' texts) derives its own; a
// reader names the kinds of run information it understands with AcquireWrapper, steps with
// PlusPlus, fetches each run's characters with GetCharacters and asks GetRunInfo for the rest.
#pragma once

#include "core/kernel/object.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "text/text_access/text_access.h"

#include <cstdint>
#include <vector>

// Run kinds and information kinds of the protocol. A footnote anchor's run information is the
// footnote's own text access.
constexpr uint32_t kTextRunPlain = 0;
constexpr uint32_t kTextRunFootnote = 0xC4840;
constexpr uint32_t kTextRunFloatingObject = 0x14A5840;
constexpr uint32_t kTextRunFormula = 0xC5017;
constexpr uint32_t kTextRunStyles = 0x14A5040;

// One run as PlusPlus describes it. The reader sets the size; the access fills the rest.
struct TTextRunDesc {
    uint32_t size = sizeof(TTextRunDesc);
    uint32_t kind = kTextRunPlain;
    uint16_t encoding = kTextAccessUnicode;
    int16_t language = 0;
    int32_t length = 0; // characters
};

// The record of GetRunInfo(kTextRunFootnote): the asker sets `requested`, the access `present`
// and hands over the footnote's own access, which the asker then owns.
class CTextAccess;
struct TFootnoteRunInfo {
    uint16_t size = sizeof(TFootnoteRunInfo);
    bool present = false;
    bool requested = true;
    CTextAccess* access = nullptr;
};

// GetRunInfo(kTextRunStyles): the run's character and paragraph style in the text's sheet.
class CTextStyles;
struct TStylesRunInfo {
    uint32_t size = sizeof(TStylesRunInfo);
    int16_t charStyle = 0;
    int16_t paraStyle = 0;
    CTextStyles* textStyles = nullptr; // not counted
};

// GetRunInfo(kTextRunFloatingObject): the placed component's token and the extent fields of
// the element (its width and height, then its line and fill draw styles).
struct TFloatingObjectRunInfo {
    uint32_t size = sizeof(TFloatingObjectRunInfo);
    TValue component;
    int32_t width = 0;
    int32_t height = 0;
    int16_t lineStyle = 0;
    int16_t fillStyle = 0;
};

// GetRunInfo(kTextRunFormula): the formula's source text and whether the run starts at the
// formula's start and ends at its end.
struct TFormulaRunInfo {
    uint32_t size = sizeof(TFormulaRunInfo);
    CStr source;
    bool startsFormula = false;
    bool endsFormula = false;
};

class CTextAccess : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    explicit CTextAccess(const CObject* owner = nullptr) : CObject(owner) {}

    virtual void SetOptions(uint16_t value) { options = value; }
    // The access a reader of `kinds` (ending with 0) walks, with one reference for the caller:
    // the access itself, or, when the reader leaves footnotes to it and it has footnotes, a
    // footnote flattener over it.
    virtual CTextAccess* AcquireWrapper(const uint32_t* kinds);
    virtual bool InfoSupported(uint32_t) { return false; }
    // The next run; false at the end.
    virtual bool PlusPlus(TTextRunDesc* run) = 0;
    virtual void Reset() {}
    virtual bool More() { return true; }
    // Up to `max` characters of the current run from `offset`; 0 when the run is delivered.
    virtual int32_t GetCharacters(int32_t offset, uint16_t* buffer, int32_t max) = 0;
    virtual bool GetRunInfo(uint32_t, void*) { return false; }
    virtual int32_t ProgressUnitsRemaining() { return 0x7FFFFFFF; }

    uint16_t Options() const { return options; }
    // The information kinds the reader named, ending with 0 (empty before AcquireWrapper).
    const std::vector<uint32_t>& WantedKinds() const { return wantedKinds; }
    bool Wants(uint32_t kind) const;

protected:
    // Copies the reader's kinds; true when they name footnotes (the reader handles them).
    bool TakeKinds(const uint32_t* kinds);

private:
    uint16_t options = 0;
    std::vector<uint32_t> wantedKinds;
};

constexpr uint32_t kCFootnoteFlattenerClassTag = 0xC4042;

// Reads a text with footnotes for a reader that leaves them to the access: the main text first
// (footnote anchors as plain runs), then each footnote's text in the order of the anchors.
class CFootnoteFlattener : public CTextAccess {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // The inner access is the owner and gets one reference.
    explicit CFootnoteFlattener(CTextAccess* inner);
    ~CFootnoteFlattener() override;

    void SetOptions(uint16_t value) override;
    CTextAccess* AcquireWrapper(const uint32_t* kinds) override;
    bool InfoSupported(uint32_t kind) override;
    bool PlusPlus(TTextRunDesc* run) override;
    void Reset() override;
    bool More() override;
    int32_t GetCharacters(int32_t offset, uint16_t* buffer, int32_t max) override;
    bool GetRunInfo(uint32_t kind, void* info) override;
    int32_t ProgressUnitsRemaining() override;

    bool MainTextDone() const { return mainTextDone; }
    int16_t PendingFootnotes() const { return pending; }

private:
    // Delivers the next run of the open footnote access; releases it at its end.
    bool NextFootnoteRun(TTextRunDesc* run);
    void CloseFootnote();

    CTextAccess* inner;                  // one reference
    CTextAccess* openFootnote = nullptr; // one reference while a footnote is read
    bool mainTextDone = false;
    int16_t pending = 0;
};

// The access itself with a new reference: a text access answers its own wrapper.
IVLUnknown* CreateFootnoteFlattener(IVLUnknown* access);
