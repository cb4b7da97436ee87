#pragma once

// Devices set to each shipped language, and a renderer of its own that measures texts with the
// real glyphs, as the window does, without opening one.

#include <SDL.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "platform/renderer.hpp"

namespace cc::test {

struct DeviceLocale {
    const char* locale;
    const char* language;
};

inline constexpr DeviceLocale kLocales[] = {
    {"en_US.UTF-8", "English"},
    {"ko_KR.UTF-8", "Korean"},
    {"ja_JP.UTF-8", "Japanese"},
    {"zh_CN.UTF-8", "ChineseSimplified"},
    {"zh_TW.UTF-8", "ChineseTraditional"},
};

// LC_ALL for as long as it lives; what was there before is put back.
class LocaleVariable {
public:
    explicit LocaleVariable(const char* value) {
        if (const char* old = std::getenv("LC_ALL")) {
            saved_ = old;
        }
        setenv("LC_ALL", value, 1);
    }
    ~LocaleVariable() {
        if (saved_) {
            setenv("LC_ALL", saved_->c_str(), 1);
        } else {
            unsetenv("LC_ALL");
        }
    }
    LocaleVariable(const LocaleVariable&) = delete;
    LocaleVariable& operator=(const LocaleVariable&) = delete;

private:
    std::optional<std::string> saved_;
};

class OffscreenRenderer {
public:
    OffscreenRenderer()
        : surface_(SDL_CreateRGBSurfaceWithFormat(0, 64, 64, 32, SDL_PIXELFORMAT_ARGB8888)),
          target_(SDL_CreateSoftwareRenderer(surface_)),
          renderer_(std::make_unique<Renderer>(target_)) {}
    ~OffscreenRenderer() {
        renderer_.reset();
        SDL_DestroyRenderer(target_);
        SDL_FreeSurface(surface_);
    }
    OffscreenRenderer(const OffscreenRenderer&) = delete;
    OffscreenRenderer& operator=(const OffscreenRenderer&) = delete;

    Renderer& Get() const { return *renderer_; }

private:
    SDL_Surface* surface_;
    SDL_Renderer* target_;
    std::unique_ptr<Renderer> renderer_;
};

}  // namespace cc::test
