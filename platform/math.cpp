/*
 * Builds quaternions from an axis or Euler angles, combines, applies and blends them, and reads
 * angles back. Callers work in degrees, the trigonometry in radians. Rotate, Slerp and Angle do
 * not normalise their inputs, so they expect unit quaternions.
 */
#include "platform/math.hpp"

#include <algorithm>
#include <cstdio>

namespace cc {

std::string Vec3::ToString() const {
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "(%.2f, %.2f, %.2f)", x, y, z);
    return buffer;
}

Quat Quat::AngleAxis(float degrees, const Vec3& axis) {
    const float len = axis.Length();
    if (len <= 0.0f) {
        return Identity();
    }
    const float half = degrees * kDegToRad * 0.5f;
    // Dividing by the length lets the axis have any non-zero length. For 90 degrees about (0, 0,
    // 2), s is 0.7071 / 2 and z comes out as 0.7071, equal to w.
    const float s = std::sin(half) / len;
    return {axis.x * s, axis.y * s, axis.z * s, std::cos(half)};
}

Quat Quat::FromEuler(const Vec3& d) {
    // Applied to a vector: first about z, then about x, then about y.
    const Quat qx = AngleAxis(d.x, {1, 0, 0});
    const Quat qy = AngleAxis(d.y, {0, 1, 0});
    const Quat qz = AngleAxis(d.z, {0, 0, 1});
    return (qy * qx * qz).Normalized();
}

static float WrapDegrees(float a) {
    a = std::fmod(a, 360.0f);
    if (a < 0.0f) {
        a += 360.0f;
    }
    // A tiny negative angle plus 360 can round to 360 itself; such results become 0, while -30
    // gives 330.
    if (a >= 360.0f - 1e-4f) {
        a = 0.0f;
    }
    return a;
}

Vec3 Quat::ToEuler() const {
    // Inverse of FromEuler (y * x * z order).
    const float sinX = std::clamp(2.0f * (w * x - y * z), -1.0f, 1.0f);
    float ex;
    float ey;
    float ez;
    // With x at 90 degrees either way, y and z turn about the same axis, so z is set to 0 and y
    // takes the whole turn.
    if (std::fabs(sinX) > 0.99999f) {
        ex = std::copysign(kPi / 2.0f, sinX);
        ey = std::atan2(-2.0f * (x * z - w * y), 1.0f - 2.0f * (y * y + z * z));
        ez = 0.0f;
    } else {
        ex = std::asin(sinX);
        ey = std::atan2(2.0f * (x * z + w * y), 1.0f - 2.0f * (x * x + y * y));
        ez = std::atan2(2.0f * (x * y + w * z), 1.0f - 2.0f * (x * x + z * z));
    }
    return {WrapDegrees(ex * kRadToDeg), WrapDegrees(ey * kRadToDeg), WrapDegrees(ez * kRadToDeg)};
}

Quat Quat::operator*(const Quat& o) const {
    return {w * o.x + x * o.w + y * o.z - z * o.y, w * o.y - x * o.z + y * o.w + z * o.x,
            w * o.z + x * o.y - y * o.x + z * o.w, w * o.w - x * o.x - y * o.y - z * o.z};
}

Vec3 Quat::Rotate(const Vec3& v) const {
    const Vec3 u{x, y, z};
    const auto cross = [](const Vec3& a, const Vec3& b) {
        return Vec3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    };
    // Expands q * v * conjugate(q) into two cross products, which holds for unit length only.
    const Vec3 t = cross(u, v) * 2.0f;
    return v + t * w + cross(u, t);
}

Quat Quat::Normalized() const {
    const float len = std::sqrt(x * x + y * y + z * z + w * w);
    if (len <= 0.0f) {
        return Identity();
    }
    return {x / len, y / len, z / len, w / len};
}

Quat Quat::Slerp(const Quat& a, const Quat& bIn, float t) {
    Quat b = bIn;
    float cosTheta = Dot(a, b);
    // q and -q are the same rotation; flipping one makes the blend take the shorter way.
    if (cosTheta < 0.0f) {
        b = {-b.x, -b.y, -b.z, -b.w};
        cosTheta = -cosTheta;
    }
    // Nearly equal rotations would divide by a sine close to zero below, so they are blended
    // linearly.
    if (cosTheta > 0.9995f) {
        return Quat{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t,
                    a.w + (b.w - a.w) * t}
            .Normalized();
    }
    const float theta = std::acos(cosTheta);
    const float sinTheta = std::sin(theta);
    const float wa = std::sin((1.0f - t) * theta) / sinTheta;
    const float wb = std::sin(t * theta) / sinTheta;
    return {a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb};
}

float Quat::Angle(const Quat& a, const Quat& b) {
    // The absolute value treats q and -q alike, and the cap keeps rounding from pushing acos out
    // of its domain.
    const float d = std::min(std::fabs(Dot(a, b)), 1.0f);
    return 2.0f * std::acos(d) * kRadToDeg;
}

}  // namespace cc
