/*
 * Turns sprite files and text labels into SDL textures and keeps them until they go unused or the
 * memory budget is passed. A sprite goes through Source, which reads the file once, then
 * ChooseSize, then SpriteTexture, which rasterises what is absent. Pixels are made by Run, which
 * touches no texture and so can be given to a worker; Adopt then turns them into textures on the
 * calling thread. Text goes from Text, which lays it out, to TextTexture, which renders it on
 * first need. Uses are stamped with the shared frame counter tick, and Evict reads those stamps to
 * decide what goes.
 */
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
#include "platform/svg_in_page.hpp"
#include "platform/svg_sizing.hpp"

namespace cc {

namespace {

// Counted in ticks: something last used at tick 1000 counts as idle from tick 1601 and goes at the
// next sweep.
constexpr std::uint64_t kIdleFramesKept = 600;
constexpr std::uint64_t kFramesBetweenEvictions = 30;
// Pictures made ahead of their first drawing wait this long for it.
constexpr std::uint64_t kAheadFramesKept = 60 * 120;
// A texture this much larger or smaller stands in while a sprite's size keeps changing.
constexpr float kStandInRatio = 1.5f;
// With background work, this much while the exact size is rasterised.
constexpr float kBackgroundStandInRatio = 4.0f;
// A picture at least this share of the output that has been drawn turned keeps its pixels, for
// turning on the CPU, and with background work lets them go after this many frames without
// turning.
constexpr int kPixelsKeptShare = 8;
constexpr std::uint64_t kPixelsKeptFrames = 300;

// A file that cannot be opened gives an empty string, not an error.
std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Only s is lowered before the comparison, so tail must be given in lower case: "A.SVG" ends with
// ".svg", but nothing ends with ".SVG".
bool EndsWith(std::string_view s, std::string_view tail) {
    if (s.size() < tail.size()) {
        return false;
    }
    for (size_t i = 0; i < tail.size(); ++i) {
        // The cast matters for bytes above 127, since std::tolower is undefined for negative
        // values other than EOF.
        if (std::tolower(static_cast<unsigned char>(s[s.size() - tail.size() + i])) != tail[i]) {
            return false;
        }
    }
    return true;
}

// Whether every pixel is opaque, leaving out `border` pixels at each edge.
bool Opaque(SDL_Surface* surface, int border) {
    const SDL_PixelFormat* f = surface->format;
    if (f->Amask == 0) {
        return true;
    }
    // The loop below reads whole 32-bit pixels without locking. Other surfaces are reported as not
    // opaque, which here means no more than that opacity was not established.
    if (f->BytesPerPixel != 4 || SDL_MUSTLOCK(surface)) {
        return false;
    }
    // When the border leaves no pixels, as with border 1 on a 2 by 2 surface, nothing is examined
    // and the answer is true.
    for (int y = border; y < surface->h - border; ++y) {
        // The pitch is in bytes and may include padding, so the row is found in bytes before the
        // cast to pixels.
        const auto* row = reinterpret_cast<const Uint32*>(
            static_cast<const Uint8*>(surface->pixels) + y * surface->pitch);
        for (int x = border; x < surface->w - border; ++x) {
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
    // The extension alone decides the route. An SVG is kept as text, to be rasterised at each size
    // asked for; anything else is decoded here, once.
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
    // The decoded surface belongs to the source until Clear. Jobs borrow it, which is why later
    // code compares a surface with source.png before freeing it.
    source.png = IMG_Load(source.file.c_str());
    if (source.png == nullptr || source.png->w <= 0 || source.png->h <= 0) {
        return SDL_GetError();
    }
    source.natural = {static_cast<float>(source.png->w), static_cast<float>(source.png->h)};
    return {};
}

// Tries the page renderer first. When that gives null, the SVG text is adapted to the wanted size
// and handed to SDL_image. The caller owns the surface returned.
SDL_Surface* RasteriseSvg(const SpriteSource& source, PixelSize size) {
    if (SDL_Surface* drawn = RasteriseSvgInPage(source.file, size.first, size.second)) {
        return drawn;
    }
    // SDL_RWFromConstMem reads this string in place without copying it, so it has to outlive the
    // load.
    const std::string text = SvgAtSize(source.svgText, source.natural, size.first, size.second);
    SDL_RWops* rw = SDL_RWFromConstMem(text.data(), static_cast<int>(text.size()));
    SDL_Surface* surface = rw != nullptr ? IMG_LoadSizedSVG_RW(rw, 0, 0) : nullptr;
    SDL_RWclose(rw);
    return surface;
}

// Works in place on 4-byte pixels. Index 0 swaps left and right, any other index top and bottom,
// matching the slots of CachedTexture::mirrored.
void MirrorRows(SDL_Surface* argb, int index) {
    auto* pixels = static_cast<Uint8*>(argb->pixels);
    for (int y = 0; y < argb->h; ++y) {
        auto* row = reinterpret_cast<Uint32*>(pixels + y * argb->pitch);
        if (index == 0) {
            std::reverse(row, row + argb->w);
        } else if (y < argb->h / 2) {
            // Only the upper half is walked, since each swap settles two rows. With 5 rows, 0
            // swaps with 4 and 1 with 3, and row 2 stays; going on to the end would undo the
            // swaps.
            auto* other = reinterpret_cast<Uint32*>(pixels + (argb->h - 1 - y) * argb->pitch);
            std::swap_ranges(row, row + argb->w, other);
        }
    }
}

// In the software target's own format, so that its textures blit without a conversion per pixel.
void Run(Raster& job) {
    // A PNG job starts from the surface the source owns, an SVG job from a new one. On failure the
    // job is left without a surface, which Adopt takes as the sign that nothing was made.
    SDL_Surface* drawn = job.source->svg ? RasteriseSvg(*job.source, job.size) : job.source->png;
    if (drawn == nullptr) {
        return;
    }
    const int mirror = MirrorIndex(job.use);
    // A mirrored copy is always a surface of its own.
    job.surface = drawn->format->format == SDL_PIXELFORMAT_ARGB8888 &&
                          (mirror < 0 || drawn != job.source->png)
                      ? drawn
                      : SDL_ConvertSurfaceFormat(drawn, SDL_PIXELFORMAT_ARGB8888, 0);
    // Frees the intermediate surface once a converted one has replaced it, and also when the
    // conversion failed. The source's PNG is left alone because later jobs start from it.
    if (drawn != job.source->png && drawn != job.surface) {
        SDL_FreeSurface(drawn);
    }
    if (job.surface == nullptr) {
        return;
    }
    if (mirror >= 0) {
        MirrorRows(job.surface, mirror);
    } else {
        // Opacity is measured only for unmirrored jobs. The second scan leaves out the outermost
        // ring of pixels, so a picture with nothing but a soft edge still counts as opaque inside,
        // and it is skipped when the first scan already settles the matter.
        job.opaque = Opaque(job.surface, 0);
        job.opaqueInside = job.opaque || Opaque(job.surface, 1);
    }
}

// Tells whether a job would have nothing to add. Mirrored copies and turn pixels hang on the plain
// texture's entry, so without that entry the answer is false for them too.
bool Has(const SpriteSource& source, PixelSize size, RasterUse use) {
    const auto found = source.textures.find(size);
    if (found == source.textures.end()) {
        return false;
    }
    const CachedTexture& texture = found->second;
    const int mirror = MirrorIndex(use);
    // An entry with a null texture records a failed attempt. It counts as present for every use,
    // so that a picture that cannot be made is not tried again while the entry lasts.
    return texture.texture == nullptr || use == RasterUse::Texture ||
           (mirror >= 0 && texture.mirrored[mirror] != nullptr) ||
           (use == RasterUse::TurnPixels && texture.pixels != nullptr);
}

}  // namespace

// The key, not the line, decides what counts as a repeat, so a failure met in every frame is
// logged once even if its wording changes.
void Renderer::Impl::ReportOnce(const std::string& key, const std::string& line) {
    if (reported.insert(key).second) {
        LogLine(line);
    }
}

// Loads a sprite on the first request and remembers the outcome, good or bad, so a broken file is
// not read again in each frame. Pending jobs keep pointers to these sources, so an entry must stay
// in place until Clear has ended the work.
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
// size keeps changing, a texture of a size near enough. With background work, a texture of
// another size stands in while the exact one is rasterised, one size at a time.
PixelSize Renderer::Impl::ChooseSize(SpriteSource& source, PixelSize wanted) {
    // A PNG has a single size, its own, whatever was asked for; scaling is left to the drawing.
    if (!source.svg) {
        return {source.png->w, source.png->h};
    }
    if (source.textures.count(wanted) > 0) {
        return wanted;
    }
    SizeRequest& request = source.requests[wanted];
    // Asked for at ticks 10 and 11, a size reaches frames 2 and is settled. A second request
    // within tick 11 changes nothing, and a gap, with the next request at tick 13, starts again
    // from 1.
    if (request.last + 1 == tick) {
        ++request.frames;
    } else if (request.last != tick) {
        request.frames = 1;
    }
    request.last = tick;
    const bool settled = request.frames >= 2;
    // Without background work a settled size is returned even though it has no texture yet, and
    // SpriteTexture then makes it on the spot.
    if (settled && !backgroundWork) {
        return wanted;
    }
    const auto nearest = [&](float ratio) -> std::optional<PixelSize> {
        // Logarithms make twice and half the size equally far apart. With ratio 1.5 the limit is
        // about 0.405 for each side: for a wanted 100 by 100, 140 by 140 passes at about 0.34 a
        // side, while 160 by 100 fails at 0.47 on its width. The smallest sum of both distances
        // wins.
        const float limit = std::log(ratio);
        float best = 2.0f * limit;
        std::optional<PixelSize> chosen;
        for (const auto& [size, texture] : source.textures) {
            const float dx = std::fabs(
                std::log(static_cast<float>(size.first) / static_cast<float>(wanted.first)));
            const float dy = std::fabs(
                std::log(static_cast<float>(size.second) / static_cast<float>(wanted.second)));
            if (dx <= limit && dy <= limit && dx + dy < best) {
                best = dx + dy;
                chosen = size;
            }
        }
        return chosen;
    };
    // An unsettled size with a texture within the close ratio uses it and queues nothing. A
    // settled size skips this step, so that it reaches the branch below, where the exact size is
    // queued.
    std::optional<PixelSize> chosen = settled ? std::nullopt : nearest(kStandInRatio);
    if (backgroundWork && !chosen) {
        chosen = nearest(kBackgroundStandInRatio);
        // A size passed through while it changes is made only when nothing else of the
        // picture is being made.
        if (chosen && (settled || source.pendingCount == 0)) {
            Queue(source, wanted, RasterUse::Texture, false);
        }
    }
    return chosen.value_or(wanted);
}

// The pool is made on first use. Clear drops it, and a later use makes another.
Workers& Renderer::Impl::Pool() {
    if (!workers) {
        workers = std::make_unique<Workers>(spareTimeWork ? Workers::kNoThreads : 0);
    }
    return *workers;
}

// Source, size and use must all match, so a mirrored copy and the plain picture of the same size
// are separate jobs.
PendingRaster* Renderer::Impl::FindPending(const SpriteSource& source, PixelSize size,
                                           RasterUse use) {
    for (const auto& job : pending) {
        if (job->raster.source == &source && job->raster.size == size && job->raster.use == use) {
            return job.get();
        }
    }
    return nullptr;
}

// Pictures made ahead of their need are under way for at most half the budget at once; beyond
// that they are made when needed.
void Renderer::Impl::Queue(SpriteSource& source, PixelSize size, RasterUse use, bool ahead) {
    // Together with the same checks in Rasterise, this keeps at most one pending job for each
    // source, size and use.
    if (Has(source, size, use) || FindPending(source, size, use) != nullptr) {
        return;
    }
    if (ahead) {
        // Four bytes a pixel, so 1024 by 1024 counts as 4 MiB. The cast comes first so that the
        // product is computed in size_t and not in int. All pending jobs count, not only those
        // made ahead.
        std::size_t underWay = static_cast<std::size_t>(size.first) * size.second * 4;
        for (const auto& job : pending) {
            underWay +=
                static_cast<std::size_t>(job->raster.size.first) * job->raster.size.second * 4;
        }
        if (underWay > textureBudget / 2) {
            return;
        }
    }
    auto job = std::make_shared<PendingRaster>();
    job->raster = {&source, size, use};
    job->ahead = ahead;
    // Points into the object held by the shared pointer, so it stays valid when the pending vector
    // grows or moves its elements. The job must outlive its task.
    Raster* raster = &job->raster;
    job->task = Pool().Submit([raster] { Run(*raster); }, false);
    // Raised for each job put into pending and lowered in AdoptFinished; ChooseSize reads it to
    // hold back sizes that are only passed through.
    ++source.pendingCount;
    pending.push_back(std::move(job));
}

// One picture is made on this thread; several are shared with the workers.
void Renderer::Impl::Rasterise(const std::vector<std::pair<SpriteSource*, PixelSize>>& wanted,
                               RasterUse use) {
    std::vector<std::shared_ptr<WorkerTask>> tasks;
    for (const auto& [source, size] : wanted) {
        if (Has(*source, size, use)) {
            continue;
        }
        // Counts pictures that drawing needs now, including those already under way in the
        // background.
        ++rasterisedWhileDrawing;
        // A job already queued is waited for, not made twice. This also catches a picture listed
        // twice in wanted.
        if (PendingRaster* job = FindPending(*source, size, use)) {
            tasks.push_back(job->task);
            continue;
        }
        auto job = std::make_shared<PendingRaster>();
        job->raster = {source, size, use};
        if (wanted.size() == 1) {
            Run(job->raster);
            // This job never enters pending, so it is adopted directly and pendingCount is left
            // alone.
            Adopt(*job);
            continue;
        }
        Raster* raster = &job->raster;
        job->task = Pool().Submit([raster] { Run(*raster); }, true);
        tasks.push_back(job->task);
        ++source->pendingCount;
        pending.push_back(std::move(job));
    }
    if (!tasks.empty()) {
        Pool().Need(tasks);
        // Takes in everything that has finished by now, including background jobs that were not in
        // wanted.
        AdoptFinished();
    }
}

// Turns finished jobs into textures and forgets them; unfinished ones stay for a later call.
// Textures are made here and not in the task, because SDL renderers are not meant to be used from
// several threads.
void Renderer::Impl::AdoptFinished() {
    std::erase_if(pending, [this](const std::shared_ptr<PendingRaster>& job) {
        if (!job->task->Done()) {
            return false;
        }
        --job->raster.source->pendingCount;
        Adopt(*job);
        return true;
    });
}

// Takes over the job's surface: it is either handed to the cached texture or freed, and the job's
// pointer is cleared so that nothing frees it twice. A surface that is the source's own PNG is
// never freed or handed over, only copied.
void Renderer::Impl::Adopt(PendingRaster& pendingJob) {
    Raster& job = pendingJob.raster;
    SpriteSource& source = *job.source;
    if (job.use == RasterUse::TurnPixels) {
        // The texture may have been evicted while the job ran. The pixels have nothing to hang on
        // then and are freed.
        const auto found = source.textures.find(job.size);
        if (found != source.textures.end() && found->second.texture != nullptr &&
            found->second.pixels == nullptr && job.surface != nullptr) {
            // Cached pixels are freed separately by DropIdle, so a PNG's shared surface has to be
            // duplicated first.
            found->second.pixels =
                job.surface != source.png ? job.surface : SDL_DuplicateSurface(job.surface);
            found->second.pixelsUsed = tick;
        } else if (job.surface != nullptr && job.surface != source.png) {
            SDL_FreeSurface(job.surface);
        }
        job.surface = nullptr;
        return;
    }
    if (const int mirror = MirrorIndex(job.use); mirror >= 0) {
        const auto found = source.textures.find(job.size);
        if (found != source.textures.end() && found->second.texture != nullptr &&
            found->second.mirrored[mirror] == nullptr && job.surface != nullptr) {
            SDL_Texture*& mirrored = found->second.mirrored[mirror];
            // If this fails the slot stays null, and Mirrored goes on returning the plain texture.
            mirrored = SDL_CreateTextureFromSurface(target, job.surface);
            if (mirrored != nullptr) {
                SDL_SetTextureScaleMode(mirrored, SDL_ScaleModeLinear);
            }
        }
        if (job.surface != nullptr) {
            SDL_FreeSurface(job.surface);
            job.surface = nullptr;
        }
        return;
    }
    CachedTexture cached;
    // Not shown yet, so the budget may let it go at once.
    cached.lastUsed = pendingJob.ahead && tick > 0 ? tick - 1 : tick;
    if (pendingJob.ahead) {
        // Only DropIdle honours this date; KeepToBudget ignores it, so a picture made ahead can
        // still go early when memory is short.
        cached.keepUntil = tick + kAheadFramesKept;
    }
    if (job.surface != nullptr) {
        cached.texture = SDL_CreateTextureFromSurface(target, job.surface);
        cached.w = job.surface->w;
        cached.h = job.surface->h;
        cached.opaque = job.opaque;
        cached.opaqueInside = job.opaqueInside;
        const SDL_Rect output = WholeOutput();
        // The picture's area times 8 is compared with the output's. For a 1920 by 1080 output, 480
        // by 540 is just large enough, as 259200 times 8 equals 2073600.
        const bool large = static_cast<long>(cached.w) * cached.h * kPixelsKeptShare >=
                           static_cast<long>(output.w) * output.h;
        if (software && large && source.turned && cached.texture != nullptr) {
            cached.pixels =
                job.surface != source.png ? job.surface : SDL_DuplicateSurface(job.surface);
            cached.pixelsUsed = tick;
        } else if (job.surface != source.png) {
            SDL_FreeSurface(job.surface);
        }
        job.surface = nullptr;
    }
    // A failure is still stored below, with a null texture, which is how Has and SpriteTexture
    // know not to try again.
    if (cached.texture == nullptr) {
        ReportOnce("texture:" + source.file,
                   "renderer: cannot make a texture of " + source.file + ": " + SDL_GetError());
    } else {
        SDL_SetTextureBlendMode(cached.texture, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(cached.texture, SDL_ScaleModeLinear);
    }
    CachedTexture& stored = source.textures[job.size];
    // The slot may already hold textures, which must be freed before the assignment overwrites
    // their pointers.
    stored.Destroy();
    stored = cached;
}

// Returns the texture of exactly this size, making it while the caller waits if there is no entry
// yet, or null if it could not be made.
CachedTexture* Renderer::Impl::SpriteTexture(SpriteSource& source, PixelSize size) {
    auto it = source.textures.find(size);
    if (it == source.textures.end()) {
        Rasterise({{&source, size}}, RasterUse::Texture);
        it = source.textures.find(size);
        if (it == source.textures.end()) {
            return nullptr;
        }
    }
    // The stamp also protects the texture for this frame, since KeepToBudget stops at anything
    // used in the current tick.
    it->second.lastUsed = tick;
    return it->second.texture != nullptr ? &it->second : nullptr;
}

// A sprite's texture with its pixels mirrored, made once; other pictures are flipped as drawn,
// as is a sprite while its mirrored copy is made in the background.
SDL_Texture* Renderer::Impl::Mirrored(const DrawItem& item, CachedTexture& texture,
                                      SDL_RendererFlip flip) {
    if (flip == SDL_FLIP_NONE || item.sprite == nullptr ||
        flip == (SDL_FLIP_HORIZONTAL | SDL_FLIP_VERTICAL)) {
        return texture.texture;
    }
    const int index = flip == SDL_FLIP_HORIZONTAL ? 0 : 1;
    const RasterUse use = index == 0 ? RasterUse::MirroredLeftRight : RasterUse::MirroredTopBottom;
    // Adopt finds the texture again by item.size, so the copy reaches this slot only if the
    // texture passed in is the sprite's entry for that size.
    if (texture.mirrored[index] == nullptr) {
        if (backgroundWork) {
            Queue(*item.sprite, item.size, use, false);
        } else {
            Rasterise({{item.sprite, item.size}}, use);
        }
    }
    // A result equal to texture.texture is not mirrored, so any flip asked for is still to be
    // done.
    return texture.mirrored[index] != nullptr ? texture.mirrored[index] : texture.texture;
}

const FontChoice& Renderer::Impl::ChooseFont(const std::string& path, bool bold) {
    const auto key = std::make_pair(path, bold);
    auto found = fontChoices.find(key);
    if (found == fontChoices.end()) {
        FontChoice choice;
        choice.face = Res().Font(path, bold);
        if (bold) {
            // When the bold lookup gives the same file and face index as the regular one, there is
            // no separate bold face, and OpenFont has SDL_ttf thicken the glyphs.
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
    // Synthetic bold is part of the key because the style is set on the opened font itself;
    // sharing one would turn regular text bold too.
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
    // A font that failed to open is stored as null, so later calls return at the lookup without
    // touching the file again.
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
    // The font's address stands for face, size and boldness in one. It is only unique while the
    // font is open, so DropIdle removes a font's texts before closing it.
    key.append(reinterpret_cast<const char*>(&font), sizeof(font));
    // The wrap width is rounded both here and for the layout, so 99.8 and 100.3 share one entry.
    // These fields have a fixed length and come before the text, so different labels cannot run
    // together into the same key.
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
    // The texture's stamp serves for the whole entry, even before anything has been rendered, and
    // DropIdle goes by it.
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
        // Remembered in the entry, so the same text is not rendered again in each frame only to
        // fail.
        entry.renderFailed = true;
        if (surface != nullptr) {
            SDL_FreeSurface(surface);
        }
        return nullptr;
    }
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
    entry.texture = CachedTexture{};
    entry.texture.texture = texture;
    entry.texture.w = surface->w;
    entry.texture.h = surface->h;
    // The reset above wiped the stamp set on entry. Without setting it again the new texture would
    // look long unused and could be evicted at once.
    entry.texture.lastUsed = tick;
    SDL_FreeSurface(surface);
    return &entry.texture;
}

// Counts cached textures only; surfaces of pending jobs and the decoded PNGs kept by sources are
// not added.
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
    // Every texture is looked at, so not in every frame; the budget holds in every frame.
    if (tick >= nextEvict) {
        nextEvict = tick + kFramesBetweenEvictions;
        DropIdle();
    }
    KeepToBudget();
}

// The order matters: idle fonts are only collected at first, then the texts that use them are
// dropped, and the fonts are closed last, so no entry is left pointing at a closed font.
void Renderer::Impl::DropIdle() {
    const auto idle = [this](std::uint64_t lastUsed) { return lastUsed + kIdleFramesKept < tick; };
    for (auto& [path, source] : sprites) {
        for (auto it = source.textures.begin(); it != source.textures.end();) {
            CachedTexture& texture = it->second;
            // Both conditions must hold, so a picture made ahead outlasts the usual idle time
            // until its own date passes.
            if (idle(texture.lastUsed) && texture.keepUntil < tick) {
                texture.Destroy();
                it = source.textures.erase(it);
                continue;
            }
            if (backgroundWork && texture.pixels != nullptr &&
                texture.pixelsUsed + kPixelsKeptFrames < tick) {
                SDL_FreeSurface(texture.pixels);
                texture.pixels = nullptr;
            }
            // Turned copies age by their own stamps, so an unused angle goes while its texture
            // stays.
            for (auto copy = texture.turned.begin(); copy != texture.turned.end();) {
                copy = idle(copy->second.lastUsed) ? texture.DropTurned(copy) : std::next(copy);
            }
            ++it;
        }
    }
    std::set<TTF_Font*> idleFonts;
    for (const auto& [key, font] : fonts) {
        if (idle(font.lastUsed)) {
            idleFonts.insert(font.font);
        }
    }
    for (auto& [path, source] : sprites) {
        // A sprite whose size keeps changing leaves a request for each size passed through; old
        // ones are forgotten so the map does not keep growing.
        std::erase_if(source.requests, [&](const auto& entry) { return idle(entry.second.last); });
    }
    for (auto it = texts.begin(); it != texts.end();) {
        // TextTexture stamps the entry but not its font, so a text can be recent while its font is
        // idle. It goes too, since its font is about to be closed.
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
}

// Least recently drawn first: turned copies one by one, textures with all their copies.
void Renderer::Impl::KeepToBudget() {
    std::size_t total = Bytes();
    if (total <= textureBudget) {
        return;
    }
    struct Candidate {
        std::uint64_t lastUsed;
        CachedTexture* texture;
        const TurnKey* turn;  // null: the texture itself
    };
    // Candidates point into the maps and at their keys, so no sprite texture entry is erased until
    // the loop below is over; dropped ones are only emptied.
    std::vector<Candidate> candidates;
    for (auto& [path, source] : sprites) {
        for (auto& [size, texture] : source.textures) {
            candidates.push_back({texture.lastUsed, &texture, nullptr});
            for (const auto& [key, copy] : texture.turned) {
                candidates.push_back({copy.lastUsed, &texture, &key});
            }
        }
    }
    for (auto& [key, entry] : texts) {
        if (entry.texture.texture != nullptr) {
            candidates.push_back({entry.texture.lastUsed, &entry.texture, nullptr});
        }
    }
    // A texture goes after its copies, which are never used later than it.
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        return a.lastUsed != b.lastUsed ? a.lastUsed < b.lastUsed
                                        : (a.turn != nullptr) > (b.turn != nullptr);
    });
    bool dropped = false;
    for (const Candidate& c : candidates) {
        // The list is sorted by stamp, so the first item used in this tick means the rest were as
        // well. The total can therefore stay over budget when one frame's pictures alone exceed
        // it.
        if (total <= textureBudget || c.lastUsed >= tick) {
            break;
        }
        if (c.turn != nullptr) {
            const auto found = c.texture->turned.find(*c.turn);
            if (found == c.texture->turned.end()) {
                continue;
            }
            total -= found->second.Bytes();
            c.texture->DropTurned(found);
            continue;
        }
        // The size has to be read before Destroy, while there is still something to measure.
        total -= c.texture->Bytes();
        c.texture->Destroy();
        *c.texture = CachedTexture{};
        // A text entry outlives its texture here. Keeping its stamp stops DropIdle from taking the
        // emptied entry for one that was never used.
        c.texture->lastUsed = c.lastUsed;
        dropped = true;
    }
    if (!dropped) {
        return;
    }
    // Sprite entries left without a texture are removed, so the picture can be made again when
    // next needed. Text entries stay with their layout, and TextTexture only has to render them
    // again.
    for (auto& [path, source] : sprites) {
        std::erase_if(source.textures,
                      [](const auto& entry) { return entry.second.texture == nullptr; });
    }
}

void Renderer::Impl::Clear() {
    // The workers go first, because their tasks write into pending jobs and read the sources freed
    // below.
    workers.reset();
    for (const auto& job : pending) {
        // A job's surface may be the source's own PNG, which is freed once with its source further
        // down.
        if (job->raster.surface != nullptr && job->raster.surface != job->raster.source->png) {
            SDL_FreeSurface(job->raster.surface);
        }
    }
    pending.clear();
    DestroyCanvas();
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
    // Fonts that failed to open are stored as null and have nothing to close. Font choices and the
    // keys already reported are not cleared here.
    for (auto& [key, opened] : fonts) {
        if (opened.font != nullptr) {
            TTF_CloseFont(opened.font);
        }
    }
    fonts.clear();
}

}  // namespace cc
