#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/scene_object.hpp"

namespace cc {

class Engine;

class Scene {
public:
    Scene(Engine* engine, std::string name) : engine_(engine), name_(std::move(name)) {}
    const std::string& Name() const { return name_; }
    const std::vector<std::shared_ptr<SceneObject>>& Roots() const { return roots_; }
    SceneObject* FindRoot(std::string_view name) const;
    bool Loaded() const { return loaded_; }
    Engine* GetEngine() const { return engine_; }
    int Handle() const { return handle_; }

private:
    friend class Engine;
    friend class SceneObject;
    Engine* engine_;
    std::string name_;
    std::vector<std::shared_ptr<SceneObject>> roots_;
    bool loaded_ = false;  // activated and live
    bool unloading_ = false;
    int handle_ = 0;
};

// Asynchronous scene load: progress rises to 0.9 while the file is read; with activation
// allowed, the scene becomes live in a later frame and progress reaches 1.0.
class SceneLoadOperation {
public:
    float Progress() const { return progress_; }
    bool Done() const { return done_; }
    bool Failed() const { return failed_; }
    const std::string& Error() const { return error_; }
    bool AllowActivation() const { return allowActivation_; }
    void SetAllowActivation(bool allow) { allowActivation_ = allow; }
    void OnCompleted(std::function<void()> callback) { completed_ = std::move(callback); }
    const std::string& SceneName() const { return sceneName_; }

private:
    friend class Engine;
    std::string sceneName_;
    bool additive_ = true;
    float progress_ = 0.0f;
    bool done_ = false;
    bool failed_ = false;
    bool allowActivation_ = true;
    bool read_ = false;
    std::string error_;
    std::vector<std::shared_ptr<SceneObject>> roots_;
    std::function<void()> completed_;
};

class SceneUnloadOperation {
public:
    bool Done() const { return done_; }
    void OnCompleted(std::function<void()> callback) { completed_ = std::move(callback); }

private:
    friend class Engine;
    std::string sceneName_;
    bool done_ = false;
    std::function<void()> completed_;
};

// Builds the object trees of a scene file. Throws LoadError naming the file and the line or
// the object for invalid JSON, unknown behaviours, fields, components, operations or resources.
class SceneFileReader {
public:
    using ResourceCheck = std::function<bool(const std::string& path)>;
    explicit SceneFileReader(ResourceCheck resourceExists)
        : resourceExists_(std::move(resourceExists)) {}
    std::vector<std::shared_ptr<SceneObject>> ReadFile(const std::filesystem::path& file) const;
    std::vector<std::shared_ptr<SceneObject>> ReadText(const std::string& text,
                                                       const std::string& fileLabel) const;

private:
    ResourceCheck resourceExists_;
};

}  // namespace cc
