/*
 * Turns a pair of GDK key values into one virtual key. Letters, digits, keypad digits and function
 * keys are worked out by range arithmetic, and the other named keys come from a table. The tests
 * run from the most certain to the least: the unshifted value by range, the same value in the
 * table, the shifted value in the table, and last whether the key gives a character at all. No
 * state is kept between calls.
 */
#include "host/window/gtk/gtk_keys.h"

#include "host/input/virtual_keys.h"

#include <gdk/gdk.h>

namespace {

// One row of the lookup. Several key values may share a virtual key, so the table cannot be read
// backwards.
struct TKeyName {
    uint32_t keyValue;
    uint8_t virtualKey;
};

// Searched from the top, and the first match wins. The key values are all different, so the order
// of the rows does not matter. Ranges handled by arithmetic below have no rows here.
constexpr TKeyName kKeys[] = {
    {GDK_KEY_BackSpace, kVKBack},
    {GDK_KEY_Tab, kVKTab},
    {GDK_KEY_ISO_Left_Tab, kVKTab},
    {GDK_KEY_Clear, kVKClear},
    {GDK_KEY_Return, kVKReturn},
    {GDK_KEY_KP_Enter, kVKReturn},
    {GDK_KEY_Shift_L, kVKLShift},
    {GDK_KEY_Shift_R, kVKRShift},
    {GDK_KEY_Control_L, kVKLControl},
    {GDK_KEY_Control_R, kVKRControl},
    {GDK_KEY_Alt_L, kVKLMenu},
    {GDK_KEY_Alt_R, kVKRMenu},
    {GDK_KEY_Meta_L, kVKLMenu},
    {GDK_KEY_Meta_R, kVKRMenu},
    {GDK_KEY_ISO_Level3_Shift, kVKRMenu},
    {GDK_KEY_Pause, kVKPause},
    {GDK_KEY_Caps_Lock, kVKCapital},
    {GDK_KEY_Escape, kVKEscape},
    {GDK_KEY_space, kVKSpace},
    {GDK_KEY_Page_Up, kVKPrior},
    {GDK_KEY_Page_Down, kVKNext},
    {GDK_KEY_End, kVKEnd},
    {GDK_KEY_Home, kVKHome},
    {GDK_KEY_Left, kVKLeft},
    {GDK_KEY_Up, kVKUp},
    {GDK_KEY_Right, kVKRight},
    {GDK_KEY_Down, kVKDown},
    {GDK_KEY_Print, kVKSnapshot},
    {GDK_KEY_Insert, kVKInsert},
    {GDK_KEY_Delete, kVKDelete},
    {GDK_KEY_Super_L, kVKLWin},
    {GDK_KEY_Super_R, kVKRWin},
    {GDK_KEY_Menu, kVKApps},
    {GDK_KEY_KP_Multiply, kVKMultiply},
    {GDK_KEY_KP_Add, kVKAdd},
    {GDK_KEY_KP_Separator, kVKSeparator},
    {GDK_KEY_KP_Subtract, kVKSubtract},
    {GDK_KEY_KP_Decimal, kVKDecimal},
    {GDK_KEY_KP_Delete, kVKDecimal},
    {GDK_KEY_KP_Divide, kVKDivide},
    {GDK_KEY_KP_Home, kVKHome},
    {GDK_KEY_KP_End, kVKEnd},
    {GDK_KEY_KP_Left, kVKLeft},
    {GDK_KEY_KP_Right, kVKRight},
    {GDK_KEY_KP_Up, kVKUp},
    {GDK_KEY_KP_Down, kVKDown},
    {GDK_KEY_KP_Page_Up, kVKPrior},
    {GDK_KEY_KP_Page_Down, kVKNext},
    {GDK_KEY_KP_Insert, kVKInsert},
    {GDK_KEY_Num_Lock, kVKNumLock},
    {GDK_KEY_Scroll_Lock, kVKScroll},
    {GDK_KEY_semicolon, kVKOem1},
    {GDK_KEY_equal, kVKOemPlus},
    {GDK_KEY_comma, kVKOemComma},
    {GDK_KEY_minus, kVKOemMinus},
    {GDK_KEY_period, kVKOemPeriod},
    {GDK_KEY_slash, kVKOem2},
    {GDK_KEY_grave, kVKOem3},
    {GDK_KEY_bracketleft, kVKOem4},
    {GDK_KEY_backslash, kVKOem5},
    {GDK_KEY_bracketright, kVKOem6},
    {GDK_KEY_apostrophe, kVKOem7},
    {GDK_KEY_less, kVKOem102},
};

} // namespace

uint8_t HostVirtualKeyOfKeyValue(uint32_t unshifted, uint32_t keyValue) {
    // Both letter cases end as the capital: GDK_KEY_c is 2 past GDK_KEY_a, which gives 'C'.
    if (unshifted >= GDK_KEY_a && unshifted <= GDK_KEY_z)
        return static_cast<uint8_t>('A' + (unshifted - GDK_KEY_a));
    // GDK values of capitals and digits equal their ASCII codes, so the cast is enough.
    if (unshifted >= GDK_KEY_A && unshifted <= GDK_KEY_Z) return static_cast<uint8_t>(unshifted);
    if (unshifted >= GDK_KEY_0 && unshifted <= GDK_KEY_9) return static_cast<uint8_t>(unshifted);
    // The keypad digits stay apart from the main row: GDK_KEY_KP_7 gives kVKNumpad0 + 7, not '7'.
    if (unshifted >= GDK_KEY_KP_0 && unshifted <= GDK_KEY_KP_9)
        return static_cast<uint8_t>(kVKNumpad0 + (unshifted - GDK_KEY_KP_0));
    if (unshifted >= GDK_KEY_F1 && unshifted <= GDK_KEY_F24)
        return static_cast<uint8_t>(kVKF1 + (unshifted - GDK_KEY_F1));
    for (const TKeyName& key : kKeys)
        if (key.keyValue == unshifted) return key.virtualKey;
    // The shifted value names keys whose unshifted one is unknown (a remapped key).
    for (const TKeyName& key : kKeys)
        if (key.keyValue == keyValue) return key.virtualKey;
    // A key that only gives a character (a key remapped for one character, a layout's own).
    const uint32_t unicode = gdk_keyval_to_unicode(keyValue);
    // Zero from GDK means the value has no character. An unshifted 0 with a shifted GDK_KEY_a ends
    // here as kVKPacket, because the letter ranges look at the unshifted value alone.
    return unicode ? kVKPacket : 0;
}
