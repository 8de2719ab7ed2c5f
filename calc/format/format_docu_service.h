// The document service of value formats: the format list of any document of the document
// chain, for the user interface and scripting.
#pragma once

#include <cstdint>

class CDocuServiceMgr;
struct TDocuServicePB;

constexpr uint32_t kFormatDocuServiceId = 0x146E817;
// The part code datum of the format-list tokens the service sets, and the flags of the lists it
// makes.
constexpr int32_t kFormatDocuServiceListCode = 0x3000000;

// Operation 1 makes the list of the chain document's formats (CFormatList::CreateFormatList),
// operation 0 sets the token to the document's format list; any other operation answers its
// code minus 1.
int32_t FormatDocuServiceProc(int32_t operation, TDocuServicePB* pb);

// The program's manager of the service.
CDocuServiceMgr& FormatDocuServiceMgr();
