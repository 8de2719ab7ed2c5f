// The document services of the two text style groups: the character or paragraph styles of any
// document of the document chain, for the style palettes and scripting.
#pragma once

#include <cstdint>

class CDocuServiceMgr;
struct TDocuServicePB;

// The services are known by the classes of their styles.
constexpr uint32_t kCharStylesDocuServiceId = 0x1474042;
constexpr uint32_t kParaStylesDocuServiceId = 0x1475042;
// The group codes of the tokens the services set: the group's code with the chain bit.
constexpr uint32_t kDocuServiceGroupBit = 0x2000000;
constexpr uint32_t kCharStylesDocuServiceCode = 0x3000000;
constexpr uint32_t kParaStylesDocuServiceCode = 0x7000000;

// Operation 0 sets the token to the group of the chain document's text style sheet, operation 1
// makes that group's hierarchy subset; any other operation answers its code minus 1.
int32_t CharStylesDocuServiceCallback(int32_t operation, TDocuServicePB* pb);
int32_t ParaStylesDocuServiceCallback(int32_t operation, TDocuServicePB* pb);

// The program's managers of the two services.
CDocuServiceMgr& CharStylesDocuServiceMgr();
CDocuServiceMgr& ParaStylesDocuServiceMgr();
