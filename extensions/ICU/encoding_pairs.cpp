// The string lists of display names of the Unicode service, read in pairs.
#include "extensions/ICU/icu_service.h"

#include "core/kernel/script_services.h"
#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"
#include "core/strings/string_access.h"
#include "core/strings/string_list.h"

class CDomain;
extern CDomain* gOwnDomain;

namespace Sorvex {

namespace {} // namespace

std::vector<TNamePair> ReadNamePairs(int16_t listId) {
    std::vector<TNamePair> pairs;
    TStringList list(listId, gOwnDomain);
    list.Init();
    for (int32_t i = 1; i + 1 <= list.Count(); i += 2) {
        TempRef<CStr> converter(list.GetString(i, nullptr));
        TempRef<CStr> display(list.GetString(i + 1, nullptr));
        TCStringAccess name(converter.Get(), kEncodingWinLatin1);
        pairs.push_back(
            {std::string(name.Text(), static_cast<size_t>(name.Count())), display->ToUTF16()});
    }
    return pairs;
}

} // namespace Sorvex
