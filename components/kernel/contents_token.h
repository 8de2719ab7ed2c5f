// What the container at an address shows: the token its component answers for it. Exporters
// that meet a floating object by its container's address (the web and RTF exports) write the
// component through this token.
#pragma once

class TAddress;
class TValue;

// Sets `token` and answers true when the address names a container whose component gives a
// token for it; false (the token left alone) otherwise.
bool ContentsTokenOf(const TAddress& address, TValue* token);
