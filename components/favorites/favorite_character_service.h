// The favourite characters: a list in the program's preferences ("FavoriteChars", its array
// "Favorites"), each with the text it inserts ("Unicode"), a "Description" and an optional
// "Shortcut". The service opens the list, fills it from the localized defaults file
// "FavoriteChars.xml" on first use, and answers which favourite a keyboard shortcut stands for.
// It is a framework service made through the class factories.
#pragma once

#include "core/kernel/guid.h"
#include "core/kernel/interfaces.h"

#include <cstdint>
#include <string>

class CStr;

// {4A2B5CA3-E162-11D8-B92A-003065B4F908}
inline constexpr TGUID kFavoriteCharacterServiceId = {
    0x4A2B5CA3, 0xE162, 0x11D8, {0xB9, 0x2A, 0x00, 0x30, 0x65, 0xB4, 0xF9, 0x08}};
// {7503D64A-E162-11D8-9542-003065B4F908}
inline constexpr TGUID IID_IFavoriteCharacterService = {
    0x7503D64A, 0xE162, 0x11D8, {0x95, 0x42, 0x00, 0x30, 0x65, 0xB4, 0xF9, 0x08}};

// A keyboard shortcut: modifiers (Alt 1, Shift 2, Control 0x10) and the virtual key code.
struct TFavoriteShortcut {
    uint8_t modifiers = 0;
    uint8_t keyCode = 0;
};
constexpr uint8_t kFavoriteAlt = 0x01;
constexpr uint8_t kFavoriteShift = 0x02;
constexpr uint8_t kFavoriteControl = 0x10;
// The keys of the list, by index: 0 "FavoriteChars" ... 10 "KeyCode".
constexpr int kFavoriteKeyCount = 11;

namespace Sorvex {

class IFavoriteCharacterService : public IVLUnknown {
public:
    // A new string with the "Unicode" text of the first favourite whose shortcut matches, or
    // null (also for an empty text).
    virtual CStr* FavoriteByShortcut(const TFavoriteShortcut& shortcut) = 0;
    // The name atom of key `index`; 0 outside 0..10.
    virtual uint32_t KeyByIndex(int32_t index) = 0;

protected:
    ~IFavoriteCharacterService() = default;
};

} // namespace Sorvex

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<Sorvex::IFavoriteCharacterService>) {
    return IID_IFavoriteCharacterService;
}

// Where the localized defaults file "FavoriteChars.xml" lies (empty: none); installed by the
// file layer, replaced by tests. Answers the hook it replaces.
using TFavoriteDefaultsPath = std::string (*)();
TFavoriteDefaultsPath SetFavoriteDefaultsPath(TFavoriteDefaultsPath path);
