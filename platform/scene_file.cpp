#include <fstream>
#include <sstream>

#include "platform/json_keys.hpp"
#include "platform/log.hpp"
#include "platform/registry.hpp"
#include "platform/scene.hpp"

namespace cc {

using nlohmann::json;

namespace {

int LineOfOffset(const std::string& text, size_t offset) {
    int line = 1;
    for (size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
        }
    }
    return line;
}

// Builds a template-expanded object description: the template first, then the object's
// own keys; components and behaviours of the same type merge, children append.
json MergeTemplate(const json& base, const json& over) {
    json merged = base;
    for (auto it = over.begin(); it != over.end(); ++it) {
        const std::string& key = it.key();
        if (key == "template") {
            continue;
        }
        if ((key == "components" || key == "behaviours") && merged.contains(key)) {
            json& list = merged[key];
            for (const auto& entry : it.value()) {
                bool found = false;
                for (auto& existing : list) {
                    if (existing.value("type", "") == entry.value("type", "")) {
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
            for (const auto& child : it.value()) {
                merged["children"].push_back(child);
            }
        } else {
            merged[key] = it.value();
        }
    }
    return merged;
}

class Builder : public RefResolver {
public:
    Builder(std::string file, const SceneFileReader::ResourceCheck& resources, json templates)
        : file_(std::move(file)), resources_(resources), templates_(std::move(templates)) {}

    std::vector<std::shared_ptr<SceneObject>> Build(const json& objects) {
        std::vector<std::shared_ptr<SceneObject>> roots;
        for (const auto& o : objects) {
            roots.push_back(BuildObject(o, nullptr, 0));
        }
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
        if (!value.is_null() &&
            !(value.is_object() && value.contains("ref") && value["ref"].is_string())) {
            throw LoadError("a reference must be {\"ref\": \"path\"} or null, got " + value.dump());
        }
        deferred_.push_back({current_, value, std::move(assign)});
    }

    void RequireResource(const std::string& path) override {
        if (resources_ && !resources_(path)) {
            throw LoadError("unknown resource \"" + path + "\"");
        }
    }

private:
    struct Deferred {
        SceneObject* from;
        json value;
        std::function<void(SceneObject*)> assign;
    };

    [[noreturn]] void Fail(const SceneObject* object, const std::string& what) const {
        throw LoadError(file_ + ": object \"" + (object != nullptr ? object->PathName() : "?") +
                        "\": " + what);
    }

    json Expand(const json& desc, int depth) const {
        if (!desc.contains("template")) {
            return desc;
        }
        const std::string name = desc["template"].get<std::string>();
        if (!templates_.contains(name)) {
            throw LoadError(file_ + ": object \"" + desc.value("name", std::string("?")) +
                            "\": unknown template \"" + name + "\"");
        }
        if (depth > 16) {
            throw LoadError(file_ + ": template \"" + name + "\" includes itself");
        }
        return MergeTemplate(Expand(templates_[name], depth + 1), desc);
    }

    std::shared_ptr<SceneObject> BuildObject(const json& rawDesc, SceneObject* parent, int depth) {
        if (!rawDesc.is_object()) {
            throw LoadError(file_ + ": an object must be a JSON object, got " + rawDesc.dump());
        }
        // Objects without a template are read in place; only template uses build a merged copy.
        json expanded;
        if (rawDesc.contains("template")) {
            expanded = Expand(rawDesc, 0);
        }
        const json& desc = rawDesc.contains("template") ? expanded : rawDesc;
        auto object = SceneObject::Create(desc.value("name", std::string("GameObject")));
        if (parent != nullptr) {
            object->SetParent(parent, false);
        }
        current_ = object.get();
        if (const auto key =
                UnknownKey(desc, {"name", "tag", "active", "position", "rotation", "scale", "size",
                                  "components", "behaviours", "children", "template", "comment"})) {
            Fail(object.get(), "unknown field \"" + *key + "\"");
        }
        try {
            if (desc.contains("tag")) {
                object->SetTag(desc["tag"].get<std::string>());
            }
            if (desc.contains("active")) {
                object->SetActive(desc["active"].get<bool>());
            }
            if (desc.contains("position")) {
                object->SetLocalPosition(JsonToVec3(desc["position"]));
            }
            if (desc.contains("rotation")) {
                object->SetLocalEuler(JsonToVec3(desc["rotation"]));
            }
            if (desc.contains("scale")) {
                const json& s = desc["scale"];
                object->SetLocalScale(s.is_number()
                                          ? Vec3(s.get<float>(), s.get<float>(), s.get<float>())
                                          : JsonToVec3(s));
                if (s.is_array() && s.size() == 2) {
                    object->SetLocalScale({object->LocalScale().x, object->LocalScale().y, 1.0f});
                }
            }
            if (desc.contains("size")) {
                const Vec3 s = JsonToVec3(desc["size"]);
                object->SetSize({s.x, s.y});
            }
            if (const auto it = desc.find("components"); it != desc.end()) {
                for (const auto& c : *it) {
                    BuildComponent(*object, c);
                }
            }
            if (const auto it = desc.find("behaviours"); it != desc.end()) {
                for (const auto& b : *it) {
                    BuildBehaviour(*object, b);
                }
            }
        } catch (const LoadError& e) {
            const std::string what = e.what();
            if (what.rfind(file_, 0) == 0) {
                throw;
            }
            Fail(object.get(), what);
        } catch (const json::exception& e) {
            Fail(object.get(), e.what());
        }
        if (const auto it = desc.find("children"); it != desc.end()) {
            for (const auto& child : *it) {
                BuildObject(child, object.get(), depth + 1);
            }
        }
        current_ = object.get();
        return object;
    }

    void BuildComponent(SceneObject& object, const json& c) {
        const std::string type = c.value("type", std::string());
        const ComponentFactory* factory = BehaviourRegistry::Instance().FindComponent(type);
        if (factory == nullptr) {
            if (BehaviourRegistry::Instance().Find(type) != nullptr) {
                throw LoadError("\"" + type + "\" is a behaviour: list it under \"behaviours\"");
            }
            throw LoadError("unknown component \"" + type + "\"");
        }
        object.AddComponent((*factory)(c, *this));
    }

    void BuildBehaviour(SceneObject& object, const json& b) {
        const std::string type = b.value("type", std::string());
        const BehaviourType* info = BehaviourRegistry::Instance().Find(type);
        if (info == nullptr) {
            throw LoadError("unknown behaviour \"" + type + "\"");
        }
        if (const auto key = UnknownKey(b, {"type", "fields", "enabled"})) {
            throw LoadError("unknown key \"" + *key + "\" in behaviour " + type);
        }
        std::shared_ptr<Behaviour> behaviour = info->create();
        behaviour->SetEnabled(b.value("enabled", true));
        Behaviour& ref = *behaviour;
        object.AddComponent(std::move(behaviour));
        static const json kNoFields = json::object();
        const auto found = b.find("fields");
        const json& fields = found != b.end() ? *found : kNoFields;
        for (auto it = fields.begin(); it != fields.end(); ++it) {
            const FieldInfo* field = info->FindField(it.key());
            if (field == nullptr || !field->write) {
                throw LoadError("unknown field \"" + it.key() + "\" of behaviour " + type);
            }
            try {
                field->write(ref, it.value(), *this);
            } catch (const LoadError& e) {
                throw LoadError("field " + type + "." + it.key() + ": " + e.what());
            }
        }
    }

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
    const SceneFileReader::ResourceCheck& resources_;
    json templates_;
    SceneObject* current_ = nullptr;
    std::vector<Deferred> deferred_;
    std::vector<std::shared_ptr<SceneObject>>* roots_ = nullptr;
};

}  // namespace

std::vector<std::shared_ptr<SceneObject>> SceneFileReader::ReadFile(
    const std::filesystem::path& file) const {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw LoadError(file.string() + ": cannot open the scene file");
    }
    std::stringstream buffer;
    buffer << in.rdbuf();
    return ReadText(buffer.str(), file.string());
}

std::vector<std::shared_ptr<SceneObject>> SceneFileReader::ReadText(
    const std::string& text, const std::string& label) const {
    json doc;
    try {
        doc = json::parse(text);
    } catch (const json::parse_error& e) {
        throw LoadError(label + ":" +
                        std::to_string(LineOfOffset(text, e.byte == 0 ? 0 : e.byte - 1)) +
                        ": not valid JSON (" + e.what() + ")");
    }
    if (!doc.is_object() || !doc.contains("objects") || !doc["objects"].is_array()) {
        throw LoadError(label + ": a scene file is an object with an \"objects\" list");
    }
    json templates = doc.value("templates", json::object());
    for (const auto& include : doc.value("include", json::array())) {
        const std::filesystem::path dir = std::filesystem::path(label).parent_path();
        const std::filesystem::path other = dir / (include.get<std::string>() + ".json");
        std::ifstream in(other, std::ios::binary);
        if (!in) {
            throw LoadError(label + ": cannot open the included template file " + other.string());
        }
        std::stringstream buffer;
        buffer << in.rdbuf();
        json inc;
        try {
            inc = json::parse(buffer.str());
        } catch (const json::parse_error& e) {
            throw LoadError(other.string() + ":" +
                            std::to_string(LineOfOffset(buffer.str(), e.byte - 1)) +
                            ": not valid JSON (" + e.what() + ")");
        }
        const json included = inc.value("templates", json::object());
        for (auto it = included.begin(); it != included.end(); ++it) {
            if (!templates.contains(it.key())) {
                templates[it.key()] = it.value();
            }
        }
    }
    Builder builder(label, resourceExists_, templates);
    return builder.Build(doc["objects"]);
}

}  // namespace cc
