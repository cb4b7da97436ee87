/*
 * Checks where RootSpawnManager puts the cats: the limits of the play area, the random search for
 * fifty places, the fixed dance grid and the mirrored positions. The fixture sets a screen first,
 * because limits and cat sizes follow from it, and then runs a seeded search that fills two
 * parallel lists the checks read. An independent copy of the search draws from the same random
 * device with the same seed, so both results can be compared for exact equality.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "app/game_registration.hpp"
#include "core/in_game_manager.hpp"
#include "core/root_spawn_manager.hpp"
#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/registry.hpp"
#include "platform/services.hpp"
#include "root/root_ui_manager.hpp"

namespace cc {
namespace {

// The stage cat template's layout rectangle, in world units before the class scale.
constexpr Vec2 kCatSize{2.5f, 2.5f};
constexpr size_t kPlaces = 50;

// A line counts once however often it holds the text. The history is shared by the whole process,
// so a count means something only after ClearLogHistory at the start of the run being examined.
int CountLogLines(const std::string_view text) {
    return static_cast<int>(std::count_if(
        LogHistory().begin(), LogHistory().end(),
        [text](const std::string& line) { return line.find(text) != std::string::npos; }));
}

// The root manager's placement on a screen of its own, seen by an orthographic camera at the
// origin. The root manager itself is only there for the stage name.
class PlacementTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterGameBehaviours();
        ClearLogHistory();
        Scene& scene = engine.CreateScene("SceneManager");
        SceneObject* camera = engine.CreateObject("Main Camera");
        camera->SetTag("MainCamera");
        cameraComponent = camera->Add<Camera>();
        SceneObject* manager = engine.CreateObject("RootSpawnManager");
        spawn = AddBehaviour<RootSpawnManager>(*manager);
        template_ = engine.CreateObject("cats");
        template_->SetSize(kCatSize);
        static_cast<void>(scene);
        // The static pointer below refers to a component of this object, so the fixture keeps the
        // object alive for the whole test. TearDown clears the pointer before the members are
        // destroyed, and no later test finds it dangling.
        rootHolder = SceneObject::Create("RootUIManager");
        RootUIManager::rootUIManager = rootHolder->Add<RootUIManager>();
        RootUIManager::rootUIManager->sceneName = "Normal";
    }
    void TearDown() override { RootUIManager::rootUIManager = nullptr; }

    // setScale comes last because it works from the screen and camera set just before. It also
    // brings the size factor back to 1 after a search that shrank the cats.
    void Screen(const int w, const int h, const float orthographicSize = 5.0f) {
        engine.SetScreenSize(w, h);
        cameraComponent->orthographicSize = orthographicSize;
        spawn->setScale(template_);
    }

    // The seed makes the draws repeatable. The flag has to be cleared because PosSearch leaves the
    // lists alone once it is set, and the lists are emptied so that no place of an earlier run
    // remains.
    void Search(const std::uint32_t seed) {
        services.device.Seed(seed);
        spawn->allThingsDone = false;
        posList.clear();
        objType.clear();
        spawn->PosSearch(posList, objType);
    }

    // 0.55 of the width keeps the centres of two equal cats more than 1.1 widths apart. For class
    // 0 at full size that is 0.55 * 0.375 = 0.20625. The value follows the current size factor, so
    // after a search it is the radius of the cats as shrunk. ReferenceSearch uses the same 0.55.
    float Radius(const int sizeClass) const {
        return 0.55f * spawn->OnScreenSizeOfClass(sizeClass).x;
    }

    int CountOf(const int sizeClass) const {
        return static_cast<int>(std::count(objType.begin(), objType.end(), sizeClass));
    }

    // Takes each pair once, with the radii of the two classes concerned. The ASSERT leaves only
    // this helper at the first collision; the calling test goes on, marked as failed.
    void ExpectNoTwoPlacesCollide() const {
        for (size_t i = 0; i < posList.size(); ++i) {
            for (size_t j = i + 1; j < posList.size(); ++j) {
                ASSERT_FALSE(PlacesCollide(posList[i], Radius(objType[i]), posList[j].x,
                                           posList[j].y, Radius(objType[j])))
                    << "places " << i << " and " << j;
            }
        }
    }

    // A cat has to fit whole, so its centre stays half its size away from every limit. The 1e-4
    // allows for float rounding at the edges.
    void ExpectInsidePlayArea() const {
        for (size_t i = 0; i < posList.size(); ++i) {
            const Vec2 size = spawn->OnScreenSizeOfClass(objType[i]);
            EXPECT_GE(posList[i].x, spawn->LimitLeft() + size.x / 2 - 1e-4f) << i;
            EXPECT_LE(posList[i].x, spawn->LimitRight() - size.x / 2 + 1e-4f) << i;
            EXPECT_GE(posList[i].y, spawn->LimitBottom() + size.y / 2 - 1e-4f) << i;
            EXPECT_LE(posList[i].y, spawn->LimitTop() - size.y / 2 + 1e-4f) << i;
            EXPECT_EQ(posList[i].z, 0.0f);
        }
    }

    // Declared before the engine, so it is constructed first and destroyed last.
    Services services{DeviceMode::Headless};
    Engine engine;
    Camera* cameraComponent = nullptr;
    RootSpawnManager* spawn = nullptr;
    SceneObject* template_ = nullptr;
    std::shared_ptr<SceneObject> rootHolder;
    // Entry i here and entry i of objType describe the same place: its centre and its size class.
    std::vector<Vec3> posList;
    std::vector<int> objType;
};

// The search as the game has always drawn it, without any bound: the order of the random draws
// and the places it gives are what the bounded search must keep on phone screens.
struct ReferenceLayout {
    std::vector<Vec3> posList;
    std::vector<int> objType;
    // Stays false when the passes run out before fifty places are found.
    bool finished = false;
};

// Each pass picks a class, draws a position and tries up to 300 times to place it. The sequence of
// draws is the point of this function: one draw more, fewer or in another order changes every
// later place for the same seed.
ReferenceLayout ReferenceSearch(Device& device, const RootSpawnManager& spawn) {
    // Class 0 has no cap; its 0 is never compared.
    constexpr std::array<int, 5> caps{0, 12, 8, 8, 8};
    constexpr int kGiveUpAfterPasses = 1000000;
    ReferenceLayout layout;
    // Erasing a full class keeps the order of the rest, so the same random index can mean another
    // class later: without class 2, index 2 gives class 3.
    std::vector<int> pick{0, 1, 2, 3, 4};
    std::array<int, 5> counters{};
    bool retry = false;
    const auto draw = [&](const int c, float& x, float& y) {
        const Vec2 s = spawn.OnScreenSizeOfClass(c);
        // x is drawn before y, each from the range that keeps the whole cat inside the limits.
        x = device.RandomReal(spawn.LimitLeft() + s.x / 2, spawn.LimitRight() - s.x / 2);
        y = device.RandomReal(spawn.LimitBottom() + s.y / 2, spawn.LimitTop() - s.y / 2);
    };
    for (int pass = 0; pass < kGiveUpAfterPasses; ++pass) {
        const int c =
            pick[static_cast<size_t>(device.RandomIntBelow(static_cast<int>(pick.size())))];
        float x = 0;
        float y = 0;
        draw(c, x, y);
        if (layout.posList.empty()) {
            layout.posList.push_back({x, y, 0});
            layout.objType.push_back(c);
            // The first place needs no collision test and cannot fill a class, as the smallest cap
            // is 8, but it has to be counted towards its class.
            ++counters[static_cast<size_t>(c)];
            continue;
        }
        for (int attempt = 0; attempt < 300; ++attempt) {
            // The first attempt uses the position drawn by the pass itself. If all 300 attempts
            // fail, retry is still true in the next pass, which then draws a position and replaces
            // it at once; that extra draw belongs to the sequence.
            if (retry) {
                draw(c, x, y);
            }
            bool hit = false;
            for (size_t j = 0; j < layout.posList.size() && !hit; ++j) {
                const float rj = 0.55f * spawn.OnScreenSizeOfClass(layout.objType[j]).x;
                const float r = 0.55f * spawn.OnScreenSizeOfClass(c).x;
                const float dx = layout.posList[j].x - x;
                const float dy = layout.posList[j].y - y;
                // Comparing squares avoids a root, and the equality makes touching circles a hit,
                // as in PlacesCollide.
                hit = dx * dx + dy * dy <= (r + rj) * (r + rj);
            }
            if (hit) {
                retry = true;
                continue;
            }
            layout.posList.push_back({x, y, 0});
            layout.objType.push_back(c);
            // Class 0 is neither counted nor removed here. Class 1 leaves the choice with its
            // twelfth place, the others with their eighth, so the list never becomes empty.
            if (c != 0 && ++counters[static_cast<size_t>(c)] == caps[static_cast<size_t>(c)]) {
                pick.erase(std::find(pick.begin(), pick.end(), c));
            }
            retry = false;
            break;
        }
        if (layout.posList.size() == 50) {
            layout.finished = true;
            return layout;
        }
    }
    return layout;
}

struct ScreenCase {
    int width;
    int height;
};

// 9:16 to 9:21, the phone shapes the game is laid out for.
constexpr std::array<ScreenCase, 5> kPhoneScreens{
    {{1080, 1920}, {1080, 2160}, {1080, 2340}, {1080, 2400}, {1080, 2520}}};

TEST_F(PlacementTest, PlayAreaKeepsTheStripsOfTheReferenceScreenOrOfTheBarsWhenWider) {
    struct Case {
        ScreenCase screen;
        float top;
        float bottom;
        float left;
    };
    // Orthographic size 5: worldPos is (5 W / H, 5). At 2340 px the strips truncate to 165 and
    // 268 reference pixels instead of 165.75 and 268.125. Wider than 9:16, the bars of the
    // 1080-unit canvas are 136 W / 1080 and 220 W / 1080 pixels high, and the margin of 0.2 grows
    // by W 1920 / (H 1080): 4 / 3 at 3:4, 16 / 9 on a square.
    const std::array<Case, 4> cases{{
        {{1080, 1920}, 4.8f - 10.0f * 136 / 1920, -4.8f + 10.0f * 220 / 1920, 0.2f - 2.8125f},
        {{1080, 2340},
         4.8f - 10.0f * 165 / 2340,
         -4.8f + 10.0f * 268 / 2340,
         0.2f - 5.0f * 1080 / 2340},
        {{720, 960},
         5.0f - 0.2f * 4 / 3 - 10.0f * 90 / 960,
         0.2f * 4 / 3 - 5.0f + 10.0f * 146 / 960,
         0.2f * 4 / 3 - 3.75f},
        {{200, 200},
         5.0f - 0.2f * 16 / 9 - 10.0f * 25 / 200,
         0.2f * 16 / 9 - 5.0f + 10.0f * 40 / 200,
         0.2f * 16 / 9 - 5.0f},
    }};
    // At 1080 x 1920 this gives a top of about 4.092, a bottom of -3.654 and a left of -2.6125.
    // The right limit is the left one mirrored on every screen.
    for (const Case& c : cases) {
        Screen(c.screen.width, c.screen.height);
        EXPECT_NEAR(spawn->LimitTop(), c.top, 1e-5f) << c.screen.height;
        EXPECT_NEAR(spawn->LimitBottom(), c.bottom, 1e-5f) << c.screen.height;
        EXPECT_NEAR(spawn->LimitLeft(), c.left, 1e-5f) << c.screen.height;
        EXPECT_NEAR(spawn->LimitRight(), -c.left, 1e-5f) << c.screen.height;
    }
    // Classes 0 to 4 belong to the random search and class 5 to the dance grid. Class 0 is 2.5 *
    // 0.15 = 0.375 units wide, class 5 exactly 1.
    const std::array<float, 6> scales{0.15f, 0.2f, 0.25f, 0.3f, 0.35f, 0.4f};
    for (int sizeClass = 0; sizeClass < 6; ++sizeClass) {
        const Vec2 size = spawn->OnScreenSizeOfClass(sizeClass);
        EXPECT_FLOAT_EQ(size.x, kCatSize.x * scales[static_cast<size_t>(sizeClass)]);
        EXPECT_FLOAT_EQ(size.y, kCatSize.y * scales[static_cast<size_t>(sizeClass)]);
        EXPECT_FLOAT_EQ(spawn->ScaleOfClass(sizeClass), scales[static_cast<size_t>(sizeClass)]);
    }
}

TEST_F(PlacementTest, TouchingPlacesCollideAndPlacesApartDoNot) {
    const Vec3 placed{1.0f, 2.0f, 0.0f};
    // Radii 2 and 3 around points 5 apart (3-4-5) touch exactly.
    EXPECT_TRUE(PlacesCollide(placed, 2.0f, 4.0f, 6.0f, 3.0f));
    EXPECT_TRUE(PlacesCollide(placed, 2.0f, 1.0f, 2.0f, 0.0f));
    // The distance is now about 5.0008, just over the sum of 5. The next case keeps the distance
    // at 5 and lowers the sum to 4.99.
    EXPECT_FALSE(PlacesCollide(placed, 2.0f, 4.0f, 6.001f, 3.0f));
    EXPECT_FALSE(PlacesCollide(placed, 2.0f, -2.0f, -2.0f, 2.99f));
}

TEST_F(PlacementTest, EveryRunHasFiftySpacedPlacesWithinTheClassCaps) {
    Screen(1080, 1920);
    // Classes 1 to 4 can fill at most 36 places together, so at least 14 are left to class 0,
    // whose 50 is no real limit.
    const std::array<int, 5> caps{50, 12, 8, 8, 8};
    int firstPlaceClassesAtCap = 0;
    for (std::uint32_t seed = 1; seed <= 40; ++seed) {
        ClearLogHistory();
        Search(seed);
        ASSERT_EQ(posList.size(), kPlaces) << "seed " << seed;
        ASSERT_EQ(objType.size(), kPlaces);
        EXPECT_TRUE(spawn->allThingsDone);
        EXPECT_EQ(CountLogLines("All Things Done 50!"), 1);
        for (const int c : objType) {
            ASSERT_GE(c, 0);
            ASSERT_LE(c, 4);
        }
        for (int c = 0; c < 5; ++c) {
            EXPECT_LE(CountOf(c), caps[static_cast<size_t>(c)])
                << "class " << c << ", seed " << seed;
        }
        // The first place counts towards its class's cap, so a class that starts the run never
        // passes it either; count the runs where that was put to the test.
        const int first = objType.front();
        if (first > 0 && CountOf(first) == caps[static_cast<size_t>(first)]) {
            ++firstPlaceClassesAtCap;
        }
        ExpectNoTwoPlacesCollide();
        ExpectInsidePlayArea();
    }
    // Without such a run, the check of the first place's count would pass without having tested
    // anything.
    EXPECT_GT(firstPlaceClassesAtCap, 0);
}

TEST_F(PlacementTest, SearchIsSkippedOnceThePlacesOfTheStageExist) {
    Screen(1080, 1920);
    Search(7);
    const std::vector<Vec3> first = posList;
    // Called directly, because the helper would clear the flag and the lists. The device has moved
    // on since the seed, so a second search would not repeat the same places.
    spawn->PosSearch(posList, objType);
    EXPECT_EQ(posList, first);
}

TEST_F(PlacementTest, PhoneScreensDrawExactlyAsTheUnboundedSearch) {
    for (const ScreenCase& screen : kPhoneScreens) {
        for (std::uint32_t seed = 1; seed <= 8; ++seed) {
            Screen(screen.width, screen.height);
            services.device.Seed(seed);
            // The reference runs first and the helper then seeds the device again, so both start
            // from the same random state. Positions are compared exactly, which needs the same
            // float arithmetic on both sides.
            const ReferenceLayout reference = ReferenceSearch(services.device, *spawn);
            ASSERT_TRUE(reference.finished);
            ClearLogHistory();
            Search(seed);
            EXPECT_EQ(posList, reference.posList) << screen.height << " seed " << seed;
            EXPECT_EQ(objType, reference.objType) << screen.height << " seed " << seed;
            EXPECT_EQ(spawn->SizeFactor(), 1.0f);
            EXPECT_EQ(CountLogLines("shrinking"), 0);
        }
    }
}

TEST_F(PlacementTest, ScreenTooSmallForFiftyCatsShrinksThemUntilTheyFit) {
    struct Case {
        ScreenCase screen;
        float orthographicSize;
    };
    // A world of 2 x 2 units, and one whose play area is turned inside out by the margins.
    const std::array<Case, 2> cases{{{{200, 200}, 1.0f}, {{200, 200}, 0.1f}}};
    for (const Case& c : cases) {
        Screen(c.screen.width, c.screen.height, c.orthographicSize);
        // Read before the search, which changes the size factor.
        const Vec2 fullSize = spawn->OnScreenSizeOfClass(0);
        ClearLogHistory();
        Search(3);
        ASSERT_EQ(posList.size(), kPlaces);
        EXPECT_TRUE(spawn->allThingsDone);
        EXPECT_LT(spawn->SizeFactor(), 1.0f);
        EXPECT_GT(CountLogLines("shrinking"), 0);
        EXPECT_FLOAT_EQ(spawn->OnScreenSizeOfClass(0).x, fullSize.x * spawn->SizeFactor());
        EXPECT_FLOAT_EQ(spawn->ScaleOfClass(0), 0.15f * spawn->SizeFactor());
        // Only the classes are checked, since an inverted play area has no inside to test
        // positions against.
        for (const int sizeClass : objType) {
            ASSERT_GE(sizeClass, 0);
            ASSERT_LE(sizeClass, 4);
        }
    }
}

TEST_F(PlacementTest, ShrunkLayoutKeepsItsSpacingAndTheNextStageStartsAtFullSize) {
    Screen(200, 200, 1.0f);
    Search(11);
    ASSERT_EQ(posList.size(), kPlaces);
    ASSERT_LT(spawn->SizeFactor(), 1.0f);
    ExpectNoTwoPlacesCollide();
    ExpectInsidePlayArea();
    Screen(1080, 1920);
    EXPECT_EQ(spawn->SizeFactor(), 1.0f);
    EXPECT_FLOAT_EQ(spawn->OnScreenSizeOfClass(4).x, kCatSize.x * 0.35f);
}

TEST_F(PlacementTest, DanceGridHasThreeEvenRowsMiddleTopBottom) {
    struct Case {
        ScreenCase screen;
        // Row heights in world units: 5 (H d / 1920, truncated) 2 / H for d = 138, 473, -198.
        std::array<float, 3> rows;
    };
    // Offsets truncate towards zero: at 2340 pixels, 168.19, 576.47 and -241.31 become 168, 576
    // and -241. At 1920 the rows lie at about 0.719, 2.464 and -1.031.
    const std::array<Case, 2> cases{{
        {{1080, 1920}, {5.0f * 138 * 2 / 1920, 5.0f * 473 * 2 / 1920, 5.0f * -198 * 2 / 1920}},
        {{1080, 2340}, {5.0f * 168 * 2 / 2340, 5.0f * 576 * 2 / 2340, 5.0f * -241 * 2 / 2340}},
    }};
    for (const Case& c : cases) {
        Screen(c.screen.width, c.screen.height);
        posList.clear();
        objType.clear();
        // Cleared for each case, so that the true expected below comes from this call.
        spawn->allThingsDone = false;
        spawn->PosSearchDance(posList, objType);
        ASSERT_EQ(posList.size(), 9u);
        EXPECT_EQ(objType, std::vector<int>(9, 5));
        EXPECT_TRUE(spawn->allThingsDone);
        const float a = spawn->OnScreenSizeOfClass(5).x;
        // Half the screen's width in world units, 2.8125 at 1080 x 1920.
        const float worldX = spawn->WorldPos().x;
        for (size_t row = 0; row < 3; ++row) {
            const Vec3& left = posList[row * 3];
            const Vec3& middle = posList[row * 3 + 1];
            const Vec3& right = posList[row * 3 + 2];
            for (size_t i = 0; i < 3; ++i) {
                EXPECT_NEAR(posList[row * 3 + i].y, c.rows[row], 1e-5f) << row << " " << i;
            }
            // Equal gaps between the cats, and equal space left between the outer cats and the
            // screen's edges.
            EXPECT_NEAR(middle.x - left.x, right.x - middle.x, 1e-5f);
            EXPECT_NEAR(middle.x, 0.0f, 1e-5f);
            EXPECT_NEAR((left.x - a / 2) - (-worldX), worldX - (right.x + a / 2), 1e-5f);
            EXPECT_GT(middle.x - left.x, a);
        }
    }
}

TEST_F(PlacementTest, VerticalMirrorTurnsAboutTheMiddleOfThePlayArea) {
    Screen(1080, 1920);
    RootUIManager::rootUIManager->sceneName = "FlipVertical";
    const float middle = (spawn->LimitTop() + spawn->LimitBottom()) / 2;
    // The bottom strip is wider than the top one, so the middle lies above the screen's centre.
    ASSERT_GT(middle, 0.0f);
    for (const Vec3& p :
         {Vec3{0.5f, -3.0f, 0.0f}, Vec3{-1.2f, 3.5f, 0.0f}, Vec3{0.0f, middle, 0.0f}}) {
        // The mirrored height is twice the middle minus the old one. Here the middle is 0.21875,
        // so -3 becomes 3.4375, the middle itself stays put, and mirroring twice gives the point
        // back.
        const Vec3 mirrored = spawn->CenterPosCalculator(p);
        EXPECT_FLOAT_EQ(mirrored.x, p.x);
        EXPECT_NEAR((mirrored.y + p.y) / 2, middle, 1e-5f);
        EXPECT_EQ(mirrored.z, 0.0f);
        EXPECT_TRUE(Vec3::Near(spawn->CenterPosCalculator(mirrored), p));
    }
    // These stages negate x alone; the play area is symmetric about x = 0, so the result stays
    // within its limits.
    for (const char* stage : {"FlipHorizon", "Chaos"}) {
        RootUIManager::rootUIManager->sceneName = stage;
        EXPECT_EQ(spawn->CenterPosCalculator({1.5f, -2.0f, 0.0f}), (Vec3{-1.5f, -2.0f, 0.0f}));
    }
}

}  // namespace
}  // namespace cc
