// CPlainTextExport: the translator that writes the text of a word text, a component or the one
// object of a selection as a plain text file, or into a stream its caller hands it, in UTF-8 or
// UTF-16 (with or without a byte-order mark), Windows Latin 1, Mac Roman or the system
// encoding. Footnotes follow the text. The user's choice of encoding is kept in the options
// record and in the user-interface preferences.
#pragma once

#include "transfer/translator_registry/translator_registry.h"

#include <cstdint>
#include <vector>

class CStr;
class CStrList;
class CTextAccess;
class ISorvexTextAccess;
class ITaskProgress;
struct TTextRunDesc;
namespace Sorvex {
class IUnicodeConversion;
}

constexpr uint32_t kCPlainTextExportClassTag = 0x355842;

// The display names of the options, as a string list.
constexpr uint32_t kPropPlainTextEncodingNames = 0x6A;
// The chosen option's number: element of the options record, property of the user-interface
// preferences.
constexpr uint32_t kElemPlainTextOption = 0x7A;
// A scripted export's encoding: a four-character code.
constexpr uint32_t kElemPlainTextEncodingCode = 0x8A;
// The question of the options dialog.
constexpr uint32_t kAskPlainTextOptions = 39;
// What a summary target shows of the choice; the name a source gives for the progress title.
constexpr uint32_t kPropPlainTextSummary = 0x8B0F7;
constexpr uint32_t kPropExportSourceName = 0x145481B;

// Program encodings of the output.
constexpr uint16_t kPlainTextUTF8 = 5;
constexpr uint16_t kPlainTextUTF16 = 0x8000;
constexpr uint16_t kPlainTextWinLatin1 = 512;
constexpr uint16_t kPlainTextMacRoman = 256;

// Encoding codes of a scripted export.
constexpr uint32_t kCodeUTF16Mark = 0x45313642;   // 'E16B'
constexpr uint32_t kCodeUTF16NoMark = 0x4531364E; // 'E16N'
constexpr uint32_t kCodeUTF8Mark = 0x45553842;    // 'EU8B'
constexpr uint32_t kCodeUTF8NoMark = 0x4555384E;  // 'EU8N'
constexpr uint32_t kCodeMacRoman = 0x454D526D;    // 'EMRm'

// The source selection holds more than one object.
constexpr int32_t kStatusExportNotSingle = static_cast<int32_t>(0x80354878);

// Up to this many UTF-16 characters are converted at a time.
constexpr int32_t kPlainTextPieceChars = 1024;
// A text that delivers more runs than this is damaged: the export stops.
constexpr int32_t kPlainTextMostRuns = 1 << 22;

class CPlainTextExport : public CTranslator {
public:
    static TClass sClass;
    // Enters the constructor and the translate message.
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // Without the Unicode service throws 0x80041018.
    explicit CPlainTextExport(CBaseTranslators* registry = nullptr);
    ~CPlainTextExport() override;

    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    uint16_t SelectedByUser(bool selected, CObject* target, uint32_t kind, const TRecord* options,
                            const TMatchParams* params) override;
    void OptionsDialog(TRecord* options) override;
    // The translate message, dispatched to its handler with the parameters it declares.
    int32_t Translate(TMessage* message);
    // The export the message asks for: the flags, the source token, the target file or stream
    // and the matched target type as the handler draws them.
    int32_t Export(TMessage* message, uint16_t flags, const TValue* sourceToken, TFileSpec* file,
                   CObject* targetObject, uint32_t targetType);

    // The encoding and mark: 5 with a mark, then the record's option, else (when asked) the
    // preferences' option.
    void ReadOptions(const TRecord* options, bool usePreferences);
    // The encoding and mark of an option (1 to OptionCount()); others throw 0x8003B018.
    uint16_t OptionAt(int32_t number, bool* mark) const;
    // The first option of the encoding and mark; 1 when none is.
    int32_t OptionIndex(uint16_t encoding, bool mark) const;
    int32_t OptionCount() const { return static_cast<int32_t>(options.size()); }
    const CStrList* EncodingNames() const { return encodingNames; }

    uint16_t Encoding() const { return encoding; }
    bool ByteOrderMark() const { return byteOrderMark; }
    void SetEncoding(uint16_t value, bool mark);
    // The encoding and mark of a scripted code.
    static uint16_t EncodingOfCode(uint32_t code, bool* mark);

    // The exports themselves, into a stream at its start (progress may be null).
    void ExportThroughRuns(CTextAccess* access, TStream* stream, ITaskProgress* progress);
    void ExportThroughTextAccess(ISorvexTextAccess* access, TStream* stream,
                                 ITaskProgress* progress);
    // A given stream takes no UTF-16 mark.
    void SetIntoGivenStream(bool given) { intoGivenStream = given; }
    // The text that `source` gives through its text access (property kPropTextAccess, else its
    // sequential access) written into the stream in `encoding` without a mark, as a copy to
    // the clipboard wants it; false when the source gives no text access.
    static bool ExportTextInto(CObject* source, uint16_t encoding, TStream* stream);
    // Fewer runs make a text damaged (the fuzz target's budget).
    void SetMostRuns(int32_t most) { mostRuns = most; }

private:
    struct TOption {
        uint16_t encoding;
        uint8_t mark;
    };

    void AddOption(const char* converterName, uint16_t encoding, bool mark);
    void AskOptions(TRecord* options, bool saveAsDefault);
    void UpdateOptionSummary(const TRecord* options, uint32_t kind);
    void WriteMark(TStream* stream);
    void WriteLineEnd(TStream* stream);
    void WriteChars(TStream* stream, int32_t count);
    void WriteText(TStream* stream, const char16_t* text, int32_t count);
    void WriteRunNote(TStream* stream, int32_t number);
    void CopyRun(CTextAccess* access, const TTextRunDesc& run, TStream* stream,
                 ITaskProgress* progress, int32_t* runs);
    void CopyTextAccess(ISorvexTextAccess* access, TStream* stream, ITaskProgress* progress);
    void ShowProgress(ITaskProgress* progress, int32_t left);
    TStream* NewTextFile(TFileSpec* file);
    // The converter name of the output encoding (kept while the encoding stays).
    const CStr* ConverterName();

    int32_t progressTotal = 0;
    int32_t progressShown = 0;
    CObject* summaryTarget = nullptr; // not counted
    uint16_t encoding = kPlainTextWinLatin1;
    bool byteOrderMark = true;
    bool intoGivenStream = false;
    int32_t mostRuns = kPlainTextMostRuns;
    char16_t* workBuffer = nullptr;
    CStrList* encodingNames = nullptr; // owned
    std::vector<TOption> options;
    Sorvex::IUnicodeConversion* conversion = nullptr; // one reference
    CStr* converterName = nullptr;                    // one reference
    uint16_t converterEncoding = 0;
};
