// The pictures behind a Word 97 document's floating objects: an inline picture (its PICF
// header in the "Data" stream and the metafile, drawing records or link that follow it) and
// the picture a picture frame of the drawing shows, each read into a stream with the object's
// size; the picture component made from such a picture in the receiving document (through
// the import filters' shared makers); and the component of an embedded object, imported from
// its storage in the document's object pool.
#pragma once

#include "transfer/elements/picture_element.h"

#include <cstdint>
#include <string>

class CObject;
class TStream;
class TValue;

namespace Word97 {

class TWord97HeaderHandler;

constexpr uint32_t kPicfBytes = 68;
// A metafile's data start this far past the PICF, whatever its cbHeader says.
constexpr uint32_t kPicfMetafileSkip = 66;
// Mapping modes of a PICF.
constexpr uint16_t kPicfMetafile = 8;
constexpr uint16_t kPicfLinked = 94;
constexpr uint16_t kPicfLinkedToo = 102;
constexpr uint16_t kPicfEmpty = 98;
constexpr uint16_t kPicfEmptyToo = 99;
constexpr uint16_t kPicfDrawing = 100;
constexpr uint32_t kTypeClassTagValue = 0x3E800;
// A side of a shape without an anchor, in twips (10 pt).
constexpr int32_t kUnanchoredShapeTwips = 200;
// Options of the request an embedded object is imported with, beside the text import's three:
// a spreadsheet's formulas and its cell formats.
constexpr uint32_t kElemImportFormulas = 0x3A;
constexpr uint32_t kElemImportFormats = 0x4A;

// A picture read for an object: its bytes (null for an empty picture) and its size.
struct TWord97Picture {
    TWord97Picture() = default;
    TWord97Picture(const TWord97Picture&) = delete;
    TWord97Picture& operator=(const TWord97Picture&) = delete;
    ~TWord97Picture();

    int32_t status = 0;        // 0, or the not-made status when there is no picture to make
    TStream* stream = nullptr; // one reference
    bool highByteFirst = false;
    int32_t width = 0, height = 0; // 16.16 points
    // A linked picture: its file, found beside the document, or else (the file missing or
    // refused) only its name.
    bool linked = false;
    std::string linkedFile;
    std::u16string linkedName;
};

// The inline picture whose PICF lies at fcPic in "Data".
void ReadInlinePicture(const TWord97HeaderHandler& reader, uint32_t fcPic, TWord97Picture* out);
// The picture of a picture frame, sized by its anchor in the main text's (story kind 0) or
// the headers' table.
void ReadShapePicture(const TWord97HeaderHandler& reader, int kind, uint32_t shapeId,
                      TWord97Picture* out);
// The size of a shape from its anchor: 10 pt by 10 pt without one.
void ShapeSize(const TWord97HeaderHandler& reader, int kind, uint32_t shapeId, int32_t* width,
               int32_t* height);

// The height (16.16 points) of the object a picture (1) or drawn-object (8) character of the
// story kind shows, for the line height of its paragraph: an inline picture's goal height as
// scaled, an embedded object's (fcPic its id) from its presentation in the object pool, a
// shape's anchor height; 0 for other characters and for what cannot be found.
int32_t ObjectHeight(TWord97HeaderHandler& reader, int kind, char16_t c, int32_t cp, uint32_t fcPic,
                     bool ole);

// The name of embedded object `id`'s storage in the object pool: "_" and the id in decimal.
std::u16string EmbeddedObjectName(uint32_t id);

// Makes the component of embedded object `id` from its storage in the document's object pool,
// through the import translators (or else its presentation picture), with the reader's import
// options; answers 0 with its token in `out`, the made object with a reference in `made` and
// its size (16.16 points), or kStatusNotMade without a compound file, without the pool or when
// nothing takes the object.
int32_t MakeEmbeddedObject(TWord97HeaderHandler& reader, uint32_t id, TValue* out, CObject** made,
                           int32_t* width, int32_t* height);

// Makes the picture component of a picture read for an object (from its stream, or an empty one;
// a linked picture whose file was found gets the file's data); answers its token in `out` and
// the made object with a reference in `made`, or the not-made status.
int32_t MakeObjectPicture(CObject* document, const TWord97Picture& picture, TValue* out,
                          CObject** made);

} // namespace Word97
