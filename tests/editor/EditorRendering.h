/*
 * Renders an editor into a software ARGB image and inspects its pixels for the rendering tests. It
 * holds the dark and light palette tones and accent colours as 32-bit ARGB constants. Colours are
 * compared by their largest per-channel difference, so one tolerance covers rounding in any
 * channel; blend predicts an antialiased or translucent pixel over a known background.
 * saveScreenshot writes PNGs for people to inspect. looksLikeSun tells the theme button's two
 * icons apart by their left-right symmetry.
 */
#pragma once

#include "support/EditorTestAccess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ostream>

// Rendering the editor into an image and reading its pixels.
namespace lumbrek_test
{
// The tones the editor paints with, as the palette defines them.
struct Theme
{
    // True for the light palette, which swaps the dark ends of the swoop scale for the light ones.
    bool light;
    juce::uint32 swoop100, swoop200, swoop600, swoop700, swoop800, swoop900, swoop950;
};

inline void PrintTo (const Theme& theme, std::ostream* os)
{
    *os << (theme.light ? "light theme" : "dark theme");
}

inline const Theme darkTheme { false, 0xffcad5df, 0xffb2bec9, 0xff515b63, 0xff3c444b, 0xff272c30, 0xff1c1e20, 0xff0c0c0c };
inline const Theme lightTheme { true, 0xff17212a, 0xff33414d, 0xffc4cdd5, 0xffdce3e9, 0xffeef3f6, 0xfff8fafc, 0xffffffff };

constexpr juce::uint32 red500 = 0xffdb0751;
constexpr juce::uint32 blue500 = 0xff0490be;
constexpr juce::uint32 cyan400 = 0xff35e4c9;
constexpr juce::uint32 cyan500 = 0xff0bcfaf;

// The whole window with its children, through the software renderer.
inline juce::Image renderEditor (juce::Component& editor)
{
    // The image starts cleared and uses the software type, so its pixels can be read directly
    // whatever renderer the platform uses.
    juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    editor.paintEntireComponent (g, false);
    return image;
}

// Leaves a rendered image in the screenshot folder, for people to look at.
inline testing::AssertionResult saveScreenshot (const juce::Image& image, const juce::String& fileName)
{
    const auto directory = juce::File (LUMBREK_SCREENSHOT_DIR);
    if (! directory.createDirectory())
        return testing::AssertionFailure() << "cannot create " << directory.getFullPathName();

    const auto file = directory.getChildFile (fileName);
    // An existing file is deleted first because a FileOutputStream appends to it instead of
    // replacing it.
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (! out.openedOk() || ! juce::PNGImageFormat().writeImageToStream (image, out))
        return testing::AssertionFailure() << "cannot write " << file.getFullPathName();
    return testing::AssertionSuccess();
}

inline int channelDistance (juce::Colour a, juce::Colour b)
{
    // Alpha is counted too, so a translucent pixel differs from an opaque one of the same hue.
    return std::max ({ std::abs ((int) a.getRed() - (int) b.getRed()),
                       std::abs ((int) a.getGreen() - (int) b.getGreen()),
                       std::abs ((int) a.getBlue() - (int) b.getBlue()),
                       std::abs ((int) a.getAlpha() - (int) b.getAlpha()) });
}

inline bool differs (juce::Colour a, juce::Colour b, int tolerance)
{
    return channelDistance (a, b) > tolerance;
}

// `over` laid on `under` with the given coverage times alpha.
inline juce::Colour blend (juce::Colour under, juce::Colour over, double amount)
{
    // Rounds each channel: halfway (0.5) between 0 and 255 gives 127.5, which rounds to 128; the
    // result is always opaque.
    const auto mix = [amount] (juce::uint8 u, juce::uint8 o) { return (juce::uint8) std::lround (u + (o - u) * amount); };
    return juce::Colour (mix (under.getRed(), over.getRed()), mix (under.getGreen(), over.getGreen()),
                         mix (under.getBlue(), over.getBlue()), (juce::uint8) 255);
}

inline testing::AssertionResult colourNear (juce::Colour actual, juce::Colour expected, int tolerance)
{
    if (channelDistance (actual, expected) <= tolerance)
        return testing::AssertionSuccess();

    return testing::AssertionFailure() << "pixel is " << actual.toDisplayString (true) << ", expected "
                                       << expected.toDisplayString (true) << " within " << tolerance;
}

#define EXPECT_COLOUR_NEAR(actual, expected, tolerance) \
    EXPECT_TRUE (lumbrek_test::colourNear ((actual), (expected), (tolerance)))

// Counts pixels within tolerance of the colour; the area's right and bottom edges are exclusive.
inline int countPixels (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance)
{
    int count = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (! differs (image.getPixelAt (x, y), colour, tolerance))
                ++count;

    return count;
}

inline int countDifferences (const juce::Image& a, const juce::Image& b)
{
    int count = 0;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                ++count;

    return count;
}

// The sun is mirror-symmetric about the icon area's centre line; the moon's
// crescent is not.
inline bool looksLikeSun (const juce::Image& image)
{
    // (771, 2) lies above and left of the 20 × 20 icon at (772, 8), so it reads the header
    // background.
    const auto background = image.getPixelAt (771, 2);
    double left = 0.0, right = 0.0;

    // Rows 8..27 and columns 772..791 cover the icon, mirrored about the line between columns 781
    // and 782.
    for (int y = 8; y < 28; ++y)
        for (int d = 0; d < 10; ++d)
        {
            left += channelDistance (image.getPixelAt (781 - d, y), background);
            right += channelDistance (image.getPixelAt (782 + d, y), background);
        }

    // left > 0 rejects an empty icon; the two halves must differ by less than 10 % of their total.
    return left > 0.0 && std::abs (left - right) < 0.1 * (left + right);
}
} // namespace lumbrek_test
