// The translators that write product documents to files, one per document format, and the
// document's choice among them: the format and template wish decide the translator; a file
// older than its contents makes the user choose between the old format, the new one and a new
// file. Saving onto an existing file writes a new file beside it and puts it in the old one's
// place only once everything was written.
#pragma once

#include "core/kernel/identifier.h"
#include "core/kernel/value.h"
#include "transfer/translator_registry/translator_registry.h"

#include <cstdint>
#include <string>

class CMivoDocument;
class TMessage;
class TStream;

constexpr uint32_t kCMivoDocuSaverClassTag = 0x17D9842;

// Elements of a save request.
constexpr uint32_t kElemSaveCopy = 0x67837;     // boolean: save a copy
constexpr uint32_t kElemSaveTemplate = 0x7D1B7; // boolean: write a template
// The answer to the format question (a four-character code, type kTypeFormatAnswer).
constexpr uint32_t kElemFormatAnswer = 0x1451137;
constexpr uint32_t kTypeFormatAnswer = kTypeEnumeration;
constexpr uint32_t kAnswerNewFormat = 0x4E65466F; // 'NeFo'
constexpr uint32_t kAnswerNewFile = 0x4E6F4F76;   // 'NoOv'
constexpr uint32_t kAnswerOldFormat = 0x4F6C466F; // 'OlFo'

// A copy is written through a buffer of this size, cloned at this depth.
constexpr int32_t kCopyBufferSize = 4096;
constexpr uint8_t kCopyCloneDepth = 255;

// The dialog that asks for the file to save into, and the format questions by the saved
// format's major byte.
constexpr uint32_t kDialogSaveFile = 0x9F067;
constexpr uint32_t kQuestionFormatOfMajor1 = 0x1451117;
constexpr uint32_t kQuestionFormatOfMajor2 = 0x1451127;
constexpr uint32_t kQuestionFormatOfMajor3 = 0x1451167;

// Texts of the product's documents (string list 3000): what a copy's name gets behind it.
constexpr int16_t kStrListDocumentTexts = 3000;
constexpr int32_t kStrCopyNameSuffix = 64;

// The entry of the format table (detail kDetailTargetTypes): a class, then two 16-bit values,
// the second the format. The template flag: bit 0 of the default extension's flags.
constexpr int32_t kFormatTableEntrySize = 8;
constexpr int32_t kFormatTableMaxBytes = 160;
// The registry is asked for the entries that take a product document as a value (a source type
// record of its class with these flags and index) and write a file.
constexpr uint16_t kSaveLookupFlags = kMatchSourceValue | kMatchTargetFile;
constexpr uint16_t kSaveLookupTypeFlags = 255;
constexpr int16_t kSaveLookupTypeIndex = -1;
// Any distance up to this one qualifies; a template mismatch adds kTemplateMismatchDistance.
constexpr int32_t kNoSaveDistance = 1000;
constexpr int32_t kTemplateMismatchDistance = 256;

// Of the registry's entries that take a product document and write a file, the one that best
// saves it in the format for the template wish (the same major format, the smallest minor
// distance at or above the wanted minor, a template mismatch counting 256 more; the first on
// equal distance); 0 for none.
int32_t FindSaveTranslator(CBaseTranslators* registry, uint16_t format, bool wantTemplate);
// The translator of that entry in the program's registry (one reference), or null.
CObject* AcquireSaveTranslatorFor(uint16_t format, bool wantTemplate);
// The document's choice of its save translator for the request (one reference); sets the
// request's document token. Refusals throw.
CObject* ChooseSaveTranslator(CMivoDocument* document, TMessage* message);

class CMivoDocuSaver : public CTranslator {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CMivoDocuSaver(CBaseTranslators* owner = nullptr) : CTranslator(owner) {}

    // The format this saver writes: the second value of the first entry of its format table,
    // read once; 0 when its entry has none.
    uint16_t Format();
    // Beeps when the user picks a saver of a format older than the document's contents.
    uint16_t SelectedByUser(bool selected, CObject* dialog, uint32_t changedProperty,
                            const TRecord* record, const TMatchParams* params) override;
    // Writes the document the request names.
    void Translate(TMessage* message, CMivoDocument* document);

private:
    // A copy: the document cloned whole into the stream, named `name` (its file's), converted
    // to the saver's format and saved there; the clone is closed whatever happens.
    void WriteCopy(TMessage* message, CMivoDocument* document, TStream* stream,
                   const std::u16string& name, bool templateGiven, bool asTemplate);

    uint16_t format = 0;
    bool formatRead = false;
};
