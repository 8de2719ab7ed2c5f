/*
 * Answers the shortcut column from the owner's favourites and leaves the other columns to the base
 * node. The owner is asked anew on each request, so the node keeps no copy of the keys.
 */
#include "ui/palettes/symbols/favorite_shortcut_node.h"

#include "core/kernel/object.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "ui/palettes/symbols/favorite_char_control.h"

TClass CFavoriteShortcutActaNode::sClass(kCFavoriteShortcutActaNodeClassTag, kCStdActaNodeClassTag,
                                         0, &CFavoriteShortcutActaNode::RegisterClass);

CFavoriteShortcutActaNode::CFavoriteShortcutActaNode(CFavoriteCharControl* o, CObject* dataList)
    : CStdActaNode(nullptr, dataList, kFavoriteNodeFlags), owner(o) {}

int32_t CFavoriteShortcutActaNode::GetTopicProperty(int32_t topic, uint32_t tag, TValue* out) {
    if (tag != kPropFavoriteShortcut) return CStdActaNode::GetTopicProperty(topic, tag, out);
    // Rows count from 1, the favourites from 0.
    TFavoriteShortcut keys;
    // After Disconnect the owner is null, so the column is refused rather than reaching a
    // controller that is gone.
    if (!owner || topic < 1 || !owner->ShortcutOf(topic - 1, &keys)) return kStatusRefused;
    if (out) {
        TempRef<CStr> text(new CStr(CFavoriteCharControl::ShortcutText(keys).c_str()));
        out->Set(text.Get(), kCStrClassTag);
    }
    return 0;
}
