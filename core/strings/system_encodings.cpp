#include "core/strings/system_encodings.h"

#include "core/kernel/module_resources.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/storage_item.h"
#include "host/text/code_page.h"
#include "core/kernel/script_services.h"

namespace {

struct TCodePageEncoding {
    uint16_t codePage;
    uint16_t encoding;
};

constexpr TCodePageEncoding kEncodings[] = {
    {1250, 0x2EE}, {1251, 0x2CC}, {1252, 0x200}, {1253, 0x2A1}, {1254, 0x2A2},
    {1255, 0x2B1}, {1256, 0x2B2}, {1257, 0x2BA}, {874, 0x2DE},  {932, 0xA101},
    {936, 0xA119}, {949, 0xA281}, {950, 0xA102}, {1361, 0x282},
};

} // namespace

uint16_t EncodingOfCodePage(uint16_t codePage) {
    for (const auto& e : kEncodings)
        if (e.codePage == codePage) return e.encoding;
    return kEncodingWinLatin1;
}

void InitSystemEncodings() {
    gSystemEncoding = EncodingOfCodePage(HostAnsiCodePage());
    if (!gScriptMngr->HasEncoding(gSystemEncoding)) gSystemEncoding = kEncodingWinLatin1;
    gDefaultEncoding = gSystemEncoding;
    // The program's resources may name the default encoding.
    BaseDomain();
    RItem setting(kResTypeSystemEncodings, kResIdProgramSettings, gAppResFile);
    int16_t encoding;
    if (!setting.IsEmpty() && setting.Record()->Read(0, &encoding, 2) == 2)
        gDefaultEncoding = static_cast<uint16_t>(encoding);
}
