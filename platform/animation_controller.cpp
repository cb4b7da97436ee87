/*
 * Reads animation controllers from JSON and answers what a player asks of them: which frame, track
 * value or sprite belongs to a time, and which transition a pending trigger takes. A resource path
 * becomes a file path, the cache either has that file's result or loads it, and the reader checks
 * the JSON while turning state names into indices. The first problem is thrown with its line
 * number and handed back as an error string. One mutex guards both the cached results and the
 * assets root. Loaded controllers are shared as const.
 */
#include "platform/animation_controller.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/json_keys.hpp"
#include "platform/json_text.hpp"
#include "platform/registry.hpp"

namespace cc {

namespace {

using Json = nlohmann::json;
using Pointer = Json::json_pointer;

// Counted in frames, not seconds: FrameAt adds it after multiplying by the frame rate.
constexpr double kTimeEpsilon = 1e-6;
// 4 MiB, or 4,194,304 bytes; a file of exactly this size is still read.
constexpr std::uintmax_t kMaxFileBytes = 4u << 20u;

// Walks the text once more (only when an error is reported) up to the value at one JSON pointer
// and gives the line on which it starts. Each container knows whether it lies on the way to that
// value, so every reading event costs the same whatever the depth, and the walk stops at the
// value. The reader's lookahead after a number may take one character more, which the line
// leaves out.
class LineFinder {
public:
    // `text` is viewed, not copied, so it has to outlive the finder. `target` holds the pointer's
    // tokens from the outermost in; an empty one means the whole document.
    LineFinder(std::string_view text, std::vector<std::string> target)
        : text_(text), target_(std::move(target)) {}

    int Find() {
        const JsonLineCounter first(text_.data(), &lines_);
        const JsonLineCounter last(text_.data() + text_.size(), &lines_);
        Json::sax_parse(first, last, this);
        return found_;
    }

    bool null() { return Scalar(); }
    bool boolean(bool) { return Scalar(); }
    bool number_integer(Json::number_integer_t) { return Scalar(); }
    bool number_unsigned(Json::number_unsigned_t) { return Scalar(); }
    bool number_float(Json::number_float_t, const std::string&) { return Scalar(); }
    bool string(std::string&) { return Scalar(); }
    bool binary(Json::binary_t&) { return Scalar(); }
    bool start_object(std::size_t) { return Open(false); }
    bool start_array(std::size_t) { return Open(true); }
    // Remembered until the value that follows arrives, because the parser reports the two
    // separately.
    bool key(std::string& name) {
        frames_.back().key = std::move(name);
        return true;
    }
    bool end_object() { return Close(); }
    bool end_array() { return Close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
        return false;
    }

private:
    struct Frame {
        bool array = false;
        bool onPath = false;  // this container is the target or one of its outer containers
        std::string key;
        std::size_t index = 0;
    };

    // Whether the value being read next lies on the way to the target (or is the target).
    bool NextValueOnPath() const {
        if (frames_.empty()) {
            return true;
        }
        const Frame& inner = frames_.back();
        // Inside a container off the path nothing can match, and deeper than the target there is
        // no token left to compare.
        if (!inner.onPath || frames_.size() > target_.size()) {
            return false;
        }
        // With the target states, Idle, frameRate and two containers open, the next value is
        // compared with target_[1], which is Idle.
        const std::string& token = target_[frames_.size() - 1];
        return inner.array ? token == std::to_string(inner.index) : token == inner.key;
    }
    bool AtTarget() const { return frames_.size() == target_.size() && NextValueOnPath(); }
    int Line() const { return 1 + lines_.newlines - (lines_.lastWasNewline ? 1 : 0); }
    void Next() {
        if (!frames_.empty() && frames_.back().array) {
            ++frames_.back().index;
        }
    }
    bool Scalar() {
        if (AtTarget()) {
            found_ = Line();
            return false;
        }
        Next();
        return true;
    }
    bool Open(const bool array) {
        if (AtTarget()) {
            found_ = Line();
            return false;
        }
        // NextValueOnPath runs before the push, so it still judges the new container by its
        // parent.
        frames_.push_back(Frame{array, NextValueOnPath(), {}, 0});
        return true;
    }
    bool Close() {
        frames_.pop_back();
        Next();
        return true;
    }

    std::string_view text_;
    std::vector<std::string> target_;
    JsonLineCounter::Lines lines_;
    int found_ = 1;
    std::vector<Frame> frames_;
};

std::string DescribeParseError(const std::string& message) {
    const std::size_t at = message.find("parse error");
    const std::size_t colon = at == std::string::npos ? at : message.find(": ", at);
    return colon == std::string::npos ? message : message.substr(colon + 2);
}

std::string Quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

// Accepts names joined by single slashes, such as "Body/Tail". It serves both track targets and
// controller resources, so a change here affects both.
bool IsSafeRelativePath(std::string_view path) {
    if (path.empty() || path.front() == '/' || path.find('\\') != std::string_view::npos ||
        path.find('\0') != std::string_view::npos || path.find(':') != std::string_view::npos) {
        return false;
    }
    std::size_t start = 0;
    // `<=` lets the loop look at the empty part after a trailing slash: for "a/" the second pass
    // starts at 2, the path's size, and refuses it.
    while (start <= path.size()) {
        const std::size_t slash = std::min(path.find('/', start), path.size());
        const std::string_view part = path.substr(start, slash - start);
        if (part.empty() || part == "." || part == "..") {
            return false;
        }
        start = slash + 1;
    }
    return true;
}

}  // namespace

// Turns the JSON of a controller file into an AnimationController, or throws LoadError with
// the file and line of the first problem.
class ControllerReader {
public:
    // The text is kept as a view and is walked again when an error needs its line, so it must stay
    // alive until Read returns.
    ControllerReader(std::string_view text, std::string fileName)
        : text_(text), fileName_(std::move(fileName)) {}

    // The order matters: names are indexed first, so that an "exit", the default and the
    // transitions can refer to states anywhere in the file.
    AnimationController Read() {
        root_ = ParseText();
        AnimationController controller;
        controller.sourceName_ = fileName_;
        RequireObject(root_, Pointer(), "the controller");
        CheckFields(root_, Pointer(), {"default", "states", "transitions"});
        ReadStateNames(controller);
        ReadStates(controller);
        controller.defaultState_ = ReadDefault(controller);
        ReadTransitions(controller);
        return controller;
    }

private:
    Json ParseText() {
        JsonTextError error;
        std::optional<Json> root = ReadJsonText(text_, error);
        if (!root) {
            throw LoadError(fileName_ + ":" + std::to_string(error.line) +
                            ": invalid JSON: " + DescribeParseError(error.problem));
        }
        return std::move(*root);
    }

    static std::vector<std::string> Tokens(Pointer where) {
        std::vector<std::string> tokens;
        while (!where.empty()) {
            tokens.push_back(where.back());
            where.pop_back();
        }
        std::reverse(tokens.begin(), tokens.end());
        return tokens;
    }

    // Lines are worked out here, by a second walk over the text, so a file without errors does not
    // pay for them.
    [[noreturn]] void Fail(const Pointer& where, const std::string& problem) {
        const int line = LineFinder(text_, Tokens(where)).Find();
        throw LoadError(fileName_ + ":" + std::to_string(line) + ": " + problem);
    }

    // The pointer must exist. A missing one throws the JSON library's exception, not LoadError,
    // and ParseController does not catch that, so callers test with contains first.
    const Json& At(const Pointer& where) const { return root_.at(where); }

    void RequireObject(const Json& value, const Pointer& where, const std::string& what) {
        if (!value.is_object()) {
            Fail(where, what + " must be an object");
        }
    }

    void CheckFields(const Json& object, const Pointer& where,
                     std::initializer_list<std::string_view> known) {
        if (const auto key = UnknownKey(object, known)) {
            Fail(where / *key, "unknown field " + Quoted(*key));
        }
    }

    std::string ReadString(const Pointer& where, const std::string& what) {
        const Json& value = At(where);
        if (!value.is_string() || value.get_ref<const std::string&>().empty()) {
            Fail(where, what + " must be a non-empty string");
        }
        return value.get<std::string>();
    }

    float ReadNumber(const Pointer& where, const std::string& what) {
        const Json& value = At(where);
        // The range test comes before the cast because a double beyond float's range has no
        // defined float value; 1e39 is refused here.
        if (!value.is_number() ||
            !(std::abs(value.get<double>()) <= std::numeric_limits<float>::max())) {
            Fail(where, what + " must be a number");
        }
        return static_cast<float>(value.get<double>());
    }

    // Gives the state's index, which is how exits, the default and transitions are stored.
    // ReadStateNames must have run.
    int ReadStateRef(const AnimationController& controller, const Pointer& where,
                     const std::string& what) {
        const std::string name = ReadString(where, what);
        const int index = controller.FindState(name);
        if (index < 0) {
            Fail(where, what + " names unknown state " + Quoted(name));
        }
        return index;
    }

    void ReadStateNames(AnimationController& controller) {
        const Pointer where = Pointer() / "states";
        if (!root_.contains("states")) {
            Fail(Pointer(), "the controller has no \"states\"");
        }
        RequireObject(At(where), where, "\"states\"");
        if (At(where).empty()) {
            Fail(where, "the controller has no states");
        }
        // A Json object iterates in key order, not file order: states written as Walk, Idle get
        // the indices 1 and 0.
        for (auto it = At(where).begin(); it != At(where).end(); ++it) {
            AnimationState state;
            state.name = it.key();
            controller.stateIndex_.emplace(state.name, static_cast<int>(controller.states_.size()));
            controller.states_.push_back(std::move(state));
        }
    }

    void ReadStates(AnimationController& controller) {
        for (AnimationState& state : controller.states_) {
            ReadState(controller, Pointer() / "states" / state.name, state);
        }
    }

    void ReadState(const AnimationController& controller, const Pointer& where,
                   AnimationState& state) {
        const Json& json = At(where);
        const std::string what = "state " + Quoted(state.name);
        RequireObject(json, where, what);
        CheckFields(json, where, {"frames", "frameRate", "loop", "exit", "tracks"});
        if (json.contains("frames")) {
            state.frames = ReadFrames(where / "frames");
        }
        if (json.contains("frameRate")) {
            state.frameRate = ReadNumber(where / "frameRate", what + ": \"frameRate\"");
            // ReadNumber has ruled out huge values, but one such as 1e-50 becomes 0 as a float and
            // is caught here, before StateLength divides by the rate.
            if (!(state.frameRate > 0.0f) || !std::isfinite(state.frameRate)) {
                Fail(where / "frameRate", what + ": \"frameRate\" must be above 0");
            }
        }
        if (json.contains("exit")) {
            state.exitState = ReadStateRef(controller, where / "exit", what + ": \"exit\"");
        }
        // Set after "exit" is read because the default depends on it: a state with an exit does
        // not loop, one without does, unless "loop" says otherwise.
        state.loop = state.exitState < 0;
        if (json.contains("loop")) {
            if (!json["loop"].is_boolean()) {
                Fail(where / "loop", what + ": \"loop\" must be true or false");
            }
            state.loop = json["loop"].get<bool>();
        }
        if (state.loop && state.exitState >= 0) {
            Fail(where / "exit", what + " loops, so its \"exit\" would never be taken");
        }
        if (json.contains("tracks")) {
            state.tracks = ReadTracks(where / "tracks", what);
        }
        state.length = StateLength(state);
    }

    std::vector<std::string> ReadFrames(const Pointer& where) {
        if (!At(where).is_array()) {
            Fail(where, "\"frames\" must be a list of sprite paths");
        }
        std::vector<std::string> frames;
        for (std::size_t i = 0; i < At(where).size(); ++i) {
            frames.push_back(ReadString(where / i, "a frame"));
        }
        return frames;
    }

    std::vector<AnimationTrack> ReadTracks(const Pointer& where, const std::string& what) {
        if (!At(where).is_array()) {
            Fail(where, what + ": \"tracks\" must be a list");
        }
        std::vector<AnimationTrack> tracks;
        for (std::size_t i = 0; i < At(where).size(); ++i) {
            tracks.push_back(ReadTrack(where / i, what));
        }
        return tracks;
    }

    AnimationTrack ReadTrack(const Pointer& where, const std::string& what) {
        const Json& json = At(where);
        RequireObject(json, where, "a track");
        CheckFields(json, where, {"target", "property", "keys"});
        AnimationTrack track;
        if (json.contains("target")) {
            if (!json["target"].is_string()) {
                Fail(where / "target", "a track's \"target\" must be a child path");
            }
            track.target = json["target"].get<std::string>();
            // An explicit empty target is let through; the path test alone would refuse it.
            if (!track.target.empty() && !IsSafeRelativePath(track.target)) {
                Fail(where / "target", "track target " + Quoted(track.target) +
                                           " is not a child path such as \"Body/Tail\"");
            }
        }
        if (!json.contains("property")) {
            Fail(where, what + ": a track has no \"property\"");
        }
        // Read before the keys, because the property decides what form a key's value takes.
        track.property = ReadProperty(where / "property");
        if (!json.contains("keys") || !json["keys"].is_array() || json["keys"].empty()) {
            Fail(json.contains("keys") ? where / "keys" : where,
                 what + ": a track needs a non-empty list of \"keys\"");
        }
        ReadKeys(where / "keys", track);
        return track;
    }

    TrackProperty ReadProperty(const Pointer& where) {
        static const std::map<std::string, TrackProperty, std::less<>> kNames = {
            {"position", TrackProperty::Position},
            {"scale", TrackProperty::Scale},
            {"rotation", TrackProperty::Rotation},
            {"sprite", TrackProperty::Sprite},
        };
        const std::string name = ReadString(where, "\"property\"");
        const auto found = kNames.find(name);
        if (found == kNames.end()) {
            Fail(where,
                 "unknown property " + Quoted(name) + " (position, scale, rotation or sprite)");
        }
        return found->second;
    }

    // Keeps key times from falling, which the binary searches in Sample and SpriteAt rely on and
    // which lets EndTime take the last key. Equal times are allowed and make a jump.
    void ReadKeys(const Pointer& where, AnimationTrack& track) {
        float previous = 0.0f;
        for (std::size_t i = 0; i < At(where).size(); ++i) {
            const Pointer key = where / i;
            RequireObject(At(key), key, "a key");
            CheckFields(At(key), key, {"time", "value"});
            if (!At(key).contains("time") || !At(key).contains("value")) {
                Fail(key, "a key needs a \"time\" and a \"value\"");
            }
            const float time = ReadNumber(key / "time", "a key's \"time\"");
            if (time < 0.0f) {
                Fail(key / "time", "a key's \"time\" must not be negative");
            }
            if (time < previous) {
                Fail(key / "time", "key times must not go back (" + std::to_string(time) +
                                       " after " + std::to_string(previous) + ")");
            }
            previous = time;
            if (track.property == TrackProperty::Sprite) {
                track.spriteKeys.push_back({time, ReadString(key / "value", "a sprite key")});
            } else {
                track.keys.push_back({time, ReadKeyValue(key / "value", track.property)});
            }
        }
    }

    // Brings the allowed forms to one Vec3. A rotation of 90 becomes (0, 0, 90), and a scale of 2
    // becomes (2, 2, 2).
    Vec3 ReadKeyValue(const Pointer& where, const TrackProperty property) {
        const Json& value = At(where);
        if (property == TrackProperty::Rotation) {
            return {0.0f, 0.0f, ReadNumber(where, "a rotation key (degrees)")};
        }
        if (property == TrackProperty::Scale && value.is_number()) {
            const float s = ReadNumber(where, "a scale key");
            return {s, s, s};
        }
        const bool listOfNumbers =
            value.is_array() && (value.size() == 2 || value.size() == 3) &&
            std::all_of(value.begin(), value.end(), [](const Json& v) { return v.is_number(); });
        if (!listOfNumbers) {
            Fail(where, property == TrackProperty::Scale
                            ? "a scale key must be a number or [x, y] or [x, y, z]"
                            : "a position key must be [x, y] or [x, y, z]");
        }
        // A left-out z takes the neutral value of its property: scale [2, 3] gives (2, 3, 1),
        // position [2, 3] gives (2, 3, 0).
        const float rest = property == TrackProperty::Scale ? 1.0f : 0.0f;
        const std::string what = "a key's value";
        return {ReadNumber(where / 0, what), ReadNumber(where / 1, what),
                value.size() == 3 ? ReadNumber(where / 2, what) : rest};
    }

    // The longer of the frames and the tracks, in seconds: 6 frames at 12 a second last 0.5, and a
    // track whose last key is at 0.8 raises the length to 0.8.
    static float StateLength(const AnimationState& state) {
        float length = static_cast<float>(state.frames.size()) / state.frameRate;
        for (const AnimationTrack& track : state.tracks) {
            length = std::max(length, track.EndTime());
        }
        return length;
    }

    int ReadDefault(const AnimationController& controller) {
        if (!root_.contains("default")) {
            Fail(Pointer(), "the controller has no \"default\" state");
        }
        return ReadStateRef(controller, Pointer() / "default", "\"default\"");
    }

    void ReadTransitions(AnimationController& controller) {
        if (!root_.contains("transitions")) {
            return;
        }
        const Pointer where = Pointer() / "transitions";
        if (!At(where).is_array()) {
            Fail(where, "\"transitions\" must be a list");
        }
        // File order is kept because MatchTrigger takes the first transition that fits.
        for (std::size_t i = 0; i < At(where).size(); ++i) {
            controller.transitions_.push_back(ReadTransition(controller, where / i, i));
        }
    }

    AnimationTransition ReadTransition(const AnimationController& controller, const Pointer& where,
                                       const std::size_t index) {
        const std::string what = "transition " + std::to_string(index);
        RequireObject(At(where), where, what);
        CheckFields(At(where), where, {"trigger", "from", "to"});
        if (!At(where).contains("trigger") || !At(where).contains("to")) {
            Fail(where, what + " needs a \"trigger\" and a \"to\" state");
        }
        AnimationTransition transition;
        transition.trigger = ReadString(where / "trigger", what + ": \"trigger\"");
        transition.to = ReadStateRef(controller, where / "to", what + ": \"to\"");
        // Without "from" the list stays empty, which LeavesFrom takes as any state.
        if (At(where).contains("from")) {
            transition.from = ReadFrom(controller, where / "from", what);
        }
        return transition;
    }

    std::vector<int> ReadFrom(const AnimationController& controller, const Pointer& where,
                              const std::string& what) {
        if (At(where).is_string()) {
            return {ReadStateRef(controller, where, what + ": \"from\"")};
        }
        // An empty list is refused because, stored as it is, it would mean any state rather than
        // none.
        if (!At(where).is_array() || At(where).empty()) {
            Fail(where, what + ": \"from\" must be a state name or a non-empty list of them");
        }
        std::vector<int> from;
        for (std::size_t i = 0; i < At(where).size(); ++i) {
            from.push_back(ReadStateRef(controller, where / i, what + ": \"from\""));
        }
        return from;
    }

    std::string_view text_;
    std::string fileName_;
    Json root_;
};

float AnimationTrack::EndTime() const {
    if (property == TrackProperty::Sprite) {
        return spriteKeys.empty() ? 0.0f : spriteKeys.back().time;
    }
    return keys.empty() ? 0.0f : keys.back().time;
}

// Blends between the keys around `time` and holds the first or last value outside them. With keys
// at 0 and 2 seconds, time 0.5 gives a factor of 0.25.
Vec3 AnimationTrack::Sample(const float time) const {
    if (keys.empty()) {
        return {};
    }
    // Finds the first key later than `time`. Of several keys at one time the last therefore
    // becomes `before`, and the span below is above zero, so the division holds.
    const auto after = std::upper_bound(keys.begin(), keys.end(), time,
                                        [](float t, const VectorKey& k) { return t < k.time; });
    if (after == keys.begin()) {
        return keys.front().value;
    }
    if (after == keys.end()) {
        return keys.back().value;
    }
    const VectorKey& before = *(after - 1);
    const float span = after->time - before.time;
    return Vec3::Lerp(before.value, after->value, (time - before.time) / span);
}

const std::string& AnimationTrack::SpriteAt(const float time) const {
    static const std::string kNone;
    if (spriteKeys.empty()) {
        return kNone;
    }
    // Sprites step rather than blend: each stays until the next key's time, and the first also
    // covers the time before it.
    const auto after = std::upper_bound(spriteKeys.begin(), spriteKeys.end(), time,
                                        [](float t, const SpriteKey& k) { return t < k.time; });
    return after == spriteKeys.begin() ? spriteKeys.front().sprite : (after - 1)->sprite;
}

// Returns -1 for a state without frames. Times past the end hold the last frame, so a looping
// caller has to wrap the time first: 4 frames at 10 a second and time 0.95 give 9, cut to 3.
int AnimationState::FrameAt(const double time) const {
    if (frames.empty()) {
        return -1;
    }
    // Rounding in summed frame times can leave the product just short of a whole number; 2.9999999
    // plus the epsilon still counts as frame 3.
    const double frame = std::floor(std::max(time, 0.0) * frameRate + kTimeEpsilon);
    const double last = static_cast<double>(frames.size() - 1);
    return static_cast<int>(std::min(frame, last));
}

bool AnimationTransition::LeavesFrom(const int state) const {
    return from.empty() || std::find(from.begin(), from.end(), state) != from.end();
}

int AnimationController::FindState(std::string_view name) const {
    const auto found = stateIndex_.find(name);
    return found != stateIndex_.end() ? found->second : -1;
}

bool AnimationController::UsesTrigger(std::string_view trigger) const {
    return std::any_of(transitions_.begin(), transitions_.end(),
                       [trigger](const AnimationTransition& t) { return t.trigger == trigger; });
}

// Leaves `pending` as it is, so clearing a used trigger is up to the caller. The result points
// into this controller and must not outlive it.
const AnimationTransition* AnimationController::MatchTrigger(const int state,
                                                             const TriggerSet& pending) const {
    for (const AnimationTransition& transition : transitions_) {
        if (transition.LeavesFrom(state) && pending.contains(transition.trigger)) {
            return &transition;
        }
    }
    return nullptr;
}

std::optional<AnimationController> ParseController(std::string_view text,
                                                   const std::string& fileName,
                                                   std::string& error) {
    // Turns the reader's exception into the error string; exceptions of other types pass through.
    // On success `error` is not touched.
    try {
        return ControllerReader(text, fileName).Read();
    } catch (const LoadError& e) {
        error = e.what();
        return std::nullopt;
    }
}

std::optional<AnimationController> LoadControllerFile(const std::filesystem::path& file,
                                                      std::string& error) {
    std::error_code code;
    const std::uintmax_t size = std::filesystem::file_size(file, code);
    if (code) {
        error = file.string() + ": cannot read the file (" + code.message() + ")";
        return std::nullopt;
    }
    if (size > kMaxFileBytes) {
        error = file.string() + ": the file is too large for a controller";
        return std::nullopt;
    }
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // Catches a file that could not be opened. An empty one gets past, as that marks `text` and
    // not `in` as failed, and is left to the parser.
    if (!in) {
        error = file.string() + ": cannot read the file";
        return std::nullopt;
    }
    return ParseController(text.str(), file.string(), error);
}

namespace {

// Holds either a controller or the reason there is none, so failures are remembered as well.
struct CacheEntry {
    std::shared_ptr<const AnimationController> controller;
    std::string error;
};

struct ControllerCache {
    std::mutex mutex;
    std::filesystem::path assetsRoot =
#ifdef CATCROWD_SOURCE_ASSETS
        CATCROWD_SOURCE_ASSETS;
#else
        "assets";
#endif
    std::map<std::string, CacheEntry, std::less<>> entries;
};

ControllerCache& Cache() {
    static ControllerCache cache;
    return cache;
}

}  // namespace

std::shared_ptr<const AnimationController> LoadController(const std::filesystem::path& assetsRoot,
                                                          std::string_view resourcePath,
                                                          std::string& error) {
    // Tested before joining, because an absolute path would replace the root and ".." could climb
    // out of it.
    if (!IsSafeRelativePath(resourcePath)) {
        error = "controller resource " + Quoted(resourcePath) +
                " is not a path inside the assets folder";
        return nullptr;
    }
    // Normalised so that different spellings of a root share one entry: "./assets" and "assets"
    // lead to the same key.
    const std::filesystem::path file =
        (assetsRoot / (std::string(resourcePath) + ".json")).lexically_normal();
    ControllerCache& cache = Cache();
    // Held through the load, so two threads asking for the same file read it once. The mutex is
    // not recursive, so nothing called under it may come back to the cache.
    const std::lock_guard<std::mutex> lock(cache.mutex);
    auto found = cache.entries.find(file.string());
    if (found == cache.entries.end()) {
        CacheEntry entry;
        if (auto controller = LoadControllerFile(file, entry.error)) {
            entry.controller = std::make_shared<const AnimationController>(std::move(*controller));
        }
        found = cache.entries.emplace(file.string(), std::move(entry)).first;
    }
    // Also clears an earlier message in the caller's string when the load worked. A file that
    // failed is not read again until ClearCache.
    error = found->second.error;
    return found->second.controller;
}

// Cached entries can stay, since their keys contain the root they were loaded from.
void AnimationController::SetAssetsRoot(std::filesystem::path root) {
    const std::lock_guard<std::mutex> lock(Cache().mutex);
    Cache().assetsRoot = std::move(root);
}

std::filesystem::path AnimationController::AssetsRoot() {
    const std::lock_guard<std::mutex> lock(Cache().mutex);
    return Cache().assetsRoot;
}

std::shared_ptr<const AnimationController> AnimationController::Load(std::string_view resourcePath,
                                                                     std::string& error) {
    // AssetsRoot has released the lock before LoadController takes it again; holding it across
    // both would deadlock.
    return LoadController(AssetsRoot(), resourcePath, error);
}

// Controllers already handed out live on through their shared pointers; the next Load reads the
// file again.
void AnimationController::ClearCache() {
    const std::lock_guard<std::mutex> lock(Cache().mutex);
    Cache().entries.clear();
}

}  // namespace cc
