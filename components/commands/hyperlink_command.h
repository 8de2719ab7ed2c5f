// CHyperlinkCommand: an action command that opens a web address. Performing sends OpenURL with
// the resolved address: the address, with the parameters that describe the program and the
// system added when the template asks for them (hyperlink flag 0x0001), and the character
// sequences of string list 746 replaced.
#pragma once

#include "components/commands/action_command.h"

#include <cstdint>

class CWebBrowserAccess;

constexpr uint32_t kCHyperlinkCommandClassTag = 0x202042;
constexpr uint32_t kMsgHyperlinkOpenURL = 0x670C4;
// Hyperlink flags: add the parameters before the next send; the construction gave a link text.
constexpr uint16_t kHyperlinkAddParameters = 0x0001;
constexpr uint16_t kHyperlinkHasText = 0x0002;
// Properties: the link text, the second extra text.
constexpr uint32_t kPropHyperlinkText = 0x20202A;
constexpr uint32_t kPropHyperlinkSecondExtra = 0x20206A;
// The message element of the address, and the string lists the parameters come from.
constexpr uint32_t kElemHyperlinkAddress = 0x67117;
constexpr int16_t kHyperlinkParameterList = 742;
constexpr int16_t kHyperlinkValueList = 743;
constexpr int16_t kHyperlinkReplacementList = 746;
constexpr int16_t kProgramNameList = 702;
// The application's version record: its version string.
constexpr uint32_t kPropAppVersion = 0x671FA;
constexpr uint32_t kElemAppVersionString = 0x6721A;

// The running system as recorded at start-up: its name and version numbers. Installed by the
// start-up code; without it the name is empty and the version 0.0.
struct THostSystemVersion {
    std::string name;
    uint32_t major = 0;
    uint32_t minor = 0;
};
using TRecordedSystemVersion = THostSystemVersion (*)();
extern TRecordedSystemVersion gRecordedSystemVersion;

class CHyperlinkCommand : public CActionCommand {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    explicit CHyperlinkCommand(const CObject* owner = nullptr);
    CHyperlinkCommand(int16_t resourceNumber, CObject* target, uint32_t viewTag,
                      ICommandScript* script, uint16_t commandFlags, uint16_t hyperlinkFlags,
                      const CStr* address, const CStr* text, const CStr* extra);
    ~CHyperlinkCommand() override;

    // Hyperlink commands are not cloned.
    CObject* Clone(TClonePB*) override { return nullptr; }
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    int32_t Perform(CObject* context, const TValue* parameter, int16_t item,
                    uint16_t flags) override;

    // Rebuilds the resolved address with the parameters (only while flag 0x0001 is set).
    void AddParameters();
    // Replaces the sequences of string list 746 in the resolved address.
    void HTMLReplaceSpecialChars();

    const CStr& Address() const { return *address; }
    // The address as last sent (empty before the first perform).
    std::string ResolvedAddress() const;
    uint16_t HyperlinkFlags() const { return hyperlinkFlags; }

private:
    CWebBrowserAccess* browserAccess = nullptr; // counted
    CStr* resolved = nullptr;                   // counted
    CStr* address = nullptr;                    // counted
    CStr* linkText = nullptr;                   // counted
    CStr* extraText = nullptr;                  // counted
    CStr* secondExtraText = nullptr;            // counted
    uint16_t hyperlinkFlags = 0;
};

// Replaces every occurrence of `from` in `text` by `to`, searching on behind each replacement.
void ReplaceAllOccurrences(std::u16string* text, const std::u16string& from,
                           const std::u16string& to);
