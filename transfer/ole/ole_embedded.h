// OLE objects embedded in documents (storages inside their compound file) made into objects of
// the program: the object's own data (its OLE 1 native data, or else the whole storage as a
// compound file) goes into a temporary file "EmbObj" that the import translators make a
// component of; when that fails, the object's stored picture (a metafile or a PICT, through a
// temporary file "ScreenRep") is imported instead. The size at which it is placed comes from the
// picture's header, or from the imported object. The temporary files are deleted on every path.
#pragma once

#include "core/numeric/fixed_geometry.h"

#include <cstdint>

class COleStorage;
class CStr;
class TMessage;
class TStream;
class TToken;

// The elements of an object storage (the first character is a control byte).
inline constexpr char kOleNativeStreamName[] = "\x01Ole10Native";
inline constexpr char kOleMetafileStreamName[] = "\x03META";
inline constexpr char kOlePrintMetafileStreamName[] = "\x03PRINT";
inline constexpr char kOlePictStreamName[] = "\x03PICT";
inline constexpr char kOlePrintPictStreamName[] = "\x03PRNTPICT";
inline constexpr char kEmbeddedObjectFileName[] = "EmbObj";
inline constexpr char kScreenRepresentationFileName[] = "ScreenRep";

// A metafile's size is counted in 16-bit words; more than this is refused.
constexpr uint32_t kMaxMetafileWords = 0x3FFFFFFF;
// The smallest metafile (its header and an end record), and the header of a metafile picture
// before it.
constexpr uint32_t kMinMetafileBytes = 20;
constexpr int32_t kMetafilePictHeaderBytes = 8;
constexpr int32_t kPictFileHeaderBytes = 512;
// A memory metafile with a 9-word header, as its first 32 bits read low byte first.
constexpr uint32_t kMemoryMetafileStart = 0x00090001;
// Hundredths of a millimetre per 100 points.
constexpr int32_t kHundredthMmPer100Points = 3528;
// The size query to an imported object, and the sizes it starts from.
constexpr uint32_t kMsgDesiredSize = 0x65054;
constexpr uint32_t kElemLayoutRecord = 0x65137;
constexpr uint32_t kTypeLayoutRecord = 0xAE050;
constexpr Fixed kSizeQueryMaximum = 0x1F400000; // 8000 points
constexpr Fixed kSizeQueryDefault = 0x640000;   // 100 points
constexpr Fixed kSmallestObjectSide = 0x140000; // 20 points
// What the import asks the translators for.
constexpr uint16_t kEmbeddedImportFlags = 0x4080; // a file as source, a token as target
constexpr uint32_t kEmbeddedImportTargetType = 0x1454842;
constexpr uint32_t kTypeClassTag = 0x3E800;
constexpr uint32_t kTypeTranslateFlags = 0x34080;
constexpr int16_t kTempFilePermission = 51; // read and write, exclusive

// Imports the object storage `name` inside storage for target; result becomes the imported
// object's token; when size is given, the object's natural size is fitted into it (only
// shrinking, keeping the proportions; 0 × 0 keeps it). True on success.
bool ImportOleEmbeddedObject(COleStorage* storage, TToken* result, const CStr* name, TToken* target,
                             TPoint* size, TMessage* message);
// The object's size in points (16.16) from its presentation; false when none gives one.
bool GetOleEmbeddedObjectSize(COleStorage* object, TPoint* size);
// Whether a stream at the start of a metafile picture (low byte first) begins a memory
// metafile in anisotropic mapping; the stream stands at the metafile afterwards.
bool ReadMetaFilePictHeader(TStream& stream);
// Fits the natural size (w, h) into the given one (a side not above 0 gives no limit).
TPoint FitObjectSize(TPoint natural, TPoint given);
