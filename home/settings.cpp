/*
 * Runs the settings panel, its switches and badge pages, the translate buttons, the exit prompt
 * and the cloud drift. The store holds the state of the switches: controls read a key, flip it,
 * write it back and save, and the knobs, colours and texts follow from it. InitSettings places
 * what the panel shows, and PanelOpenClose then slides it in and out. The prompt, opened by the
 * Back key, borrows a running stage's input and returns it through the exitTook flags.
 */
#include <array>
#include <string>
#include <string_view>

#include "core/in_game_manager.hpp"
#include "economy/analytics_manager.hpp"
#include "media/audio_manager.hpp"
#include "platform/components.hpp"
#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/registry.hpp"
#include "platform/scene.hpp"
#include "platform/services.hpp"
#include "platform/tween.hpp"
#include "root/root_ui_manager.hpp"
#include "root/run_helpers.hpp"

namespace cc {

namespace {

constexpr float kPanelShownY = 0.0f;
constexpr float kPanelHiddenY = -1920.0f;
constexpr float kPanelSlideSeconds = 0.5f;
constexpr float kSwitchSeconds = 0.3f;
constexpr float kPageTurnSeconds = 0.3f;
constexpr int kLastPage = 5;
constexpr int kPageCount = kLastPage + 1;
// The index of the exit prompt among the root interface's children.
constexpr int kExitPromptChild = 6;

const Color kSwitchOnTrack{0.4f, 0.8f, 0.9f, 1.0f};
const Color kSwitchOffTrack{0.19f, 0.12f, 0.09f, 1.0f};
const Color kTranslatedButton{1.0f, 0.9f, 0.09f, 1.0f};
const Color kCatSpeechButton{0.47f, 0.25f, 0.51f, 1.0f};

// The switches of the settings panel, by the name of their knob, and the stored key each shows.
// The sound switches are applied to the sound table as soon as they flip.
struct SettingSwitch {
    std::string_view knob;
    const char* key;
    bool sound;
};

constexpr std::array<SettingSwitch, 4> kSwitches{{
    {"switchTranslate", "translated", false},
    {"switchAccel", "accel", false},
    {"switchMusic", "music", true},
    {"switchSound", "sound", true},
}};

// Returns null for a name that is not in the table; SwitchManager then flips nothing.
const SettingSwitch* FindSwitch(const std::string_view knob) {
    for (const SettingSwitch& s : kSwitches) {
        if (s.knob == knob) {
            return &s;
        }
    }
    return nullptr;
}

// The milestones that have a badge, in gallery order.
constexpr std::array<int, 21> kMilestones{0,  1,  2,  3,  4,  5,  6,  7,  8,  9, 10,
                                          11, 12, 13, 14, 15, 46, 47, 48, 49, 50};

// Gives the knob's x, measured from the centre of its parent, the track. A track 200 wide with a
// knob 80 wide leaves (200 - 80) / 2 = 60, so on is 60 and off is -60. Without a parent the result
// is 0.
float KnobX(const SceneObject& knob, const bool on) {
    const float track = knob.Parent() != nullptr ? knob.Parent()->Size().x : knob.Size().x;
    const float half = (track - knob.Size().x) * 0.5f;
    return on ? half : -half;
}

SpriteImage* TrackImage(const SceneObject& knob) {
    return knob.Parent() != nullptr ? knob.Parent()->Get<SpriteImage>() : nullptr;
}

void SetOnOffText(const SceneObject& knob, const bool on) {
    SceneObject* label = ChildOf(&knob, "On_Off");
    if (TextLabel* text = label != nullptr ? label->Get<TextLabel>() : nullptr) {
        text->text = on ? "ON" : "OFF";
    }
}

// Puts the knob at once where the state puts it, keeping its height.
void PlaceSwitch(SceneObject* knob, const bool on) {
    if (knob == nullptr) {
        return;
    }
    knob->SetLocalPosition({KnobX(*knob, on), knob->LocalPosition().y, 0.0f});
    SetOnOffText(*knob, on);
    if (SpriteImage* track = TrackImage(*knob)) {
        track->color = on ? kSwitchOnTrack : kSwitchOffTrack;
    }
}

// The animated counterpart of PlaceSwitch: the knob and the track colour take 0.3 seconds, while
// the ON or OFF text changes at once.
void SlideSwitch(SceneObject& knob, const bool on) {
    TweenLocalMoveX(&knob, KnobX(knob, on), kSwitchSeconds).SetEase(Ease::OutExpo);
    SetOnOffText(knob, on);
    if (SpriteImage* track = TrackImage(knob)) {
        TweenColor(track, on ? kSwitchOnTrack : kSwitchOffTrack, kSwitchSeconds);
    }
}

void ShowAccelDescription(const bool on) {
    SetTaggedText("accelDesc", Localized(on ? "accleration_desc_on" : "accleration_desc_off"));
}

bool SavedOn(const char* key) {
    return Store().GetInt(key) != 0;
}

SceneObject* SettingsPanel() {
    return ChildOf(Tagged("extraPanels"), "settings");
}

// The pages are tagged with their bare index, "0" to "5".
SceneObject* Page(const int index) {
    return Tagged(std::to_string(index));
}

// Any active scene not named SceneManager counts as a stage, so renaming that scene would break
// this test.
bool StageRunning() {
    const Scene* active = Engine::Current().ActiveScene();
    return active != nullptr && active->Name() != "SceneManager";
}

// The cats take taps exactly while the level's answer does.
bool CatsTakeTaps() {
    SceneObject* answer = Tagged("answer");
    const HitArea* area = answer != nullptr ? answer->Get<HitArea>() : nullptr;
    return area != nullptr && area->enabled;
}

// Opening the prompt in a stage turns the stage's input off; closing it gives back what it took.
void TakeStageInput(RootUIManager& root) {
    // The three flags are read before DeactiveUI and DeactiveHandler, which would otherwise change
    // the state that they record.
    root.exitTookPause = root.pauseBtn && root.pauseBtn->interactable;
    root.exitTookHint = root.hintBtn && root.hintBtn->interactable;
    root.exitTookCats = CatsTakeTaps();
    root.DeactiveUI();
    if (InGameManager* run = StageRun()) {
        run->DeactiveHandler();
    }
}

void GiveStageInputBack(RootUIManager& root) {
    if (root.pauseBtn && root.exitTookPause) {
        root.pauseBtn->interactable = true;
    }
    if (root.hintBtn && root.exitTookHint) {
        // The hint wait may have begun since the prompt opened, so the button comes back enabled
        // only if the stored key is 0.
        root.hintBtn->interactable = Store().GetInt("IsRunningCoroutineHint") == 0;
    }
    if (InGameManager* run = StageRun(); run != nullptr && root.exitTookCats) {
        run->ActiveHandler();
    }
    // Clearing the flags keeps a second close from enabling controls that it did not take.
    root.exitTookPause = false;
    root.exitTookHint = false;
    root.exitTookCats = false;
}

// Shared by ExitGame and CancelPressed. It finds the prompt by tag, while OnUpdate takes a child
// by index, so both must lead to the same object.
void ClosePrompt(RootUIManager& root) {
    if (StageRunning()) {
        GiveStageInputBack(root);
    }
    root.exit = false;
    SetShown(Tagged("exitPopUp"), false);
}

}  // namespace

// On Android the Back key toggles the prompt, with exit recording whether it is open. In a stage,
// input is taken on opening and given back on closing.
void RootUIManager::OnUpdate() {
    if (GameDevice().GetPlatform() != Platform::Android || !Engine::Current().BackKeyDown()) {
        return;
    }
    SceneObject* prompt = Object().Child(kExitPromptChild);
    if (!exit) {
        if (StageRunning()) {
            TakeStageInput(*this);
        }
        SetShown(prompt, true);
        exit = true;
    } else {
        if (StageRunning()) {
            GiveStageInputBack(*this);
        }
        SetShown(prompt, false);
        exit = false;
    }
}

// Places everything in the panel while it is shown, then hides it. The translate switch is left
// out: Translate and TranslateInBattle can flip its key without moving the knob, so PanelOpenClose
// places it on each opening.
void RootUIManager::InitSettings() {
    SceneObject* settings = SettingsPanel();
    SetShown(settings, true);
    const bool accel = SavedOn("accel");
    if (SceneObject* knob = Tagged("switchAccel")) {
        PlaceSwitch(knob, accel);
    }
    ShowAccelDescription(accel);
    for (const SettingSwitch& s : kSwitches) {
        if (s.sound) {
            PlaceSwitch(Tagged(std::string(s.knob)), SavedOn(s.key));
        }
    }
    // Page 0 defines the visible place, and the others wait one page width to its right. With page
    // 0 at x 0 and 900 wide, pages 1 to 5 start at 900.
    if (const SceneObject* first = Page(0)) {
        currentPos = first->LocalPosition().x;
        levelInfoRectWidth = first->Size().x;
        for (int i = 1; i < kPageCount; ++i) {
            if (SceneObject* page = Page(i)) {
                page->SetLocalPosition(
                    {currentPos + levelInfoRectWidth, first->LocalPosition().y, 0.0f});
            }
        }
    }
    for (const int k : kMilestones) {
        if (Store().GetInt("level" + std::to_string(k)) == 1) {
            DressBadge(k);
        }
    }
    SetShown(settings, false);
}

// The tag, the sprite name and the title key are all built from the number: 46 gives level46,
// img/settings/level46 and levelInfoName46.
void RootUIManager::DressBadge(const int k) {
    const std::string name = std::to_string(k);
    SceneObject* badge = Tagged("level" + name);
    if (badge == nullptr) {
        LogLine("No badge tagged level" + name);
        return;
    }
    if (SpriteImage* image = badge->Get<SpriteImage>()) {
        image->sprite = "img/settings/level" + name;
    }
    SceneObject* title = ChildOf(badge, "title");
    if (TextLabel* label = title != nullptr ? title->Get<TextLabel>() : nullptr) {
        label->text = Localized("levelInfoName" + name);
    }
}

void RootUIManager::PanelOpenClose(const std::string& option) {
    if (option == "Settings") {
        PlaySound(sound::kButtonPress);
        // Kept in the root because SettingsClose slides out whatever panel was stored here.
        extraPanel = SettingsPanel();
        SceneObject* panel = extraPanel.Get();
        if (panel == nullptr) {
            return;
        }
        SetShown(panel, true);
        if (SceneObject* knob = Tagged("switchTranslate")) {
            const bool on = SavedOn("translated");
            knob->SetLocalPosition({KnobX(*knob, on), 0.0f, 0.0f});
            SetOnOffText(*knob, on);
            if (SpriteImage* track = TrackImage(*knob)) {
                track->color = on ? kSwitchOnTrack : kSwitchOffTrack;
            }
        }
        TweenLocalMoveY(panel, kPanelShownY, kPanelSlideSeconds).SetEase(Ease::OutCubic);
    } else if (option == "SettingsClose") {
        // The callback holds its own copy of the reference, so it hides the panel that was slid
        // out even if extraPanel changes in the meantime.
        const Ref<SceneObject> panel = extraPanel;
        TweenLocalMoveY(panel.Get(), kPanelHiddenY, kPanelSlideSeconds)
            .SetEase(Ease::OutCubic)
            .OnComplete([panel] { SetShown(panel.Get(), false); });
    }
}

// The new state comes from the stored key and not from the knob's position, so a tap during the
// slide still flips correctly. An unknown knob changes nothing, but the store is saved all the
// same.
void RootUIManager::SwitchManager(SceneObject* knob) {
    const SettingSwitch* s = knob != nullptr ? FindSwitch(knob->Name()) : nullptr;
    if (s != nullptr) {
        const bool on = !SavedOn(s->key);
        SlideSwitch(*knob, on);
        Store().SetInt(s->key, on ? 1 : 0);
        if (s->knob == "switchAccel") {
            ShowAccelDescription(on);
        }
        if (s->sound) {
            if (AudioManager* table = SoundTable()) {
                table->ApplySoundSwitches();
            }
        }
    }
    Store().Save();
}

// Slides the current page out and its neighbour into currentPos. From index 2, "next" sends page 2
// one width to the left, brings page 3 in and shows 4/6. Pages before the current one thus wait on
// the left and later ones on the right. At either end no page moves, but the sound plays and the
// label is rewritten.
void RootUIManager::NavigationControl(const std::string& where) {
    PlaySound(sound::kButtonPress);
    const auto turn = [this](const int from, const int to, const float fromX) {
        TweenLocalMoveX(Page(from), fromX, kPageTurnSeconds).SetEase(Ease::OutCubic);
        TweenLocalMoveX(Page(to), currentPos, kPageTurnSeconds).SetEase(Ease::OutCubic);
        levelInfoIndex = to;
    };
    if (where == "previous" && levelInfoIndex > 0) {
        turn(levelInfoIndex, levelInfoIndex - 1, currentPos + levelInfoRectWidth);
    } else if (where == "next" && levelInfoIndex != kLastPage) {
        turn(levelInfoIndex, levelInfoIndex + 1, currentPos - levelInfoRectWidth);
    }
    SetTaggedText("levelInfoPages",
                  std::to_string(levelInfoIndex + 1) + "/" + std::to_string(kPageCount));
}

void RootUIManager::Translate() {
    const bool wasOn = SavedOn("translated");
    Store().SetInt("translated", wasOn ? 0 : 1);
    // wasOn is the state before the flip, so a true value selects the colour and label for
    // translation being off.
    Tint(Tagged("btnTranslate"), wasOn ? kCatSpeechButton : kTranslatedButton);
    SetTaggedText("translateLabel", Localized(wasOn ? "btn_translate" : "btn_translated"));
    Store().Save();
    const AnalyticsManager* reports = Reports();
    if (reports == nullptr) {
        return;
    }
    // The chat on view is refreshed only after the new value is stored.
    if (reports->gameStatus == "gameOver") {
        GameOverChat();
    } else if (reports->gameStatus == "pause") {
        PauseChat();
    }
}

void RootUIManager::TranslateInBattle() {
    const bool on = !SavedOn("translated");
    Store().SetInt("translated", on ? 1 : 0);
    SetTaggedText("chatInBattle", Localized(std::string(on ? "chat_cat_inbattle_translated_"
                                                           : "chat_cat_inbattle_") +
                                            curScene));
    Store().Save();
}

// The reports are made and the prompt is closed before the quit is requested.
void RootUIManager::ExitGame() {
    if (AnalyticsManager* reports = Reports()) {
        reports->WhenAppClosed();
        reports->QuitGame(sceneName);
    }
    ClosePrompt(*this);
    GameDevice().RequestQuit();
}

void RootUIManager::CancelPressed() {
    ClosePrompt(*this);
}

// The word "store" stands for the platform's store page from the configuration; other text is
// opened as given.
void RootUIManager::OpenURL(const std::string& url) {
    GameDevice().OpenUrl(
        url == "store" ? Services::Current().config.StorePage(GameDevice().GetPlatform()) : url);
}

// Starts the drift from wherever the cloud stands and lets RepeatCloud carry on. At a width of
// 1080 the target is x -540; from the centre at 540 that is 1080 units in 30 seconds, or 36 a
// second.
void RootUIManager::MoveCloud() {
    cloudTween.Kill();
    SceneObject* cloud = Tagged("CloudGroup");
    if (cloud == nullptr) {
        return;
    }
    const float w = static_cast<float>(Engine::Current().ScreenWidth());
    const Ref<SceneObject> ref(cloud);
    cloudTween = TweenMoveX(cloud, -0.5f * w, 30.0f).SetEase(Ease::Linear).OnComplete([this, ref] {
        RepeatCloud(ref.Get());
    });
}

// Jumps the cloud to the right and drifts it again, calling itself after each pass. At a width of
// 1080 it goes from 1620 to -540 in 60 seconds, again 36 units a second. A missing cloud ends the
// cycle.
void RootUIManager::RepeatCloud(SceneObject* cloud) {
    cloudTween.Kill();
    if (cloud == nullptr) {
        return;
    }
    const float w = static_cast<float>(Engine::Current().ScreenWidth());
    cloud->SetPosition({1.5f * w, cloud->Position().y, 0.0f});
    const Ref<SceneObject> ref(cloud);
    cloudTween = TweenMoveX(cloud, -0.5f * w, 60.0f).SetEase(Ease::Linear).OnComplete([this, ref] {
        RepeatCloud(ref.Get());
    });
}

// Only 1 shows the object; other values hide it.
void RootUIManager::EnableDisableObj(SceneObject* obj, const int option) {
    SetShown(obj, option == 1);
}

void RegisterSettings(BehaviourRegistry& registry) {
    registry.Extend<RootUIManager>()
        .Field("levelInfoIndex", &RootUIManager::levelInfoIndex)
        .Field("currentPos", &RootUIManager::currentPos)
        .Field("levelInfoRectWidth", &RootUIManager::levelInfoRectWidth)
        .Field("exit", &RootUIManager::exit)
        .Operation("InitSettings", &RootUIManager::InitSettings)
        .Operation("PanelOpenClose", &RootUIManager::PanelOpenClose)
        .Operation("SwitchManager", &RootUIManager::SwitchManager)
        .Operation("NavigationControl", &RootUIManager::NavigationControl)
        .Operation("Translate", &RootUIManager::Translate)
        .Operation("TranslateInBattle", &RootUIManager::TranslateInBattle)
        .Operation("ExitGame", &RootUIManager::ExitGame)
        .Operation("CancelPressed", &RootUIManager::CancelPressed)
        .Operation("OpenURL", &RootUIManager::OpenURL)
        .Operation("MoveCloud", &RootUIManager::MoveCloud)
        .Operation("RepeatCloud", &RootUIManager::RepeatCloud)
        .Operation("DressBadge", &RootUIManager::DressBadge);
}

}  // namespace cc
