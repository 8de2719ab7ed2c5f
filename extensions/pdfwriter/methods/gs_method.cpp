/*
 * Converts one document at a time from PostScript to PDF with Ghostscript. StartDocument makes a
 * job whose stream takes the PostScript; FinishDocument closes that stream, runs Ghostscript into
 * a hidden file beside the chosen one, moves the result into place and then runs the after-export
 * action. The session owns the job and keeps it until the next StartDocument, DropDocument or its
 * own end. Whatever fails before the move, the job's destructor still removes the hidden file.
 */
#include "extensions/pdfwriter/methods/gs_method.h"

#include "core/kernel/os_error.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value_list.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "extensions/pdfwriter/module_entry.h"
#include "extensions/pdfwriter/session/pdf_session.h"
#include "host/files/file_operations.h"
#include "host/processes/desktop_launch.h"

namespace Pdfwriter {

namespace {

// The most files of one session that 'pdfV' opens.
constexpr int32_t kMostFilesOpened = 50;

} // namespace

TClass CGSErrException::sClass(kCGSErrExceptionClassTag, kCExceptionClassTag, 0,
                               &CGSErrException::RegisterClass);

// The caller gets one reference, either to Ghostscript's bare output or to the program's sentence
// with that output put in for parameter 0. The bare output also serves when the sentence is
// missing or empty.
CStr* CGSErrException::ErrorText(TMessage*, uint16_t flags) {
    CStr* account = CStr::Create(output.c_str());
    if (flags & kErrorTextBare) return account;
    TStringList strings(kStringsGhostscriptError, PdfwriterDomain());
    CStr* text = strings.GetString(kStringGhostscriptSaid, nullptr);
    if (!text || text->IsEmpty()) {
        if (text) text->Release();
        return account;
    }
    text->ReplaceParam(account, 0);
    account->Release();
    return text;
}

// ---- the method ----

void XGSConverterMethod::CheckAvailable() {
    TGhostscriptInstallation installation;
    const int32_t status = FindGhostscript(&installation);
    // Both failure statuses have the top bit set and so are negative as int32_t; the test catches
    // a missing program and one that is too old.
    if (status < 0) ThrowError(status);
}

int32_t XGSConverterMethod::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                        bool flag) {
    // Answers success without touching out or looking for the program.
    if (tag == kPropGhostscriptProbe && !parameter) return 0;
    return TConversionMethod::GetProperty(tag, out, parameter, flag);
}

// ---- the job ----

XGSConverterJob::~XGSConverterJob() {
    if (stream) stream->Release();
    RemoveHidden();
}

void XGSConverterJob::RemoveHidden() {
    if (!hiddenMade) return;
    // Cleared before the deletion, so a failed attempt is not repeated by the destructor.
    hiddenMade = false;
    try {
        hidden.Delete();
    } catch (CException* e) {
        e->Release(); // gone already
    }
}

TStream* XGSConverterJob::BeginJob(const TFileSpec& file) {
    output = file;
    // The hidden file beside the chosen one: a folder that takes no file fails now, with the
    // system's reason, and the chosen file stays as it is until the PDF is whole.
    TStream* probe = output.CreateBeside(kPermReadWriteShareRead, &hidden);
    // Set at once, so that if a later step throws, the destructor deletes the hidden file.
    hiddenMade = true;
    probe->Release();
    if (const int error = folder.Create(); error != 0) ThrowErrno(error);
    postScriptPath = folder.FilePath(kJobPostScriptName);
    TFileSpec postScript;
    postScript.SetNativePath(postScriptPath);
    if (stream) stream->Release();
    stream = postScript.Create(true, kPermReadWriteShareRead);
    // One reference stays with the job for Finish, the other goes to the caller.
    stream->AddRef();
    return stream;
}

void XGSConverterJob::Finish() {
    if (stream) {
        // Ghostscript opens this file by its path, so all buffered PostScript must be on disk
        // before it runs.
        stream->Flush();
        stream->Release(); // closes the file
        stream = nullptr;
    }
    TGhostscriptInstallation installation;
    // Searched again for every document, since the program may have gone or changed after
    // CheckAvailable.
    const int32_t found = FindGhostscript(&installation);
    if (found < 0) ThrowError(found);
    const HostProcess::TRunResult ran = RunGhostscript(
        GhostscriptPDFArguments(installation, preset, postScriptPath, hidden.NativePath()));
    if (ran.outcome == HostProcess::TRunOutcome::kStartFailed) ThrowErrno(ran.error);
    if (!ran.Succeeded()) {
        // Non-empty output becomes the error's text; a silent failure gets the general status
        // instead.
        outputText = ran.output;
        RemoveHidden();
        if (outputText.empty()) ThrowError(kStatusGhostscriptFailed);
        throw new CGSErrException(ran.exitCode, outputText);
    }
    int error = 0;
    if (!HostFile::MoveReplacing(hidden.NativePath(), output.NativePath(), &error)) {
        RemoveHidden();
        ThrowErrno(error);
    }
    // The hidden name no longer belongs to the job after the move, so the destructor must not
    // delete it.
    hiddenMade = false;
}

// ---- the session ----

XGSConverterSession::~XGSConverterSession() {
    delete job;
}

void XGSConverterSession::ReadSettings(TRecord* settings) {
    TAfterExportSession::ReadSettings(settings);
    if (!settings) return;
    try {
        TRecordElement stored(settings, kPropGhostscriptPreset);
        if (stored.Present()) {
            const int16_t value = stored.value->GetInt16();
            // A stored number out of range is ignored and the current preset stays.
            if (value >= kPresetDefault && value <= kPresetLast) preset = value;
        }
    } catch (CException* e) {
        e->Release(); // what was read until then stays
    }
}

void XGSConverterSession::WriteSettings(uint32_t flags, TRecord* settings) {
    TAfterExportSession::WriteSettings(flags, settings);
    if (!settings) return;
    TValue value;
    // Going through uint16_t prevents sign extension: an int16_t of -1 would become 0xFFFF, not
    // 0xFFFFFFFF.
    value.Set(kTypePreset, static_cast<uint32_t>(static_cast<uint16_t>(preset)));
    settings->SetElement(kPropGhostscriptPreset, &value, true);
}

int32_t XGSConverterSession::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                         bool flag) {
    if (tag == kPropGhostscriptPreset && !parameter) {
        if (out) out->Set(kTypePreset, static_cast<uint32_t>(static_cast<uint16_t>(preset)));
        return 0;
    }
    // Queries with a parameter belong to the method, for instance the Ghostscript probe, and are
    // refused when the session has none.
    if (parameter)
        return method ? static_cast<XGSConverterMethod*>(method)->GetProperty(tag, out, parameter,
                                                                              flag)
                      : kStatusRefused;
    return TAfterExportSession::GetProperty(tag, out, parameter, flag);
}

int32_t XGSConverterSession::SetProperty(uint32_t tag, const TValue* value,
                                         const TValue* parameter) {
    if (tag == kPropGhostscriptPreset && !parameter) {
        if (!value) return 0;
        const int16_t chosen = value->GetInt16();
        // An unchanged preset answers 0, so kStatusChanged is reported only for a real change.
        if (chosen == preset) return 0;
        if (chosen < kPresetDefault || chosen > kPresetLast) return kStatusRefused;
        preset = chosen;
        return kStatusChanged;
    }
    return TAfterExportSession::SetProperty(tag, value, parameter);
}

TStream* XGSConverterSession::StartDocument() {
    auto* session = static_cast<CPDFSession*>(exportSession);
    if (!session) ThrowError(kStatusMissing);
    TFileSpec file;
    // Asked for before the old job is deleted; if this throws, the session still has its previous
    // job.
    session->NextOutputFile(&file);
    delete job;
    job = nullptr;
    auto* made = new XGSConverterJob(preset);
    try {
        TStream* stream = made->BeginJob(file);
        // Stored only once BeginJob has succeeded, so job never points to a half-started one; the
        // catch below deletes that.
        job = made;
        return stream;
    } catch (...) {
        delete made;
        throw;
    }
}

void XGSConverterSession::FinishDocument() {
    if (!job) return;
    CException* failure = nullptr;
    try {
        job->Finish();
    } catch (CException* e) {
        // Held back so that the action can run first. The first failure is the one thrown at the
        // end, and a later one is released.
        failure = e;
    }
    // The action runs whatever Ghostscript answered; its failure does not hide Ghostscript's.
    try {
        RunAfterExportAction();
    } catch (CException* e) {
        if (failure)
            e->Release();
        else
            failure = e;
    }
    if (failure) throw failure;
}

void XGSConverterSession::DropDocument() {
    delete job;
    job = nullptr;
}

void XGSConverterSession::RunAfterExportAction() {
    // Counts every finished document, even when nothing is opened. With kAfterExportOpen the 50th
    // document may still open and the 51st does not; the other opening action has no such limit.
    ++launchCount;
    const uint32_t action = AfterExportAction();
    if (action == kAfterExportNothing || !job) return;
    const TFileSpec& file = job->OutputFile();
    // After a failed conversion there may be no file at the chosen path, and then nothing is
    // launched.
    if (!file.Valid() || !file.Exists()) return;
    if (action == kAfterExportOpen && launchCount > kMostFilesOpened) return;
    HostLaunch::OpenFile(file.NativePath());
}

} // namespace Pdfwriter
