// CVL3Translator: the translator through which documents and templates of version 3 of the
// product are imported. The registry offers it for the two file types of its 'Tran' description
// and sends it the translate request; the handler reads the file header and, from it, builds the
// new document.
#pragma once

#include "extensions/legacyio/vl3_file_header.h"
#include "transfer/translator_registry/translator_registry.h"

#include <cstdint>

class TFileSpec;
class TMessage;
class TStream;

constexpr uint32_t kCVL3TranslatorClassTag = 0x1A45042;

// The import options, as booleans of the request; their user-interface defaults are true.
constexpr uint32_t kElemVL3FirstOption = 0x1A4501A;
constexpr uint32_t kElemVL3PictureOption = 0x1A4502A;
constexpr uint32_t kElemVL3HalfPointOption = 0x1A4503A;
// The options dialog, asked for when the request lacks any of the three options.
constexpr uint32_t kVL3OptionsDialog = 0x1A45007;
// A boolean of the request: true opens a template as an ordinary document.
constexpr uint32_t kElemOpenTemplateAsDocument = 512455;
// Permission of the file's stream: read, others may read.
constexpr int16_t kVL3OpenPermission = 0x21;
// Slot kinds whose data sizes make up the progress range: all four unit kinds.
constexpr uint16_t kVL3UnitKindMask = 15;
// The highest number tried before the extension when the converted template's name is taken.
constexpr int32_t kVL3MaxTemplateNameNumber = 9999;

class CVL3Translator : public CTranslator {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CVL3Translator(CBaseTranslators* owner = nullptr);
    ~CVL3Translator() override;

    // The translate request. Failures are thrown; a cancellation passes silently.
    int32_t Translate(TMessage* message);
    // The three options from the request; when any is missing the options dialog is asked for
    // once (it writes them into the request), and options still missing keep their defaults.
    // A cancel in the dialog throws the cancel exception.
    void ReadOptions(TMessage* request);
    // Whether the file is a version-3 template to be saved as a template of this program (the
    // request does not ask for it as an ordinary document with 512455 = true).
    static bool SavesAsTemplate(const TFileSpec& file, TMessage* request);
    // Opens the file, switches byte swapping on and reads and checks the header (steps that
    // come before anything is made). The stream stays with the translator.
    void ReadHeader(TFileSpec& file);
    // The name under which a converted template is saved: the file's name with the program's
    // template extension in place of the version-3 one, or, when a file of that name exists,
    // the first free one with a number before the extension ("Plan 2.vlt"). An existing file is
    // never chosen; when no number up to kVL3MaxTemplateNameNumber is free, throws
    // kStatusNoTargetFile.
    static TFileSpec ConvertedTemplateSpec(const TFileSpec& file);

    const TVL3FileHeader& Header() const { return header; }
    TStream* Stream() const { return stream; }
    bool OlderFile() const { return olderFile; }
    uint8_t RulerTable() const { return rulerTable; }
    bool FirstOption() const { return firstOption; }
    bool PictureOption() const { return pictureOption; }
    bool HalfPointOption() const { return halfPointOption; }
    bool SaveAsTemplate() const { return saveAsTemplate; }
    int16_t Version() const { return header.Version(); }

private:
    void ReleaseStream();

    TVL3FileHeader header;
    TStream* stream = nullptr;
    bool olderFile = false;
    uint8_t rulerTable = 0;
    bool firstOption = true;
    bool pictureOption = true;
    bool halfPointOption = true;
    bool saveAsTemplate = false;
};
