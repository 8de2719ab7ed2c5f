// The Ghostscript conversion method: the PostScript the print path writes goes into a
// temporary file, which the gs program turns into the PDF, run as a child process. It is
// available when a gs of version 8.10 or later is found on the search path.
#pragma once

#include "core/kernel/exception.h"
#include "extensions/pdfwriter/ghostscript/ghostscript_tool.h"
#include "extensions/pdfwriter/methods/after_export_session.h"
#include "host/processes/job_folder.h"
#include "transfer/files/file_spec.h"

#include <string>

namespace Pdfwriter {

// Answered by the method's properties without a value: the method has the preset setting.
constexpr uint32_t kPropGhostscriptPreset = 0x1C0E04A;
constexpr uint32_t kPropGhostscriptProbe = kPropGhostscriptPreset;
constexpr uint32_t kTypePreset = 0x3B880;
constexpr int16_t kPresetLast = kPresetNone;
constexpr uint32_t kCGSErrExceptionClassTag = 0x1C0E842;
// Ghostscript's own account of a failure, and the text that frames it (^0 the account).
constexpr int16_t kStringsGhostscriptError = 21207;
constexpr int32_t kStringGhostscriptSaid = 1;
// The bit of ErrorText's flags that asks for the account alone.
constexpr uint16_t kErrorTextBare = 0x2;
// The name of the PostScript file in the job's folder.
inline constexpr const char* kJobPostScriptName = "document.ps";

// A Ghostscript run that ended with a failure and said why.
class CGSErrException : public CException {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }
    CGSErrException(int32_t exitCode, const std::string& output)
        : exitCode(exitCode), output(output) {}
    // The account framed by the module's text (alone with bit 0x2 of the flags).
    CStr* ErrorText(TMessage* message, uint16_t flags) override;
    int32_t ExitCode() const { return exitCode; }
    const std::string& Output() const { return output; }

private:
    int32_t exitCode;
    std::string output;
};

class XGSConverterSession;

// One output file: the PostScript file in a private job folder, and the PDF, which Ghostscript
// writes under a hidden name beside the chosen file and which takes the chosen name only once
// it is whole. The folder, and a hidden file left by a failure, go with the job.
class XGSConverterJob {
public:
    explicit XGSConverterJob(int16_t preset) : preset(preset) {}
    ~XGSConverterJob();
    XGSConverterJob(const XGSConverterJob&) = delete;
    XGSConverterJob& operator=(const XGSConverterJob&) = delete;

    // The stream the PostScript is written into (one reference for the caller). A folder the
    // PDF cannot be written into fails here, before anything is printed.
    TStream* BeginJob(const TFileSpec& output);
    // Runs the conversion; the PDF is in place when it returns. Throws Ghostscript's failure.
    void Finish();

    const std::string& PostScriptPath() const { return postScriptPath; }
    const std::string& OutputText() const { return outputText; }
    const TFileSpec& OutputFile() const { return output; }

private:
    void RemoveHidden();

    int16_t preset;
    TFileSpec output;
    TFileSpec hidden;
    bool hiddenMade = false;
    HostProcess::TJobFolder folder;
    std::string postScriptPath;
    TStream* stream = nullptr; // one reference until Finish
    std::string outputText;
};

class XGSConverterSession final
    : public TAfterExportSession<
          Sorvex::TInterfaceList<IConversionSession, IConversionJob, IVLMsgHandler, IVLProperty>> {
public:
    using TAfterExportSession::TAfterExportSession;
    ~XGSConverterSession() override;
    // The options-file command comes with the options file; until then none is taken.
    int32_t HandleMessage(uint32_t, TMessage*) override { return kStatusNotHandled; }

    void ReadSettings(TRecord* settings) override;
    void WriteSettings(uint32_t flags, TRecord* settings) override;
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;

    int16_t Preset() const { return preset; }
    int32_t LaunchCount() const { return launchCount; }

protected:
    TStream* StartDocument() override;
    void FinishDocument() override;
    void DropDocument() override;

private:
    void RunAfterExportAction();

    int16_t preset = kPresetDefault;
    int32_t launchCount = 0;
    XGSConverterJob* job = nullptr; // owned, one output file at a time
};

class XGSConverterMethod final : public TConversionMethod<XGSConverterMethod, XGSConverterSession> {
public:
    static constexpr TGUID kClassId = CLSID_XGSConverterMethod;
    static constexpr uint32_t kMethodTag = kGhostscriptMethodTag;
    // Throws 0x81C0E018 when no gs is found, 0x81C0E088 when it is older than 8.10.
    void CheckAvailable() override;
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
};

} // namespace Pdfwriter
