#include <SDL_image.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string_view>
#include <thread>

#include "platform/log.hpp"
#include "platform/renderer_impl.hpp"
#include "platform/svg_sizing.hpp"

namespace cc {

namespace {

constexpr std::size_t kTextureBudgetBytes = std::size_t{32} << 20;
constexpr std::uint64_t kIdleFramesKept = 600;
// A texture this much larger or smaller stands in while a sprite's size keeps changing.
constexpr float kStandInRatio = 1.5f;

std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool EndsWith(std::string_view s, std::string_view tail) {
    if (s.size() < tail.size()) {
        return false;
    }
    for (size_t i = 0; i < tail.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(s[s.size() - tail.size() + i])) != tail[i]) {
            return false;
        }
    }
    return true;
}

bool Opaque(SDL_Surface* surface) {
    const SDL_PixelFormat* f = surface->format;
    if (f->Amask == 0) {
        return true;
    }
    if (f->BytesPerPixel != 4 || SDL_MUSTLOCK(surface)) {
        return false;
    }
    for (int y = 0; y < surface->h; ++y) {
        const auto* row = reinterpret_cast<const Uint32*>(
            static_cast<const Uint8*>(surface->pixels) + y * surface->pitch);
        for (int x = 0; x < surface->w; ++x) {
            if ((row[x] & f->Amask) != f->Amask) {
                return false;
            }
        }
    }
    return true;
}

// Reads what drawing needs before any texture: an SVG's text and size, or a PNG's pixels.
// Returns why the file cannot be drawn, empty when it can.
std::string ReadSource(SpriteSource& source) {
    if (EndsWith(source.file, ".svg")) {
        source.svg = true;
        source.svgText = ReadFileBytes(source.file);
        const auto natural = SvgNaturalSize(source.svgText);
        if (!natural) {
            return "no <svg> root with a width and height or a view box";
        }
        source.natural = *natural;
        return {};
    }
    source.png = IMG_Load(source.file.c_str());
    if (source.png == nullptr || source.png->w <= 0 || source.png->h <= 0) {
        return SDL_GetError();
    }
    source.natural = {static_cast<float>(source.png->w), static_cast<float>(source.png->h)};
    return {};
}

SDL_Surface* RasteriseSvg(const SpriteSource& source, PixelSize size) {
    const std::string text = SvgAtSize(source.svgText, source.natural, size.first, size.second);
    SDL_RWops* rw = SDL_RWFromConstMem(text.data(), static_cast<int>(text.size()));
    SDL_Surface* surface = rw != nullptr ? IMG_LoadSizedSVG_RW(rw, 0, 0) : nullptr;
    SDL_RWclose(rw);
    return surface;
}

// In the software target's own format, so that its textures blit without a conversion per pixel.
void Run(Raster& job) {
    SDL_Surface* drawn = job.source->svg ? RasteriseSvg(*job.source, job.size) : job.source->png;
    if (drawn == nullptr) {
        return;
    }
    job.surface = drawn->format->format == SDL_PIXELFORMAT_ARGB8888
                      ? drawn
                      : SDL_ConvertSurfaceFormat(drawn, SDL_PIXELFORMAT_ARGB8888, 0);
    if (drawn != job.source->png && drawn != job.surface) {
        SDL_FreeSurface(drawn);
    }
    if (job.surface != nullptr) {
        job.opaque = Opaque(job.surface);
    }
}

// Pictures are independent, so a frame that needs many (a new scene) rasterises them at once.
void RunAll(std::vector<Raster>& jobs) {
    const std::size_t threads =
        std::min<std::size_t>(jobs.size(), std::max(1u, std::thread::hardware_concurrency()));
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t i = next++; i < jobs.size(); i = next++) {
            Run(jobs[i]);
        }
    };
    std::vector<std::thread> workers;
    for (std::size_t i = 1; i < threads; ++i) {
        workers.emplace_back(work);
    }
    work();
    for (std::thread& worker : workers) {
        worker.join();
    }
}

}  // namespace

void Renderer::Impl::ReportOnce(const std::string& key, const std::string& line) {
    if (reported.insert(key).second) {
        LogLine(line);
    }
}

SpriteSource* Renderer::Impl::Source(const std::string& path) {
    auto found = sprites.find(path);
    if (found == sprites.end()) {
        SpriteSource source;
        source.file = Res().SpritePath(path).string();
        source.broken = source.file.empty();
        if (!source.broken) {
            const std::string why = ReadSource(source);
            source.broken = !why.empty();
            if (source.broken) {
                ReportOnce("sprite:" + path, "renderer: cannot read the sprite \"" + path + "\" (" +
                                                 source.file + "): " + why);
            }
        }
        found = sprites.emplace(path, std::move(source)).first;
    }
    return found->second.broken ? nullptr : &found->second;
}

// The exact size once it has been asked for in two frames running; until then, while a sprite's
// size keeps changing, a texture of a size near enough.
PixelSize Renderer::Impl::ChooseSize(SpriteSource& source, PixelSize wanted) {
    if (!source.svg) {
        return {source.png->w, source.png->h};
    }
    if (source.textures.count(wanted) > 0) {
        return wanted;
    }
    SizeRequest& request = source.requests[wanted];
    if (request.last + 1 == tick) {
        ++request.frames;
    } else if (request.last != tick) {
        request.frames = 1;
    }
    request.last = tick;
    if (request.frames >= 2) {
        return wanted;
    }
    const float limit = std::log(kStandInRatio);
    float best = 2.0f * limit;
    PixelSize chosen = wanted;
    for (const auto& [size, texture] : source.textures) {
        const float dx =
            std::fabs(std::log(static_cast<float>(size.first) / static_cast<float>(wanted.first)));
        const float dy = std::fabs(
            std::log(static_cast<float>(size.second) / static_cast<float>(wanted.second)));
        if (dx <= limit && dy <= limit && dx + dy < best) {
            best = dx + dy;
            chosen = size;
        }
    }
    return chosen;
}

CachedTexture* Renderer::Impl::Adopt(Raster& job) {
    SpriteSource& source = *job.source;
    CachedTexture cached;
    cached.lastUsed = tick;
    if (job.surface != nullptr) {
        cached.texture = SDL_CreateTextureFromSurface(target, job.surface);
        cached.w = job.surface->w;
        cached.h = job.surface->h;
        cached.opaque = job.opaque;
        if (job.surface != source.png) {
            SDL_FreeSurface(job.surface);
        }
        job.surface = nullptr;
    }
    if (cached.texture == nullptr) {
        ReportOnce("texture:" + source.file,
                   "renderer: cannot make a texture of " + source.file + ": " + SDL_GetError());
    } else {
        SDL_SetTextureBlendMode(cached.texture, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(cached.texture, SDL_ScaleModeLinear);
    }
    CachedTexture& stored = source.textures[job.size] = cached;
    return stored.texture != nullptr ? &stored : nullptr;
}

CachedTexture* Renderer::Impl::SpriteTexture(SpriteSource& source, PixelSize size) {
    if (auto it = source.textures.find(size); it != source.textures.end()) {
        it->second.lastUsed = tick;
        return it->second.texture != nullptr ? &it->second : nullptr;
    }
    Raster job{&source, size};
    Run(job);
    return Adopt(job);
}

void Renderer::Impl::RasteriseAll(std::vector<Raster>& jobs) {
    RunAll(jobs);
    for (Raster& job : jobs) {
        Adopt(job);
    }
}

// A sprite's texture with its pixels mirrored, made once; other pictures are flipped as drawn.
SDL_Texture* Renderer::Impl::Mirrored(const DrawItem& item, CachedTexture& texture,
                                      SDL_RendererFlip flip) {
    if (flip == SDL_FLIP_NONE || item.sprite == nullptr ||
        flip == (SDL_FLIP_HORIZONTAL | SDL_FLIP_VERTICAL)) {
        return texture.texture;
    }
    const int index = flip == SDL_FLIP_HORIZONTAL ? 0 : 1;
    if (texture.mirrored[index] != nullptr) {
        return texture.mirrored[index];
    }
    SpriteSource& source = *item.sprite;
    SDL_Surface* surface = source.svg ? RasteriseSvg(source, item.size) : source.png;
    SDL_Surface* argb = surface != nullptr
                            ? SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0)
                            : nullptr;
    if (surface != nullptr && surface != source.png) {
        SDL_FreeSurface(surface);
    }
    if (argb == nullptr) {
        return texture.texture;
    }
    auto* pixels = static_cast<Uint8*>(argb->pixels);
    for (int y = 0; y < argb->h; ++y) {
        auto* row = reinterpret_cast<Uint32*>(pixels + y * argb->pitch);
        if (index == 0) {
            std::reverse(row, row + argb->w);
        } else if (y < argb->h / 2) {
            auto* other = reinterpret_cast<Uint32*>(pixels + (argb->h - 1 - y) * argb->pitch);
            std::swap_ranges(row, row + argb->w, other);
        }
    }
    texture.mirrored[index] = SDL_CreateTextureFromSurface(target, argb);
    SDL_FreeSurface(argb);
    if (texture.mirrored[index] == nullptr) {
        return texture.texture;
    }
    SDL_SetTextureScaleMode(texture.mirrored[index], SDL_ScaleModeLinear);
    return texture.mirrored[index];
}

const FontChoice& Renderer::Impl::ChooseFont(const std::string& path, bool bold) {
    const auto key = std::make_pair(path, bold);
    auto found = fontChoices.find(key);
    if (found == fontChoices.end()) {
        FontChoice choice;
        choice.face = Res().Font(path, bold);
        if (bold) {
            const FontFace regular = Res().Font(path, false);
            choice.synthesiseBold =
                regular.file == choice.face.file && regular.index == choice.face.index;
        }
        found = fontChoices.emplace(key, std::move(choice)).first;
    }
    return found->second;
}

TTF_Font* Renderer::Impl::OpenFont(const FontChoice& choice, int pixels) {
    if (!ttfReady || choice.face.Empty() || pixels <= 0) {
        return nullptr;
    }
    const std::string key = choice.face.file.string() + '#' + std::to_string(choice.face.index) +
                            '@' + std::to_string(pixels) + (choice.synthesiseBold ? "b" : "");
    if (auto it = fonts.find(key); it != fonts.end()) {
        it->second.lastUsed = tick;
        return it->second.font;
    }
    TTF_Font* font = TTF_OpenFontIndex(choice.face.file.c_str(), pixels, choice.face.index);
    if (font == nullptr) {
        ReportOnce(
            "font:" + choice.face.file.string(),
            "renderer: cannot open the font " + choice.face.file.string() + ": " + TTF_GetError());
    } else if (choice.synthesiseBold) {
        TTF_SetFontStyle(font, TTF_STYLE_BOLD);
    }
    fonts.emplace(key, OpenedFont{font, tick});
    return font;
}

TextEntry* Renderer::Impl::Text(const TextLabel& label, int pixels, float wrapPx) {
    TTF_Font* font = OpenFont(ChooseFont(label.font, label.bold), pixels);
    if (font == nullptr) {
        return nullptr;
    }
    std::string key;
    key.reserve(label.text.size() + 64);
    key.append(reinterpret_cast<const char*>(&font), sizeof(font));
    const float numbers[] = {label.lineSpacing, label.wordSpacing, label.characterSpacing,
                             std::round(wrapPx)};
    key.append(reinterpret_cast<const char*>(numbers), sizeof(numbers));
    key.push_back(static_cast<char>(label.align));
    key.append(label.text);
    auto found = texts.find(key);
    if (found == texts.end()) {
        TextEntry entry;
        entry.font = font;
        entry.pixels = pixels;
        entry.layout = LayOutText(font, label, static_cast<float>(pixels), std::round(wrapPx));
        found = texts.emplace(std::move(key), std::move(entry)).first;
    }
    found->second.texture.lastUsed = tick;
    return &found->second;
}

CachedTexture* Renderer::Impl::TextTexture(TextEntry& entry) {
    entry.texture.lastUsed = tick;
    if (entry.texture.texture != nullptr) {
        return &entry.texture;
    }
    if (entry.renderFailed) {
        return nullptr;
    }
    SDL_Surface* surface = RenderLayout(entry.font, entry.layout, kMaxTextureSide);
    SDL_Texture* texture =
        surface != nullptr ? SDL_CreateTextureFromSurface(target, surface) : nullptr;
    if (texture == nullptr) {
        entry.renderFailed = true;
        if (surface != nullptr) {
            SDL_FreeSurface(surface);
        }
        return nullptr;
    }
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
    entry.texture = {texture, surface->w, surface->h, tick};
    SDL_FreeSurface(surface);
    return &entry.texture;
}

std::size_t Renderer::Impl::Bytes() const {
    std::size_t total = 0;
    for (const auto& [path, source] : sprites) {
        for (const auto& [size, t] : source.textures) {
            total += t.Bytes();
        }
    }
    for (const auto& [key, entry] : texts) {
        total += entry.texture.Bytes();
    }
    return total;
}

// Drops what has not been drawn for a while, then the least recently drawn while over budget.
// Everything the prepared picture uses was touched in this frame and stays.
void Renderer::Impl::Evict() {
    const auto idle = [this](std::uint64_t lastUsed) { return lastUsed + kIdleFramesKept < tick; };
    for (auto& [path, source] : sprites) {
        for (auto it = source.textures.begin(); it != source.textures.end();) {
            if (idle(it->second.lastUsed)) {
                it->second.Destroy();
                it = source.textures.erase(it);
            } else {
                ++it;
            }
        }
    }
    std::set<TTF_Font*> idleFonts;
    for (const auto& [key, font] : fonts) {
        if (idle(font.lastUsed)) {
            idleFonts.insert(font.font);
        }
    }
    for (auto& [path, source] : sprites) {
        std::erase_if(source.requests, [&](const auto& entry) { return idle(entry.second.last); });
    }
    for (auto it = texts.begin(); it != texts.end();) {
        if (idle(it->second.texture.lastUsed) || idleFonts.count(it->second.font) > 0) {
            // A new entry may take the address that the drawn picture remembers.
            drawnValid = false;
            it->second.texture.Destroy();
            it = texts.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = fonts.begin(); it != fonts.end();) {
        if (idleFonts.count(it->second.font) > 0) {
            if (it->second.font != nullptr) {
                TTF_CloseFont(it->second.font);
            }
            it = fonts.erase(it);
        } else {
            ++it;
        }
    }

    std::size_t total = Bytes();
    if (total <= kTextureBudgetBytes) {
        return;
    }
    struct Candidate {
        std::uint64_t lastUsed;
        CachedTexture* texture;
    };
    std::vector<Candidate> candidates;
    for (auto& [path, source] : sprites) {
        for (auto& [size, texture] : source.textures) {
            candidates.push_back({texture.lastUsed, &texture});
        }
    }
    for (auto& [key, entry] : texts) {
        if (entry.texture.texture != nullptr) {
            candidates.push_back({entry.texture.lastUsed, &entry.texture});
        }
    }
    std::sort(candidates.begin(), candidates.end(),
              [](const Candidate& a, const Candidate& b) { return a.lastUsed < b.lastUsed; });
    for (const Candidate& c : candidates) {
        if (total <= kTextureBudgetBytes || c.lastUsed >= tick) {
            break;
        }
        total -= c.texture->Bytes();
        c.texture->Destroy();
        *c.texture = CachedTexture{nullptr, 0, 0, c.lastUsed};
    }
    for (auto& [path, source] : sprites) {
        std::erase_if(source.textures,
                      [](const auto& entry) { return entry.second.texture == nullptr; });
    }
}

void Renderer::Impl::Clear() {
    for (auto& [path, source] : sprites) {
        for (auto& [size, t] : source.textures) {
            t.Destroy();
        }
        if (source.png != nullptr) {
            SDL_FreeSurface(source.png);
        }
    }
    sprites.clear();
    for (auto& [key, entry] : texts) {
        entry.texture.Destroy();
    }
    texts.clear();
    for (auto& [key, opened] : fonts) {
        if (opened.font != nullptr) {
            TTF_CloseFont(opened.font);
        }
    }
    fonts.clear();
}

}  // namespace cc
