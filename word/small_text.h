// CSmallText: a small text of several parts, each a run list of styled text, that other
// components use for formatted (rich) values: a calculation interface's rich-text server keeps
// the texts of formula results here, one part per value, and the calculation engine reaches
// them through IRichTextServer. This is the least form the formula interpreter needs (parts
// made, filled, read, appended and deleted, each run keeping its character style).
#pragma once

#include "calc/values/rich_text_server.h"
#include "core/kernel/identifier.h"
#include "core/kernel/object.h"
#include "text/editing/text_view_kinds.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class CCalculatedText;
class CTextStyles;
namespace TPX {
class IUCS2Mapper;
}
class TSimpleValue;
class TValue;

// Element codes of parts: the kind in the high byte, the part's number below.
constexpr uint32_t kSmallTextPartKind = 4;
constexpr int kElementKindShift = 24;
constexpr uint32_t kElementIndexMask = 0x00FFFFFF;

// What a small text tells its owner, through the owner's SetProperty with the part's address
// data as the parameter (a value of type 0x147B000).
constexpr uint32_t kSmallTextPartResized = 0x15FA04A;
constexpr uint32_t kSmallTextPartStyleChanged = 0x15FA05A;
constexpr uint32_t kSmallTextPartChanged = 0x15FA06A;
constexpr uint32_t kSmallTextSelectPart = 0x15FA07A;
constexpr uint32_t kSmallTextPartMoved = 0x15FA09A;
constexpr uint32_t kSmallTextPartChangedFlagged = 0x15FA0AA;
// The answer of a notification that reached no owner (none, held, or a part without address
// data).
constexpr int32_t kStatusSmallTextNotNotified = static_cast<int32_t>(0x8007D048);
// The neutral answer of data and property requests on a missing part.
constexpr int32_t kStatusSmallTextNoPart = static_cast<int32_t>(0x8003B018);

// Part flags.
constexpr uint16_t kPartRealWhiteSpace = 0x04; // tabs, line breaks, paragraph ends as typed
constexpr uint16_t kPartQuietChange = 0x20;
constexpr uint16_t kPartVertical = 0x40;
constexpr uint16_t kPartHidden = 0x80;
// The private forms of tab, line break and paragraph end in a part without real white space.
constexpr char16_t kPrivateTab = 0xE830;
constexpr char16_t kPrivateLineBreak = 0xE831;
constexpr char16_t kPrivateParagraphEnd = 0xE832;
// The property of a part that makes it vertical text.
constexpr uint32_t kPropPartVertical = 0x14608BA;

class CSmallText : public CObject, public IRichTextServer {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    explicit CSmallText(const CObject* owner);
    ~CSmallText() override;

    // A run of text in one character style (an index of the document's character styles; 0
    // for the default style).
    using TRun = IRichTextServer::TRun;

    // A new, empty part of the kind; answers its element code (0 for a kind other than parts).
    uint32_t NewPart(uint32_t kind);
    // The part's text becomes the value's (a string, else its text), in one run of the part's
    // style; false for no such part.
    bool SetDataForPart(uint32_t part, const TValue* value);
    // The part's plain text as a string value; false (out untouched) for no such part.
    bool GetDataForPart(uint32_t part, TValue* out) const;
    void DeletePart(uint32_t part);
    // The character style of the whole part (its runs become one style).
    bool SetPartStyle(uint32_t part, int16_t style);
    // kPropPartVertical sets or clears the part's vertical flag from a boolean: 0x3C028 when it
    // changed, else 0. Any other tag is a character property set on every run of the part:
    // each run's style becomes the variant
    // of its own style with the property (`styles` makes the variants; equal neighbours then
    // merge). 0x3C028 when a run changed, 0 when none did or the part is missing, or the first
    // refusal of the styles (the runs before it keep their change). The old styles keep a use:
    // other holders may name them without counting.
    int32_t SetPropertyForPart(uint32_t part, uint32_t tag, const TValue* value,
                               CTextStyles* styles);
    // Whether a character of the part has a code of the platform's Roman encoding (Windows
    // Latin-1) and the symbol font's mapper maps it; false for a missing part or no mapper.
    bool IsMappingForSymbolFontNeededForPart(uint32_t part, TPX::IUCS2Mapper* mapper) const;
    // Appends the runs of `source` at the end of `target`, each keeping its style (equal
    // neighbours merge); false when either part is missing.
    bool InsertPartAfter(uint32_t target, uint32_t source);
    // A new part with the same runs; 0 for no such part.
    uint32_t ClonePart(uint32_t part);
    // A new part with the runs of a part of another rich-text server (or of this one); 0 for
    // no such part there.
    uint32_t ClonePartFrom(const CSmallText& source, uint32_t part);

    bool PartExists(uint32_t part) const;
    int32_t NumberOfChars(uint32_t part) const;
    int32_t NumberOfRuns(uint32_t part) const;
    std::vector<TRun> Runs(uint32_t part) const;
    std::u16string Text(uint32_t part) const;
    int32_t PartCount() const;

    // A new value (the caller's reference) that addresses the whole part (a negative length),
    // independent of its text; null for no such part. A character range is not addressed yet:
    // it throws as not supported.
    TValue* BuildPartCode(uint32_t part, int32_t start, int32_t length) const;
    // Token requests on a part (the request block's first field is the part code). Parts are
    // no token containers yet: every request answers not available, so that callers go on.
    int32_t HandleTokenAccessor(int32_t request, void* params, CObject* from);

    // The element list of an element code's kind: the parts' list for kind 4, else none.
    CCalculatedText* AnyTenants(uint32_t code);

    // ---- the owner ----

    // The owner's calls for container iteration and token access of a part (kept for the
    // owner's use; they are asked once parts are token containers).
    using TContainersIteratorCall = void* (*)(CObject* owner, uint32_t part, const TValue* token,
                                              int32_t flags);
    using TTokenAccessorCall = int32_t (*)(CObject* owner, uint32_t addressData, int32_t kind,
                                           void* params);
    void SetOwner(CObject* owner, TContainersIteratorCall containers, uint16_t ownerFlags,
                  TTokenAccessorCall tokens);
    CObject* Owner() const { return owner; }
    uint16_t OwnerFlags() const { return ownerFlags; }
    // A receiver for NotifyOwner: the owner, given a true boolean as the value.
    static CObject* const kNotifyOwnerWithTrue;
    // Tells the receiver (the owner when null) about the part: its SetProperty with the tag, an
    // empty value (true for kNotifyOwnerWithTrue) and the part's address data as parameter.
    // kStatusSmallTextNotNotified without an owner, while held, or for a part without address
    // data; the receiver's answer otherwise.
    int32_t NotifyOwner(uint32_t tag, uint32_t part, CObject* receiver = nullptr);

    // Where the owner keeps the part (its address data; 0 for a missing part).
    uint32_t GetAddrDataPart(uint32_t part) const;
    // Stores a new address data when it differs; true (also for a missing part).
    bool TransferPart(uint32_t part, uint32_t addressData);
    // Stores the address data and answers the old one.
    uint32_t ChangeAddrDataPart(uint32_t part, uint32_t addressData);
    // The part's flags (0 for a missing part).
    uint16_t PartFlags(uint32_t part) const;
    // The part's own properties: vertical text (a boolean) for kPropPartVertical.
    // kStatusSmallTextNoPart for a missing part or another tag.
    int32_t GetPropertyForPart(uint32_t part, uint32_t tag, TValue* out) const;
    // Turns tabs, line breaks and paragraph ends of the part into their private forms
    // (toPrivate) or back; the part's real-white-space flag follows.
    void ConvertSpecWhite(uint32_t part, bool toPrivate);

    // Updates are suspended while the count is above 0; so are the notifications of the owner
    // (the notification hold), so that an owner driving the text is not called back.
    void SuspendUpdates() { ++suspension; }
    void ResumeUpdates() {
        if (suspension > 0) --suspension;
    }
    int32_t UpdateSuspension() const { return suspension; }

    // The text's one calculation interface, made on the first request by the maker that the
    // calculation engine's side installs (none without one), owned by the text.
    CObject* CalcInterface();
    using TCalcInterfaceMaker = CObject* (*)(CSmallText* text);
    static TCalcInterfaceMaker SetCalcInterfaceMaker(TCalcInterfaceMaker maker);

    // ---- IRichTextServer ----
    CObject* ServerObject() override { return this; }
    uint32_t NewRichPart(const std::u16string& text, int16_t style) override;
    void AppendRichPart(uint32_t target, uint32_t source) override;
    uint32_t CopyRichPart(uint32_t part) override { return ClonePart(part); }
    void DeleteRichPart(uint32_t part) override { DeletePart(part); }
    std::u16string RichPartText(uint32_t part) override { return Text(part); }
    std::vector<TRun> RichPartRuns(uint32_t part) override { return Runs(part); }
    void HoldRichNotifications(bool hold) override {
        if (hold)
            SuspendUpdates();
        else
            ResumeUpdates();
    }

private:
    std::vector<TRun>* PartRuns(uint32_t part);
    const std::vector<TRun>* PartRuns(uint32_t part) const;
    static void Append(std::vector<TRun>* runs, const TRun& run);

    struct TPartInfo {
        uint32_t addressData = 0;
        uint16_t flags = 0;
    };
    TPartInfo* Info(uint32_t part);
    const TPartInfo* Info(uint32_t part) const;

    CObject* owner = nullptr; // not owned: the owner holds the small text
    TContainersIteratorCall containersCall = nullptr;
    TTokenAccessorCall tokenCall = nullptr;
    uint16_t ownerFlags = 0;
    std::vector<TPartInfo> partInfo;                     // by number, from 1 at 0, beside `parts`
    std::vector<std::optional<std::vector<TRun>>> parts; // by number, from 1 at 0
    int16_t defaultStyle = 0;
    int32_t suspension = 0;
    CObject* pieces = nullptr;        // the parts' element list, owned; made on the first request
    CObject* calcInterface = nullptr; // owned; made on the first request
};
