// XQTState: the key that the user types while the quick typer is active in a text, shown in
// the text as an inline composition: the key itself, or its expansion as soon as the key has
// one, or a single placeholder space while the key is empty. The key is edited with a caret
// and a selection; committing puts the shown text into the text for good, clearing removes it.
// The platform's quick-typing driver calls it and answers the composition's segments from it.
#pragma once

#include "core/kernel/interfaces.h"
#include "text/editing/input_method.h"

#include <cstdint>
#include <string>

// A segment of the composition: offsets in the shown text and its attribute.
struct TQTSegment {
    int32_t start = 0;
    int32_t end = 0;
    int32_t attribute = 0;
    bool operator==(const TQTSegment&) const = default;
};
// Attributes: plain composition text, the selected part of the key, an expansion.
constexpr int32_t kQTSegmentPlain = 3;
constexpr int32_t kQTSegmentSelected = 8;
constexpr int32_t kQTSegmentExpansion = 5;

class XQTState final : public IVLUnknown {
public:
    // Takes the client's input-method client; without one 0x8003B018.
    explicit XQTState(IVLUnknown* client);
    XQTState(const XQTState&) = delete;
    XQTState& operator=(const XQTState&) = delete;

    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override { return ++refCount; }
    int32_t Release() override;

    void Refresh();
    void InsertChar(char16_t c);
    // True when the key was already empty (the driver then cancels).
    bool Backspace();
    bool DeleteForward();
    void CaretLeft();
    void CaretRight();
    void ExtendLeft();
    void ExtendRight();
    bool SetCaret(int32_t offset);
    bool ExtendTo(int32_t offset);
    void Commit();
    void Clear();
    int32_t SegmentCount() const;
    bool GetSegment(int32_t index, TQTSegment* out) const;
    int32_t ShownCaret() const;
    bool CaretAtEnd() const;

    const std::u16string& Key() const { return key; }
    const std::u16string& Shown() const { return shown; }
    bool Expanded() const { return expanded; }
    int32_t Caret() const { return caret; }
    int32_t Anchor() const { return anchor; }

private:
    ~XQTState();
    void Update();
    void Show(bool commit);
    int32_t KeyLength() const { return static_cast<int32_t>(key.size()); }
    bool HasSelection() const { return anchor >= 0 && anchor != caret; }
    // Deletes the selected part of the key and puts the caret at its start.
    void DeleteSelection();

    int32_t refCount = 1;
    Sorvex::IIMClient* client = nullptr; // counted
    std::u16string key;
    std::u16string shown;
    bool expanded = false;
    int32_t shownLength = 0;
    int32_t caret = 0;
    int32_t anchor = -1;
};
