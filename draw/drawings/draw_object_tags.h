// The tags of the properties every drawing object has, and the value types of their answers:
// shared by the tools that answer them and the selection that asks them of many objects.
#pragma once

#include <cstdint>

constexpr uint32_t kPropObjName = 0x0007D01A;
constexpr uint32_t kPropObjClass = 0x0007D08A;
constexpr uint32_t kPropObjKind = 0x014E824A;
constexpr uint32_t kPropObjPositionRect = 0x0007D0BA;
constexpr uint32_t kPropObjCentreX = 0x0007D1CA;
constexpr uint32_t kPropObjCentreY = 0x0007D1DA;
constexpr uint32_t kPropObjPosLeft = 0x0007D30A;
constexpr uint32_t kPropObjPosRight = 0x0007D31A;
constexpr uint32_t kPropObjPosTop = 0x0007D32A;
constexpr uint32_t kPropObjPosBottom = 0x0007D33A;
constexpr uint32_t kPropObjScaleX = 0x0007D20A;
constexpr uint32_t kPropObjScaleY = 0x0007D21A;
constexpr uint32_t kPropObjRotation = 0x0007D25A;
constexpr uint32_t kPropObjSkewAngleX = 0x0007D36A;
constexpr uint32_t kPropObjSkewAngleY = 0x0007D37A;
constexpr uint32_t kPropObjSkewX = 0x0007D3FA;
constexpr uint32_t kPropObjSkewY = 0x0007D40A;
constexpr uint32_t kPropObjOpacity = 0x0007D42A;
constexpr uint32_t kPropObjMasterMode = 0x0145184A;
constexpr uint32_t kPropObjMasterLock = 0x0146085A;
constexpr uint32_t kPropObjMasterCopy = 0x0146086A;
constexpr uint32_t kPropObjPrints = 0x014E81BA;
constexpr uint32_t kPropObjExtWidth = 0x0146089A;
constexpr uint32_t kPropObjExtHeight = 0x014608AA;
constexpr uint32_t kPropObjExtLeft = 0x0146094A;
constexpr uint32_t kPropObjExtTop = 0x0146095A;
constexpr uint32_t kPropObjExtRight = 0x0146096A;
constexpr uint32_t kPropObjExtBottom = 0x0146097A;
constexpr uint32_t kPropObjComponent = 0x014608BA;
constexpr uint32_t kPropObjNothing = 0x014E821A;

// The properties that transform an object: its scales, rotation, skews and matrix. A group
// has no transformation of its own: each of these changes its members by the value given.
inline bool IsObjectTransformTag(uint32_t tag) {
    switch (tag) {
    case kPropObjScaleX:
    case kPropObjScaleY:
    case kPropObjRotation:
    case kPropObjSkewAngleX:
    case kPropObjSkewAngleY:
    case 0x0007D38A: // the matrix
    case kPropObjSkewX:
    case kPropObjSkewY:
        return true;
    default:
        return false;
    }
}

constexpr uint32_t kTypeCoordX = 0x014A4000;
constexpr uint32_t kTypeCoordY = 0x014A4800;
constexpr uint32_t kTypeScale = 0x000B6000;
constexpr uint32_t kTypeAngleValue = 0x01495800;
// A wedge's or an arc's start angle and the angle it spans.
constexpr uint32_t kPropStartAngle = 0x014EA01A;
constexpr uint32_t kPropArcAngle = 0x014EA02A;
