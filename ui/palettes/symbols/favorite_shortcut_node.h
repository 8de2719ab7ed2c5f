// CFavoriteShortcutActaNode: the tree-list node that lists the favourite characters, one row
// each, with the character, its description and its shortcut; the shortcut column shows the
// keys as text ("Ctrl+Alt+E"), nothing for a favourite without one.
#pragma once

#include "ui/tree_list/std_acta_node.h"

#include <cstdint>

class CFavoriteCharControl;

constexpr uint32_t kCFavoriteShortcutActaNodeClassTag = 0x125042;
// The row columns of the favourites: the character, its description and its shortcut.
constexpr uint32_t kPropFavoriteCharacter = 0x11A85A;
constexpr uint32_t kPropFavoriteDescription = 0x12382A;
constexpr uint32_t kPropFavoriteShortcut = 0x12383A;
// The node's flags.
constexpr uint16_t kFavoriteNodeFlags = 0x300;

class CFavoriteShortcutActaNode final : public CStdActaNode {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // The rows of the data list; `owner` (not counted) answers the shortcuts.
    CFavoriteShortcutActaNode(CFavoriteCharControl* owner, CObject* dataList);

    // The favourites' controller is gone.
    void Disconnect() { owner = nullptr; }
    // The shortcut column: the keys of the row's favourite as text; the other columns as the
    // data list answers them.
    int32_t GetTopicProperty(int32_t topic, uint32_t tag, TValue* out) override;

private:
    CFavoriteCharControl* owner;
};
