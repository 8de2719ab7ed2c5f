// The picture a floating-object range of an RTF text makes in the receiving document: from the
// picture's hex digits or binary bytes in the RTF stream, or from the file a linked picture
// names beside the RTF file.
#pragma once

#include "extensions/rtfio/rtf_properties.h"

#include <cstdint>
#include <string>

class CObject;
class TStream;
class TValue;

// Where pictures are made from: the receiving document, the RTF stream (not counted: the text
// access holds both) and, when the RTF came from a file, that file's folder (a system path).
class CRTFStyleSheet;

struct TRTFPictureSource {
    CObject* document = nullptr;
    TStream* input = nullptr;
    bool fromFile = false;
    std::string folder;
    // The style sheet the character formats of table cells come from; null where the reader
    // takes no character formats.
    CRTFStyleSheet* styles = nullptr;
};

// The placeholder text of a picture in its run.
inline constexpr char16_t kRtfPicturePlaceholder[] = u"[floating picture]";

// A new stream of a converted picture's bytes (the window itself when binary, else its hex
// digits decoded) with the file type of its kind; null for a kind that is not converted or a
// window that gives no bytes.
TStream* RtfPictureData(TStream* input, const TRTFPictureProperties& picture, int32_t dataStart,
                        int32_t dataEnd);

// Makes the picture element of a range whose data lie at [dataStart, dataEnd) of the stream
// (or, for a linked picture, in the named file) and sets `out` to its token; a picture that does
// not decode, a kind that is not converted, a missing or refused linked file give an empty
// picture. Answers 0, or the not-made status when the document makes no picture at all (then
// `out` is empty).
int32_t MakeRtfPictureElement(const TRTFPictureSource& source, const TRTFPictureProperties& picture,
                              int32_t dataStart, int32_t dataEnd, const std::u16string& linkedName,
                              TValue* out);
