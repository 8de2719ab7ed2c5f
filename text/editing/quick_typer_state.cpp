#include "text/editing/quick_typer_state.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/numeric/platform_wrappers.h"
#include "core/strings/str.h"
#include "text/editing/quick_typer_service.h"

#include <algorithm>

namespace {

// The placeholder shown while the key is empty; never committed.
constexpr char16_t kPlaceholder[] = u" ";

} // namespace

XQTState::XQTState(IVLUnknown* object) {
    client = object
                 ? static_cast<Sorvex::IIMClient*>(object->AcquireInterface(Sorvex::IID_IIMClient))
                 : nullptr;
    if (!client) ThrowError(kStatusBadParameter);
}

XQTState::~XQTState() {
    client->Release();
}

IVLUnknown* XQTState::AcquireInterface(const TGUID& iid) {
    if (!(iid == IID_IVLUnknown)) return nullptr;
    AddRef();
    return this;
}

int32_t XQTState::Release() {
    const int32_t left = --refCount;
    if (left == 0) delete this;
    return left;
}

void XQTState::Update() {
    if (key.empty()) {
        shown = std::u16string(kPlaceholder);
        expanded = false;
        caret = 0;
        anchor = -1;
        return;
    }
    expanded = false;
    shown.clear();
    TempRef<Sorvex::IQTService> service(AcquireQuickTyperService());
    TempRef<CStr> expansion;
    if (service) {
        const CStr typed(key.c_str());
        expansion.Attach(service->Expand(&typed));
    }
    if (expansion && !expansion->IsEmpty()) {
        // The escape sequences of the search texts are left as typed: their table belongs to
        // search and replace.
        shown = expansion->ToUTF16();
        expanded = true;
        anchor = -1;
        caret = KeyLength();
    } else {
        shown = key;
    }
}

void XQTState::Show(bool commit) {
    const int32_t segments = SegmentCount();
    if (segments == 1) {
        if (commit && key.empty()) shown.clear();
        Sorvex::TIMReplacement replacement;
        replacement.startOffset = 0;
        replacement.endOffset = shownLength;
        replacement.count = static_cast<int32_t>(shown.size());
        replacement.chars = shown.data();
        client->UpdateComposition(&replacement, 1, commit ? replacement.count : 0);
    } else if (!commit) {
        // Only the segments changed: the client redraws them.
        client->UpdateComposition(nullptr, 0, 0);
    }
    shownLength = static_cast<int32_t>(shown.size());
}

void XQTState::Refresh() {
    Update();
    Show(false);
}

void XQTState::DeleteSelection() {
    const int32_t from = std::min(anchor, caret);
    const int32_t to = std::max(anchor, caret);
    key.erase(static_cast<size_t>(from), static_cast<size_t>(to - from));
    caret = from;
}

void XQTState::InsertChar(char16_t c) {
    if (HasSelection()) DeleteSelection();
    anchor = -1;
    caret = std::clamp(caret, 0, KeyLength());
    key.insert(key.begin() + caret, c);
    ++caret;
    Update();
    Show(false);
}

bool XQTState::Backspace() {
    if (key.empty()) return true;
    if (anchor >= 0) {
        const bool empty = anchor == caret;
        if (!empty) {
            DeleteSelection();
            anchor = -1;
        } else {
            anchor = -1;
            if (caret == 0) {
                VHBeep();
                return false;
            }
            key.erase(static_cast<size_t>(caret - 1), 1);
            --caret;
        }
    } else {
        if (caret == 0) {
            VHBeep();
            return false;
        }
        key.erase(static_cast<size_t>(caret - 1), 1);
        --caret;
    }
    Update();
    Show(false);
    return false;
}

bool XQTState::DeleteForward() {
    if (key.empty()) return true;
    if (anchor >= 0) {
        const bool empty = anchor == caret;
        anchor = empty ? -1 : anchor;
        if (!empty) {
            DeleteSelection();
            anchor = -1;
        } else {
            if (caret >= KeyLength()) {
                VHBeep();
                return false;
            }
            key.erase(static_cast<size_t>(caret), 1);
        }
    } else {
        if (caret >= KeyLength()) {
            VHBeep();
            return false;
        }
        key.erase(static_cast<size_t>(caret), 1);
    }
    Update();
    Show(false);
    return false;
}

void XQTState::CaretLeft() {
    if (HasSelection()) {
        SetCaret(std::min(anchor, caret));
        return;
    }
    anchor = -1;
    if (expanded || caret <= 0) {
        VHBeep();
        return;
    }
    --caret;
    Show(false);
}

void XQTState::CaretRight() {
    if (HasSelection()) {
        SetCaret(std::max(anchor, caret));
        return;
    }
    anchor = -1;
    if (expanded || caret >= KeyLength()) {
        VHBeep();
        return;
    }
    ++caret;
    Show(false);
}

void XQTState::ExtendLeft() {
    if (expanded || caret <= 0) {
        VHBeep();
        return;
    }
    if (anchor < 0) anchor = caret;
    --caret;
    Show(false);
}

void XQTState::ExtendRight() {
    if (expanded || caret >= KeyLength()) {
        VHBeep();
        return;
    }
    if (anchor < 0) anchor = caret;
    ++caret;
    Show(false);
}

bool XQTState::SetCaret(int32_t offset) {
    anchor = -1;
    if (offset < 0) return false;
    if (expanded) {
        // An expansion has no inner positions: only its end, which is the key's end.
        if (offset != static_cast<int32_t>(shown.size())) return false;
        caret = KeyLength();
    } else {
        if (offset > KeyLength()) return false;
        caret = key.empty() ? 0 : offset;
    }
    Show(false);
    return true;
}

bool XQTState::ExtendTo(int32_t offset) {
    if (offset < 0 || expanded || key.empty() || offset > KeyLength()) return false;
    if (anchor < 0) anchor = caret;
    caret = offset;
    Show(false);
    return true;
}

void XQTState::Commit() {
    anchor = -1;
    Show(true);
}

void XQTState::Clear() {
    key.clear();
    Update();
    Show(true);
}

int32_t XQTState::SegmentCount() const {
    if (key.empty() || !HasSelection()) return 1;
    if (anchor == 0 || anchor == KeyLength()) return 2;
    return 3;
}

bool XQTState::GetSegment(int32_t index, TQTSegment* out) const {
    if (!out) return false;
    const int32_t length = static_cast<int32_t>(shown.size());
    if (key.empty()) {
        if (index != 0) return false;
        *out = {0, 1, kQTSegmentPlain};
        return true;
    }
    if (expanded) {
        if (index != 0) return false;
        *out = {0, length, kQTSegmentExpansion};
        return true;
    }
    if (!HasSelection()) {
        if (index != 0) return false;
        *out = {0, length, kQTSegmentPlain};
        return true;
    }
    const int32_t low = std::min(anchor, caret);
    const int32_t high = std::max(anchor, caret);
    if (anchor == 0) {
        if (index == 0)
            *out = {0, caret, kQTSegmentSelected};
        else if (index == 1)
            *out = {caret, length, kQTSegmentPlain};
        else
            return false;
        return true;
    }
    if (anchor == KeyLength()) {
        if (index == 0)
            *out = {0, caret, kQTSegmentPlain};
        else if (index == 1)
            *out = {caret, length, kQTSegmentSelected};
        else
            return false;
        return true;
    }
    if (index == 0)
        *out = {0, low, kQTSegmentPlain};
    else if (index == 1)
        *out = {low, high, kQTSegmentSelected};
    else if (index == 2)
        *out = {high, length, kQTSegmentPlain};
    else
        return false;
    return true;
}

int32_t XQTState::ShownCaret() const {
    return expanded ? static_cast<int32_t>(shown.size()) : caret;
}

bool XQTState::CaretAtEnd() const {
    return !key.empty() && caret == KeyLength();
}
