#include "host/window/controls/list_engine.h"

#include <algorithm>

namespace {

const std::u16string kNoText;

char16_t Folded(char16_t unit) {
    return unit >= u'A' && unit <= u'Z' ? static_cast<char16_t>(unit + (u'a' - u'A')) : unit;
}

bool SameLetters(std::u16string_view a, std::u16string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](char16_t x, char16_t y) { return Folded(x) == Folded(y); });
}

int32_t Held(int32_t height) {
    return std::clamp(height, 1, THostListEngine::kTallestEntry);
}

} // namespace

int32_t THostListEngine::Insert(int32_t index, std::u16string_view text, uintptr_t data,
                                int32_t height) {
    if (entries_.size() >= kMostEntries) return kNone;
    if (index < 0 || index > Count()) index = Count();
    entries_.insert(entries_.begin() + index, TEntry{std::u16string(text), data, Held(height)});
    if (selection_ >= index) ++selection_;
    if (top_ > index) ++top_;
    Changed(static_cast<size_t>(index));
    return index;
}

bool THostListEngine::Remove(int32_t index) {
    if (!Valid(index)) return false;
    entries_.erase(entries_.begin() + index);
    if (selection_ == index)
        selection_ = kNone;
    else if (selection_ > index)
        --selection_;
    if (top_ > index) --top_;
    Changed(static_cast<size_t>(index));
    SetTop(top_);
    return true;
}

void THostListEngine::Clear() {
    entries_.clear();
    selection_ = kNone;
    top_ = 0;
    Changed(0);
}

const std::u16string& THostListEngine::Text(int32_t index) const {
    return Valid(index) ? entries_[static_cast<size_t>(index)].text : kNoText;
}

uintptr_t THostListEngine::Data(int32_t index) const {
    return Valid(index) ? entries_[static_cast<size_t>(index)].data : 0;
}

bool THostListEngine::SetData(int32_t index, uintptr_t data) {
    if (!Valid(index)) return false;
    entries_[static_cast<size_t>(index)].data = data;
    return true;
}

int32_t THostListEngine::Height(int32_t index) const {
    return Valid(index) ? entries_[static_cast<size_t>(index)].height : 0;
}

bool THostListEngine::SetHeight(int32_t index, int32_t height) {
    if (!Valid(index)) return false;
    entries_[static_cast<size_t>(index)].height = Held(height);
    Changed(static_cast<size_t>(index));
    return true;
}

int32_t THostListEngine::Find(std::u16string_view text, int32_t after, bool exact) const {
    const int32_t count = Count();
    if (count == 0) return kNone;
    const int32_t first = Valid(after) ? after + 1 : 0;
    for (int32_t step = 0; step < count; ++step) {
        const int32_t index = (first + step) % count;
        std::u16string_view entry = entries_[static_cast<size_t>(index)].text;
        if (!exact && entry.size() >= text.size()) entry = entry.substr(0, text.size());
        if (SameLetters(entry, text)) return index;
    }
    return kNone;
}

bool THostListEngine::Select(int32_t index) {
    if (!Valid(index)) index = kNone;
    if (index == selection_) return false;
    selection_ = index;
    return true;
}

void THostListEngine::Changed(size_t from) {
    validOffsets_ = std::min(validOffsets_, from);
}

int64_t THostListEngine::Offset(int32_t index) const {
    // offsets_[i] is the top of entry i; offsets_[Count()] the height of all.
    const auto wanted = static_cast<size_t>(std::clamp(index, 0, Count()));
    offsets_.resize(entries_.size() + 1);
    if (validOffsets_ == 0) {
        offsets_[0] = 0;
        validOffsets_ = 1;
    }
    while (validOffsets_ <= wanted) {
        offsets_[validOffsets_] = offsets_[validOffsets_ - 1] + entries_[validOffsets_ - 1].height;
        ++validOffsets_;
    }
    return offsets_[wanted];
}

int64_t THostListEngine::TotalHeight() const {
    return Offset(Count());
}

int32_t THostListEngine::LastTop() const {
    const int64_t total = TotalHeight();
    if (total <= view_) return 0;
    // The first entry whose top lies at or below total - view.
    const int64_t from = total - view_;
    const auto at = std::lower_bound(offsets_.begin(), offsets_.begin() + Count(), from);
    return static_cast<int32_t>(at - offsets_.begin());
}

void THostListEngine::SetTop(int32_t index) {
    top_ = std::clamp(index, 0, LastTop());
}

void THostListEngine::SetViewHeight(int32_t height) {
    view_ = std::max(height, 0);
    SetTop(top_);
}

void THostListEngine::ShowEntry(int32_t index) {
    if (!Valid(index)) return;
    if (index < top_) return SetTop(index);
    // The first top from which the entry's bottom lies within the view.
    const int64_t bottom = Offset(index + 1);
    if (bottom - Offset(top_) <= view_) return;
    TotalHeight(); // every offset known
    const auto at = std::lower_bound(offsets_.begin(), offsets_.begin() + index, bottom - view_);
    SetTop(static_cast<int32_t>(at - offsets_.begin()));
}

int64_t THostListEngine::YOf(int32_t index) const {
    return Offset(index) - Offset(top_);
}

int32_t THostListEngine::HitTest(int32_t y) const {
    if (y < 0 || Count() == 0) return kNone;
    const int64_t at = Offset(top_) + y;
    if (at >= TotalHeight()) return kNone;
    const auto after = std::upper_bound(offsets_.begin(), offsets_.begin() + Count(), at);
    return static_cast<int32_t>(after - offsets_.begin()) - 1;
}

int32_t THostListEngine::ShownCount() const {
    int32_t index = top_;
    const int64_t start = Offset(top_);
    while (index < Count() && Offset(index) - start < view_)
        ++index;
    return index - top_;
}

int32_t THostListEngine::Target(TKey key) const {
    if (Count() == 0) return kNone;
    const int32_t at = selection_;
    // Entries fully seen on a page (at least one).
    int32_t page = 0;
    for (int32_t index = top_; index < Count() && Offset(index + 1) - Offset(top_) <= view_;
         ++index)
        ++page;
    page = std::max(page, 1);
    switch (key) {
    case TKey::kUp:
        return at == kNone ? 0 : std::max(at - 1, 0);
    case TKey::kDown:
        return at == kNone ? 0 : std::min(at + 1, Count() - 1);
    case TKey::kPageUp:
        return std::max((at == kNone ? 0 : at) - (page - 1), 0);
    case TKey::kPageDown:
        return std::min((at == kNone ? 0 : at) + (page - 1), Count() - 1);
    case TKey::kHome:
        return 0;
    case TKey::kEnd:
        return Count() - 1;
    }
    return kNone;
}
