/*
 * Maps a locale name to a Windows locale identifier by the first matching row of a table.
 * HostSystemLocaleId reads the name from the environment and passes it to LocaleIdOfName, and both
 * answer kLocaleIdEnglishUS when they find nothing.
 */
#include "host/text/locale_id.h"

#include "host/text/locale_name.h"

namespace {

struct TLocaleIdEntry {
    std::string_view language; // "ll_TT", or "ll" for the language's main country
    uint32_t id;
};

// Entries with a territory come before the language alone.
constexpr TLocaleIdEntry kLocaleIds[] = {
    {"en_GB", 0x0809}, {"en_AU", 0x0C09}, {"en_CA", 0x1009}, {"en_NZ", 0x1409}, {"en_IE", 0x1809},
    {"en_ZA", 0x1C09}, {"en", 0x0409},    {"de_CH", 0x0807}, {"de_AT", 0x0C07}, {"de_LU", 0x1007},
    {"de", 0x0407},    {"fr_BE", 0x080C}, {"fr_CA", 0x0C0C}, {"fr_CH", 0x100C}, {"fr_LU", 0x140C},
    {"fr", 0x040C},    {"it_CH", 0x0810}, {"it", 0x0410},    {"es_MX", 0x080A}, {"es", 0x0C0A},
    {"pt_PT", 0x0816}, {"pt", 0x0416},    {"nl_BE", 0x0813}, {"nl", 0x0413},    {"sv_FI", 0x081D},
    {"sv", 0x041D},    {"da", 0x0406},    {"nb", 0x0414},    {"no", 0x0414},    {"nn", 0x0814},
    {"fi", 0x040B},    {"is", 0x040F},    {"zh_TW", 0x0404}, {"zh_HK", 0x0C04}, {"zh_SG", 0x1004},
    {"zh", 0x0804},    {"ja", 0x0411},    {"ko", 0x0412},    {"th", 0x041E},    {"vi", 0x042A},
    {"ru", 0x0419},    {"uk", 0x0422},    {"be", 0x0423},    {"bg", 0x0402},    {"pl", 0x0415},
    {"cs", 0x0405},    {"sk", 0x041B},    {"sl", 0x0424},    {"hr", 0x041A},    {"hu", 0x040E},
    {"ro", 0x0418},    {"el", 0x0408},    {"tr", 0x041F},    {"he", 0x040D},    {"ar", 0x0401},
    {"fa", 0x0429},    {"et", 0x0425},    {"lv", 0x0426},    {"lt", 0x0427},    {"ca", 0x0403},
};

} // namespace

uint32_t LocaleIdOfName(std::string_view locale) {
    const TLocaleIdEntry* entry = FindLocaleEntry(kLocaleIds, locale);
    return entry ? entry->id : kLocaleIdEnglishUS;
}

uint32_t HostSystemLocaleId() {
    const char* locale = EnvironmentLocaleName();
    return locale ? LocaleIdOfName(locale) : kLocaleIdEnglishUS;
}
