// The entries of a list, apart from any window: each with its text, item data and height, one
// selected entry, the first shown (top) entry and the view's height, hit testing by height and
// the key moves. The "LISTBOX" class and every drop-down list are drawn over it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class THostListEngine {
public:
    static constexpr int32_t kNone = -1;
    // The most entries a list holds, and the tallest entry.
    static constexpr size_t kMostEntries = size_t{1} << 24;
    static constexpr int32_t kTallestEntry = 255;

    enum class TKey { kUp, kDown, kPageUp, kPageDown, kHome, kEnd };

    int32_t Count() const { return static_cast<int32_t>(entries_.size()); }
    bool Valid(int32_t index) const { return index >= 0 && index < Count(); }
    // Inserts before the index (-1 or past the end: at the end); the index it took, or kNone
    // when the list is full. The selection and top follow the entries they named.
    int32_t Insert(int32_t index, std::u16string_view text, uintptr_t data, int32_t height);
    // Removes one entry; false for an index out of range.
    bool Remove(int32_t index);
    void Clear();

    const std::u16string& Text(int32_t index) const;
    uintptr_t Data(int32_t index) const;
    bool SetData(int32_t index, uintptr_t data);
    int32_t Height(int32_t index) const;
    // Held within 1 to kTallestEntry.
    bool SetHeight(int32_t index, int32_t height);
    // The first entry after `after` (wrapping round) whose text starts with the prefix, or equals
    // it when `exact`, letter case aside; kNone when none.
    int32_t Find(std::u16string_view text, int32_t after, bool exact) const;

    int32_t Selection() const { return selection_; }
    // kNone (or any index out of range) removes it; false when it did not change.
    bool Select(int32_t index);

    int32_t Top() const { return top_; }
    // Held so that the last page is full.
    void SetTop(int32_t index);
    int32_t ViewHeight() const { return view_; }
    void SetViewHeight(int32_t height);
    // The largest top: the last entries fill the view from it.
    int32_t LastTop() const;
    // Scrolls the least so that the whole entry is seen.
    void ShowEntry(int32_t index);
    // The y of an entry's top within the view (negative above it).
    int64_t YOf(int32_t index) const;
    // The entry at a y within the view; kNone below the last one.
    int32_t HitTest(int32_t y) const;
    // The entries at least partly seen from the top.
    int32_t ShownCount() const;
    // The entry a key moves the selection to.
    int32_t Target(TKey key) const;
    // The height of all entries.
    int64_t TotalHeight() const;

private:
    struct TEntry {
        std::u16string text;
        uintptr_t data = 0;
        int32_t height = 0;
    };
    // The offsets of every entry from the first; rebuilt after a change of heights.
    int64_t Offset(int32_t index) const;
    void Changed(size_t from);

    std::vector<TEntry> entries_;
    mutable std::vector<int64_t> offsets_;
    mutable size_t validOffsets_ = 0;
    int32_t selection_ = kNone;
    int32_t top_ = 0;
    int32_t view_ = 0;
};
