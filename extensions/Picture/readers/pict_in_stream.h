// TPictInStream: a stream over a reader's picture data that takes the reader's real stream only
// when it is first read, through its link to the reader and the picture component. The length
// of the data is learnt once; a real stream of another length later fails.
#pragma once

#include "core/kernel/stream.h"
#include "extensions/Picture/readers/pict_reader.h"

#include <cstdint>

class CPictContents;

// Bit of the stream flags that marks a lazy picture stream.
constexpr uint16_t kStreamLazyPicture = 0x1000;

// How a lazy stream reaches its reader: it holds an access to it, and the component with a
// reference, with the picture type when the link was made.
class TPictReaderLink {
public:
    TPictReaderLink(CPictReader* reader, CPictContents* contents, int16_t argument);
    ~TPictReaderLink();
    TPictReaderLink(const TPictReaderLink&) = delete;
    TPictReaderLink& operator=(const TPictReaderLink&) = delete;

    // The reader while the component still shows the same type of picture, else null.
    CPictReader* Reader() const;

private:
    CPictContents* contents;
    uint32_t pictType = 0;
    int16_t argument;
    TTempPictReader held;
};

class TPictInStream : public TStream {
public:
    TPictInStream(CPictReader* reader, CPictContents* contents, int32_t bufferSize);
    ~TPictInStream() override;

    int32_t BSRead(int32_t count, int32_t position, void* destination) override;
    int32_t BSEoF() override;

private:
    // The real stream with a reference for the caller; throws kStatusPictNoData without a
    // reader and when the data's length has changed.
    TStream* TakeRealStream();

    TPictReaderLink link;
    TStream* real = nullptr;
    int32_t length = 0;
    bool lengthKnown = false;
};
