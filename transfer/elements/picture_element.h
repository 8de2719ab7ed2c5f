// Components made in a receiving document from imported data, shared by the import filters of
// other programs' documents: a component of any class from a value, a picture component from
// picture bytes, and the picture file a document links to, looked for the safe way.
#pragma once

#include <cstdint>
#include <string>

class CObject;
class TFileSpec;
class TStream;
class TValue;

constexpr uint32_t kCPictContentsClass = 0x170C842;
// What a maker answers when it made nothing.
constexpr int32_t kStatusElementNotMade = static_cast<int32_t>(0x8003B038);
// The largest linked picture file that is read.
constexpr int64_t kLargestLinkedPictureBytes = int64_t{64} << 20;

// Makes a component of the class in the document's component list, initialised from the data
// (which is not copied: the caller holds it); answers its token in `out` and the made object
// with a reference in `made`, or kStatusElementNotMade.
int32_t MakeComponentElement(CObject* document, uint32_t classTag, const TValue* data, TValue* out,
                             CObject** made);
// Deletes a component made that way again (one its maker could not finish), so that no
// orphan stays in the document's component list; the caller keeps its reference.
void DeleteComponentElement(CObject* made);
// Makes a picture component from the stream's picture (the stream's data type says its kind),
// or an empty one without a stream or when the picture refuses the data; answers as above.
int32_t MakePictureElement(CObject* document, TStream* data, TValue* out, CObject** made);
// Makes a picture component from a picture file (found by FindLinkedPicture), or an empty one
// without a file or when the file does not become a picture; answers as above.
int32_t MakeLinkedPictureElement(CObject* document, const TFileSpec* file, TValue* out,
                                 CObject** made);

// The picture file that a document in `folder` links to by `name`: only a name relative to the
// folder (a full path is looked for by its last name only), never a URL, a command or a name
// that leads out of the folder; only a regular file of at most kLargestLinkedPictureBytes with
// the extension of a picture kind. False when there is no such file.
bool FindLinkedPicture(const std::string& folder, const std::u16string& name, TFileSpec* file);

// The last name of a linked name in Windows or Unix form ("C:\a\b.png" gives "b.png").
std::u16string LinkedNameOnly(const std::u16string& name);
