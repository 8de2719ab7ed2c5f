// CGView3DParam: how a chart is looked at in three dimensions. It keeps the rotation of the
// chart's box as three angles and as their matrix, the light, the eye point of the projection
// with the least distance the view may use, the lighting and colour switches, and the scales
// and offsets that map chart space onto the view. The chart contents stores one; the chart
// focus draws through it. A stored one is outside data: what it reads is made sound (see
// FlattenExtra) before any projection divides by it.
#pragma once

#include "core/kernel/object.h"
#include "extensions/Chartwork/drawing/matrix.h"
#include "extensions/Chartwork/drawing/vectors.h"

#include <cstdint>

constexpr uint32_t kCGView3DParamClassTag = 0x16BC042;

// Field and property tags.
constexpr uint32_t kCgFieldRotX = 0x16BC015;
constexpr uint32_t kCgFieldRotY = 0x16BC025;
constexpr uint32_t kCgFieldRotZ = 0x16BC035;
constexpr uint32_t kCgFieldRotation = 0x16BC045;
constexpr uint32_t kCgFieldLight = 0x16BC055;
constexpr uint32_t kCgFieldViewpoint = 0x16BC065;
constexpr uint32_t kCgFieldViewFlags = 0x16BC075;
constexpr uint32_t kCgFieldXScale = 0x16BC0C5;
constexpr uint32_t kCgFieldYScale = 0x16BC0D5;
constexpr uint32_t kCgFieldXOffset = 0x16BC0E5;
constexpr uint32_t kCgFieldYOffset = 0x16BC0F5;
constexpr uint32_t kCgFieldMinViewpointDistance = 0x16BC105;

// Bits of the flags: cut surfaces in the black style, lighting, the soft shading curve, the
// bottom-colour switch, and a box being drawn (clear at rest).
constexpr uint8_t kView3DCutBlack = 0x01;
constexpr uint8_t kView3DLighting = 0x02;
constexpr uint8_t kView3DSoftShading = 0x04;
constexpr uint8_t kView3DBottomColor = 0x08;
constexpr uint8_t kView3DDrawingBox = 0x10;
constexpr uint8_t kView3DDefaultFlags = 0x0F;

constexpr double kView3DDefaultDistance = 500.0;
constexpr TGVector kView3DDefaultLight{200.0, 150.0, 200.0};

constexpr int32_t kStatusView3DCloneRefused = static_cast<int32_t>(0x80050818);

// The chart's 3D settings beside its rotation, as properties of the chart: the eye point's x and
// y, its distance, and the light's x, y and z (16-bit whole values when read).
constexpr uint32_t kPropCgViewpointX = 0x16A89AA;
constexpr uint32_t kPropCgViewpointY = 0x16A89BA;
constexpr uint32_t kPropCgViewDistance = 0x16A89CA;
constexpr uint32_t kPropCgLightX = 0x16A8A1A;
constexpr uint32_t kPropCgLightY = 0x16A8A2A;
constexpr uint32_t kPropCgLightZ = 0x16A8A3A;
// Their limits: the eye's x and y, its distance.
constexpr double kCgViewpointLimit = 1000.0;
constexpr double kCgMinViewDistance = 300.0;
constexpr double kCgMaxViewDistance = 2500.0;

class CGView3DParam : public CObject {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CGView3DParam(const CObject* owner);
    CGView3DParam(const RItem& item, TClassInstanceSize size);
    ~CGView3DParam() override;
    CGView3DParam(const CGView3DParam&) = delete;
    // Copies every field.
    CGView3DParam& operator=(const CGView3DParam& other);

    // The light (200, 150, 200), and lighting on.
    void ResetLight();
    // The eye at (0, 0, 500), 500 the least distance.
    void ResetPerspective();
    // Stores the angles (degrees) and rebuilds the matrix from them.
    void SetRotate(const double& x, const double& y, const double& z);
    // Composes a further rotation in front of the current one.
    void AddRotate(const double& dx, const double& dy, const double& dz);
    // Rotates the view by the angle (degrees) about an axis through the origin; the matrix is
    // rebuilt from the angles snapped to whole degrees, the angles keep their own values.
    void AddRotateAnyScaler(TGVector* axis, const double& angle);
    // The inverse of the current rotation.
    TGMatrix* GetInversMatrix(TGMatrix* out) const;
    // The eye's distance becomes the larger of d and the least distance.
    void SetTempMinVPDistance(const double& d);

    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    CObject* Clone(TClonePB* pb) override;
    void FlattenExtra(int16_t phase, void* parameterBlock) override;

    // Whatever was read or set: non-finite or zero scales become 1, a non-finite light the
    // default light, an eye that is not finite or not in front of the plane (distance 0 or
    // less) and a least distance that is not positive the default perspective, non-finite
    // angles 0, and a matrix that is no rotation is rebuilt from the angles.
    void MakeSound();

    const TGVector& Light() const { return light; }
    void SetLight(const TGVector& v) { light = v; }
    const TGVector& Viewpoint() const { return viewpoint; }
    void SetViewpoint(const TGVector& v) { viewpoint = v; }
    uint8_t Flags() const { return flags; }
    void SetFlags(uint8_t f) { flags = f; }
    double XScale() const { return xScale; }
    double YScale() const { return yScale; }
    void SetScales(double x, double y);
    int32_t XOffset() const { return xOffset; }
    int32_t YOffset() const { return yOffset; }
    void SetOffsets(int32_t x, int32_t y) { xOffset = x, yOffset = y; }
    double MinViewpointDistance() const { return minViewpointDistance; }
    void SetMinViewpointDistance(double d) { minViewpointDistance = d; }
    double RotX() const { return rotX; }
    double RotY() const { return rotY; }
    double RotZ() const { return rotZ; }
    const TGMatrix& Rotation() const { return rotation; }

protected:
    // The nearest whole degree, halves up.
    static void Snap(double* angle);

private:
    TGVector light = kView3DDefaultLight;
    TGVector viewpoint{0.0, 0.0, kView3DDefaultDistance};
    uint8_t flags = kView3DDefaultFlags;
    double xScale = 1.0;
    double yScale = 1.0;
    int32_t xOffset = 0; // 16.16
    int32_t yOffset = 0; // 16.16
    double minViewpointDistance = kView3DDefaultDistance;
    double rotX = 0, rotY = 0, rotZ = 0;
    TGMatrix rotation;
};
