/*
 * Turns the JSON text of a scene into trees of SceneObjects. The text is parsed, its own and
 * included templates are gathered, and a Builder then creates the objects depth first, parents
 * before children. References between objects are only recorded on the way and resolved once all
 * the trees exist, because a reference may point to an object further down the file. Problems
 * found in the content are thrown as LoadError with the file and, where known, the object, so a
 * failed load returns no partial scene.
 */
#include <fstream>
#include <sstream>

#include "platform/json_keys.hpp"
#include "platform/json_text.hpp"
#include "platform/log.hpp"
#include "platform/registry.hpp"
#include "platform/scene.hpp"

namespace cc {

using nlohmann::json;

namespace {

// Far beyond any real scene, and low enough that a template which holds itself, or templates that
// multiply each other, fail the load instead of exhausting the stack or the memory.
constexpr int kMaxObjectDepth = 64;
constexpr int kMaxTemplateChain = 16;
constexpr long kMaxObjects = 100000;

std::string ReadWholeFile(std::ifstream& in) {
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

json ParseSceneText(const std::string& text, const std::string& label) {
    JsonTextError error;
    std::optional<json> doc = ReadJsonText(text, error);
    if (!doc) {
        throw LoadError(label + ":" + std::to_string(error.line) + ": not valid JSON (" +
                        error.problem + ")");
    }
    return std::move(*doc);
}

[[noreturn]] void WrongType(const std::string& key, const char* expected, const json& got) {
    throw LoadError("\"" + key + "\" must be " + expected + ", got " + JsonExcerpt(got));
}

void RequireType(const json& desc, const char* key, bool (json::*is)() const noexcept,
                 const char* expected) {
    // A missing key passes, since these keys are optional, but an explicit null is a value of the
    // wrong type and fails.
    if (const auto it = desc.find(key); it != desc.end() && !((*it).*is)()) {
        WrongType(key, expected, *it);
    }
}

// Components and behaviours are lists of objects, each with its "type" named by a string.
void RequireTypedList(const json& desc, const char* key) {
    const auto it = desc.find(key);
    if (it == desc.end()) {
        return;
    }
    if (!it->is_array()) {
        WrongType(key, "a list of objects", *it);
    }
    for (const json& entry : *it) {
        if (!entry.is_object()) {
            WrongType(key, "a list of objects", entry);
        }
        // Merging and building read entry["type"] without asking again, and on a const json that
        // lookup is only valid when the key exists.
        if (!entry.contains("type") || !entry["type"].is_string()) {
            throw LoadError(std::string("an entry of \"") + key +
                            "\" needs a \"type\" string: " + JsonExcerpt(entry));
        }
        RequireType(entry, "fields", &json::is_object, "an object of field values");
    }
}

// Checks the kinds of an object description's values, so that merging and building can rely on
// them; the values themselves are checked where they are used.
void CheckDescription(const json& desc) {
    RequireType(desc, "name", &json::is_string, "a string");
    RequireType(desc, "tag", &json::is_string, "a string");
    RequireType(desc, "template", &json::is_string, "the name of a template");
    RequireType(desc, "active", &json::is_boolean, "true or false");
    RequireTypedList(desc, "components");
    RequireTypedList(desc, "behaviours");
    // Only the list itself is checked here. Its elements are checked one by one when BuildObject
    // reaches them, so that an error can name the child's place.
    RequireType(desc, "children", &json::is_array, "a list of objects");
}

// Builds a template-expanded object description: the template first, then the object's
// own keys; components and behaviours of the same type merge, children append.
json MergeTemplate(const json& base, const json& over) {
    json merged = base;
    for (auto it = over.begin(); it != over.end(); ++it) {
        const std::string& key = it.key();
        // The named template is already expanded into base, so the key is left out and the merged
        // description no longer asks for a template.
        if (key == "template") {
            continue;
        }
        if ((key == "components" || key == "behaviours") && merged.contains(key)) {
            json& list = merged[key];
            for (const auto& entry : it.value()) {
                bool found = false;
                // The first entry of the same type takes the new values. Template fields {"a": 1,
                // "b": 2} with own fields {"b": 3} give a = 1 and b = 3. The update is shallow: a
                // field whose value is itself an object is replaced whole. Two own entries of one
                // type both land in the same merged entry, the later one winning.
                for (auto& existing : list) {
                    if (existing["type"] == entry["type"]) {
                        for (auto f = entry.begin(); f != entry.end(); ++f) {
                            if (f.key() == "fields" && existing.contains("fields")) {
                                existing["fields"].update(f.value());
                            } else {
                                existing[f.key()] = f.value();
                            }
                        }
                        found = true;
                        break;
                    }
                }
                if (!found) {
                    list.push_back(entry);
                }
            }
        } else if (key == "children" && merged.contains("children")) {
            // Children are not matched by name: a template child A and own children A and B give
            // A, A, B, with the template's first.
            for (const auto& child : it.value()) {
                merged["children"].push_back(child);
            }
        } else {
            // Everything else replaces the template's value as a whole, for example all of
            // "position". This branch also takes over a list that the template does not have,
            // without merging entries of equal type within it.
            merged[key] = it.value();
        }
    }
    return merged;
}

// An include names a template file beside the scene: a plain file name without its ".json".
bool IsPlainFileName(const std::string& name) {
    // Separators, colons and the dot names are refused so that the name cannot lead to another
    // folder or drive. The null character needs its own search because the set given to
    // find_first_of is a C string, which ends at the first null.
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of("/\\:") == std::string::npos && name.find('\0') == std::string::npos;
}

// The label is the including scene, used when the file cannot be opened; later errors name the
// template file itself. Only "templates" is read, so an "include" inside a template file is not
// followed. A file without templates gives an empty object.
json ReadIncludedTemplates(const std::filesystem::path& file, const std::string& label) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw LoadError(label + ": cannot open the included template file " + file.string());
    }
    const json included = ParseSceneText(ReadWholeFile(in), file.string());
    if (!included.is_object()) {
        throw LoadError(file.string() + ": a template file is an object with \"templates\"");
    }
    const auto templates = included.find("templates");
    if (templates == included.end()) {
        return json::object();
    }
    if (!templates->is_object()) {
        throw LoadError(file.string() + ": \"templates\" must be an object of named objects, got " +
                        JsonExcerpt(*templates));
    }
    return *templates;
}

// Builds the objects of one file and serves as the RefResolver handed to component factories and
// field writers. Their calls to Defer are tied to the object in current_, which therefore has to
// be right whenever one of them runs. One instance is meant for one Build, as the object count and
// the deferred references are not reset.
class Builder : public RefResolver {
public:
    Builder(std::string file, const SceneFileReader::ResourceCheck& resources, json templates)
        : file_(std::move(file)), resources_(resources), templates_(std::move(templates)) {}

    std::vector<std::shared_ptr<SceneObject>> Build(const json& objects) {
        std::vector<std::shared_ptr<SceneObject>> roots;
        for (size_t i = 0; i < objects.size(); ++i) {
            roots.push_back(BuildObject(objects[i], nullptr, i, 0));
        }
        // The second phase starts here, with all the trees complete. The pointer is to a local
        // vector and is valid only until Build returns. An assign callback must not call Defer,
        // because that would grow the list being walked.
        roots_ = &roots;
        for (auto& d : deferred_) {
            current_ = d.from;
            SceneObject* target = Resolve(d.value, d.from);
            try {
                d.assign(target);
            } catch (const LoadError& e) {
                Fail(d.from, e.what());
            }
        }
        return roots;
    }

    void Defer(const json& value, std::function<void(SceneObject*)> assign) override {
        // The shape is checked at once, while the caller can still add the field's name to the
        // error. Whether the target exists is found out later, in Resolve.
        if (!value.is_null() &&
            !(value.is_object() && value.contains("ref") && value["ref"].is_string())) {
            throw LoadError("a reference must be {\"ref\": \"path\"} or null, got " +
                            JsonExcerpt(value));
        }
        deferred_.push_back({current_, value, std::move(assign)});
    }

    void RequireResource(const std::string& path) override {
        // With no check function set, every resource path is accepted.
        if (resources_ && !resources_(path)) {
            throw LoadError("unknown resource \"" + path + "\"");
        }
    }

private:
    struct Deferred {
        // The object that held the reference: the starting point for relative paths and the place
        // named in errors. The trees in Build's roots keep it alive.
        SceneObject* from;
        json value;
        std::function<void(SceneObject*)> assign;
    };

    [[noreturn]] void Fail(const SceneObject* object, const std::string& what) const {
        FailAt(object != nullptr ? object->PathName() : "?", what);
    }
    [[noreturn]] void FailAt(const std::string& place, const std::string& what) const {
        throw LoadError(file_ + ": object \"" + place + "\": " + what);
    }

    // An object still being read from the file is named by its path; without a usable name, by its
    // place: "Root/#2" is the third child of Root, "#0" the first root.
    static std::string PlaceOf(const SceneObject* parent, size_t index, const json& desc = json()) {
        // For a value that is not an object, the end iterator stands for "no name", so the index
        // is used.
        const auto name = desc.is_object() ? desc.find("name") : desc.end();
        const std::string own = name != desc.end() && name->is_string()
                                    ? name->get<std::string>()
                                    : "#" + std::to_string(index);
        return parent != nullptr ? parent->PathName() + "/" + own : own;
    }

    // Returns the description with its whole template chain merged in. The recursion reaches the
    // furthest template first, so nearer layers override it: if an object uses B and B uses A, the
    // result is A, then B over it, then the object's own keys.
    json Expand(const json& desc, int chain) const {
        CheckDescription(desc);
        if (!desc.contains("template")) {
            return desc;
        }
        const std::string& name = desc["template"].get_ref<const std::string&>();
        const auto found = templates_.find(name);
        if (found == templates_.end()) {
            throw LoadError("unknown template \"" + name + "\"");
        }
        if (!found->is_object()) {
            throw LoadError("template \"" + name + "\" must be an object, got " +
                            JsonExcerpt(*found));
        }
        // The object itself has chain 0, so up to 17 templates may follow one another; the load
        // fails when the 17th names yet another. A template that names itself ends here too.
        if (chain > kMaxTemplateChain) {
            throw LoadError("template \"" + name + "\" includes itself");
        }
        return MergeTemplate(Expand(*found, chain + 1), desc);
    }

    // Runs a check of the object at `place`; its errors name the object.
    template <class Check>
    void CheckedAt(const std::string& place, const Check& check) const {
        try {
            check();
        } catch (const LoadError& e) {
            FailAt(place, e.what());
        } catch (const json::exception& e) {
            FailAt(place, e.what());
        }
    }

    std::shared_ptr<SceneObject> BuildObject(const json& rawDesc, SceneObject* parent, size_t index,
                                             int depth) {
        const std::string place = PlaceOf(parent, index, rawDesc);
        if (!rawDesc.is_object()) {
            FailAt(place, "an object must be a JSON object, got " + JsonExcerpt(rawDesc));
        }
        // Roots have depth 0, so 64 levels are allowed and an object at depth 64 fails. The check
        // comes before expansion, which stops a template that holds itself as a child.
        if (depth >= kMaxObjectDepth) {
            FailAt(place, "objects nest deeper than " + std::to_string(kMaxObjectDepth) +
                              " levels (does a template hold itself among its children?)");
        }
        // Counts objects over the whole file, template copies included: number 100000 still passes
        // and the next one fails. Depth alone would not bound templates that each hold several
        // others.
        if (++objectCount_ > kMaxObjects) {
            FailAt(place, "the file makes more than " + std::to_string(kMaxObjects) + " objects");
        }
        // Objects without a template are read in place; only template uses build a merged copy.
        const bool templated = rawDesc.contains("template");
        json expanded;
        CheckedAt(place, [&] {
            if (templated) {
                expanded = Expand(rawDesc, 0);
            } else {
                CheckDescription(rawDesc);
            }
        });
        // Both possible sources live until the end of this call, which the loop over the children
        // needs, as it reads from desc while recursing.
        const json& desc = templated ? expanded : rawDesc;
        // The name is taken from the merged description because it may come from the template
        // alone.
        auto object = SceneObject::Create(desc.value("name", std::string("GameObject")));
        if (parent != nullptr) {
            object->SetParent(parent, false);
        }
        // Must be set before the description is applied, since Defer records current_ as the
        // origin of each reference.
        current_ = object.get();
        // Checked after merging, so a misspelt key in a template is caught as well and reported
        // for the object that uses it. "comment" is accepted and has no effect.
        if (const auto key =
                UnknownKey(desc, {"name", "tag", "active", "position", "rotation", "scale", "size",
                                  "components", "behaviours", "children", "template", "comment"})) {
            Fail(object.get(), "unknown field \"" + *key + "\"");
        }
        try {
            ApplyDescription(*object, desc);
        } catch (const LoadError& e) {
            const std::string what = e.what();
            // A message that already starts with the file name passes unchanged, so that the file
            // and object are not put in front twice.
            if (what.rfind(file_, 0) == 0) {
                throw;
            }
            Fail(object.get(), what);
        } catch (const json::exception& e) {
            Fail(object.get(), e.what());
        }
        if (const auto it = desc.find("children"); it != desc.end()) {
            for (size_t i = 0; i < it->size(); ++i) {
                BuildObject((*it)[i], object.get(), i, depth + 1);
            }
        }
        // Building the children left current_ on one of them, so it is set back to this object.
        current_ = object.get();
        return object;
    }

    // Keys that are absent leave the object as it was created. Components are built before
    // behaviours, whichever list comes first in the file.
    void ApplyDescription(SceneObject& object, const json& desc) {
        if (desc.contains("tag")) {
            object.SetTag(desc["tag"].get<std::string>());
        }
        if (desc.contains("active")) {
            object.SetActive(desc["active"].get<bool>());
        }
        if (desc.contains("position")) {
            object.SetLocalPosition(JsonToVec3(desc["position"]));
        }
        if (desc.contains("rotation")) {
            object.SetLocalEuler(JsonToVec3(desc["rotation"]));
        }
        if (desc.contains("scale")) {
            const json& s = desc["scale"];
            // A single number scales all three axes: 2 gives (2, 2, 2). A list of two leaves depth
            // unscaled: [2, 3] gives (2, 3, 1), whereas a z of 0 would flatten the object.
            if (s.is_number()) {
                const float uniform = JsonToFloat(s);
                object.SetLocalScale(Vec3(uniform, uniform, uniform));
            } else {
                const Vec3 scale = JsonToVec3(s);
                object.SetLocalScale({scale.x, scale.y, s.size() == 2 ? 1.0f : scale.z});
            }
        }
        if (desc.contains("size")) {
            const Vec3 s = JsonToVec3(desc["size"]);
            object.SetSize({s.x, s.y});
        }
        if (const auto it = desc.find("components"); it != desc.end()) {
            for (const auto& c : *it) {
                BuildComponent(object, c);
            }
        }
        if (const auto it = desc.find("behaviours"); it != desc.end()) {
            for (const auto& b : *it) {
                BuildBehaviour(object, b);
            }
        }
    }

    void BuildComponent(SceneObject& object, const json& c) {
        const std::string& type = c["type"].get_ref<const std::string&>();
        const ComponentFactory* factory = BehaviourRegistry::Instance().FindComponent(type);
        if (factory == nullptr) {
            // The second lookup serves only the message: a behaviour put in the wrong list gets a
            // hint instead of "unknown component".
            if (BehaviourRegistry::Instance().Find(type) != nullptr) {
                throw LoadError("\"" + type + "\" is a behaviour: list it under \"behaviours\"");
            }
            throw LoadError("unknown component \"" + type + "\"");
        }
        // The factory receives the whole entry, and this builder as the resolver through which it
        // can defer references and require resources.
        object.AddComponent((*factory)(c, *this));
    }

    void BuildBehaviour(SceneObject& object, const json& b) {
        const std::string& type = b["type"].get_ref<const std::string&>();
        const BehaviourType* info = BehaviourRegistry::Instance().Find(type);
        if (info == nullptr) {
            throw LoadError("unknown behaviour \"" + type + "\"");
        }
        if (const auto key = UnknownKey(b, {"type", "fields", "enabled"})) {
            throw LoadError("unknown key \"" + *key + "\" in behaviour " + type);
        }
        RequireType(b, "enabled", &json::is_boolean, "true or false");
        std::shared_ptr<Behaviour> behaviour = info->create();
        behaviour->SetEnabled(b.value("enabled", true));
        // The reference is taken before the move, which leaves the pointer empty. The behaviour is
        // attached before its fields are written, so field writers work on one that already
        // belongs to its object.
        Behaviour& ref = *behaviour;
        object.AddComponent(std::move(behaviour));
        static const json kNoFields = json::object();
        const auto found = b.find("fields");
        const json& fields = found != b.end() ? *found : kNoFields;
        // nlohmann::json keeps object keys sorted, so fields are written in alphabetical order and
        // not in the file's order. A field must not rely on one listed above it having been
        // written first.
        for (auto it = fields.begin(); it != fields.end(); ++it) {
            const FieldInfo* field = info->FindField(it.key());
            // A field that exists but has no writer is reported as unknown, too.
            if (field == nullptr || !field->write) {
                throw LoadError("unknown field \"" + it.key() + "\" of behaviour " + type);
            }
            try {
                field->write(ref, it.value(), *this);
            } catch (const LoadError& e) {
                throw LoadError("field " + type + "." + it.key() + ": " + e.what());
            } catch (const json::exception& e) {
                throw LoadError("field " + type + "." + it.key() + ": " + e.what());
            }
        }
    }

    // Null resolves to null, while a path that leads nowhere fails the load. "." is the object
    // itself, "./A" is looked up below it, "../A" below its parent, and any other path starts with
    // the name of a root. The cast to string relies on the check in Defer.
    SceneObject* Resolve(const json& value, SceneObject* from) {
        if (value.is_null()) {
            return nullptr;
        }
        const std::string path = value["ref"].get<std::string>();
        SceneObject* found = nullptr;
        if (path == ".") {
            found = from;
        } else if (path.rfind("./", 0) == 0) {
            found = from->Find(path.substr(2));
        } else if (path.rfind("../", 0) == 0) {
            SceneObject* base = from;
            std::string rest = path;
            // Each "../" climbs one level: "../../A/B" looks for A/B below the grandparent, and
            // "../" alone gives the parent. Climbing past a root leaves base null, which counts as
            // a missing object.
            while (rest.rfind("../", 0) == 0 && base != nullptr) {
                base = base->Parent();
                rest = rest.substr(3);
            }
            found = base != nullptr ? (rest.empty() ? base : base->Find(rest)) : nullptr;
        } else {
            const size_t slash = path.find('/');
            const std::string rootName = path.substr(0, slash);
            for (const auto& root : *roots_) {
                if (root->Name() == rootName) {
                    found = slash == std::string::npos ? root.get()
                                                       : root->Find(path.substr(slash + 1));
                    // Roots may share a name, so a miss below one goes on to the next: for
                    // "Menu/Title", a first Menu without a Title does not end the search.
                    if (found != nullptr) {
                        break;
                    }
                }
            }
        }
        if (found == nullptr) {
            Fail(from, "reference to a missing object \"" + path + "\"");
        }
        return found;
    }

    std::string file_;
    // Held by reference, so the check function must outlive the builder; ReadText passes the
    // reader's own member.
    const SceneFileReader::ResourceCheck& resources_;
    json templates_;
    SceneObject* current_ = nullptr;
    std::vector<Deferred> deferred_;
    std::vector<std::shared_ptr<SceneObject>>* roots_ = nullptr;
    long objectCount_ = 0;
};

json ReadTemplates(const json& doc, const std::string& label) {
    json templates = json::object();
    if (const auto own = doc.find("templates"); own != doc.end()) {
        if (!own->is_object()) {
            throw LoadError(label + ": \"templates\" must be an object of named objects, got " +
                            JsonExcerpt(*own));
        }
        templates = *own;
    }
    const auto includes = doc.find("include");
    if (includes == doc.end()) {
        return templates;
    }
    if (!includes->is_array()) {
        throw LoadError(label + ": \"include\" must be a list of template file names, got " +
                        JsonExcerpt(*includes));
    }
    // The label doubles as the scene's path. A label without a folder gives an empty dir, and
    // includes are then looked up relative to the working directory.
    const std::filesystem::path dir = std::filesystem::path(label).parent_path();
    for (const json& include : *includes) {
        if (!include.is_string() || !IsPlainFileName(include.get_ref<const std::string&>())) {
            throw LoadError(label +
                            ": an \"include\" names a template file beside the scene, got " +
                            JsonExcerpt(include));
        }
        const json included =
            ReadIncludedTemplates(dir / (include.get<std::string>() + ".json"), label);
        for (auto it = included.begin(); it != included.end(); ++it) {
            // The first definition of a name stays: the scene's own templates win over included
            // ones, and an earlier include wins over a later one.
            if (!templates.contains(it.key())) {
                templates[it.key()] = it.value();
            }
        }
    }
    return templates;
}

}  // namespace

std::vector<std::shared_ptr<SceneObject>> SceneFileReader::ReadFile(
    const std::filesystem::path& file) const {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw LoadError(file.string() + ": cannot open the scene file");
    }
    // The path is passed on as the label, which gives errors their file name and includes their
    // folder.
    return ReadText(ReadWholeFile(in), file.string());
}

std::vector<std::shared_ptr<SceneObject>> SceneFileReader::ReadText(
    const std::string& text, const std::string& label) const {
    const json doc = ParseSceneText(text, label);
    if (!doc.is_object() || !doc.contains("objects") || !doc["objects"].is_array()) {
        throw LoadError(label + ": a scene file is an object with an \"objects\" list");
    }
    try {
        Builder builder(label, resourceExists_, ReadTemplates(doc, label));
        return builder.Build(doc["objects"]);
    } catch (const json::exception& e) {
        // Every value is checked before use; this keeps a slip in those checks a load error.
        throw LoadError(label + ": " + e.what());
    }
}

}  // namespace cc
