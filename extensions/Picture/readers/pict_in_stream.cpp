/*
 * Serves reads and length queries from a real stream that is borrowed from the picture reader on
 * first need and then held until the lazy stream ends. The link's access keeps the reader from
 * being disposed meanwhile, and its check of the picture type refuses a first read once the
 * component shows another type.
 */
#include "extensions/Picture/readers/pict_in_stream.h"

#include "core/kernel/exception.h"
#include "extensions/Picture/component/pict_contents.h"
#include "extensions/Picture/component/pict_module.h"

TPictReaderLink::TPictReaderLink(CPictReader* reader, CPictContents* component, int16_t arg)
    : contents(component), argument(arg), held(reader ? reader->AcquireAccess() : nullptr) {
    if (contents) {
        // Reached only after held has its access, so a refused access throws before a reference to
        // the contents is taken.
        contents->AddRef();
        pictType = contents->PictType();
    }
    if (CPictModule::sPictModule) CPictModule::sPictModule->CacheReader(held.Get());
}

TPictReaderLink::~TPictReaderLink() {
    if (CPictModule::sPictModule) CPictModule::sPictModule->UncacheReader(held.Get());
    if (contents) contents->Release();
}

CPictReader* TPictReaderLink::Reader() const {
    if (contents && contents->PictType() != pictType) return nullptr;
    (void)argument;
    return held.Get();
}

TPictInStream::TPictInStream(CPictReader* reader, CPictContents* contents, int32_t bufferSize)
    : TStream(bufferSize), link(reader, contents, 1) {
    flags = uint16_t(flags | kStreamLazyPicture);
}

TPictInStream::~TPictInStream() {
    if (real) real->Release();
}

TStream* TPictInStream::TakeRealStream() {
    if (real) {
        real->AddRef();
        return real;
    }
    CPictReader* reader = link.Reader();
    if (!reader) ThrowError(kStatusPictNoData);
    TTempPictReader access(reader->AcquireAccess());
    TTempPRStream taken(reader);
    TStream* s = taken.Stream();
    const int32_t now = s->EoF();
    if (lengthKnown && now != length) ThrowError(kStatusPictNoData);
    length = now;
    lengthKnown = true;
    // Three references are added: one for the reader's list, one for real and one for the caller.
    // The one that taken holds goes back to the reader.
    reader->AddHandedOutStream(s);
    s->AddRef();
    real = s;
    s->AddRef();
    return s;
}

int32_t TPictInStream::BSRead(int32_t count, int32_t position, void* destination) {
    if (count <= 0) return 0;
    TStream* s = TakeRealStream();
    try {
        // The reader may keep and lend this same stream, so the position is set anew for each
        // read.
        s->SetPos(position);
        const int32_t got = s->ReadMax(count, destination);
        s->Release();
        return got;
    } catch (...) {
        s->Release();
        throw;
    }
}

int32_t TPictInStream::BSEoF() {
    if (!lengthKnown) TakeRealStream()->Release();
    return length;
}
