/*
 * Reads and rewrites the sizing attributes of an SVG's root tag as plain text, without parsing the
 * XML. SvgNaturalSize takes the picture's size from width and height or falls back to the view
 * box; SvgAtSize swaps those attributes for a wanted pixel size. Both work on the span from the
 * first "<svg" to the next '>', and share the attribute search below.
 */
#include "platform/svg_sizing.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

namespace cc {

namespace {

// Offsets into the searched tag, which no longer hold once the tag is edited.
struct AttributePlace {
    size_t name = 0;    // where the attribute's name starts
    size_t equals = 0;  // its '='
};

// The first attribute called `name` in a start tag, from `from` on.
std::optional<AttributePlace> FindAttribute(std::string_view tag, std::string_view name,
                                            size_t from = 0) {
    size_t pos = from;
    while ((pos = tag.find(name, pos)) != std::string_view::npos) {
        // White space before and '=' after keep "width" from matching inside "stroke-width" or a
        // longer name.
        const bool startsWord = pos > 0 && std::isspace(static_cast<unsigned char>(tag[pos - 1]));
        size_t i = pos + name.size();
        while (i < tag.size() && std::isspace(static_cast<unsigned char>(tag[i]))) {
            ++i;
        }
        if (startsWord && i < tag.size() && tag[i] == '=') {
            return AttributePlace{pos, i};
        }
        pos += name.size();
    }
    return std::nullopt;
}

// Accepts "120" and "120px", but gives none for "50%" or "10em". The quoted text goes to rawOut
// even when it is not a number; rawOut is left alone when the attribute is missing or unquoted.
std::optional<float> AttributeNumber(std::string_view tag, std::string_view name,
                                     std::string_view* rawOut = nullptr) {
    const std::optional<AttributePlace> place = FindAttribute(tag, name);
    if (!place) {
        return std::nullopt;
    }
    size_t i = place->equals + 1;
    while (i < tag.size() && std::isspace(static_cast<unsigned char>(tag[i]))) {
        ++i;
    }
    if (i >= tag.size() || (tag[i] != '"' && tag[i] != '\'')) {
        return std::nullopt;
    }
    const char quote = tag[i];
    const size_t end = tag.find(quote, i + 1);
    if (end == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view raw = tag.substr(i + 1, end - i - 1);
    if (rawOut != nullptr) {
        *rawOut = raw;
    }
    // strtof needs a terminating null, which a view into the tag does not have.
    const std::string text(raw);
    char* stop = nullptr;
    const float v = std::strtof(text.c_str(), &stop);
    if (stop == text.c_str() || (*stop != '\0' && std::strncmp(stop, "px", 2) != 0)) {
        return std::nullopt;
    }
    return v;
}

// Removes one attribute (name="value") from a start tag.
void EraseAttribute(std::string& tag, std::string_view name) {
    // Repeated attributes go too, as the search resumes where the last one was cut.
    size_t from = 0;
    while (const std::optional<AttributePlace> place = FindAttribute(tag, name, from)) {
        const size_t i = tag.find_first_of("\"'", place->equals);
        const size_t end = i == std::string::npos ? std::string::npos : tag.find(tag[i], i + 1);
        if (end == std::string::npos) {
            return;
        }
        // The cut takes in the one white space character that FindAttribute guarantees before the
        // name. The space before the next attribute stays, so that one can still be found.
        tag.erase(place->name - 1, end + 1 - (place->name - 1));
        from = place->name - 1;
    }
}

}  // namespace

std::optional<Vec2> SvgNaturalSize(std::string_view text) {
    const size_t open = text.find("<svg");
    if (open == std::string_view::npos) {
        return std::nullopt;
    }
    const size_t close = text.find('>', open);
    if (close == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view tag = text.substr(open, close - open);
    const auto w = AttributeNumber(tag, "width");
    const auto h = AttributeNumber(tag, "height");
    // Both must be present and positive; a lone width is ignored in favour of the view box.
    if (w && h && *w > 0.0f && *h > 0.0f) {
        return Vec2{*w, *h};
    }
    std::string_view box;
    // Only the raw text matters here: "0 0 24 24" is not a single number, so the returned value is
    // of no use.
    AttributeNumber(tag, "viewBox", &box);
    if (box.empty()) {
        return std::nullopt;
    }
    std::string numbers(box);
    // strtof skips spaces but not commas, so "0,0,24,24" also reads as a 24 by 24 box.
    std::replace(numbers.begin(), numbers.end(), ',', ' ');
    float v[4] = {};
    const char* p = numbers.c_str();
    for (float& f : v) {
        char* stop = nullptr;
        f = std::strtof(p, &stop);
        if (stop == p) {
            return std::nullopt;
        }
        p = stop;
    }
    if (v[2] <= 0.0f || v[3] <= 0.0f) {
        return std::nullopt;
    }
    return Vec2{v[2], v[3]};
}

std::string SvgAtSize(const std::string& text, Vec2 natural, int w, int h) {
    const size_t open = text.find("<svg");
    const size_t close = open == std::string::npos ? std::string::npos : text.find('>', open);
    if (close == std::string::npos) {
        return text;
    }
    // Starts right after "<svg", keeping the white space that the attribute search needs before
    // the first name.
    std::string tag = text.substr(open + 4, close - open - 4);
    const bool hasViewBox =
        AttributeNumber(tag, "viewBox").has_value() || tag.find(" viewBox") != std::string::npos;
    EraseAttribute(tag, "width");
    EraseAttribute(tag, "height");
    EraseAttribute(tag, "preserveAspectRatio");
    std::string root = "<svg width=\"" + std::to_string(w) + "\" height=\"" + std::to_string(h) +
                       "\" preserveAspectRatio=\"none\"";
    // A view box maps the drawing's own units onto the new size; without one, changing width and
    // height would not scale the contents. `natural` is used only here.
    if (!hasViewBox) {
        root +=
            " viewBox=\"0 0 " + std::to_string(natural.x) + " " + std::to_string(natural.y) + "\"";
    }
    return text.substr(0, open) + root + tag + text.substr(close);
}

}  // namespace cc
