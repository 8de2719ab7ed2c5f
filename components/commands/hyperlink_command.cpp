#include "components/commands/hyperlink_command.h"

#include "components/browser/web_browser_access.h"
#include "components/commands/command_script.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/strings/str.h"
#include "core/strings/str_spec.h"
#include "runtime/application/application.h"

#include <cstdlib>
#include <string>

TClass CHyperlinkCommand::sClass(kCHyperlinkCommandClassTag, kCActionCommandClassTag, 0,
                                 &CHyperlinkCommand::RegisterClass);

TRecordedSystemVersion gRecordedSystemVersion = nullptr;

namespace {

std::u16string ListText(int16_t list, int32_t index) {
    TStrSpec spec;
    spec.SetResource(list, index);
    CStr text;
    spec.AsString(&text);
    return text.ToUTF16();
}

// Text n of list 742 with its ^0 replaced. Without the list the address stays as it is and
// no parameter is added.
std::u16string ParameterText(int32_t n, const std::u16string& value) {
    const std::u16string pattern = ListText(kHyperlinkParameterList, n);
    if (pattern.empty()) return n == 1 ? value : std::u16string();
    CStr text(pattern.c_str());
    const CStr replacement(value.c_str());
    text.ReplaceParam(&replacement, 0);
    return text.ToUTF16();
}

std::u16string Widen(const std::string& ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

// The system locale's language and country ("de", "DE"), from the locale the program runs in.
void LocaleCodes(std::string* language, std::string* country) {
    const char* chosen = nullptr;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value) {
            chosen = value;
            break;
        }
    }
    const std::string locale = chosen ? chosen : "en_US";
    const size_t stop = locale.find_first_of(".@");
    const std::string base = locale.substr(0, stop);
    const size_t under = base.find('_');
    *language = base.substr(0, std::min<size_t>(under, 2));
    *country = under == std::string::npos ? std::string() : base.substr(under + 1);
}

CStr* CopyOf(const CStr* text) {
    return text ? new CStr(*text) : new CStr;
}

} // namespace

void ReplaceAllOccurrences(std::u16string* text, const std::u16string& from,
                           const std::u16string& to) {
    if (from.empty()) return;
    size_t at = 0;
    while ((at = text->find(from, at)) != std::u16string::npos) {
        text->replace(at, from.size(), to);
        at += to.size();
    }
}

CHyperlinkCommand::CHyperlinkCommand(const CObject* owner)
    : CActionCommand(owner), address(new CStr), linkText(new CStr), extraText(new CStr),
      secondExtraText(new CStr) {}

CHyperlinkCommand::CHyperlinkCommand(int16_t resourceNumber_, CObject* target_, uint32_t viewTag,
                                     ICommandScript* script_, uint16_t commandFlags_,
                                     uint16_t hyperlinkFlags_, const CStr* address_,
                                     const CStr* text_, const CStr* extra_)
    : CActionCommand(resourceNumber_, target_, viewTag, kMsgHyperlinkOpenURL, script_,
                     commandFlags_),
      address(CopyOf(address_)),
      linkText(CopyOf((hyperlinkFlags_ & kHyperlinkHasText) ? text_ : nullptr)),
      extraText(CopyOf(extra_)), secondExtraText(new CStr), hyperlinkFlags(hyperlinkFlags_) {}

CHyperlinkCommand::~CHyperlinkCommand() {
    for (CStr* text : {resolved, address, linkText, extraText, secondExtraText})
        if (text) text->Release();
    if (browserAccess) browserAccess->Release();
}

std::string CHyperlinkCommand::ResolvedAddress() const {
    return resolved ? resolved->ToUTF8() : std::string();
}

int32_t CHyperlinkCommand::SetProperty(uint32_t tag, const TValue* value,
                                       const TValue* parameter) {
    if ((tag != kPropHyperlinkText && tag != kPropHyperlinkSecondExtra) ||
        (parameter && !parameter->IsEmpty()) || !value)
        return CActionCommand::SetProperty(tag, value, parameter);
    TempRef<CStr> text(value->AcquireStr());
    CStr wanted = text ? *text.Get() : CStr();
    CStr* held = tag == kPropHyperlinkText ? linkText : secondExtraText;
    if (held->Equal(wanted, 1)) return 0;
    *held = wanted;
    hyperlinkFlags |= kHyperlinkAddParameters;
    return kStatusChanged;
}

void CHyperlinkCommand::AddParameters() {
    if (!(hyperlinkFlags & kHyperlinkAddParameters)) return;
    hyperlinkFlags &= static_cast<uint16_t>(~kHyperlinkAddParameters);
    if (address->IsEmpty()) return;
    const std::u16string separator = ListText(kHyperlinkParameterList, 2);
    std::u16string out = ParameterText(1, address->ToUTF16());
    bool added = false;
    if (!linkText->IsEmpty()) {
        out += ParameterText(6, linkText->ToUTF16());
        added = true;
    }
    TValue version;
    bool hasVersion = false;
    if (gApplication) {
        try {
            hasVersion = gApplication->GetProperty(kPropAppVersion, &version, nullptr, false) >= 0;
        } catch (CException* x) {
            x->Release();
        }
    }
    if (hasVersion) {
        std::u16string versionText;
        if (version.RecordType() != 0) {
            TempRef<TValue> element(
                static_cast<TRecord*>(&version)->LookupElement(kElemAppVersionString));
            TempRef<CStr> str(element ? element->AcquireStr() : nullptr);
            if (str) versionText = str->ToUTF16();
        }
        if (added) out += separator;
        out += ParameterText(3, versionText);
        out += separator;
    } else if (added) {
        out += separator;
    }
    out += ParameterText(4, ListText(kHyperlinkValueList, 2));
    out += separator;
    out += ParameterText(5, ListText(kProgramNameList, 7));
    if (!extraText->IsEmpty()) {
        out += separator;
        out += ParameterText(7, extraText->ToUTF16());
    }
    out += separator;
    out += ParameterText(11, ListText(kHyperlinkValueList, 3));
    // The system as the start-up recorded it (never a Windows version number).
    const THostSystemVersion system =
        gRecordedSystemVersion ? gRecordedSystemVersion() : THostSystemVersion{};
    std::u16string systemText = Widen(system.name);
    if (!systemText.empty()) systemText += u' ';
    systemText += Widen(std::to_string(system.major) + "." + std::to_string(system.minor));
    out += separator;
    out += ParameterText(8, systemText);
    std::string language, country;
    LocaleCodes(&language, &country);
    out += separator;
    out += ParameterText(9, Widen(language));
    out += separator;
    out += ParameterText(10, Widen(country));
    if (!secondExtraText->IsEmpty()) {
        out += separator;
        out += ParameterText(12, secondExtraText->ToUTF16());
    }
    *resolved = CStr(out.c_str());
}

void CHyperlinkCommand::HTMLReplaceSpecialChars() {
    if (!resolved || resolved->IsEmpty()) return;
    std::u16string text = resolved->ToUTF16();
    // The list holds pairs: a sequence, then its replacement.
    for (int32_t n = 1;; n += 2) {
        const std::u16string from = ListText(kHyperlinkReplacementList, n);
        if (from.empty()) break;
        ReplaceAllOccurrences(&text, from, ListText(kHyperlinkReplacementList, n + 1));
    }
    *resolved = CStr(text.c_str());
}

int32_t CHyperlinkCommand::Perform(CObject* context, const TValue* parameter, int16_t item,
                                   uint16_t flags) {
    return PerformAction(
        context, parameter, item, flags,
        [this] {
            if (!browserAccess) browserAccess = CWebBrowserAccess::AcquireInstance();
        },
        [this](TMessage* message) {
            if (address->IsEmpty()) return;
            const bool made = resolved == nullptr;
            if (made) resolved = new CStr(*address);
            if (hyperlinkFlags & kHyperlinkAddParameters) {
                AddParameters();
                HTMLReplaceSpecialChars();
            } else if (made) {
                HTMLReplaceSpecialChars();
            }
            TValue sent(resolved, kTypeCStr);
            message->SetElement(kElemHyperlinkAddress, &sent, true);
        });
}
