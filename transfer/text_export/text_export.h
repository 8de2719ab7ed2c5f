// CTextExport: the plain-text translator object that writes the text flavour of a transfer
// channel into a new text file (type 'TEXT', extension "txt").
#pragma once

#include "core/kernel/object.h"

#include <cstdint>

class TMessage;

constexpr uint32_t kCTextExportClassTag = 0xAD842;
// The file type of plain-text files.
constexpr uint32_t kFileTypeText = 0x54455854; // 'TEXT'
constexpr const char* kTextFileExtension = "txt";
// A new file: read and write, exclusive.
constexpr int16_t kPermissionExclusive = 51;

class CTextExport : public CObject {
public:
    static TClass sClass;
    // Enters the constructor and the translate message.
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CTextExport(const CObject* owner = nullptr) : CObject(owner) {}

    // The translate message: the channel (0x8A837) writes its text into the target file
    // (0x8A857); answers the channel's status.
    int32_t Translate(TMessage* message);
};
