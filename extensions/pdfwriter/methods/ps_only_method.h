// The PostScript-only conversion method: the export keeps the PostScript it printed as its file
// (a ".ps" for a PDF to be distilled from later). It can run everywhere.
#pragma once

#include "extensions/pdfwriter/conversion/method_base.h"
#include "transfer/files/file_spec.h"

class TFileStream;

namespace Pdfwriter {

// The session writes the PostScript straight into the output file. The file takes the place of
// one already there only once the document is whole; an export that fails leaves nothing
// behind and the old file as it was. It can save into a folder the user chooses once, which the
// application remembers (as an entry of its file list, so that it is found again when moved):
// the export then asks only for the file's name and cautions before it replaces a file there.
class XPSOnlySession final
    : public TConversionSession<
          Sorvex::TInterfaceList<IConversionSession, IConversionJob, IVLProperty, IVLMsgHandler>> {
public:
    using TConversionSession::TConversionSession;
    ~XPSOnlySession() override;
    // 0x1C07004: the user chooses the folder, and the export saves into it.
    int32_t HandleMessage(uint32_t tag, TMessage* message) override;
    // The save-to-folder flag (0x1C0703A), the folder as text (0x1C0704A) and the output's
    // extension, "ps" (0x1C0718A).
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    // Turning the save-to-folder flag on asks for a folder while none is remembered.
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    void ReadSettings(TRecord* settings) override;
    void WriteSettings(uint32_t flags, TRecord* settings) override;
    // Saving into the folder, the file's name is asked before the export runs.
    void PrepareOutput() override;

    bool SavesToFolder() const { return saveToFolder; }
    const TDirSpec& Folder() const { return folder; }

protected:
    TStream* StartDocument() override;
    void FinishDocument() override;
    void DropDocument() override;

private:
    // The remembered folder's entry in the application's file list (0: none), looked up once.
    int32_t LookUpFolder();
    void ChooseFolder();
    void UseFolderForExport();

    TFileStream* output = nullptr; // one reference, null outside a document
    bool saveToFolder = false;
    int32_t folderEntry = -1; // -1: not looked up yet
    TDirSpec folder;
};

class XPSOnlyMethod final : public TConversionMethod<XPSOnlyMethod, XPSOnlySession> {
public:
    static constexpr TGUID kClassId = CLSID_XPSOnlyMethod;
    static constexpr uint32_t kMethodTag = kPSOnlyMethodTag;
    void CheckAvailable() override {}
};

} // namespace Pdfwriter
