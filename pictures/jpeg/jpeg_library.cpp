/*
 * Feeds libjpeg from a stream and turns its fatal errors into a false result. RunStep sets the
 * jump target, libjpeg calls back into the source routines installed beforehand, and ErrorExit
 * returns to that target. The source's position stays just after the bytes handed over, and
 * skipping and restarting both count from it.
 */
#include "pictures/jpeg/jpeg_library.h"

#include "core/kernel/exception.h"
#include "core/kernel/stream.h"

#include <algorithm>

namespace JPEGLibrary {

namespace {

[[noreturn]] void ErrorExit(j_common_ptr info) {
    // The cast holds because the libjpeg record is the first member. The jump target is valid only
    // while RunStep is active, so libjpeg calls that can fail belong inside it.
    longjmp(reinterpret_cast<TErrorManager*>(info->err)->jump, 1);
}

// Warnings are not shown.
void OutputMessage(j_common_ptr) {}

TSource* SourceOf(j_decompress_ptr info) {
    return reinterpret_cast<TSource*>(info->src);
}

void InitSource(j_decompress_ptr info) {
    TSource* source = SourceOf(info);
    // libjpeg calls this when it starts on a header, so a header read again begins at the start of
    // the picture.
    RestartAt(source, 0);
}

// Always succeeds: bytes of the stream, or the end-of-image marker when there are none.
boolean FillInputBuffer(j_decompress_ptr info) {
    TSource* source = SourceOf(info);
    int32_t n = 0;
    try {
        if (source->stream) {
            if (source->stream->GetPos() != source->position)
                source->stream->SetPos(source->position);
            n = source->stream->ReadMax(kSourceBufferSize, source->buffer);
        }
    } catch (CException* e) {
        e->Release();
        n = 0;
    } catch (...) {
        n = 0;
    }
    if (n <= 0) {
        source->base.next_input_byte = source->endOfImage;
        source->base.bytes_in_buffer = sizeof source->endOfImage;
        // The position is not advanced, since these two bytes do not come from the stream.
        source->givingEnd = true;
        return TRUE;
    }
    source->givingEnd = false;
    source->position += n;
    source->base.next_input_byte = source->buffer;
    source->base.bytes_in_buffer = static_cast<size_t>(n);
    return TRUE;
}

void SkipInputData(j_decompress_ptr info, long n) {
    if (n <= 0) return;
    TSource* source = SourceOf(info);
    if (source->givingEnd) return; // nothing beyond the end
    if (static_cast<size_t>(n) <= source->base.bytes_in_buffer) {
        source->base.next_input_byte += n;
        source->base.bytes_in_buffer -= static_cast<size_t>(n);
        return;
    }
    // Past the end the next fill gives the end-of-image marker.
    const int64_t to =
        int64_t(source->position) + (n - static_cast<long>(source->base.bytes_in_buffer));
    // With position 16384 and 100 bytes unread, skipping 1000 restarts at 16384 + 900 = 17284.
    RestartAt(source, static_cast<int32_t>(std::min<int64_t>(to, INT32_MAX)));
}

void TermSource(j_decompress_ptr) {}

} // namespace

jpeg_error_mgr* SetupErrorManager(TErrorManager* manager) {
    jpeg_error_mgr* base = jpeg_std_error(&manager->base);
    base->error_exit = ErrorExit;
    base->output_message = OutputMessage;
    return base;
}

bool RunStep(TErrorManager* manager, void (*step)(void* context), void* context) {
    // The first pass gives 0 and runs the step; the jump from ErrorExit arrives here again with 1.
    if (setjmp(manager->jump)) return false;
    step(context);
    return true;
}

void InstallSource(j_decompress_ptr info, TSource* source, TStream* stream) {
    source->base = jpeg_source_mgr{};
    source->base.init_source = InitSource;
    source->base.fill_input_buffer = FillInputBuffer;
    source->base.skip_input_data = SkipInputData;
    source->base.resync_to_restart = jpeg_resync_to_restart;
    source->base.term_source = TermSource;
    source->stream = stream;
    RestartAt(source, 0);
    info->src = &source->base;
}

int32_t NextUnreadPosition(const TSource* source) {
    if (source->givingEnd) return source->position;
    // Position 16384 with 100 bytes unread gives 16284.
    return source->position - static_cast<int32_t>(source->base.bytes_in_buffer);
}

void RestartAt(TSource* source, int32_t position) {
    source->givingEnd = false;
    source->position = position;
    source->base.next_input_byte = nullptr;
    source->base.bytes_in_buffer = 0;
}

uint8_t NextByte(j_decompress_ptr info) {
    if (info->src->bytes_in_buffer == 0) info->src->fill_input_buffer(info);
    // The fill routine always supplies at least one byte, so the count cannot wrap below zero.
    --info->src->bytes_in_buffer;
    return *info->src->next_input_byte++;
}

void SkipBytes(j_decompress_ptr info, long n) {
    info->src->skip_input_data(info, n);
}

} // namespace JPEGLibrary
