// CFavoriteCharControl: the symbol palette's side of the favourite characters. It opens the
// list "Favorites" of the node "FavoriteChars" in the program's preferences (the list the
// favourite characters service keeps and answers shortcuts from) and adds a character to it on
// request, with the character's Unicode name as its description.
#pragma once

#include "components/favorites/favorite_character_service.h"
#include "core/kernel/object.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Sorvex {
class IMutableArray;
class IRuntimeService;
class IFavoriteCharacterService;
} // namespace Sorvex
class CCollectionUIList;
class CFavoriteShortcutActaNode;

constexpr uint32_t kCFavoriteCharControlClassTag = 0x124842;
// The element type of a favourite character in CreateElement.
constexpr uint32_t kFavoriteCharElement = 0x124842;
constexpr uint32_t kMsgCreateFavorite = 0x7D034;
constexpr uint32_t kElemCreateFavoriteType = 0x7D047;
constexpr uint32_t kElemCreateFavoriteValue = 0x7D017;
// The tree-list node that lists the favourites (made on the first request).
constexpr uint32_t kPropFavoritesNode = 0x12381A;
// Refusals: another element type.
constexpr int32_t kStatusNotAFavoriteElement = static_cast<int32_t>(0x8007D058);

// One favourite as the list holds it.
struct TFavoriteChar {
    std::u16string text;
    std::u16string description;
    bool hasShortcut = false;
    TFavoriteShortcut shortcut;
};

// A shortcut that a favourite or one of the program's shortcuts uses already.
constexpr int32_t kStatusFavoriteShortcutTaken = static_cast<int32_t>(0x801AE028);

class CFavoriteCharControl : public CObject {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // A missing preferences root, node or list throws 0x80041018.
    CFavoriteCharControl();
    ~CFavoriteCharControl() override;

    // 0x12381A: the tree-list node of the favourites (an object), made on the first request.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    // The node, once made (not counted), or null.
    CFavoriteShortcutActaNode* Node() const { return node; }

    // Adds the character unless it is a favourite already, 0xFFFF, or not printable; the
    // description is its Unicode name, or "Unicode " and its code in four hexadecimal digits.
    // True when it was added.
    bool AddFavorite(uint16_t ch);
    // The CreateElement request: the element type must be a favourite character (else
    // 0x8007D058), a missing value throws 0x80041018, a value that is no string is ignored.
    int32_t CreateElement(uint32_t elementType, const TValue* value);
    // Deletes the favourite of the character; false when it is none.
    bool DeleteFavorite(uint16_t ch);
    std::vector<TFavoriteChar> Favorites() const;
    // The position of the character's favourite in the list, -1 when it is none.
    int32_t IndexOf(uint16_t ch) const;

    // The favourite's shortcut; false when it has none (or there is no such favourite).
    bool ShortcutOf(int32_t index, TFavoriteShortcut* out) const;
    // Gives the favourite the keys (modifiers and virtual key; `character` the one the key
    // types, 0 for none). Keys that another favourite or one of the program's shortcuts uses
    // throw 0x801AE028 and leave the favourite as it was; no keys at all do nothing. Whether
    // the favourite took them.
    bool AssignShortcut(int32_t index, const TFavoriteShortcut& keys, uint8_t character);
    // Takes the favourite's shortcut away; false when it had none.
    bool RemoveShortcut(int32_t index);
    // The text of a shortcut as the list shows it ("Ctrl+Alt+E").
    static std::u16string ShortcutText(const TFavoriteShortcut& keys);

private:
    Sorvex::IRuntimeService* runtime = nullptr;             // counted
    Sorvex::IFavoriteCharacterService* favorites = nullptr; // counted
    Sorvex::IMutableArray* list = nullptr;                  // counted
    // Edits a favourite's record under the preferences' bracket.
    template <typename F>
    void EditRecord(int32_t index, F&& edit);
    // The node shows the list anew.
    void ListChanged();

    CCollectionUIList* rows = nullptr;         // counted: the node's data list
    CFavoriteShortcutActaNode* node = nullptr; // counted

    uint32_t keyUnicode = 0;
    uint32_t keyDescription = 0;
    uint32_t keyShortcut = 0;
    uint32_t keyShift = 0;
    uint32_t keyControl = 0;
    uint32_t keyAlt = 0;
    uint32_t keyCode = 0;
};

// The description a favourite gets for the character.
std::u16string FavoriteDescription(uint16_t ch);

// The command that types a favourite's text (its parameter) when the favourite's shortcut is
// pressed; the shortcuts find the favourites through the favourite characters service.
constexpr uint32_t kCmdTypeFavoriteCharacter = 0xFC067;
