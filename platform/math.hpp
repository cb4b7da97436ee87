/*
 * Holds float vectors, colours and quaternion rotations as plain values whose operators return new
 * objects, apart from Vec3's +=, which changes its left side. Angles are passed in degrees, and
 * the two conversion factors lead to and from the radians that the standard trigonometric
 * functions take. A default vector is zero, a default colour opaque white and a default quaternion
 * no rotation.
 */
#pragma once

#include <climits>
#include <cmath>
#include <string>

namespace cc {

inline constexpr float kPi = 3.14159265358979323846f;
inline constexpr float kDegToRad = kPi / 180.0f;
inline constexpr float kRadToDeg = 180.0f / kPi;

// a + b held to the int range: stored counts stop at the limit instead of wrapping round.
constexpr int SaturatingAdd(const int a, const int b) {
    // Widening first makes the sum exact: INT_MAX + 1 becomes 2147483648 and is then held to
    // 2147483647. Adding as int would overflow, which is undefined.
    const long long sum = static_cast<long long>(a) + b;
    return sum > INT_MAX ? INT_MAX : sum < INT_MIN ? INT_MIN : static_cast<int>(sum);
}

struct Vec2 {
    float x = 0.0f;
    float y = 0.0f;

    constexpr Vec2() = default;
    constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}
    constexpr Vec2 operator+(const Vec2& o) const { return {x + o.x, y + o.y}; }
    constexpr Vec2 operator-(const Vec2& o) const { return {x - o.x, y - o.y}; }
    constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
    constexpr bool operator==(const Vec2&) const = default;
};

struct Vec3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    constexpr Vec3() = default;
    constexpr Vec3(float x_, float y_, float z_ = 0.0f) : x(x_), y(y_), z(z_) {}
    constexpr Vec3 operator+(const Vec3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vec3 operator-(const Vec3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr Vec3 operator-() const { return {-x, -y, -z}; }
    constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
    // There is no check for zero, so s must be non-zero to get finite components.
    constexpr Vec3 operator/(float s) const { return {x / s, y / s, z / s}; }
    constexpr Vec3& operator+=(const Vec3& o) {
        x += o.x;
        y += o.y;
        z += o.z;
        return *this;
    }
    // Compares the floats exactly, so results that differ by rounding are unequal; Near allows for
    // that.
    constexpr bool operator==(const Vec3&) const = default;

    static constexpr Vec3 One() { return {1.0f, 1.0f, 1.0f}; }
    static constexpr Vec3 Scale(const Vec3& a, const Vec3& b) {
        return {a.x * b.x, a.y * b.y, a.z * b.z};
    }
    float Length() const { return std::sqrt(x * x + y * y + z * z); }
    static float Distance(const Vec3& a, const Vec3& b) { return (a - b).Length(); }
    // Equality within the usual vector tolerance (squared distance below 1e-10).
    static bool Near(const Vec3& a, const Vec3& b, float tolerance = 0.00001f) {
        // Comparing squares saves the square root. An offset of 0.000005 on one axis gives
        // 2.5e-11, below 1e-10, so it counts as near. The test is strict, so a tolerance of 0
        // matches nothing, not even equal points.
        const Vec3 d = a - b;
        return d.x * d.x + d.y * d.y + d.z * d.z < tolerance * tolerance;
    }
    // t is not clamped: 0.5 gives the midpoint and 1.5 goes past b.
    static Vec3 Lerp(const Vec3& a, const Vec3& b, float t) { return a + (b - a) * t; }
    std::string ToString() const;
};

struct Color {
    float r = 1.0f;
    float g = 1.0f;
    float b = 1.0f;
    float a = 1.0f;

    constexpr Color() = default;
    constexpr Color(float r_, float g_, float b_, float a_ = 1.0f) : r(r_), g(g_), b(b_), a(a_) {}
    constexpr bool operator==(const Color&) const = default;
    static constexpr Color White() { return {1.0f, 1.0f, 1.0f, 1.0f}; }
    static Color Lerp(const Color& a, const Color& b, float t) {
        return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
                a.a + (b.a - a.a) * t};
    }
};

// Rotation as a unit quaternion; Euler angles are in degrees, applied z, then x, then y.
struct Quat {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;

    constexpr Quat() = default;
    constexpr Quat(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

    static constexpr Quat Identity() { return {}; }
    static Quat FromEuler(const Vec3& degrees);
    static Quat AngleAxis(float degrees, const Vec3& axis);
    Vec3 ToEuler() const;  // each angle in [0, 360)
    Quat operator*(const Quat& o) const;
    Vec3 Rotate(const Vec3& v) const;
    // Flipping the vector part gives the inverse at unit length only; a quaternion of another
    // length needs Normalized first.
    Quat Inverse() const { return {-x, -y, -z, w}; }
    Quat Normalized() const;
    // For unit quaternions this is the cosine of half the angle between them. q and -q are the
    // same rotation but give opposite signs.
    static float Dot(const Quat& a, const Quat& b) {
        return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    }
    static Quat Slerp(const Quat& a, const Quat& b, float t);
    static float Angle(const Quat& a, const Quat& b);  // degrees
};

}  // namespace cc
