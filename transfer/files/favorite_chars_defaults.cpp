// The favourite characters' defaults file lies with the localized resources.
#include "components/favorites/favorite_character_service.h"
#include "core/kernel/exception.h"
#include "core/strings/str.h"
#include "transfer/files/file_spec.h"

namespace {

std::string LocalizedFavoriteDefaults() {
    try {
        TFileSpec file;
        file.SetLocalized(CStr(u"FavoriteChars"), CStr(u"xml"));
        return file.NativePath();
    } catch (CException* e) {
        e->Release(); // no resource folder: no defaults
        return {};
    }
}

struct TInstallFavoriteDefaults {
    TInstallFavoriteDefaults() { SetFavoriteDefaultsPath(&LocalizedFavoriteDefaults); }
} sInstallFavoriteDefaults;

} // namespace
