/*
 * Turns an OLE object stored inside a document into a token of the program, trying the object's
 * own data first and its stored picture second. ImportOleEmbeddedObject drives both tries: each
 * writes a temporary file, lets go of it, and passes it to the translator registry, whose
 * translator answers with the token. The size is worked out once an import has succeeded, from the
 * picture headers or by asking the new object, and is then fitted into the caller's limit. A
 * source that fails is answered with false or null, so that the next one can be tried.
 */
#include "transfer/ole/ole_embedded.h"

#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/numeric/integer_helpers.h"
#include "core/streams/file_stream.h"
#include "core/strings/str.h"
#include "runtime/application/application.h"
#include "transfer/files/file_spec.h"
#include "transfer/ole/ole_manager.h"
#include "transfer/ole/ole_storage.h"
#include "transfer/translator_registry/translator_registry.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Upper bound of the copy buffer, 64 KB, so that a large object is never held in memory whole by
// the copy.
constexpr int32_t kCopyChunk = 0x10000;

// The record the size query writes its answer into: smallest, largest and wanted size, the
// kinds of the two axes and two flag bytes, and a pointer (32 bytes in all).
struct TSizeQueryRecord {
    TPoint min;
    TPoint max;
    TPoint desired;
    uint8_t kindX = 0;
    uint8_t kindY = 0;
    uint8_t query = 0;
    uint8_t flags = 0;
    void* layouter = nullptr;
};

// The order is the order of preference: screen before print, and metafiles before PICTs. The
// import and the size query both walk this list and stop at the first entry they can use.
const char* const kPresentationNames[] = {kOleMetafileStreamName, kOlePrintMetafileStreamName,
                                          kOlePictStreamName, kOlePrintPictStreamName};

// Compares addresses, not characters. That works because the callers pass entries of
// kPresentationNames, which are the constants themselves; an equal text from elsewhere would
// answer false.
bool IsMetafileName(const char* name) {
    return name == kOleMetafileStreamName || name == kOlePrintMetafileStreamName;
}

// The object's stream of that name, or null (also for any failure of opening it).
COleStream* OpenQuietly(COleStorage* object, const char* name) {
    try {
        TempRef<CStr> text(CStr::Create(name));
        return object->OpenOleStream(*text.Get(), false);
    } catch (CException* e) {
        // The handler holds a reference to the caught exception and has to drop it; the same step
        // ends the other handlers here.
        e->Release();
        return nullptr;
    }
}

// Deletes the file, ignoring failures.
void DeleteQuietly(const TFileSpec& file) {
    try {
        // The name is still unset when no file was ever made, as when a guard's scope ends early,
        // and then there is nothing to delete.
        if (file.ValidName()) file.Delete();
    } catch (CException* e) {
        e->Release();
    }
}

// Deletes a temporary file when the scope ends, on every path.
class TTempFileGuard {
public:
    explicit TTempFileGuard(const TFileSpec& file) : file(file) {}
    ~TTempFileGuard() { DeleteQuietly(file); }
    TTempFileGuard(const TTempFileGuard&) = delete;
    TTempFileGuard& operator=(const TTempFileGuard&) = delete;

private:
    // A reference, not a copy: the guard is set up before the file gets its name and must see the
    // name given later. Declare it after the file, so that it is destroyed first.
    const TFileSpec& file;
};

// Copies count bytes of source into target; false when the source ends early.
bool CopyBytes(TStream& source, TStream& target, int64_t count) {
    // The buffer is no larger than the data when that is below one chunk. A count of 0 gives an
    // empty buffer, skips the loop and succeeds; a negative count must not be passed.
    std::vector<uint8_t> chunk(static_cast<size_t>(std::min<int64_t>(count, kCopyChunk)));
    while (count > 0) {
        const int32_t n = static_cast<int32_t>(std::min<int64_t>(count, kCopyChunk));
        // A short read means the source ended before count bytes. What was copied so far stays in
        // target, so the caller has to discard the file.
        if (source.ReadMax(n, chunk.data()) != n) return false;
        target.Write(n, chunk.data());
        count -= n;
    }
    return true;
}

// A temporary file under a free name made from name, kept after its stream closes; then, for
// a compound file, a compound file made at its path (answered in *storage), else a stream that
// writes the file again from its start (answered in *stream). False (nothing made) on failure.
bool CreateEmbeddedTempFile(const char* name, TFileSpec* file, bool asCompoundFile,
                            COleMgr* manager, TStream** stream, COleStorage** storage) {
    try {
        TempRef<CStr> text(CStr::Create(name));
        TStream* made = file->CreateTempFile(text.Get(), kTempFilePermission);
        // The temporary stream only serves to claim a free name. Without this call the file would
        // go when its stream is released, and the name with it.
        static_cast<TFileStream*>(made)->SetDeleteFile(false);
        made->Release();
        if (asCompoundFile) {
            *storage = manager->CreateOleStorage(*file);
        } else {
            *stream = file->Create(true, kTempFilePermission);
        }
        return true;
    } catch (CException* e) {
        e->Release();
        // The file may already exist when a later step throws, so it is removed here; the caller
        // gets false and has nothing to clean up.
        DeleteQuietly(*file);
        return false;
    }
}

// The object's own data into a new temporary file: its native stream, or else the whole
// storage as a compound file.
bool ExtractEmbeddedFile(COleStorage* object, COleMgr* manager, TFileSpec* file) {
    // Whether this stream exists decides the form of the file: a plain stream when it does, a
    // compound file when it is null.
    COleStream* native = OpenQuietly(object, kOleNativeStreamName);
    TempRef<COleStream> nativeHold(native);
    TStream* stream = nullptr;
    COleStorage* storage = nullptr;
    if (!CreateEmbeddedTempFile(kEmbeddedObjectFileName, file, native == nullptr, manager, &stream,
                                &storage))
        return false;
    bool done = false;
    try {
        if (storage) {
            TempRef<COleStorage> hold(storage);
            done = object->Storage()->CopyTo(0, nullptr, nullptr, storage->Storage()) == kSOK;
        } else {
            TempRef<TStream> hold(stream);
            // The native stream starts with a 32-bit byte count, low byte first, and the data
            // follows it.
            native->SetSex(false);
            uint32_t length = 0;
            *native >> length;
            // The count comes from the document, so it is checked against what is left before
            // copying. In a stream of 104 bytes a count of 100 fits behind the 4 bytes of the
            // prefix, while 101 is refused and done stays false.
            if (static_cast<int64_t>(length) <= native->EoF() - native->GetPos())
                done = CopyBytes(*native, *stream, length);
            // Closing inside the try matters: an exception from it reaches the handler below, and
            // the file counts as failed.
            if (done) stream->Close();
        }
    } catch (CException* e) {
        e->Release();
        done = false;
    }
    // The holds on the target stream or storage ended with the try block, so this function no
    // longer keeps the file open when it is deleted.
    if (!done) DeleteQuietly(*file);
    return done;
}

// Imports the file through the first translator that takes it; result gets the object's token.
bool ImportFileThroughTranslators(const TFileSpec& file, TToken* result, TToken* target,
                                  TMessage* message) {
    CTranslators* registry = nullptr;
    try {
        registry = CTranslators::List();
    } catch (CException* e) {
        e->Release(); // no registry: no translator takes the file
        return false;
    }
    if (!registry) return false;
    TMatchParams params;
    params.flags = kEmbeddedImportFlags;
    params.mode = 0;
    params.options = 0;
    params.listMask = 0xFFFF;
    // Starts at the lowest 16-bit score, so that any real match can raise it; a result of 0 or
    // less is later taken as no match.
    params.bestScore = -32768;
    params.SetFile(file);
    try {
        registry->Lookup(&params);
    } catch (CException* e) {
        e->Release();
        return false;
    }
    params.CloseMBStream();
    if (!params.matchList || params.matchList->empty() || params.bestScore <= 0) return false;
    // Only the front entry of the match list is tried. If that translator fails, the whole file
    // counts as not importable and the caller moves on to its next source.
    const int32_t index = params.matchList->front();
    CObject* translator = nullptr;
    try {
        translator = registry->GetTranslator(index);
    } catch (CException* e) {
        e->Release();
        return false;
    }
    if (!translator) return false;
    bool imported = false;
    try {
        TMessage translate;
        if (message)
            message->Clone(&translate, kMsgTranslate, 0u);
        else
            translate.SetMessage(kMsgTranslate, nullptr, 0);
        TValue flags(kTypeTranslateFlags, kEmbeddedImportFlags);
        translate.SetElement(kElemTranslateFlags, &flags, true);
        TValue fileValue(kFileSpecValueType, reinterpret_cast<uintptr_t>(new TFileSpec(file)));
        translate.SetElement(kElemTranslateFile, &fileValue, true);
        TValue answer;
        // An empty value is placed under the result element for the translator to fill in; the
        // token is looked up there after the call.
        translate.SetElement(kElemTranslateResult, &answer, true);
        translate.SetElement(kElemTranslateTargetToken, target, true);
        TValue wanted(kTypeClassTag, kEmbeddedImportTargetType);
        translate.SetElement(kElemTranslateTargetType, &wanted, true);
        if (translator->Message(&translate) == 0) {
            if (TValue* made = translate.LookupElement(kElemTranslateResult, kTypeToken)) {
                // The message returning 0 is not enough: result is set only when the answer really
                // is a token, and otherwise stays as the caller passed it.
                if (made->Type() == kTypeToken) {
                    result->Set(made, true);
                    imported = true;
                }
                made->Release();
            }
        }
    } catch (CException* e) {
        e->Release();
        imported = false;
    }
    // Stands after the handler so that the translator goes back to the registry on success, on
    // refusal and after an exception, under the index it was taken with.
    registry->FreeTranslator(translator, index);
    return imported;
}

// Whether the metafile behind a metafile picture's header holds together: its size in words,
// or 0 when it does not.
uint32_t UsableMetafileWords(TStream& stream) {
    const int32_t start = stream.GetPos();
    // The 18 bytes are the 9 words of the metafile header. Testing for them first keeps the reads
    // below from running past the end.
    if (!stream.BytesAvailable(18)) return 0;
    uint16_t type, headerSize, version, objects, parameters;
    uint32_t words, largest;
    stream >> type >> headerSize >> version >> words >> objects >> largest >> parameters;
    // Goes back to the start of the metafile, because the caller copies from the current position
    // and needs the header too.
    stream.SetPos(start);
    if (type != 1 || headerSize != 9 || parameters != 0) return 0;
    // The upper limit is tested first, which keeps 2 * words within 32 bits. The lower limit means
    // at least 10 words, or 20 bytes.
    if (words > kMaxMetafileWords || 2 * words < kMinMetafileBytes) return 0;
    // The length is measured from the start of the stream, so the 8 bytes in front of the metafile
    // count too: 100 words need a stream of at least 208 bytes.
    if (static_cast<int64_t>(stream.EoF()) < int64_t{kMetafilePictHeaderBytes} + 2 * words)
        return 0;
    return words;
}

// The object's picture, imported; the temporary file goes afterwards.
bool ImportPresentation(COleStorage* object, COleMgr* manager, TToken* result, TToken* target,
                        TMessage* message) {
    for (const char* name : kPresentationNames) {
        COleStream* opened = OpenQuietly(object, name);
        if (!opened) continue;
        TempRef<COleStream> hold(opened);
        // File and guard are new for each name, so the file of a failed try is gone before the
        // next name is tried, and that of a successful one when the function returns.
        TFileSpec file;
        TTempFileGuard deleteAtEnd(file);
        bool written = false;
        try {
            opened->SetSex(false);
            int64_t count = -1; // bytes to copy behind the header; -1: none
            if (IsMetafileName(name)) {
                // After this check the stream stands behind the 8-byte picture header, which
                // therefore does not get into the file.
                if (ReadMetaFilePictHeader(*opened))
                    if (const uint32_t words = UsableMetafileWords(*opened))
                        count = 2 * int64_t{words};
            } else {
                count = opened->EoF();
            }
            if (count >= 0) {
                TStream* out = nullptr;
                COleStorage* unused = nullptr;
                if (CreateEmbeddedTempFile(kScreenRepresentationFileName, &file, false, manager,
                                           &out, &unused)) {
                    TempRef<TStream> outHold(out);
                    if (!IsMetafileName(name)) {
                        // A PICT file has a 512-byte header that the stored picture lacks, so
                        // zeros are written in its place and the whole stream follows from
                        // position 0.
                        const std::vector<uint8_t> header(kPictFileHeaderBytes, 0);
                        out->Write(kPictFileHeaderBytes, header.data());
                        opened->SetPos(0);
                    }
                    written = CopyBytes(*opened, *out, count);
                    // The file has to be closed before the translators open it, and an exception
                    // from closing still clears written.
                    if (written) out->Close();
                }
            }
        } catch (CException* e) {
            e->Release();
            written = false;
        }
        if (written && ImportFileThroughTranslators(file, result, target, message)) return true;
    }
    return false;
}

// With 3528, which is 100 points, the sum is (3528 * 6553600 + 1764) / 3528 = 6553600, or 0x640000
// in 16.16. The product needs 64 bits, since 65535 * 6553600 is far above the 32-bit range.
Fixed HundredthMmToPoints(uint16_t value) {
    // value / 35.28 points as 16.16, rounded.
    const int64_t scaled = int64_t{value} * 100 * 0x10000;
    return static_cast<Fixed>((scaled + kHundredthMmPer100Points / 2) / kHundredthMmPer100Points);
}

} // namespace

// The caller must have set the stream to low byte first and to position 0. The four 16-bit fields
// take 8 bytes; start then reads the first two words of the metafile, type 1 and header size 9,
// and the step back of 4 bytes leaves them to be read again. A stream too short for this is
// answered with false through the handler.
bool ReadMetaFilePictHeader(TStream& stream) {
    try {
        uint16_t mappingMode, width, height, handle;
        uint32_t start;
        stream >> mappingMode >> width >> height >> handle >> start;
        stream.SetPos(-4, 1);
        return mappingMode == MM_ANISOTROPIC && handle == 0 && start == kMemoryMetafileStart;
    } catch (CException* e) {
        e->Release();
        return false;
    }
}

bool GetOleEmbeddedObjectSize(COleStorage* object, TPoint* size) {
    if (!object || !size) return false;
    for (const char* name : kPresentationNames) {
        COleStream* opened = OpenQuietly(object, name);
        if (!opened) continue;
        TempRef<COleStream> hold(opened);
        try {
            if (IsMetafileName(name)) {
                opened->SetSex(false);
                uint16_t mappingMode, width, height;
                *opened >> mappingMode >> width >> height;
                // The extents were read before the header was checked, so the stream is rewound
                // for ReadMetaFilePictHeader, which expects the start. If it refuses, the next
                // name is tried.
                opened->SetPos(0);
                if (!ReadMetaFilePictHeader(*opened)) continue;
                *size = TPoint(HundredthMmToPoints(width), HundredthMmToPoints(height));
                return true;
            }
            // A PICT is stored high byte first, unlike the metafile. Its 16-bit size is read only
            // to get past it to the frame, whose order is top, left, bottom, right: 10, 20, 110,
            // 220 give 200 by 100 points.
            opened->SetSex(true);
            uint16_t pictureSize;
            int16_t top, left, bottom, right;
            *opened >> pictureSize >> top >> left >> bottom >> right;
            const int32_t width = int32_t{right} - left;
            const int32_t height = int32_t{bottom} - top;
            // An empty or inverted frame gives no usable size, so the loop goes on to the next
            // name.
            if (width >= 1 && height >= 1) {
                *size = TPoint(IntToFixed(width), IntToFixed(height));
                return true;
            }
        } catch (CException* e) {
            e->Release();
        }
    }
    return false;
}

// Height is limited first, then width, each step scaling the other side. For 400 by 200 in 60 by
// 50, the height step gives 100 by 50 and the width step 60 by 30. The second step can only lower
// the height, so the first limit still holds.
TPoint FitObjectSize(TPoint natural, TPoint given) {
    Fixed w = natural.x;
    Fixed h = natural.y;
    const Fixed H = given.y > 0 ? given.y : 0;
    if (H > 0 && h > H) {
        w = MulDivRound(w, H, h);
        h = H;
    }
    const Fixed W = given.x > 0 ? given.x : 0;
    if (W > 0 && w > W) {
        h = MulDivRound(h, W, w);
        w = W;
    }
    return TPoint(w, h);
}

bool ImportOleEmbeddedObject(COleStorage* storage, TToken* result, const CStr* name, TToken* target,
                             TPoint* size, TMessage* message) {
    if (!storage || !target || !result || !name) return false;
    TempRef<CObject> managerHold(gApplication ? gApplication->AcquireOleManager() : nullptr);
    auto* manager = static_cast<COleMgr*>(managerHold.Get());
    // A missing manager throws instead of returning false, so callers have to expect an exception
    // as well as a false answer.
    if (!manager) ThrowError(kStatusServiceMissing);
    COleStorage* object = nullptr;
    try {
        object = storage->OpenSubStorage(*name);
    } catch (CException* e) {
        e->Release();
        return false;
    }
    if (!object) return false;
    TempRef<COleStorage> objectHold(object);

    bool imported = false;
    {
        // This block ends before the picture is tried, so the first temporary file is deleted by
        // the time ImportPresentation makes its own.
        TFileSpec file;
        TTempFileGuard deleteAtEnd(file);
        if (ExtractEmbeddedFile(object, manager, &file))
            imported = ImportFileThroughTranslators(file, result, target, message);
    }
    if (!imported) imported = ImportPresentation(object, manager, result, target, message);
    // The size goes in as the limit and comes out as the result; after a failed import it is left
    // as it was.
    if (imported && size) {
        TPoint natural;
        if (!GetOleEmbeddedObjectSize(object, &natural)) {
            TSizeQueryRecord record;
            record.max = TPoint(kSizeQueryMaximum, kSizeQueryMaximum);
            // An object that does not answer the query leaves these 100 points in place, and they
            // become its natural size.
            record.desired = TPoint(kSizeQueryDefault, kSizeQueryDefault);
            // The block carries the address of the local record, which is how the answer gets back
            // here, so the record has to live until Message returns.
            TValue block(kTypeLayoutRecord, reinterpret_cast<uintptr_t>(&record));
            TMessage query(kMsgDesiredSize, nullptr, 0, 1, kElemLayoutRecord, kEncodeCopy, &block);
            result->Message(&query, kMsgDesiredSize); // what it answers is in the record
            natural = record.desired;
            if (natural.x <= 0) natural.x = kSmallestObjectSide;
            if (natural.y <= 0) natural.y = kSmallestObjectSide;
        }
        *size = FitObjectSize(natural, *size);
    }
    return imported;
}
