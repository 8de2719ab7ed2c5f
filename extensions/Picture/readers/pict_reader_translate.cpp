// The translate message of picture readers: importing a picture into a picture component, and
// writing a component's stored data out into a file or a stream.
#include "core/kernel/exception.h"
#include "core/kernel/stream.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "extensions/Picture/component/pict_contents.h"
#include "extensions/Picture/component/pict_types.h"
#include "extensions/Picture/readers/pict_reader.h"
#include "transfer/files/file_spec.h"

namespace {

constexpr int16_t kModeDefault = 10;
constexpr int16_t kModeReplace = 25;
constexpr int16_t kModeReplaceKeep = 26;
constexpr int16_t kPlaceReplace = 5;
constexpr int16_t kPlaceReplaceKeep = 6;
// Directions of the translation flags.
constexpr uint16_t kDirectionIntoTarget = 0x0080;
constexpr uint16_t kDirectionNewDocument = 0x0200;
constexpr uint16_t kDirectionToFile = 0x0800;
constexpr uint16_t kDirectionToObject = 0x0400;
constexpr uint16_t kOpenView = 0x0200;
// Permissions of a created file.
constexpr int16_t kCreatePermission = 51;
constexpr int32_t kCopyAll = 0x7FFFFFFF;

} // namespace

int16_t CPictReader::PlacementMode(int16_t importMode) {
    if (importMode == kModeReplace) return kPlaceReplace;
    if (importMode == kModeReplaceKeep) return kPlaceReplaceKeep;
    return kModeDefault;
}

int32_t CPictReader::Translate(TMessage* message, uint16_t flags, int16_t mode, TFileSpec* file,
                               CTransfer* transfer, TToken* target, uint32_t targetClass,
                               TValue* result, const TValue*, TFileSpec* destFile,
                               TStream* destStream) {
    const uint16_t direction = flags & kMatchTargetGroup;
    if (direction == kDirectionToObject || direction == kDirectionToFile)
        return WriteOut(flags, target, destFile, destStream);
    importFlag = 1;
    return ImportGraphicsData(message, flags, mode, file, transfer, target, targetClass, result,
                              nullptr);
}

int32_t CPictReader::ImportGraphicsData(TMessage* message, uint16_t flags, int16_t mode,
                                        TFileSpec* file, CTransfer* transfer, TToken* target,
                                        uint32_t targetClass, TValue* result, TPoint* point) {
    // The import binds the reader anew: a source let go by an earlier import does not count.
    sourceLost = 0;
    TTempPictReader access(AcquireAccess());
    Initialize(nullptr, (flags & kMatchSourceFile) ? file : nullptr,
               (flags & kMatchSourceTransfer) ? transfer : nullptr, nullptr, kPictInitImport, 0);
    CObject* component =
        DoTranslate(flags, file, target, targetClass, result, mode, nullptr, point, message);
    if (component) component->Release();
    (void)kOpenView;
    return 0;
}

CObject* CPictReader::DoTranslate(uint16_t flags, TFileSpec*, TToken* target, uint32_t targetClass,
                                  TValue* result, int16_t mode, CStr*, TPoint*, TMessage* message) {
    if (infoOnly) ThrowError(kStatusPictNoData);
    if (mode == 0) mode = kModeDefault;
    const uint16_t direction = flags & kMatchTargetGroup;
    if (direction != kDirectionIntoTarget && direction != kDirectionNewDocument)
        ThrowError(kStatusPictBadRequest);
    if (!target) ThrowError(kStatusPictNoTarget);
    // Pictures are imported into the picture component the target names.
    (void)targetClass;
    auto* contents = dynamic_cast<CPictContents*>(target->Object());
    if (!contents) ThrowError(kStatusPictWrongTarget);
    contents->SetDataFromPictTranslatorInfo(this, mode, message);
    if (result) *result = *static_cast<TValue*>(target);
    contents->AddRef();
    return contents;
}

int32_t CPictReader::WriteOut(uint16_t, TToken* target, TFileSpec* destFile, TStream* destStream) {
    if (!target) ThrowError(kStatusPictNoTarget);
    CObject* object = target->Object();
    if (!object) ThrowError(kStatusPictNoTarget);
    auto* contents = dynamic_cast<CPictContents*>(object);
    const TPictTypeRow& own = PictTypeByReader(ClassTag());
    if (!contents || (own.type && contents->PictType() != own.type))
        ThrowError(kStatusPictWrongTarget);
    if (!destFile && !destStream) ThrowError(kStatusPictNoTarget);
    bool created = false;
    try {
        TTempPictReader data(contents->AcquireOrgReader(0));
        if (!data.Get()) ThrowError(kStatusPictNoData);
        TTempPRStream source(data.Get());
        TStream* into = destStream;
        if (destFile) {
            into = destFile->Create(true, kCreatePermission);
            created = true;
        }
        try {
            source.Stream()->SetPos(0);
            source.Stream()->Copy(kCopyAll, into);
            into->Flush();
        } catch (...) {
            if (destFile) into->Release();
            throw;
        }
        if (destFile) into->Release();
    } catch (...) {
        if (created) {
            try {
                destFile->Delete();
            } catch (CException* e) {
                e->Release();
            }
        }
        Dispose();
        throw;
    }
    Dispose();
    return 0;
}
