/*
 * Writes texts into a face's cache entry as UTF-16; a null entry is ignored, so callers needn't
 * test for one.
 */
#include "extensions/TPX/font_cache_entry.h"

#include "core/strings/str.h"

namespace TPX {

void WriteCacheString(TFontCacheEntry* entry, const char* key, const CStr* text) {
    if (!entry) return;
    if (text)
        entry->SetText(key, text->ToUTF16());
    else
        entry->Remove(key);
}

void WriteCacheError(TFontCacheEntry* entry, const std::u16string& text) {
    if (entry) entry->SetText(kCacheError, text);
}

} // namespace TPX
