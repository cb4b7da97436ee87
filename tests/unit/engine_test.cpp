/*
 * Drives a real Engine by hand, one fixed step of 1/60 second at a time, and checks when its
 * effects appear: at once, during the next frame or at its end. Probe behaviours write their
 * lifecycle calls to one shared journal and count updates and presses apart from it, while Walker
 * notes the frame numbers of a waiting routine. Pointer, focus and back key events are queued
 * first and take effect in the following call of Frame. Changes of activity and of screen size are
 * checked without a frame in between.
 */
#include "platform/engine.hpp"

#include <gtest/gtest.h>

#include "platform/registry.hpp"

namespace cc {
namespace {

// Records every lifecycle call in one shared journal.
std::vector<std::string>& Journal() {
    // One list for the whole process, so calls of different probes keep their order relative to
    // each other. It outlives each test, which is why the fixture clears it.
    static std::vector<std::string> journal;
    return journal;
}

// Updates and pointer events are only counted, so the journal's last entry stays a lifecycle or
// focus call however many frames run. The label is read at the time of the call, so a test must
// set it before the object enters the scene if the create entry is to carry it.
struct Probe : BehaviourOf<Probe> {
    std::string label = "probe";
    int updates = 0;
    int presses = 0;
    int releases = 0;
    Ref<SceneObject> partner;
    void OnCreate() override { Journal().push_back(label + ":create"); }
    void OnEnable() override { Journal().push_back(label + ":enable"); }
    void OnDisable() override { Journal().push_back(label + ":disable"); }
    void OnStart() override { Journal().push_back(label + ":start"); }
    void OnUpdate() override { ++updates; }
    void OnDestroy() override { Journal().push_back(label + ":destroy"); }
    void OnPointerDown() override { ++presses; }
    void OnPointerUp() override { ++releases; }
    void OnFocus(bool focused) override {
        Journal().push_back(label + (focused ? ":focus" : ":blur"));
    }
};

// A routine that records the frame on which each step runs.
struct Walker : BehaviourOf<Walker> {
    std::vector<std::uint64_t> steps;
    RoutineHandle handle;
    // Runs at once up to the first wait and notes four frame numbers in all. Begun on frame 1 it
    // gives 1, 13, 14 and 74.
    TimedRoutine Walk() {
        steps.push_back(Engine::Current().FrameCount());
        co_await Wait(0.2);
        steps.push_back(Engine::Current().FrameCount());
        co_await NextFrame();
        steps.push_back(Engine::Current().FrameCount());
        co_await Wait(1.0);
        steps.push_back(Engine::Current().FrameCount());
    }
    // Keeps the handle, through which the tests stop the routine or ask whether it still runs.
    void Begin() { handle = StartRoutine(Walk()); }
};

// Registers both types while the program's static objects are built, before a test runs. Clicker
// is registered inside its own test instead.
struct Registration {
    Registration() {
        BehaviourRegistry::Instance()
            .Register<Probe>("EngineProbe")
            .Field("label", &Probe::label)
            .Field("partner", &Probe::partner)
            .Field("updates", &Probe::updates);
        BehaviourRegistry::Instance()
            .Register<Walker>("EngineWalker")
            .Operation("Begin", &Walker::Begin);
    }
};
const Registration registration;

constexpr float kDt = 1.0f / 60.0f;

class EngineTest : public ::testing::Test {
protected:
    // Entries of an earlier test would otherwise break the comparisons of the whole journal.
    void SetUp() override { Journal().clear(); }
    Engine engine;
    // Has to stay below `engine`, since members are initialised in the order of declaration and
    // this one calls the engine.
    Scene& scene = engine.CreateScene("Test");
};

TEST_F(EngineTest, LifecycleOrderCreatesBeforeEnablingAndStartsBeforeFirstUpdate) {
    auto root = SceneObject::Create("root");
    auto* a = AddBehaviour<Probe>(*root);
    // Set before AddRoot, which makes the create and enable calls at once. Later the entry would
    // read "probe:create".
    a->label = "a";
    auto child = SceneObject::Create("child");
    child->SetParent(root.get(), false);
    auto* b = AddBehaviour<Probe>(*child);
    b->label = "b";
    // The whole tree is created, parent first, before any of it is enabled, so an OnEnable can
    // count on its neighbours having been created.
    engine.AddRoot(scene, root);
    EXPECT_EQ(Journal(),
              (std::vector<std::string>{"a:create", "b:create", "a:enable", "b:enable"}));
    EXPECT_EQ(a->updates, 0);
    engine.Frame(kDt);
    // Updates leave no entry, so the last one is the child's start even though both probes have
    // been updated by now.
    EXPECT_EQ(Journal().back(), "b:start");
    EXPECT_EQ(a->updates, 1);
    EXPECT_EQ(b->updates, 1);
}

TEST_F(EngineTest, InactiveObjectsBehavioursAreCreatedAtFirstActivation) {
    auto root = SceneObject::Create("root");
    auto hidden = SceneObject::Create("hidden");
    hidden->SetParent(root.get(), false);
    // Hidden before its root joins the scene, so even OnCreate has to wait for the first
    // activation.
    hidden->SetActive(false);
    auto* probe = AddBehaviour<Probe>(*hidden);
    probe->label = "h";
    engine.AddRoot(scene, root);
    engine.Frame(kDt);
    EXPECT_TRUE(Journal().empty());
    hidden->SetActive(true);
    EXPECT_EQ(Journal(), (std::vector<std::string>{"h:create", "h:enable"}));
    engine.Frame(kDt);
    EXPECT_EQ(Journal().back(), "h:start");
    // Switching off the parent disables the child's behaviour immediately, without a frame.
    root->SetActive(false);
    EXPECT_EQ(Journal().back(), "h:disable");
    engine.Frame(kDt);
    // Only the frame after the activation counted. The frame with the parent switched off adds
    // nothing.
    EXPECT_EQ(probe->updates, 1);
    root->SetActive(true);
    engine.Frame(kDt);
    // Created and started once only.
    EXPECT_EQ(std::count(Journal().begin(), Journal().end(), "h:create"), 1);
    EXPECT_EQ(std::count(Journal().begin(), Journal().end(), "h:start"), 1);
    EXPECT_EQ(probe->updates, 2);
}

TEST_F(EngineTest, DestructionTakesEffectAtTheEndOfTheFrame) {
    SceneObject* object = engine.CreateObject("doomed");
    auto* probe = AddBehaviour<Probe>(*object);
    probe->label = "d";
    // The raw pointer must not be used once the object is gone, so the Ref is what tells whether
    // it still exists.
    Ref<SceneObject> ref(object);
    engine.Frame(kDt);
    // Only marks the object. It is removed, and OnDestroy called, at the end of the next frame.
    engine.Destroy(object);
    EXPECT_TRUE(ref);  // still there until the frame ends
    EXPECT_TRUE(object->IsDestroyed());
    engine.Frame(kDt);
    EXPECT_FALSE(ref);
    EXPECT_EQ(Journal().back(), "d:destroy");
    EXPECT_EQ(engine.FindByName("doomed"), nullptr);
}

TEST_F(EngineTest, RoutineWaitsResumeOnTheRightFrame) {
    SceneObject* object = engine.CreateObject("walker");
    auto* walker = AddBehaviour<Walker>(*object);
    engine.Frame(kDt);  // frame 1
    walker->Begin();
    ASSERT_EQ(walker->steps.size(), 1u);  // runs at once up to its first wait
    EXPECT_EQ(walker->steps[0], 1u);
    // With frame 1 these make 81 frames, enough to pass the last step: 1 + 12 = 13, then 14, then
    // 14 + 60 = 74.
    for (int i = 0; i < 80; ++i) {
        engine.Frame(kDt);
    }
    // 0.2 s is 12 frames; the next frame; 1 s is 60 frames.
    EXPECT_EQ(walker->steps, (std::vector<std::uint64_t>{1, 13, 14, 74}));
    EXPECT_FALSE(walker->handle.Running());
}

TEST_F(EngineTest, RoutineStopsWithItsOwnerAndWhenStopped) {
    // Starts a walk, stops it in the way given, and returns the number of steps noted at that
    // moment. One frame after the start the routine is still inside its 0.2 second wait, and the
    // 100 frames that follow would be enough for it to finish if it were still alive.
    const auto run = [this](const std::function<void(SceneObject*, Walker*)>& stop) {
        SceneObject* object = engine.CreateObject("walker");
        auto* walker = AddBehaviour<Walker>(*object);
        engine.Frame(kDt);
        walker->Begin();
        engine.Frame(kDt);
        stop(object, walker);
        // Read before another frame runs, because a destroyed walker exists only until the end of
        // that frame.
        const auto steps = walker->steps.size();
        for (int i = 0; i < 100; ++i) {
            engine.Frame(kDt);
        }
        return std::make_pair(steps, object);
    };
    {
        // Keeps the address of the walker's list, since `run` returns just the count and the
        // object. The stopped walker stays in the scene, so the address remains valid.
        std::vector<std::uint64_t>* steps = nullptr;
        auto [count, object] = run([&steps](SceneObject*, Walker* w) {
            steps = &w->steps;
            w->handle.Stop();
        });
        EXPECT_EQ(steps->size(), count);
    }
    {
        Walker* walker = nullptr;
        auto [count, object] = run([&walker](SceneObject* o, Walker* w) {
            walker = w;
            o->SetActive(false);
        });
        EXPECT_EQ(walker->steps.size(), count);
        // Activating the owner again does not revive the routine. A single step of 2 seconds would
        // be longer than either of its waits.
        object->SetActive(true);
        engine.Frame(2.0f);
        EXPECT_EQ(walker->steps.size(), count);
    }
    {
        // The returned object no longer exists here, so the checks use only the count and the
        // engine. The total of 0 also shows that the two routines stopped before have left nothing
        // behind.
        auto [count, object] = run([this](SceneObject* o, Walker*) { engine.Destroy(o); });
        EXPECT_EQ(count, 1u);
        EXPECT_EQ(engine.Routines().Count(), 0u);
    }
}

TEST_F(EngineTest, LookupsByTagFindOnlyActiveObjectsInOrder) {
    SceneObject* first = engine.CreateObject("first");
    SceneObject* second = engine.CreateObject("second");
    SceneObject* nested = engine.CreateObject("nested", second);
    first->SetTag("answer");
    nested->SetTag("answer");
    EXPECT_EQ(engine.FindWithTag("answer"), first);
    EXPECT_EQ(engine.FindAllWithTag("answer").size(), 2u);
    first->SetActive(false);
    EXPECT_EQ(engine.FindWithTag("answer"), nested);
    // The nested object is itself still active, but an inactive parent hides it from the lookup.
    second->SetActive(false);
    EXPECT_EQ(engine.FindWithTag("answer"), nullptr);
    EXPECT_TRUE(engine.FindAllWithTag("answer").empty());
    EXPECT_EQ(engine.FindWithTag("never-used"), nullptr);

    second->SetActive(true);
    EXPECT_EQ(engine.FindPath("second/nested"), nested);
    nested->SetActive(false);
    EXPECT_EQ(engine.FindPath("second/nested"), nullptr);  // paths from a root: active only
    EXPECT_EQ(second->Find("nested"), nested);             // below an object: inactive too
    EXPECT_EQ(engine.FindByName("nested"), nested);
}

// The template is never added to a scene. One reference points inside it and must move to the
// copy's own child, the other points outside and must stay as it is.
TEST_F(EngineTest, CopiesRemapInternalReferences) {
    auto templ = SceneObject::Create("cat");
    auto eye = SceneObject::Create("eye");
    eye->SetParent(templ.get(), false);
    auto outside = SceneObject::Create("outside");
    auto* probe = AddBehaviour<Probe>(*templ);
    probe->partner = Ref<SceneObject>(eye.get());
    auto* outsideProbe = AddBehaviour<Probe>(*eye);
    outsideProbe->partner = Ref<SceneObject>(outside.get());
    templ->SetTag("answer");

    SceneObject* copy = engine.Instantiate(*templ);
    ASSERT_NE(copy, nullptr);
    auto* copiedProbe = copy->Get<Probe>();
    ASSERT_NE(copiedProbe, nullptr);
    EXPECT_EQ(copiedProbe->partner.Get(), copy->Find("eye"));
    EXPECT_NE(copiedProbe->partner.Get(), eye.get());
    EXPECT_EQ(copy->Find("eye")->Get<Probe>()->partner.Get(), outside.get());  // outside kept
    EXPECT_EQ(copy->Tag(), "answer");
    EXPECT_EQ(copy->GetScene(), &scene);  // lands in the active scene
    // Both entries come from the copy, which has two probes. The originals never entered a scene,
    // so they were never created in this sense.
    EXPECT_EQ(std::count(Journal().begin(), Journal().end(), "probe:create"), 2);
}

TEST_F(EngineTest, PointerReleaseGoesToThePressedObject) {
    auto* cameraObject = engine.CreateObject("camera");
    cameraObject->SetTag("MainCamera");
    // The camera sees 9.6 units above and below its centre, which is 19.2 units over 1920 pixels.
    // Object a at x = -2 therefore lies at 540 - 200 = 340.
    cameraObject->Add<Camera>()->orthographicSize = 9.6f;  // 100 px per unit at 1920 high
    SceneObject* a = engine.CreateObject("a");
    SceneObject* b = engine.CreateObject("b");
    a->SetLocalPosition({-2, 0, 0});
    b->SetLocalPosition({2, 0, 0});
    for (SceneObject* o : {a, b}) {
        // Each area is 100 pixels wide on screen and the centres are 400 apart, so a point on one
        // can't hit the other.
        o->Add<HitArea>()->boxSize = {1, 1};
    }
    auto* pa = AddBehaviour<Probe>(*a);
    auto* pb = AddBehaviour<Probe>(*b);
    engine.Frame(kDt);
    const Vec2 aScreen = engine.ScreenPositionOf(*a);
    const Vec2 bScreen = engine.ScreenPositionOf(*b);
    EXPECT_NEAR(aScreen.x, 340.0f, 0.01f);
    engine.QueuePointerDown(aScreen);
    engine.Frame(kDt);
    // The pointer is over b when it is released, yet a gets the release because it took the press.
    // b sees neither.
    engine.QueuePointerUp(bScreen);
    engine.Frame(kDt);
    EXPECT_EQ(pa->presses, 1);
    EXPECT_EQ(pa->releases, 1);
    EXPECT_EQ(pb->presses + pb->releases, 0);

    // A disabled area is passed over, so the count stays at the one press from before.
    a->Get<HitArea>()->enabled = false;
    engine.QueuePointerDown(aScreen);
    engine.QueuePointerUp(aScreen);
    engine.Frame(kDt);
    EXPECT_EQ(pa->presses, 1);
}

// Notes the selected control during the call itself. An entry "Resume:7" therefore proves both the
// bound argument and that the button is still selected while its operation runs.
struct Clicker : BehaviourOf<Clicker> {
    std::vector<std::string> calls;
    void Press(int n) {
        calls.push_back(Engine::Current().SelectedControlName() + ":" + std::to_string(n));
    }
};

TEST_F(EngineTest, ButtonsTakeThePressAndCallTheirBoundOperationOnRelease) {
    BehaviourRegistry::Instance()
        .Register<Clicker>("EngineClicker")
        .Operation("Press", &Clicker::Press);
    SceneObject* canvas = engine.CreateObject("canvas");
    canvas->Add<Canvas>();
    SceneObject* button = engine.CreateObject("Resume", canvas);
    button->SetSize({200, 100});
    button->SetLocalPosition({0, 0, 0});
    auto* control = button->Add<ButtonControl>();
    auto* clicker = AddBehaviour<Clicker>(*button);
    // The behaviour and the operation are given by name and must match the registration above. The
    // kind of argument says that `number` is what Press receives.
    OperationBinding binding;
    binding.target = Ref<SceneObject>(button);
    binding.behaviour = "EngineClicker";
    binding.operation = "Press";
    binding.argKind = OperationBinding::ArgKind::Int;
    binding.number = 7;
    control->onClick.push_back(binding);
    // A hit area under the button does not get the press.
    SceneObject* under = engine.CreateObject("under", canvas);
    // Wide enough to lie under the button's centre, so a press there has two candidates.
    under->Add<HitArea>()->boxSize = {1000, 1000};
    auto* underProbe = AddBehaviour<Probe>(*under);
    // The hit area's object was created later and would come after the button among the siblings.
    // Moving the button to the end puts it on top.
    button->SetAsLastSibling();

    engine.Frame(kDt);
    const Vec2 centre = engine.ScreenPositionOf(*button);
    EXPECT_NEAR(centre.x, 540.0f, 0.01f);
    EXPECT_NEAR(centre.y, 960.0f, 0.01f);
    engine.QueuePointerDown(centre);
    engine.Frame(kDt);
    engine.QueuePointerUp(centre);
    engine.Frame(kDt);
    EXPECT_EQ(clicker->calls, (std::vector<std::string>{"Resume:7"}));
    EXPECT_EQ(underProbe->presses, 0);
    // The selection is cleared once the release has been handled.
    EXPECT_EQ(engine.SelectedControlName(), "");

    // Released outside: no call.
    engine.QueuePointerDown(centre);
    engine.Frame(kDt);
    // The button reaches 100 units to each side of its centre, so 500 pixels away is well outside
    // it.
    engine.QueuePointerUp({centre.x + 500, centre.y});
    engine.Frame(kDt);
    EXPECT_EQ(clicker->calls.size(), 1u);

    control->interactable = false;
    engine.QueuePointerDown(centre);
    engine.QueuePointerUp(centre);
    engine.Frame(kDt);
    EXPECT_EQ(clicker->calls.size(), 1u);
    EXPECT_EQ(underProbe->presses, 1);  // a disabled button no longer covers the hit area
}

TEST_F(EngineTest, CanvasMatchesTheScreenWidth) {
    engine.SetScreenSize(720, 1280);
    SceneObject* canvas = engine.CreateObject("canvas");
    canvas->Add<Canvas>();
    SceneObject* corner = engine.CreateObject("corner", canvas);
    // Half of a 1080 by 1920 canvas, measured from its centre, so this is the top right corner.
    corner->SetLocalPosition({540, 960, 0});
    EXPECT_NEAR(canvas->Size().x, 1080.0f, 1e-3f);
    EXPECT_NEAR(canvas->Size().y, 1920.0f, 1e-3f);
    // The canvas stays 1080 units wide and is scaled by 720 / 1080 = 2/3. The corner lies 540 *
    // 2/3 = 360 from a centre at 360, which gives 720, and in height 640 + 640 = 1280.
    EXPECT_NEAR(corner->Position().x, 720.0f, 1e-3f);
    EXPECT_NEAR(corner->Position().y, 1280.0f, 1e-3f);
    // At a width of 1080 the scale is 1, so only the height grows with the screen.
    engine.SetScreenSize(1080, 2340);
    EXPECT_NEAR(canvas->Size().y, 2340.0f, 1e-3f);
}

TEST_F(EngineTest, FocusAndBackKeyReachTheFrame) {
    SceneObject* object = engine.CreateObject("o");
    AddBehaviour<Probe>(*object)->label = "f";
    engine.Frame(kDt);
    engine.QueueFocus(false);
    engine.QueueBackKey();
    engine.Frame(kDt);
    EXPECT_EQ(Journal().back(), "f:blur");
    // The key counts as down for the one frame that takes it from the queue, and the next frame
    // clears it.
    EXPECT_TRUE(engine.BackKeyDown());
    engine.Frame(kDt);
    EXPECT_FALSE(engine.BackKeyDown());
}

}  // namespace
}  // namespace cc

namespace cc {
namespace {

TEST(CanvasLayout, EdgeAnchorsAndHeightFitFollowTallScreens) {
    Engine engine;
    engine.CreateScene("Layout");
    SceneObject* canvas = engine.CreateObject("canvas");
    canvas->Add<Canvas>();
    SceneObject* ui = engine.CreateObject("ui", canvas);
    // The shift of 40 shows that anchors measure from the canvas's edge and not from their parent.
    // At a height of 1920 the top bar's local y must be 960 - 100 - 40 = 820, and the bottom bar's
    // -960 + 50 - 40 = -950.
    ui->SetLocalPosition({0, 40, 0});
    SceneObject* topBar = engine.CreateObject("topBar", ui);
    topBar->Add<EdgeAnchor>()->offset = 100;
    SceneObject* bottomBar = engine.CreateObject("bottomBar", ui);
    auto* bottom = bottomBar->Add<EdgeAnchor>();
    bottom->edge = EdgeAnchor::Edge::Bottom;
    bottom->offset = 50;
    SceneObject* banner = engine.CreateObject("banner", canvas);
    banner->Add<FitHeight>();
    // The card keeps its 9:16 size inside the grown banner; the backdrop under it covers.
    SceneObject* card = engine.CreateObject("card", banner);
    card->Add<FitHeight>()->inverse = true;
    SceneObject* backdrop = engine.CreateObject("backdrop", card);
    backdrop->Add<FitHeight>();
    // The canvas height is the screen height * 1080 / width, so 720 by 1680 gives 2520, the same
    // as 1080 by 2520. The last screen is shorter than 1920 and tests the lower limit of the
    // growth.
    const struct {
        int w, h;
        float canvasHeight;
    } screens[] = {{1080, 1920, 1920}, {1080, 2520, 2520}, {720, 1680, 2520}, {1080, 1620, 1620}};
    for (const auto& screen : screens) {
        // No frame is run afterwards, so the layout must already be up to date when its values are
        // read.
        engine.SetScreenSize(screen.w, screen.h);
        const float half = screen.canvasHeight * 0.5f;
        EXPECT_NEAR(topBar->LocalPosition().y + 40, half - 100, 1e-3) << screen.h;
        EXPECT_NEAR(bottomBar->LocalPosition().y + 40, -half + 50, 1e-3) << screen.h;
        // A height of 2520 gives 2520 / 1920 = 1.3125. At 1620 the quotient is below 1 and the
        // scale stays 1, so the banner never shrinks.
        const float grown = std::max(1.0f, screen.canvasHeight / 1920.0f);
        EXPECT_NEAR(banner->LocalScale().y, grown, 1e-4) << screen.h;
        // Scales multiply down the tree. The card's inverse fit cancels the banner's growth, about
        // 0.762 * 1.3125 = 1, and the backdrop's own fit brings 1.3125 back.
        EXPECT_NEAR(banner->LocalScale().y * card->LocalScale().y, 1.0f, 1e-4) << screen.h;
        EXPECT_NEAR(banner->LocalScale().y * card->LocalScale().y * backdrop->LocalScale().y, grown,
                    1e-4)
            << "the backdrop covers the canvas's height, " << screen.h;
    }
}

}  // namespace
}  // namespace cc
