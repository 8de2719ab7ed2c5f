#include "extensions/wordio95/word6_font_entry.h"

#include "extensions/wordio95/module_entry.h"

#include "core/kernel/exception.h"
#include "core/kernel/stream.h"
#include "core/kernel/value.h"
#include "core/services/service_registry.h"
#include "core/strings/string_list.h"
#include "core/strings/unicode_conversion.h"
#include "graphics/typography/font_interfaces.h"
#include "text/encodings/script_manager.h"

#include <algorithm>

namespace Word6 {

namespace {

// The converter name of an encoding; the Windows ANSI one when the service has none for it.
CStr* ConverterName(Sorvex::IUnicodeConversion* conversion, uint16_t encoding) {
    CStr* name = nullptr;
    try {
        name = conversion->EncodingToConverterName(encoding);
    } catch (CException* e) {
        e->Release(); // an encoding the library has no converter for
        name = nullptr;
    }
    if (name && !name->IsEmpty()) return name;
    if (name) name->Release();
    return conversion->EncodingToConverterName(kWord6EncodingWindowsAnsi);
}

} // namespace

int32_t Word6FontEntry::Read(TStream& stream, const TFontNameSuffixes* suffixes, bool macCharset) {
    cbFfnM1 = stream.ReadByte();
    flags = stream.ReadByte();
    stream >> wWeight;
    chs = stream.ReadByte();
    if (chs == 0 && macCharset) chs = kWord6CharsetMacRoman;
    ixchSzAlt = stream.ReadByte();
    if (int32_t(ixchSzAlt) >= int32_t(cbFfnM1) - 6) ixchSzAlt = 0;
    const int32_t stored = std::max(int32_t(cbFfnM1) - 5, 0);
    const int32_t kept = std::min(stored, kFfnMaxNameBytes);
    std::fill(std::begin(names), std::end(names), uint8_t{0});
    stream.Read(kept, names);
    if (stored > kept) stream.SetPos(stored - kept, 1);
    Resolve(suffixes, macCharset);
    return int32_t(cbFfnM1) + 1;
}

int32_t Word6FontEntry::PrimaryNameLength() const {
    const int32_t length = ixchSzAlt <= 1 ? int32_t(cbFfnM1) - 6 : int32_t(ixchSzAlt) - 1;
    return std::clamp(length, 0, kFfnMaxNameBytes);
}

void Word6FontEntry::Resolve(const TFontNameSuffixes* suffixes, bool macCharset) {
    encoding = 0;
    face.Clear();
    if (const TWinEncodingInfo* info = CScriptManager::LookupWinCharSetId(chs))
        encoding = info->encoding;
    if (encoding == 0) encoding = macCharset ? kWord6EncodingMacRoman : kWord6EncodingWindowsAnsi;
    int32_t length = PrimaryNameLength();
    if (length > 0 && suffixes)
        StripFontNameSuffix(reinterpret_cast<const char*>(names), &length, *suffixes);

    TempRef<IVLUnknown> unicode(AcquireUnicodeService(IID_IVLUnknown));
    if (!unicode) ThrowError(kStatusMissing);
    TempRef<Sorvex::IUnicodeConversion> conversion(unicode.Get(), IID_IUnicodeConversion);
    TempRef<CStr> converter(ConverterName(conversion.Get(), encoding));
    TempRef<CStr> text(length > 0 ? DecodeBytes(conversion.Get(), names, length, converter.Get())
                                  : nullptr);
    if (!text) text.Attach(new CStr());
    name = text;

    face.Attach(FindFontFace(*name.Get()));
    if (face && chs != kWord6CharsetSymbol &&
        static_cast<TPX::IFontAccess*>(face.Get())->IsSymbolFont())
        chs = kWord6CharsetSymbol;
}

int32_t Word6FontEntry::Write(TStream& stream) const {
    stream.WriteByte(cbFfnM1);
    stream.WriteByte(flags);
    stream << wWeight;
    stream.WriteByte(chs);
    stream.WriteByte(ixchSzAlt);
    const int32_t stored = std::max(int32_t(cbFfnM1) - 5, 0);
    const int32_t held = std::min(stored, kFfnNamesBytes);
    stream.Write(held, names);
    for (int32_t i = held; i < stored; ++i)
        stream.WriteByte(0);
    return int32_t(cbFfnM1) + 1;
}

IVLUnknown* FindFontFace(const CStr& name) {
    TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    if (!registry) ThrowError(kStatusMissing);
    TempRef<IVLUnknown> service(
        registry->AcquireService(TPX::kFontServiceId, TPX::IID_IFontService));
    if (!service) ThrowError(kStatusMissing);
    TempRef<IVLUnknown> collection(
        static_cast<TPX::IFontService*>(service.Get())
            ->AcquireDefaultCollection(TPX::IID_IFontInstanceCollection));
    if (!collection || name.IsEmpty()) return nullptr;
    auto* instances = static_cast<TPX::IFontInstanceCollection*>(collection.Get());
    TempRef<CStr> text(CStr::Create(name));
    const TValue value(text.Get(), kTypeCStr);
    constexpr uint32_t kNameKinds[] = {TPX::kNameFamily, TPX::kNameFull, TPX::kNamePostScript};
    for (uint32_t kind : kNameKinds)
        if (IVLUnknown* font = instances->AcquireFontInstance(&value, &kind, TPX::IID_IFontAccess))
            return font;
    return nullptr;
}

TFontNameSuffixes LoadWord6FontNameSuffixes() {
    TFontNameSuffixes words;
    if (!Word6ModuleDomain()) return words;
    TStringList list(kWord6StrListFontSuffixes, Word6ModuleDomain());
    list.Init();
    for (int32_t i = 1; i <= list.Count(); ++i) {
        CStr word;
        list.GetString(i, &word);
        words.push_back(word.ToUTF16());
    }
    return words;
}

void ReadWord6FontTable(TStream& stream, uint32_t fc, const TFontNameSuffixes* suffixes,
                        bool macCharset, std::vector<Word6FontEntry>* fonts) {
    stream.SetPos(int32_t(std::min<uint32_t>(fc, uint32_t(kStreamNoLimit))));
    uint16_t cbSttbf = 0;
    stream >> cbSttbf;
    if (cbSttbf == 0) return;
    // The sizes add up as a 16-bit number; the 32-bit total also ends a table whose sum wraps
    // round, so that no table reads more than its own size.
    uint16_t sum = 0;
    uint32_t total = 0;
    while (int32_t(sum) < int32_t(cbSttbf) - 2 && total < cbSttbf) {
        Word6FontEntry entry;
        const int32_t size = entry.Read(stream, suffixes, macCharset);
        sum = uint16_t(sum + size);
        total += uint32_t(size);
        fonts->push_back(std::move(entry));
    }
}

} // namespace Word6
