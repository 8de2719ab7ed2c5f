// CTextTranslator: the import converter of plain text, which the translator registry runs for
// text files and for text on the clipboard or in a drag. It decides the text's encoding (a
// byte-order mark, the caller's choice, the program's default encoding for transfers, else the
// user), hands the text to the target with the SetData message and, when the target asks,
// gives it a plain-text access over the source to pull the characters from.
#pragma once

#include "core/kernel/object.h"
#include "core/kernel/token.h"
#include "text/text_access/text_access.h"

#include <cstdint>

class CStr;
class TMessage;
class TStream;

constexpr uint32_t kCTextTranslatorClassTag = 0x352842;
// The properties it answers: the kinds of data it delivers (the class tag of a text access)
// and a text access (kPropTextAccess).
constexpr uint32_t kPropDeliveredKinds = 0x7D14A;
// The translate message's own elements beside the registry's.
constexpr uint32_t kElemTranslateInsertKind = 0x7D1D7;
constexpr uint32_t kElemTranslateEncoding = 0x7D2C7;
constexpr uint32_t kElemTranslateNewDocumentFlag = 0x7D1C7;
constexpr uint32_t kElemTranslateReceiver = 0x3B017;
constexpr uint32_t kElemTranslateValue = 0x7D017;
constexpr uint32_t kElemTextTranslateResult = 0x7D067;
// Flags of the translate message: the source is a file; the mode bits and the mode that opens a
// new document.
constexpr uint16_t kTextTranslateFromFile = 0x4000;
constexpr uint16_t kTextTranslateModeMask = 0xFC0;
constexpr uint16_t kTextTranslateNewDocument = 0x200;
// Flavours of transfer data: Unicode text, 8-bit text.
constexpr uint32_t kFlavorUnicodeText = 0x55040;
constexpr uint32_t kFlavorEightBitText = 0x4C040;
// The class tag that asks for a new text component.
constexpr uint32_t kNewTextComponentClassTag = 0x1454842;
// The dialog that asks for the encoding of a file without a mark, and its record's elements.
constexpr uint32_t kDialogImportEncoding = 0x9F117;
constexpr uint32_t kElemAskFileName = 0x8B0B7;
constexpr uint32_t kElemAskEncodingName = 0xE8817;
constexpr uint32_t kElemAskSourceLength = 0xE8837;
constexpr uint32_t kElemAskSourceStream = 0xE8827;
// String 2 of list 1800 is the progress text of an import.
constexpr int16_t kStrListImport = 1800;
constexpr int32_t kStrImportProgressText = 2;
// The insertion kind a target takes when none is given.
constexpr int16_t kInsertKindDefault = 10;

// Failures of the import.
constexpr int32_t kStatusNoTextSource = static_cast<int32_t>(0x80354818);

class CTextTranslator : public CObject {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CTextTranslator(CObject* registry = nullptr);
    ~CTextTranslator() override;

    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    // The handler of the translate message.
    int32_t Translate(TMessage* message);

private:
    // The name of the source's encoding, by its marks, the message, the default encoding or
    // the user.
    CStr* DecideEncoding(TMessage* message, bool fromFile, TStream* source, CStr* fileName);
    void ReleaseAll();

    TToken application;
    TToken target;
    TStream* source = nullptr;    // one reference while an import runs
    CStr* encodingName = nullptr; // one reference while an import runs
};
