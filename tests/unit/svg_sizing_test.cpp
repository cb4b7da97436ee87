/*
 * Checks how a picture's natural size is read from its SVG root tag and how that tag is rewritten
 * for another size. The second test reads the rewritten text back through SvgNaturalSize, so it
 * relies on what the first one checks. The last covers text without a complete svg tag.
 */
#include "platform/svg_sizing.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace cc {
namespace {

// Overlapping matches count, as the search resumes one character after each hit: "aa" is found
// twice in "aaa".
size_t CountOf(std::string_view text, std::string_view part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

TEST(SvgSizing, NaturalSizeComesFromWidthAndHeightElseTheViewBox) {
    struct Case {
        const char* svg;
        std::optional<Vec2> size;
    };
    // A zero width falls back to the viewBox, and data-width must not pass for width. The rows
    // without a size have an unusable unit, a lone width, a negative viewBox, an unclosed tag and
    // another root element.
    const Case cases[] = {
        {R"(<svg width="40" height="20">)", Vec2{40.0f, 20.0f}},
        {R"(<?xml version="1.0"?><svg  width = '40px' height="20px" >)", Vec2{40.0f, 20.0f}},
        {R"(<svg viewBox="0 0 30 10">)", Vec2{30.0f, 10.0f}},
        {R"(<svg width="0" height="5" viewBox="0,0,30,10">)", Vec2{30.0f, 10.0f}},
        {R"(<svg data-width="5" data-height="5" viewBox="1 1 8 4">)", Vec2{8.0f, 4.0f}},
        {R"(<svg width="10em" height="5">)", std::nullopt},
        {R"(<svg width="40">)", std::nullopt},
        {R"(<svg viewBox="0 0 -3 10">)", std::nullopt},
        {R"(<svg width="40" height="20")", std::nullopt},
        {R"(<g width="40" height="20">)", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<Vec2> size = SvgNaturalSize(c.svg);
        ASSERT_EQ(size.has_value(), c.size.has_value()) << c.svg;
        if (size) {
            EXPECT_FLOAT_EQ(size->x, c.size->x) << c.svg;
            EXPECT_FLOAT_EQ(size->y, c.size->y) << c.svg;
        }
    }
}

TEST(SvgSizing, ResizedPictureAsksForExactlyItsSizeAndKeepsItsDrawing) {
    struct Case {
        const char* svg;
        Vec2 viewBox;
    };
    // The first picture has no viewBox and must gain one from its natural size; the second must
    // keep 8 by 4, though its natural size is 40 by 20.
    const Case cases[] = {
        {R"(<svg width="40" height="20" preserveAspectRatio="xMidYMid"><rect/></svg>)",
         Vec2{40.0f, 20.0f}},
        {R"(<svg height='20' viewBox="0 0 8 4" width='40'><rect width="3"/></svg>)",
         Vec2{8.0f, 4.0f}},
    };
    for (const Case& c : cases) {
        const std::string svg = c.svg;
        const std::optional<Vec2> natural = SvgNaturalSize(svg);
        ASSERT_TRUE(natural) << c.svg;
        const std::string resized = SvgAtSize(svg, *natural, 81, 33);
        const std::optional<Vec2> size = SvgNaturalSize(resized);
        ASSERT_TRUE(size) << resized;
        EXPECT_FLOAT_EQ(size->x, 81.0f) << resized;
        EXPECT_FLOAT_EQ(size->y, 33.0f) << resized;
        // Stops at the first '>', so the width of the inner rect is not counted.
        const std::string root = resized.substr(0, resized.find('>'));
        EXPECT_EQ(CountOf(root, " width="), 1u) << resized;
        EXPECT_EQ(CountOf(root, " height="), 1u) << resized;
        EXPECT_EQ(CountOf(root, "preserveAspectRatio="), 1u) << resized;
        EXPECT_EQ(CountOf(root, "preserveAspectRatio=\"none\""), 1u) << resized;
        EXPECT_EQ(CountOf(root, "viewBox="), 1u) << resized;
        EXPECT_NE(resized.find("<rect"), std::string::npos) << resized;
        // Dropping what stands before the viewBox removes width and height, so the size read here
        // comes from the viewBox alone. This needs those two written ahead of it.
        const std::optional<Vec2> box =
            SvgNaturalSize("<svg" + root.substr(root.find(" viewBox")) + ">");
        ASSERT_TRUE(box) << resized;
        EXPECT_FLOAT_EQ(box->x, c.viewBox.x) << resized;
        EXPECT_FLOAT_EQ(box->y, c.viewBox.y) << resized;
    }
}

TEST(SvgSizing, TextWithoutAnSvgRootIsLeftAsItIs) {
    EXPECT_EQ(SvgAtSize("<g/>", Vec2{1.0f, 1.0f}, 5, 5), "<g/>");
    EXPECT_EQ(SvgAtSize("<svg width=\"3\"", Vec2{1.0f, 1.0f}, 5, 5), "<svg width=\"3\"");
}

}  // namespace
}  // namespace cc
