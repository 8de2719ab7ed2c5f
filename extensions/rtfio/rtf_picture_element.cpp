// Making the pictures of RTF floating-object ranges.
#include "extensions/rtfio/rtf_picture_element.h"

#include "core/kernel/exception.h"
#include "core/kernel/object.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/streams/stream_kinds.h"
#include "extensions/rtfio/hex_sub_stream.h"
#include "extensions/rtfio/rtf_ranges.h"
#include "transfer/elements/picture_element.h"
#include "transfer/files/file_spec.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The buffer grows by at most this much per read, so its size follows the bytes delivered and not
// the window's length.
constexpr int32_t kDecodeChunk = 0x10000;

// The picture's bytes: the window itself when binary, else its hex digits decoded (at most half
// the window). Null when there are none.
TStream* PictureBytes(TStream* input, bool binary, int32_t start, int32_t end) {
    if (!input || start < 0 || end <= start) return nullptr;
    const int32_t length = end - start;
    TSubStream window(input, false, false, start, length);
    TempRef<TStream> source;
    if (!binary) source.Attach(new CHexSubStream(input, false, false, start, length));
    TStream& from = binary ? static_cast<TStream&>(window) : *source.Get();
    std::vector<uint8_t> bytes;
    // For hex this is an upper bound: a window of 100 digits allows 51 bytes, and the loop ends
    // when the stream gives no more.
    const int32_t most = binary ? length : length / 2 + 1;
    int32_t at = 0;
    while (at < most) {
        const int32_t count = std::min(kDecodeChunk, most - at);
        bytes.resize(size_t(at) + size_t(count));
        const int32_t got = from.BSRead(count, at, bytes.data() + at);
        if (got <= 0) break;
        // A short read advances by what came. The next resize starts from there, and only the
        // first `at` bytes are copied out.
        at += got;
    }
    if (at <= 0) return nullptr;
    auto* stream = new TBufferStream(at, false);
    std::memcpy(stream->Buffer(nullptr), bytes.data(), size_t(at));
    return stream;
}

} // namespace

TStream* RtfPictureData(TStream* input, const TRTFPictureProperties& picture, int32_t dataStart,
                        int32_t dataEnd) {
    // The kind is checked first, so data of a kind that is not converted are never read.
    const uint32_t type = RtfPictureFileType(picture.kind);
    if (type == 0) return nullptr;
    TStream* data = PictureBytes(input, picture.binary, dataStart, dataEnd);
    if (data) data->SetTextType(type);
    return data;
}

int32_t MakeRtfPictureElement(const TRTFPictureSource& source, const TRTFPictureProperties& picture,
                              int32_t dataStart, int32_t dataEnd, const std::u16string& linkedName,
                              TValue* out) {
    CObject* made = nullptr;
    TValue token;
    int32_t status = 0;
    if (picture.kind == kRtfPictureKindLinkedFile) {
        // Only a file beside an RTF file is ever read, and only as a picture.
        TFileSpec file;
        // Without a source file the lookup is not even tried, and the element is made with a null
        // file.
        const bool found = source.fromFile && FindLinkedPicture(source.folder, linkedName, &file);
        status = MakeLinkedPictureElement(source.document, found ? &file : nullptr, &token, &made);
    } else {
        TempRef<TStream> data;
        // On a CException `data` stays empty, so MakePictureElement still runs, with a null
        // stream. Exceptions of other types pass to the caller.
        try {
            data.Attach(RtfPictureData(source.input, picture, dataStart, dataEnd));
        } catch (CException* e) {
            // Data that cannot be read make an empty picture.
            e->Release();
        }
        status = MakePictureElement(source.document, data.Get(), &token, &made);
    }
    // Only the token is handed out, so the element's reference is given up before the status is
    // tested, on success and failure alike.
    if (made) made->Release();
    // Only negative values are failures. A positive status is answered as 0, with `out` set.
    if (status < 0) {
        *out = TValue();
        return status;
    }
    *out = token;
    return 0;
}
