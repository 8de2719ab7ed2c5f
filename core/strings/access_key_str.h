// CAccessKeyStr: a control title with the position of its access key (the underlined letter).
#pragma once

#include "core/strings/str.h"

constexpr uint32_t kCAccessKeyStrClassTag = 0xCB842;

constexpr uint8_t kAccessKeyNone = 0;
constexpr uint8_t kAccessKeyUnused = 254;
constexpr uint8_t kAccessKeyMarkers = 255; // the text still holds "&" markers

class CAccessKeyStr : public CStr {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    CAccessKeyStr() = default;
    explicit CAccessKeyStr(const CObject* owner) : CStr(owner) {}
    explicit CAccessKeyStr(const CStr& source); // the key copied from an access-key string
    CAccessKeyStr(const CAccessKeyStr& source);
    CAccessKeyStr& operator=(const CStr& source);
    CAccessKeyStr& operator=(const CAccessKeyStr& source) {
        return *this = static_cast<const CStr&>(source);
    }

    void SetAccessKeyPos(int32_t position) { key = static_cast<uint8_t>(position); }
    // The 1-based key position, 0 for none; never past the text.
    int32_t AccessKeyPos() const;
    uint8_t KeyByte() const { return key; }
    bool IsVeryEmpty() const { return IsEmpty() && key == 0; }
    bool IsOverwrite() const { return IsEmpty() && key != 0; }
    // Turns "&" markers into the key position ("&&" stands for one "&").
    void ConvertToNormal();

    int32_t FlattenSize(uint16_t flags) const override;
    int32_t Flatten(THandle* block, int32_t room, uint16_t flags) const override;
    void Unflatten(THandle* block, int32_t available, int16_t encoding, uint16_t flags) override;
    int32_t Flatten(TStream* stream, uint16_t flags) const override;
    void Unflatten(TStream* stream, int32_t length, int16_t encoding, uint16_t flags) override;
    CObject* Clone(TClonePB* pb) override;

private:
    uint8_t key = 0;
};
