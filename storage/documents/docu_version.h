// The version stamps of document containers: one object per code name that records the format
// the contents are in, the code version that last wrote them and every code version that ever
// wrote them. Readers everywhere decide their compatibility repairs from these.
#pragma once

#include <cstdint>

#include "core/numeric/code_version.h"

class CItemContainer;

// The stored names of the stamp object's values.
constexpr const char* kStampCodeNameProperty = "Varnholtia:CodeName";
constexpr const char* kStampCodeKindProperty = "Varnholtia:CodeKind";
constexpr const char* kStampDocuVersionProperty = "Varnholtia:DocuVersion";
constexpr const char* kStamp7BitAsciiType = "Varnholtia:7BitASCII:Type";
constexpr const char* kStampDocuVersionType = "Varnholtia:DocuVersion:Type";

// The version record: format major and minor, the last code version, then the history.
constexpr int32_t kStampLastVersionOffset = 2;
constexpr int32_t kStampHistoryOffset = 8;
constexpr int32_t kStampEntrySize = 6;

// The highest format major this program reads.
constexpr int kHighestReadableMajor = 4;
// Opening refuses a container without a stamp, and one whose format is too new.
constexpr int32_t kStatusNoDocuVersion = static_cast<int32_t>(0x81451068);
constexpr int32_t kStatusDocuTooNew = static_cast<int32_t>(0x81451078);

// The format bytes of the code name's stamp: true when the stamp exists and its record holds
// them; both outputs are 0 otherwise. A container that is no container file has no stamps.
bool GetDocuVersion(CItemContainer* container, const char* codeName, int* major, int* minor);
// The code version that last wrote the stamp: true when the record holds it, else the version
// is cleared.
bool GetDocuLastCodeVersion(CItemContainer* container, const char* codeName,
                            TCodeVersion* version);
// Whether a history entry lies between `from` and `to`, both included.
bool IsDocuTouchedByCodeVersion(CItemContainer* container, const char* codeName,
                                const TCodeVersion& from, const TCodeVersion& to);
// Writes the code name's stamp: the format and the code version; the version joins the
// history unless it is among the entries before the last one. A stamp that already says
// exactly this is left as it is.
void WriteDocuVersion(CItemContainer* container, const char* codeName,
                      const TCodeVersion& version, int major, int minor);
// The check when a document container is opened: throws kStatusNoDocuVersion without the
// product's stamp, kStatusDocuTooNew for a major above what this program reads.
void CheckDocuVersionOnOpen(CItemContainer* container, const char* codeName);
