// What the menu items share among themselves: the context of their command queries, the
// stream readers of their commands and their constructor parameters.
#pragma once

#include <cstdint>

class CCommand;
class CMenuItem;
class CObject;
class TStream;

// The object an item's command works for: the menu's owner (held while the context lives),
// or the item itself when the menu has none.
struct TItemContext {
    explicit TItemContext(CMenuItem* item);
    ~TItemContext();
    TItemContext(const TItemContext&) = delete;
    TItemContext& operator=(const TItemContext&) = delete;
    CObject* object = nullptr;
    bool counted = false;
};

// The parameter type of an element that the constructor gets as the value itself.
constexpr uint32_t kTypeHandedOutElement = 0x10;

// The parameters of a resource item's constructor: the menu, the flags (when it has them) and
// the stream.
void AddMenuItemParameters(int32_t maker, bool withFlags);
// The command a menu resource names by its 32-bit tag, or by its name (counted), or null; an
// item that ends early throws the stream's error.
CCommand* ReadItemCommandByTag(TStream* stream);
CCommand* ReadItemCommandByName(TStream* stream);
