/*
 * Keeps a chart's three-dimensional view as three angles plus a matrix built from them, and
 * repairs values that a projection could not work with. The angles are the source: a further
 * rotation is composed from them and turned back into angles, and the matrix is then rebuilt.
 * After AddRotateAnyScaler the two can differ by up to half a degree, as the matrix comes from
 * rounded angles. Reading from storage, SetScales and the properties handled here end in
 * MakeSound, while SetRotate and the inline setters store what they are given.
 */
#include "extensions/Chartwork/drawing/view_3d_param.h"

#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/value.h"
#include "core/numeric/float_helpers.h"
#include "core/persistence/cluster.h"
#include "extensions/Chartwork/model/prop_readers.h"

#include <cmath>
#include <cstdint>

namespace {

constexpr uint16_t kView3DClassFlags = 3;
constexpr int kView3DVersion = 0;
// A rotation's elements lie in [-1, 1]; rounding may pass that by a little.
constexpr double kRotationElementLimit = 1.0 + 1e-9;

// Handed to the class list in RegisterClass as the maker of an object from a stored item; the
// caller receives a plain new object.
CObject* MakeStoredView3DParam(const RItem& item, TClassInstanceSize size) {
    return new CGView3DParam(item, size);
}

bool Finite(double v) {
    return std::isfinite(v);
}
bool Finite(const TGVector& v) {
    return Finite(v.x) && Finite(v.y) && Finite(v.z);
}

// A range test on the nine elements: 1.0000000005 passes as rounding, while 1.01 or a NaN fails
// and makes MakeSound rebuild the matrix.
bool IsRotation(const TGMatrix& m) {
    for (double e : {m.m00, m.m01, m.m02, m.m10, m.m11, m.m12, m.m20, m.m21, m.m22})
        if (!Finite(e) || std::fabs(e) > kRotationElementLimit) return false;
    return true;
}

// Goes by value1 of the clone block: 0 and kClonePurposePiece pass, any other value throws.
void CheckCloneClass(const TClonePB* pb) {
    if (pb->value1 != 0 && pb->value1 != kClonePurposePiece) ThrowError(kStatusView3DCloneRefused);
}

void AddDouble(TValue* out, double d) {
    out->AddToList(kTypeDouble, &d, sizeof d, false, true);
}

} // namespace

TClass CGView3DParam::sClass(kCGView3DParamClassTag, kCObjectClassTag, kView3DVersion,
                             &CGView3DParam::RegisterClass);

void CGView3DParam::RegisterClass() {
    const int32_t c = gClassList->RegisterClass(&sClass, kView3DClassFlags, sizeof(CGView3DParam),
                                                &MakeStoredView3DParam);
    // Each row ties a tag to a member's type and offset, so the type must match the member: the
    // 16.16 offsets go as kTypeFixed, the flags as one byte.
    const TClassField fields[] = {
        {kCgFieldLight, kTypeCGVector, VL_FIELD_OFFSET(CGView3DParam, light)},
        {kCgFieldViewpoint, kTypeCGVector, VL_FIELD_OFFSET(CGView3DParam, viewpoint)},
        {kCgFieldViewFlags, kTypeUInt8, VL_FIELD_OFFSET(CGView3DParam, flags)},
        {kCgFieldXScale, kTypeDouble, VL_FIELD_OFFSET(CGView3DParam, xScale)},
        {kCgFieldYScale, kTypeDouble, VL_FIELD_OFFSET(CGView3DParam, yScale)},
        {kCgFieldXOffset, kTypeFixed, VL_FIELD_OFFSET(CGView3DParam, xOffset)},
        {kCgFieldYOffset, kTypeFixed, VL_FIELD_OFFSET(CGView3DParam, yOffset)},
        {kCgFieldMinViewpointDistance, kTypeDouble,
         VL_FIELD_OFFSET(CGView3DParam, minViewpointDistance)},
        {kCgFieldRotX, kTypeDouble, VL_FIELD_OFFSET(CGView3DParam, rotX)},
        {kCgFieldRotY, kTypeDouble, VL_FIELD_OFFSET(CGView3DParam, rotY)},
        {kCgFieldRotZ, kTypeDouble, VL_FIELD_OFFSET(CGView3DParam, rotZ)},
        {kCgFieldRotation, kTypeGMatrix, VL_FIELD_OFFSET(CGView3DParam, rotation)},
    };
    gClassList->AddFields(c, fields);
}

CGView3DParam::CGView3DParam(const CObject* owner) : CObject(owner) {
    rotX = rotY = rotZ = 0;
    rotation.SetRot(0, 0, 0);
    ResetLight();
    ResetPerspective();
    // Set after ResetLight, which only adds the lighting bit 0x02; the default 0x0F contains that
    // bit, so lighting stays on.
    flags = kView3DDefaultFlags;
    xScale = yScale = 1.0;
    xOffset = yOffset = 0;
}

// The member initialisers in the class run after the base constructor, so the object starts from
// the default view.
CGView3DParam::CGView3DParam(const RItem& item, TClassInstanceSize size) : CObject(item, size) {}

CGView3DParam::~CGView3DParam() = default;

// The CObject part is not assigned, so the target keeps its own base state. Clone relies on this
// operator, so a new field has to be added here too.
CGView3DParam& CGView3DParam::operator=(const CGView3DParam& o) {
    light = o.light;
    viewpoint = o.viewpoint;
    flags = o.flags;
    xScale = o.xScale;
    yScale = o.yScale;
    xOffset = o.xOffset;
    yOffset = o.yOffset;
    minViewpointDistance = o.minViewpointDistance;
    rotX = o.rotX;
    rotY = o.rotY;
    rotZ = o.rotZ;
    rotation = o.rotation;
    return *this;
}

void CGView3DParam::ResetLight() {
    light = kView3DDefaultLight;
    flags |= kView3DLighting;
}

void CGView3DParam::ResetPerspective() {
    viewpoint = {0.0, 0.0, kView3DDefaultDistance};
    minViewpointDistance = kView3DDefaultDistance;
}

void CGView3DParam::SetRotate(const double& x, const double& y, const double& z) {
    rotX = x, rotY = y, rotZ = z;
    rotation.SetRot(rotX, rotY, rotZ);
}

// Starts from the angles, not from the stored matrix, which may hold rounded angles. Rounding
// therefore does not build up over many small turns.
void CGView3DParam::AddRotate(const double& dx, const double& dy, const double& dz) {
    TGMatrix m, current;
    m.SetRot(dx, dy, dz);
    current.SetRot(rotX, rotY, rotZ);
    m.MMul(current);
    m.GetRot(&rotX, &rotY, &rotZ);
    rotation.SetRot(rotX, rotY, rotZ);
}

void CGView3DParam::AddRotateAnyScaler(TGVector* axis, const double& angle) {
    // d is the axis's length within the y-z plane and l its full length: (3, 0, 4) gives d = 4 and
    // l = 5. Squares that overflow make l infinite, and the method returns below with nothing
    // changed.
    const double d = std::sqrt(axis->y * axis->y + axis->z * axis->z);
    const double l = std::sqrt(axis->x * axis->x + d * d);
    if (!(l > 0) || !Finite(l)) return; // no axis: no rotation
    TGMatrix rx, rxT;                   // identities unless the axis leaves the x axis
    if (d > 0) {
        const double c = axis->z / d, s = axis->y / d;
        // For the axis (0, 3, 4), d is 5, c is 0.8 and s is 0.6. An axis along x has d = 0;
        // skipping this block then avoids the division by zero.
        rx.m11 = c, rx.m12 = -s, rx.m21 = s, rx.m22 = c;
        rxT = rx;
        rxT.m12 = s, rxT.m21 = -s;
    }
    const double c2 = d / l, s2 = axis->x / l;
    TGMatrix ry;
    ry.m00 = c2, ry.m02 = -s2, ry.m20 = s2, ry.m22 = c2;
    TGMatrix ryT = ry;
    ryT.m02 = s2, ryT.m20 = -s2;
    TGMatrix rz, current;
    rz.SetRot(0, 0, angle);
    current.SetRot(rotX, rotY, rotZ);
    // The factors around rz are two matrices and their transposes, which are their inverses. With
    // an angle of 0 they cancel, and only the current rotation remains. Matrix products do not
    // commute, so the order matters.
    TGMatrix m = rx;
    m.MMul(ryT);
    m.MMul(rz);
    m.MMul(ry);
    m.MMul(rxT);
    m.MMul(current);
    m.GetRot(&rotX, &rotY, &rotZ);
    // Only the copies are rounded: an angle of 29.6 stays 29.6 in its field while the matrix is
    // built with 30.
    double sx = rotX, sy = rotY, sz = rotZ;
    Snap(&sx), Snap(&sy), Snap(&sz);
    rotation.SetRot(sx, sy, sz);
}

// Works from the three angles and does not read the stored matrix.
TGMatrix* CGView3DParam::GetInversMatrix(TGMatrix* out) const {
    out->SetInversRot(rotX, rotY, rotZ);
    return out;
}

// With a least distance of 500, d = 400 gives 500 and d = 800 gives 800; a NaN fails the
// comparison and gives the least distance. The least distance itself does not change.
void CGView3DParam::SetTempMinVPDistance(const double& d) {
    viewpoint.z = d > minViewpointDistance ? d : minViewpointDistance;
}

void CGView3DParam::SetScales(double x, double y) {
    xScale = x;
    yScale = y;
    MakeSound();
}

// 44.5 becomes 45 and -44.5 becomes -44.
void CGView3DParam::Snap(double* angle) {
    *angle = VHFloor(*angle + 0.5);
}

void CGView3DParam::MakeSound() {
    if (!Finite(xScale) || xScale == 0) xScale = 1.0;
    if (!Finite(yScale) || yScale == 0) yScale = 1.0;
    if (!Finite(light)) light = kView3DDefaultLight;
    // The eye and the least distance are reset together: an eye at (10, 20, -5) loses its x and y
    // as well, and a valid least distance of 300 goes back to 500.
    if (!Finite(minViewpointDistance) || !(minViewpointDistance > 0) || !Finite(viewpoint) ||
        !(viewpoint.z > 0))
        ResetPerspective();
    bool anglesChanged = false;
    for (double* a : {&rotX, &rotY, &rotZ})
        if (!Finite(*a)) *a = 0, anglesChanged = true;
    // An angle replaced by 0 leaves a matrix that still belongs to the old value, so it is rebuilt
    // even when its elements pass the range test.
    if (anglesChanged || !IsRotation(rotation)) rotation.SetRot(rotX, rotY, rotZ);
}

int32_t CGView3DParam::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool) {
    switch (tag) {
    case kCgFieldRotX:
        // The comma operator runs the call first and then yields 0 as the status.
        return AddDouble(out, rotX), 0;
    case kCgFieldRotY:
        return AddDouble(out, rotY), 0;
    case kCgFieldRotZ:
        return AddDouble(out, rotZ), 0;
    case kCgFieldXScale:
        return AddDouble(out, xScale), 0;
    case kCgFieldYScale:
        return AddDouble(out, yScale), 0;
    case kCgFieldMinViewpointDistance:
        return AddDouble(out, minViewpointDistance), 0;
    case kCgFieldLight:
        out->AddToList(kTypeCGVector, &light, sizeof light, false, true);
        return 0;
    case kCgFieldViewpoint:
        out->AddToList(kTypeCGVector, &viewpoint, sizeof viewpoint, false, true);
        return 0;
    case kCgFieldRotation:
        out->AddToList(kTypeGMatrix, &rotation, sizeof rotation, false, true);
        return 0;
    case kCgFieldViewFlags:
        out->AddToList(kTypeUInt8, uintptr_t(flags), true);
        return 0;
    case kCgFieldXOffset:
        // The step through uint32_t keeps a negative offset from being sign-extended in a 64-bit
        // uintptr_t: -65536, which is -1.0 in 16.16, is passed as 0xFFFF0000.
        out->AddToList(kTypeFixed, uintptr_t(uint32_t(xOffset)), true);
        return 0;
    case kCgFieldYOffset:
        out->AddToList(kTypeFixed, uintptr_t(uint32_t(yOffset)), true);
        return 0;
    default:
        return CObject::GetProperty(tag, out, parameter, false);
    }
}

int32_t CGView3DParam::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    int32_t status;
    switch (tag) {
    case kCgFieldRotX:
    case kCgFieldRotY:
    case kCgFieldRotZ: {
        double* a = tag == kCgFieldRotX ? &rotX : (tag == kCgFieldRotY ? &rotY : &rotZ);
        status = ReadPropValue(value, a, nullptr, nullptr);
        // A NaN read here does reach the matrix, but MakeSound below sets the angle to 0 and
        // rebuilds it.
        if (status == kReadChanged) rotation.SetRot(rotX, rotY, rotZ);
        break;
    }
    case kCgFieldXScale:
        status = ReadPropValue(value, &xScale, nullptr, nullptr);
        break;
    case kCgFieldYScale:
        status = ReadPropValue(value, &yScale, nullptr, nullptr);
        break;
    case kCgFieldMinViewpointDistance:
        status = ReadPropValue(value, &minViewpointDistance, nullptr, nullptr);
        break;
    case kCgFieldLight:
        status = ReadPropValue(value, &light);
        break;
    case kCgFieldViewpoint:
        status = ReadPropValue(value, &viewpoint);
        break;
    case kCgFieldViewFlags:
        status = ReadPropValue(value, &flags);
        break;
    case kCgFieldXOffset:
        status = ReadPropValueFixed(value, &xOffset);
        break;
    case kCgFieldYOffset:
        status = ReadPropValueFixed(value, &yOffset);
        break;
    default:
        return CObject::SetProperty(tag, value, parameter);
    }
    // Runs after the read, so a scale set to 0 is stored as 1, while the status stays the one the
    // reader gave.
    MakeSound();
    return status;
}

CObject* CGView3DParam::Clone(TClonePB* pb) {
    if (pb->phase == kClonePassMake) {
        // A result that is already there is kept, and the purpose check is then skipped; the
        // fields are still copied into it below if it is a CGView3DParam.
        if (!pb->result) {
            CheckCloneClass(pb);
            pb->result = new CGView3DParam(pb->destination);
        }
        CObject::Clone(pb);
        auto* target = dynamic_cast<CGView3DParam*>(pb->result);
        if (target && target != this) *target = *this;
        return pb->result;
    }
    if (pb->phase == kClonePassTransfer) {
        CObject::Clone(pb);
        CheckCloneClass(pb);
        return this;
    }
    return CObject::Clone(pb);
}

void CGView3DParam::FlattenExtra(int16_t phase, void* parameterBlock) {
    CObject::FlattenExtra(phase, parameterBlock);
    // Only the read phase repairs the fields, after the base class has done its part; in other
    // phases they stay as they are.
    if (phase == kFlattenReadExtra) MakeSound();
}
