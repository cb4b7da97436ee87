// Every stage on screens of other shapes than 9:16 (a 3:4 tablet, a 9:21 phone, a landscape
// window) and on a window that changes shape during a run: the background fills the screen, no
// cat's picture meets a bar or a control, and the bars keep to the screen's edges. The intro
// story's captions on the portrait shapes: on screen, and clear of the pictures they explain. The
// level banner and the battle view: grown to cover, with what stands on them whole on screen.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "game_world.hpp"
#include "root/stage_table.hpp"
#include "story/story_book.hpp"

namespace cc {
namespace {

using test::GameWorld;

struct Box {
    float left = 0.0f;
    float bottom = 0.0f;
    float right = 0.0f;
    float top = 0.0f;

    bool Meets(const Box& other) const {
        return left < other.right && other.left < right && bottom < other.top && other.bottom < top;
    }
    bool Inside(const Box& outer, const float slack = 1e-3f) const {
        return left >= outer.left - slack && right <= outer.right + slack &&
               bottom >= outer.bottom - slack && top <= outer.top + slack;
    }
    Box Moved(const float dx, const float dy) const {
        return {left + dx, bottom + dy, right + dx, top + dy};
    }
    std::string Text() const {
        std::ostringstream out;
        out << "[" << left << ", " << bottom << " .. " << right << ", " << top << "]";
        return out.str();
    }
};

// The object's layout rectangle, through its transform.
Box RectOf(const SceneObject& o) {
    Box box{1e9f, 1e9f, -1e9f, -1e9f};
    const Vec2 size = o.Size();
    for (const float sx : {-0.5f, 0.5f}) {
        for (const float sy : {-0.5f, 0.5f}) {
            const Vec3 p = o.TransformPoint({size.x * sx, size.y * sy, 0.0f});
            box = {std::min(box.left, p.x), std::min(box.bottom, p.y), std::max(box.right, p.x),
                   std::max(box.top, p.y)};
        }
    }
    return box;
}

struct Shape {
    const char* name;
    int width;
    int height;
};

const Shape kPortrait[] = {
    {"Tablet3x4", 720, 960}, {"Phone9x16", 1080, 1920}, {"Phone9x21", 1080, 2520}};

// The run's first level on a screen of one shape.
class StageOnScreen {
public:
    StageOnScreen(const std::string& stage, const int width, const int height)
        : world(stage, width, height) {
        world.Boot();
    }

    Box View() const {
        const Vec3 low = world.engine.ScreenToWorld({0.0f, 0.0f, 0.0f});
        const Vec3 high =
            world.engine.ScreenToWorld({static_cast<float>(world.engine.ScreenWidth()),
                                        static_cast<float>(world.engine.ScreenHeight()), 0.0f});
        return {low.x, low.y, high.x, high.y};
    }

    // In world units: each shown control and each picture of the in-stage bars, the in-stage
    // notification (which slides over the stage now and then) and the hint marker aside.
    std::vector<std::pair<std::string, Box>> Controls() const {
        std::vector<std::pair<std::string, Box>> controls;
        const std::function<void(const SceneObject&)> walk = [&](const SceneObject& o) {
            if (!o.ActiveSelf() || o.Name() == "InGameNoti" || o.Name() == "particle") {
                return;
            }
            if (o.Get<SpriteImage>() != nullptr || o.Get<TextLabel>() != nullptr ||
                o.Get<ButtonControl>() != nullptr) {
                const Box px = RectOf(o);
                const Vec3 low = world.engine.ScreenToWorld({px.left, px.bottom, 0.0f});
                const Vec3 high = world.engine.ScreenToWorld({px.right, px.top, 0.0f});
                controls.push_back({o.PathName(), {low.x, low.y, high.x, high.y}});
            }
            for (const auto& child : o.Children()) {
                walk(*child);
            }
        };
        walk(*world.inStage);
        return controls;
    }

    // The picture of a cat at rest on every place of the run, mirrored places included.
    std::vector<Box> CatPictures() const {
        std::vector<Box> pictures;
        const InGameManager& game = world.Game();
        const StageInfo& stage = StageRules(world.stage);
        for (size_t i = 0; i < game.posList.size(); ++i) {
            const Vec2 size = world.spawn->OnScreenSizeOfClass(game.objType[i]);
            const auto pictureAt = [&size](const Vec3& at) {
                return Box{at.x - size.x * 0.5f, at.y - size.y * 0.5f, at.x + size.x * 0.5f,
                           at.y + size.y * 0.5f};
            };
            pictures.push_back(pictureAt(game.posList[i]));
            if (stage.Mirrored()) {
                pictures.push_back(pictureAt(world.spawn->CenterPosCalculator(game.posList[i])));
            }
        }
        return pictures;
    }

    void ExpectTheBackgroundFillsTheScreen() const {
        const SceneObject* background = world.Game().inGameBackground.Get();
        const Box seen = RectOf(*background);
        const Box view = View();
        if (StageRules(world.stage).turningBackground) {
            const float reach = std::hypot(view.right - view.left, view.top - view.bottom) * 0.5f;
            EXPECT_GE((seen.right - seen.left) * 0.5f, reach - 1e-3f) << "turning " << seen.Text();
        } else {
            EXPECT_TRUE(view.Inside(seen))
                << "background " << seen.Text() << " view " << view.Text();
        }
    }

    void ExpectNoCatMeetsABarOrAControl() const {
        const Box view = View();
        const auto controls = Controls();
        ASSERT_FALSE(controls.empty());
        const std::vector<Box> pictures = CatPictures();
        ASSERT_GE(pictures.size(), 9u);
        for (size_t i = 0; i < pictures.size(); ++i) {
            const Box& cat = pictures[i];
            EXPECT_TRUE(cat.Inside(view)) << "cat " << i << " " << cat.Text() << " leaves the view";
            for (const auto& [name, control] : controls) {
                EXPECT_FALSE(cat.Meets(control)) << "cat " << i << " " << cat.Text() << " meets "
                                                 << name << " " << control.Text();
            }
        }
    }

    // A bar keeps to its edge: its centre stays at its anchor's offset from that edge, in the
    // units of the 1080-unit canvas.
    void ExpectAtItsEdge(const SceneObject* bar) const {
        ASSERT_NE(bar, nullptr);
        const EdgeAnchor* anchor = bar->Get<EdgeAnchor>();
        ASSERT_NE(anchor, nullptr) << bar->PathName() << " is not anchored to an edge";
        const float scale = static_cast<float>(world.engine.ScreenWidth()) / 1080.0f;
        const float height = static_cast<float>(world.engine.ScreenHeight());
        const float fromEdge =
            anchor->edge == EdgeAnchor::Edge::Top ? height - bar->Position().y : bar->Position().y;
        EXPECT_NEAR(fromEdge, anchor->offset * scale, 0.5f) << bar->PathName();
    }

    void ExpectTheBarsAtTheEdges() const {
        for (const char* bar : {"topBar", "path", "inGameBottomUI"}) {
            ExpectAtItsEdge(ChildOf(world.inStage, bar));
        }
        ExpectAtItsEdge(world.warningPanel->Find("topStripe"));
        ExpectAtItsEdge(world.warningPanel->Find("bottomStripe"));
        // Stretched over the screen, the glow leaves no part of it uncovered.
        world.warningPanel->SetActive(true);
        const Box glow = RectOf(*world.warningPanel->Find("glow"));
        world.warningPanel->SetActive(false);
        const Box screen{0.0f, 0.0f, static_cast<float>(world.engine.ScreenWidth()),
                         static_cast<float>(world.engine.ScreenHeight())};
        EXPECT_TRUE(screen.Inside(glow, 0.5f))
            << "the warning glow leaves a part of the screen " << glow.Text();
    }

    GameWorld world;
};

class ScreenShapes : public ::testing::TestWithParam<Shape> {};

TEST_P(ScreenShapes, EveryStageFillsTheScreenAndKeepsItsCatsClearOfTheBars) {
    for (const StageInfo& stage : kStages) {
        SCOPED_TRACE(std::string(stage.name));
        StageOnScreen run(std::string(stage.name), GetParam().width, GetParam().height);
        run.ExpectTheBackgroundFillsTheScreen();
        run.ExpectNoCatMeetsABarOrAControl();
        run.ExpectTheBarsAtTheEdges();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, ScreenShapes,
    ::testing::Values(Shape{"Tablet3x4", 720, 960}, Shape{"Phone9x16", 1080, 1920},
                      Shape{"Phone9x21", 1080, 2520}, Shape{"Window16x9", 1280, 720}),
    [](const ::testing::TestParamInfo<Shape>& shape) { return std::string(shape.param.name); });

// Each page of the intro story, with its pictures where they end up (the Cat God and the
// meadow's cats at their grown scale): every caption card lies on the screen, off the skip
// button and the figures; the Cat God's sits on the clouds' floor below their bank, and the
// floor reaches up under the bank with no sky between.
class StoryCaptions : public ::testing::TestWithParam<Shape> {};

TEST_P(StoryCaptions, EachCaptionLiesOnScreenClearOfThePicturesAndOfTheClouds) {
    GameWorld world("Normal", GetParam().width, GetParam().height);
    world.root->PlayIntroStory();
    ASSERT_TRUE(
        world.RunUntil([&] { return world.engine.FindScene("IntroStory") != nullptr; }, 2.0));
    SceneObject* canvas = world.engine.FindScene("IntroStory")->FindRoot("IntroStory");
    ASSERT_NE(canvas, nullptr);
    StoryBook* book = canvas->Get<StoryBook>();
    ASSERT_NE(book, nullptr);
    world.Frames(2);
    const Box screen{0.0f, 0.0f, static_cast<float>(world.engine.ScreenWidth()),
                     static_cast<float>(world.engine.ScreenHeight())};
    const Box skip = RectOf(*canvas->Find("skip"));
    // The box of `o` once `pivot` (itself or a parent) has grown by `scale` about its centre.
    const auto grown = [](const SceneObject& o, const SceneObject& pivot, const float scale) {
        const Box b = RectOf(o);
        const Vec3 about = pivot.Position();
        return Box{about.x + (b.left - about.x) * scale, about.y + (b.bottom - about.y) * scale,
                   about.x + (b.right - about.x) * scale, about.y + (b.top - about.y) * scale};
    };
    struct Figure {
        const char* path;
        float scale;
    };
    const struct {
        const char* page;
        std::vector<const char*> captions;
        std::vector<Figure> figures;
    } pages[] = {
        {"god", {"words"}, {{"catGod", 1.1f}}},
        {"street", {"words"}, {{"poster", 1.0f}}},
        {"meadow", {"words", "meetCat"}, {{"zida", 1.0f}, {"catGroup", 1.1f}}},
        {"mewbrook", {"words"}, {{"catPanel/cat", 1.1f}, {"catPanel/zida", 1.1f}}},
    };
    for (size_t index = 0; index < std::size(pages); ++index) {
        const auto& page = pages[index];
        SCOPED_TRACE(page.page);
        ASSERT_TRUE(world.RunUntil([&] { return book->page == static_cast<int>(index); }, 2.0));
        world.Frames(2);
        const SceneObject* sheet = canvas->Find(std::string("pages/") + page.page);
        ASSERT_NE(sheet, nullptr);
        for (const char* name : page.captions) {
            const SceneObject* caption = sheet->Find(name);
            ASSERT_NE(caption, nullptr) << name;
            const Box card = RectOf(*caption);
            EXPECT_TRUE(card.Inside(screen)) << name << " " << card.Text();
            EXPECT_FALSE(card.Meets(skip)) << name << " " << card.Text() << " skip " << skip.Text();
            for (const Figure& figure : page.figures) {
                const SceneObject* shown = sheet->Find(figure.path);
                ASSERT_NE(shown, nullptr) << figure.path;
                if (std::string(figure.path) == "catGroup") {
                    // The group's box is the meadow it stands on; its cats are what is seen
                    // (the eyes are a glint in the trees, most of their square is clear).
                    for (const auto& cat : shown->Children()) {
                        if (cat->Name().rfind("cat", 0) != 0) {
                            continue;
                        }
                        const Box seen = grown(*cat, *shown, figure.scale);
                        EXPECT_FALSE(card.Meets(seen)) << name << " " << card.Text() << " meets "
                                                       << cat->Name() << " " << seen.Text();
                    }
                    continue;
                }
                const SceneObject* pivot =
                    std::string(figure.path).rfind("catPanel/", 0) == 0 ? shown->Parent() : shown;
                const Box seen = grown(*shown, *pivot, figure.scale);
                EXPECT_FALSE(card.Meets(seen))
                    << name << " " << card.Text() << " meets " << figure.path << " " << seen.Text();
            }
        }
        if (std::string(page.page) == "god") {
            const SceneObject* bank = sheet->Find("clouds");
            const SceneObject* under = sheet->Find("cloudFloor");
            ASSERT_TRUE(bank != nullptr && under != nullptr) << "the clouds are not on the page";
            const Box card = RectOf(*sheet->Find("words"));
            const Box clouds = RectOf(*bank);
            const Box floor = RectOf(*under);
            EXPECT_FALSE(card.Meets(clouds)) << card.Text() << " clouds " << clouds.Text();
            EXPECT_TRUE(card.Inside(floor)) << card.Text() << " floor " << floor.Text();
            EXPECT_LE(floor.bottom, screen.bottom);
            EXPECT_GE(floor.top, clouds.bottom) << "sky between the floor and the clouds";
        }
        book->NextPage();
    }
}

INSTANTIATE_TEST_SUITE_P(Portrait, StoryCaptions, ::testing::ValuesIn(kPortrait),
                         [](const ::testing::TestParamInfo<Shape>& shape) {
                             return std::string(shape.param.name);
                         });

// Made for 1920 units, the level banner and the battle view grow with a taller screen so that
// their backdrops cover it; what stands on them (the banner's card, the battle view's title and
// speech bubbles with the translate button) keeps its 9:16 size and lies whole on the screen.
class GrownLayers : public ::testing::TestWithParam<Shape> {};

TEST_P(GrownLayers, CoverTheScreenAndKeepWhatStandsOnThemOnIt) {
    GameWorld world("Normal", GetParam().width, GetParam().height);
    world.Frames(2);
    const Box screen{0.0f, 0.0f, static_cast<float>(world.engine.ScreenWidth()),
                     static_cast<float>(world.engine.ScreenHeight())};
    world.banner->SetLocalPosition({0.0f, 0.0f, 0.0f});
    EXPECT_TRUE(screen.Inside(RectOf(*world.banner->Find("backdrop")), 0.5f));
    for (const char* part : {"card", "levelCount", "LevelCat"}) {
        const Box box = RectOf(*world.banner->Find(part));
        EXPECT_TRUE(box.Inside(screen)) << part << " " << box.Text();
    }
    SceneObject* battle = world.root->homeBattle.Get();
    ASSERT_NE(battle, nullptr);
    battle->SetActive(true);
    for (const char* part :
         {"title", "chatInBattleZiDa", "chatInBattleCat", "chatInBattleCat/translate"}) {
        SceneObject* shown = battle->Find(part);
        ASSERT_NE(shown, nullptr) << part;
        shown->SetActive(true);
        const Box box = RectOf(*shown);
        EXPECT_TRUE(box.Inside(screen)) << part << " " << box.Text();
    }
}

INSTANTIATE_TEST_SUITE_P(Portrait, GrownLayers, ::testing::ValuesIn(kPortrait),
                         [](const ::testing::TestParamInfo<Shape>& shape) {
                             return std::string(shape.param.name);
                         });

// A window made narrower, then landscape, during a run: the view widens to keep the run's
// places in sight and clear of the bars, the background follows, and the next run starts from
// the scene's own view.
TEST(WindowShape, AWindowChangingShapeDuringARunKeepsEveryCatInSight) {
    for (const char* stage : {"Normal", "FlipVertical", "DanceDance"}) {
        SCOPED_TRACE(stage);
        StageOnScreen run(stage, 1080, 1920);
        Camera* camera = run.world.engine.MainCamera();
        const float authored = camera->orthographicSize;
        for (const Shape& shape : {Shape{"narrow", 600, 1920}, Shape{"landscape", 1920, 1080},
                                   Shape{"square", 900, 900}}) {
            SCOPED_TRACE(shape.name);
            run.world.engine.SetScreenSize(shape.width, shape.height);
            run.world.Frames(2);
            EXPECT_GE(camera->orthographicSize, authored);
            run.ExpectTheBackgroundFillsTheScreen();
            run.ExpectNoCatMeetsABarOrAControl();
            run.ExpectTheBarsAtTheEdges();
        }
        run.world.spawn->setScale(run.world.spawn->cats.Get());
        EXPECT_EQ(camera->orthographicSize, authored);
    }
}

}  // namespace
}  // namespace cc
