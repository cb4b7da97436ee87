/*
 * Checks the transform arithmetic and the tree lookups of SceneObject on small hand-built
 * hierarchies. World values are derived from a chain of local ones, so the tests set local values
 * on parents and children and compare the world results with numbers worked out by hand.
 * Reparenting is tried both ways, once keeping the world values and once keeping the local ones.
 */
#include <gtest/gtest.h>

#include "platform/scene_object.hpp"

namespace cc {
namespace {

void ExpectNear(const Vec3& a, const Vec3& b, float tol = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

TEST(Transform, EulerRoundTrip) {
    const Vec3 cases[] = {{0, 0, 0},    {0, 0, 90},  {0, 180, 0},
                          {30, 45, 60}, {0, 0, 350}, {10, 200, 5}};
    for (const Vec3& e : cases) {
        const Quat q = Quat::FromEuler(e);
        // Rotations are compared as quaternions, since different Euler triples can stand for the
        // same turn.
        const Quat back = Quat::FromEuler(q.ToEuler());
        EXPECT_LT(Quat::Angle(q, back), 0.01f) << e.ToString();
    }
    ExpectNear(Quat::FromEuler({0, 0, 90}).ToEuler(), {0, 0, 90});
    // Angles come back in the range from 0 up to 360, so -90 reads as 270.
    ExpectNear(Quat::FromEuler({0, 0, -90}).ToEuler(), {0, 0, 270});
}

TEST(Transform, WorldValuesFollowParents) {
    auto parent = SceneObject::Create("parent");
    auto child = SceneObject::Create("child");
    child->SetParent(parent.get(), false);
    parent->SetLocalPosition({10, 0, 0});
    parent->SetLocalScale({2, 2, 1});
    parent->SetLocalEuler({0, 0, 90});
    child->SetLocalPosition({1, 0, 0});
    // Scale applies first, then rotation, then translation: (1, 0, 0) doubles to (2, 0, 0), turns
    // by 90 degrees to (0, 2, 0) and shifts to (10, 2, 0).
    ExpectNear(child->Position(), {10, 2, 0});
    ExpectNear(child->InverseTransformPoint(child->Position()), {0, 0, 0});
    child->SetPosition({0, 0, 0});
    ExpectNear(child->Position(), {0, 0, 0});
    ExpectNear(child->LossyScale(), {2, 2, 1});
}

TEST(Transform, ReparentKeepsWorldValues) {
    auto a = SceneObject::Create("a");
    auto b = SceneObject::Create("b");
    auto c = SceneObject::Create("c");
    a->SetLocalPosition({5, 5, 0});
    a->SetLocalScale({0.5f, 0.5f, 1});
    b->SetLocalPosition({-3, 2, 0});
    b->SetLocalEuler({0, 0, 45});
    c->SetParent(a.get(), false);
    c->SetLocalPosition({2, 2, 0});
    c->SetLocalEuler({0, 0, 30});
    const Vec3 worldPos = c->Position();
    const Quat worldRot = c->Rotation();
    const Vec3 worldScale = c->LossyScale();
    // With true, the local values are recomputed so that the world position, here (5, 5) + 0.5 *
    // (2, 2) = (6, 6), stays put under the new parent.
    c->SetParent(b.get(), true);
    ExpectNear(c->Position(), worldPos);
    EXPECT_LT(Quat::Angle(c->Rotation(), worldRot), 0.01f);
    ExpectNear(c->LossyScale(), worldScale);
    EXPECT_EQ(c->Parent(), b.get());
    EXPECT_EQ(a->ChildCount(), 0u);

    // With false, the local values are carried over untouched, so the object keeps the position it
    // had relative to b, about (9.19, -3.54, 0), and its world position changes.
    c->SetParent(a.get(), false);
    ExpectNear(c->LocalPosition(), b->InverseTransformPoint(worldPos));
}

TEST(Hierarchy, FindByPathIncludesInactiveChildren) {
    auto root = SceneObject::Create("root");
    auto ui = SceneObject::Create("UI");
    auto churus = SceneObject::Create("churus");
    auto count = SceneObject::Create("churus_count");
    ui->SetParent(root.get(), false);
    churus->SetParent(ui.get(), false);
    count->SetParent(churus.get(), false);
    churus->SetActive(false);
    // The path starts below the object searched from, whereas PathName further down includes the
    // root's own name.
    EXPECT_EQ(root->Find("UI/churus/churus_count"), count.get());
    EXPECT_EQ(root->Find("UI/missing"), nullptr);
    EXPECT_EQ(root->FindDescendant("churus_count"), count.get());
    EXPECT_FALSE(count->ActiveInHierarchy());
    EXPECT_TRUE(count->ActiveSelf());
    EXPECT_EQ(count->PathName(), "root/UI/churus/churus_count");
}

}  // namespace
}  // namespace cc
