#include "word/small_text.h"

#include "core/kernel/exception.h"
#include "core/kernel/script_services.h"
#include "core/kernel/memory.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/type_registry.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "storage/item_addresses/address.h"
#include "text/engine/text_block_list.h"
#include "graphics/typography/font_interfaces.h"
#include "text/calculated/text_element_kinds.h"
#include "text/styles/text_styles.h"

#include <utility>

TClass CSmallText::sClass(kCSmallTextClassTag, kCWordContentsClassTag, 1,
                          &CSmallText::RegisterClass);

CSmallText::CSmallText(const CObject* owner) : CObject(owner) {}

namespace {

CSmallText::TCalcInterfaceMaker sCalcInterfaceMaker = nullptr;

} // namespace

CSmallText::~CSmallText() {
    if (pieces) pieces->Release();
    if (calcInterface) calcInterface->Release();
}

CObject* CSmallText::CalcInterface() {
    if (!calcInterface && sCalcInterfaceMaker) calcInterface = sCalcInterfaceMaker(this);
    return calcInterface;
}

CSmallText::TCalcInterfaceMaker CSmallText::SetCalcInterfaceMaker(TCalcInterfaceMaker maker) {
    const TCalcInterfaceMaker before = sCalcInterfaceMaker;
    sCalcInterfaceMaker = maker;
    return before;
}

std::vector<CSmallText::TRun>* CSmallText::PartRuns(uint32_t part) {
    if ((part >> kElementKindShift) != kSmallTextPartKind) return nullptr;
    const uint32_t n = part & kElementIndexMask;
    if (n < 1 || n > parts.size() || !parts[n - 1]) return nullptr;
    return &*parts[n - 1];
}

const std::vector<CSmallText::TRun>* CSmallText::PartRuns(uint32_t part) const {
    return const_cast<CSmallText*>(this)->PartRuns(part);
}

void CSmallText::Append(std::vector<TRun>* runs, const TRun& run) {
    if (run.text.empty()) return;
    if (!runs->empty() && runs->back().style == run.style)
        runs->back().text += run.text;
    else
        runs->push_back(run);
}

CSmallText::TPartInfo* CSmallText::Info(uint32_t part) {
    if (!PartRuns(part)) return nullptr;
    return &partInfo[(part & kElementIndexMask) - 1];
}

const CSmallText::TPartInfo* CSmallText::Info(uint32_t part) const {
    return const_cast<CSmallText*>(this)->Info(part);
}

uint32_t CSmallText::NewPart(uint32_t kind) {
    if (kind != kSmallTextPartKind) return 0;
    size_t n = 0;
    while (n < parts.size() && parts[n])
        ++n;
    if (n > kElementIndexMask - 1) ThrowError(kStatusBadParameter);
    if (partInfo.size() < parts.size() + 1) partInfo.resize(parts.size() + 1);
    if (n == parts.size())
        parts.emplace_back(std::vector<TRun>());
    else
        parts[n].emplace();
    partInfo[n] = {};
    return (kSmallTextPartKind << kElementKindShift) | static_cast<uint32_t>(n + 1);
}

bool CSmallText::SetDataForPart(uint32_t part, const TValue* value) {
    std::vector<TRun>* runs = PartRuns(part);
    if (!runs) return false;
    const int16_t style = runs->empty() ? defaultStyle : runs->front().style;
    std::u16string text;
    if (value) {
        TempRef<CStr> string(value->AcquireStr());
        if (string) text = string->ToUTF16();
    }
    runs->clear();
    Append(runs, {text, style});
    if (runs->empty()) defaultStyle = style;
    return true;
}

bool CSmallText::GetDataForPart(uint32_t part, TValue* out) const {
    if (!PartRuns(part) || !out) return false;
    TempRef<CStr> text(new CStr(Text(part).c_str()));
    out->Set(text.Get(), kCStrClassTag);
    return true;
}

void CSmallText::DeletePart(uint32_t part) {
    if (!PartRuns(part)) return;
    parts[(part & kElementIndexMask) - 1].reset();
}

bool CSmallText::SetPartStyle(uint32_t part, int16_t style) {
    std::vector<TRun>* runs = PartRuns(part);
    if (!runs) return false;
    const std::u16string text = Text(part);
    runs->clear();
    if (text.empty()) {
        defaultStyle = style;
        // An empty part keeps its style for the text it gets.
        runs->push_back({u"", style});
        return true;
    }
    runs->push_back({text, style});
    return true;
}

int32_t CSmallText::SetPropertyForPart(uint32_t part, uint32_t tag, const TValue* value,
                                       CTextStyles* styles) {
    constexpr int32_t kStatusPartChanged = kStatusFlagChanged;
    if (tag == kPropPartVertical) {
        TPartInfo* info = Info(part);
        if (!info) return kStatusSmallTextNoPart;
        const bool vertical = value && value->GetBoolean();
        if (vertical == ((info->flags & kPartVertical) != 0)) return 0;
        info->flags = static_cast<uint16_t>(vertical ? info->flags | kPartVertical
                                                     : info->flags & ~kPartVertical);
        return kStatusPartChanged;
    }
    std::vector<TRun>* runs = PartRuns(part);
    if (!runs || !styles) return 0;
    std::vector<TRun> restyled;
    bool changed = false;
    int32_t status = 0;
    for (const TRun& run : *runs) {
        TRun r = run;
        if (status >= 0) {
            // A use for the holder that moves to the variant: the old style keeps the use it
            // had, so that it is never changed in place under other holders.
            if (r.style > 0) styles->UseFreeAt(r.style, true);
            int16_t slot = r.style;
            const int32_t answer = styles->SetDirectProperty(&slot, tag, value, 0);
            if (answer < 0) {
                if (r.style > 0 && slot == r.style) styles->DeleteAt(r.style);
                status = answer;
            } else if (slot != r.style) {
                r.style = slot;
                changed = true;
            }
        }
        if (r.text.empty() && runs->size() == 1)
            restyled.push_back(r); // an empty part keeps its one run for the text it gets
        else
            Append(&restyled, r);
    }
    *runs = std::move(restyled);
    if (status < 0) return status;
    return changed ? kStatusPartChanged : 0;
}

bool CSmallText::IsMappingForSymbolFontNeededForPart(uint32_t part,
                                                     TPX::IUCS2Mapper* mapper) const {
    if (!mapper || !gScriptMngr || !PartExists(part)) return false;
    for (char16_t c : Text(part)) {
        uint8_t code[3];
        int32_t length = 0;
        if (!gScriptMngr->TranslateFromOneUnicode(kEncodingWinLatin1, c, code, &length) ||
            length <= 0)
            continue;
        if (mapper->MapCharacters(&c, 1)) return true;
    }
    return false;
}

bool CSmallText::InsertPartAfter(uint32_t target, uint32_t source) {
    std::vector<TRun>* to = PartRuns(target);
    const std::vector<TRun>* from = PartRuns(source);
    if (!to || !from) return false;
    const std::vector<TRun> copy = *from; // the two may be one part
    // An empty placeholder run gives way to the first real one.
    if (to->size() == 1 && to->front().text.empty()) to->clear();
    for (const TRun& run : copy)
        Append(to, run);
    return true;
}

uint32_t CSmallText::ClonePart(uint32_t part) {
    if (!PartRuns(part)) return 0;
    const std::vector<TRun> copy = *PartRuns(part);
    const uint16_t flags = PartFlags(part);
    const uint32_t clone = NewPart(kSmallTextPartKind);
    *PartRuns(clone) = copy;
    Info(clone)->flags = flags; // where the copy belongs is for its owner to say
    return clone;
}

uint32_t CSmallText::ClonePartFrom(const CSmallText& source, uint32_t part) {
    const std::vector<TRun>* runs = source.PartRuns(part);
    if (!runs) return 0;
    const std::vector<TRun> copy = *runs;
    const uint16_t flags = source.PartFlags(part);
    const uint32_t clone = NewPart(kSmallTextPartKind);
    *PartRuns(clone) = copy;
    Info(clone)->flags = flags;
    return clone;
}

TValue* CSmallText::BuildPartCode(uint32_t part, int32_t, int32_t length) const {
    if (!PartRuns(part)) return nullptr;
    if (length >= 0) ThrowNotSupportedException();
    auto* code = new TValue;
    code->Set(kTypeAddressPart, uintptr_t{part});
    return code;
}

int32_t CSmallText::HandleTokenAccessor(int32_t, void*, CObject*) {
    return kStatusNotAvailable;
}

bool CSmallText::PartExists(uint32_t part) const {
    return PartRuns(part) != nullptr;
}

int32_t CSmallText::NumberOfChars(uint32_t part) const {
    return static_cast<int32_t>(Text(part).size());
}

int32_t CSmallText::NumberOfRuns(uint32_t part) const {
    const std::vector<TRun>* runs = PartRuns(part);
    if (!runs) return 0;
    int32_t n = 0;
    for (const TRun& run : *runs)
        if (!run.text.empty()) ++n;
    return n;
}

std::vector<CSmallText::TRun> CSmallText::Runs(uint32_t part) const {
    std::vector<TRun> out;
    if (const std::vector<TRun>* runs = PartRuns(part))
        for (const TRun& run : *runs)
            if (!run.text.empty()) out.push_back(run);
    return out;
}

std::u16string CSmallText::Text(uint32_t part) const {
    std::u16string text;
    if (const std::vector<TRun>* runs = PartRuns(part))
        for (const TRun& run : *runs)
            text += run.text;
    return text;
}

int32_t CSmallText::PartCount() const {
    int32_t n = 0;
    for (const auto& p : parts)
        if (p) ++n;
    return n;
}

// ---- the owner ----

CObject* const CSmallText::kNotifyOwnerWithTrue = reinterpret_cast<CObject*>(uintptr_t{1});

void CSmallText::SetOwner(CObject* newOwner, TContainersIteratorCall containers, uint16_t flags,
                          TTokenAccessorCall tokens) {
    owner = newOwner;
    containersCall = containers;
    tokenCall = tokens;
    ownerFlags = flags;
}

int32_t CSmallText::NotifyOwner(uint32_t tag, uint32_t part, CObject* receiver) {
    const uint32_t address = GetAddrDataPart(part);
    if (!owner || suspension != 0 || address == 0) return kStatusSmallTextNotNotified;
    TValue parameter;
    parameter.Set(kTypeAddressPart, uintptr_t{address});
    TValue value;
    if (receiver == kNotifyOwnerWithTrue) {
        value.Set(kTypeBoolean, uintptr_t{1});
        receiver = nullptr;
    }
    if (!receiver) receiver = owner;
    return receiver->SetProperty(tag, &value, &parameter);
}

uint32_t CSmallText::GetAddrDataPart(uint32_t part) const {
    const TPartInfo* info = Info(part);
    return info ? info->addressData : 0;
}

bool CSmallText::TransferPart(uint32_t part, uint32_t addressData) {
    TPartInfo* info = Info(part);
    if (info && info->addressData != addressData) info->addressData = addressData;
    return true;
}

uint32_t CSmallText::ChangeAddrDataPart(uint32_t part, uint32_t addressData) {
    TPartInfo* info = Info(part);
    if (!info) return 0;
    return std::exchange(info->addressData, addressData);
}

uint16_t CSmallText::PartFlags(uint32_t part) const {
    const TPartInfo* info = Info(part);
    return info ? info->flags : 0;
}

int32_t CSmallText::GetPropertyForPart(uint32_t part, uint32_t tag, TValue* out) const {
    const TPartInfo* info = Info(part);
    if (!info || tag != kPropPartVertical) return kStatusSmallTextNoPart;
    if (out) out->Set(kTypeBoolean, uintptr_t{(info->flags & kPartVertical) != 0});
    return 0;
}

void CSmallText::ConvertSpecWhite(uint32_t part, bool toPrivate) {
    std::vector<TRun>* runs = PartRuns(part);
    if (!runs) return;
    static constexpr char16_t kPairs[][2] = {
        {u'\r', kPrivateParagraphEnd}, {u'\v', kPrivateLineBreak}, {u'\t', kPrivateTab}};
    for (TRun& run : *runs)
        for (char16_t& c : run.text)
            for (const auto& pair : kPairs)
                if (c == pair[toPrivate ? 0 : 1]) {
                    c = pair[toPrivate ? 1 : 0];
                    break;
                }
    TPartInfo* info = Info(part);
    info->flags = static_cast<uint16_t>(toPrivate ? info->flags & ~kPartRealWhiteSpace
                                                  : info->flags | kPartRealWhiteSpace);
}

// ---- IRichTextServer ----

uint32_t CSmallText::NewRichPart(const std::u16string& text, int16_t style) {
    const uint32_t part = NewPart(kSmallTextPartKind);
    SetPartStyle(part, style);
    TempRef<CStr> string(new CStr(text.c_str()));
    TValue value;
    value.Set(string.Get(), kCStrClassTag);
    SetDataForPart(part, &value);
    return part;
}

void CSmallText::AppendRichPart(uint32_t target, uint32_t source) {
    InsertPartAfter(target, source);
}

// ---- the parts' element list ----

CCalculatedText* CSmallText::AnyTenants(uint32_t code) {
    if (code < kFirstElementCode || code > kLastElementCode ||
        ElementKind(code) != kElemKindSmallPiece)
        return nullptr;
    // The parts' list lives as long as the small text; it holds no reference back.
    if (!pieces) {
        auto* list = new CSmallPieces(nullptr);
        list->SetPassiveMode(true);
        pieces = list;
    }
    return static_cast<CSmallPieces*>(pieces);
}
