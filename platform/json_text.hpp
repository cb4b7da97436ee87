#pragma once

#include <cstddef>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace cc {

// Data files nest far less than this (a scene's deepest object is under 20 levels); deeper text
// is refused while it is read, so that no reader, copy or message ever walks a deep tree.
inline constexpr int kMaxJsonDepth = 128;

struct JsonTextError {
    int line = 1;
    std::string problem;  // valid UTF-8, of bounded length
};

// Reads JSON text whose arrays and objects nest at most kMaxJsonDepth deep; on failure, nothing,
// and the line and the problem in `error`. Reading takes time and memory linear in the text.
std::optional<nlohmann::json> ReadJsonText(std::string_view text, JsonTextError& error);

// An input iterator over text that counts the lines it passes, so that a JSON reader's events
// (nlohmann::json::sax_parse) know their line without counting from the start each time.
class JsonLineCounter {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    struct Lines {
        int newlines = 0;
        // The reader looks one character past a number; a line break read so is not yet passed.
        bool lastWasNewline = false;
    };

    JsonLineCounter(const char* at, Lines* lines) : at_(at), lines_(lines) {}
    reference operator*() const { return *at_; }
    JsonLineCounter& operator++() {
        lines_->lastWasNewline = *at_ == '\n';
        if (lines_->lastWasNewline) {
            ++lines_->newlines;
        }
        ++at_;
        return *this;
    }
    JsonLineCounter operator++(int) {
        JsonLineCounter before = *this;
        ++*this;
        return before;
    }
    bool operator==(const JsonLineCounter& other) const { return at_ == other.at_; }
    bool operator!=(const JsonLineCounter& other) const { return at_ != other.at_; }

private:
    const char* at_;
    Lines* lines_;
};

// A value as compact JSON for a message: valid UTF-8, cut short after about `limit` bytes.
std::string JsonExcerpt(const nlohmann::json& value, std::size_t limit = 80);

}  // namespace cc
