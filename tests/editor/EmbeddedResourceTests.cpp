/*
 * Checks the resources compiled into BinaryData: the four expected entries in order with their
 * original file names, how the named lookup behaves on known, unknown and hash-colliding names,
 * and that the font and SVG bytes load as an Inter typeface and usable drawables. The resources
 * table is the expected listing the first tests walk; the icon test also pins the single fill
 * colour the editor relies on when it recolours the icons.
 */
#include "BinaryData.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace
{
// One expected resource: its generated identifier, the file name it was built from, and the data
// pointer and size that lookup must return.
struct Resource
{
    const char* name;
    const char* fileName;
    const char* data;
    int size;
};

const Resource resources[] {
    { "InterVariableFont_slntwght_ttf", "Inter-VariableFont_slnt,wght.ttf",
      BinaryData::InterVariableFont_slntwght_ttf, BinaryData::InterVariableFont_slntwght_ttfSize },
    { "iconthemelight_svg", "icon-theme-light.svg", BinaryData::iconthemelight_svg, BinaryData::iconthemelight_svgSize },
    { "iconthemedark_svg", "icon-theme-dark.svg", BinaryData::iconthemedark_svg, BinaryData::iconthemedark_svgSize },
    { "logolumbrek_svg", "logo-lumbrek.svg", BinaryData::logolumbrek_svg, BinaryData::logolumbrek_svgSize },
};

TEST (EmbeddedResources, AreListedInOrderWithTheirFileNames)
{
    // ASSERT stops the test on a count mismatch, so the loop below never indexes past either
    // array.
    ASSERT_EQ (BinaryData::namedResourceListSize, (int) std::size (resources));

    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        EXPECT_STREQ (BinaryData::namedResourceList[i], resources[i].name);
        EXPECT_STREQ (BinaryData::originalFilenames[i], resources[i].fileName);
    }
}

TEST (EmbeddedResources, NamedLookupReturnsTheResourceAndItsSize)
{
    for (const auto& r : resources)
    {
        SCOPED_TRACE (r.name);
        // Starts at -1 so the check below proves that the lookup actually wrote the size.
        int size = -1;
        EXPECT_EQ (BinaryData::getNamedResource (r.name, size), r.data);
        EXPECT_EQ (size, r.size);
        EXPECT_GT (size, 0);
        EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename (r.name), r.fileName);
    }
}

TEST (EmbeddedResources, UnknownNamesFindNothing)
{
    // The null name, the empty name, a prefix, a file name given where an identifier is expected,
    // and an upper-cased identifier must all miss; the last shows the lookup tells case apart.
    for (const char* name : { static_cast<const char*> (nullptr), "", "logo", "Inter-VariableFont_slnt,wght.ttf",
                              "ICONTHEMEDARK_SVG" })
    {
        SCOPED_TRACE (name == nullptr ? "null" : name);
        int size = -1;
        EXPECT_EQ (BinaryData::getNamedResource (name, size), nullptr);
        // A miss still writes the size, setting it to 0.
        EXPECT_EQ (size, 0);

        if (name != nullptr)
        {
            EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename (name), nullptr);
        }
    }
}

// The lookup matches on the 31-multiplier hash alone: another name with the
// same hash finds the same resource, while the file-name lookup compares text.
// Bytes enter the hash as signed 8-bit values, so a byte of 0x80 or above
// counts as negative.
TEST (EmbeddedResources, NamedLookupMatchesOnTheHashAlone)
{
    const struct
    {
        const char* what;
        int firstByteStep; // added to the first byte; the second takes 31 times as much off
        bool findsLogo;
    } cases[] {
        { "ascii twin", 1, true },
        { "twin through a negative byte", 6, true },       // 'o' - 186 = 0xb5, read as -75
        { "twin only when read unsigned", -1, false },     // 'o' + 31 = 0x8e, read as -114
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::string twin = "logolumbrek_svg";
        // The hash is built as hash * 31 + byte, so the first byte weighs 31 times the second and
        // the two changes cancel; with a step of 1, 'l' becomes 'm' and 'o' drops by 31 to 'P',
        // giving the same hash as the logo's name.
        twin[0] = (char) (twin[0] + c.firstByteStep);
        twin[1] = (char) (twin[1] - 31 * c.firstByteStep);

        int size = -1;
        const auto* data = BinaryData::getNamedResource (twin.c_str(), size);
        EXPECT_EQ (data, c.findsLogo ? BinaryData::logolumbrek_svg : nullptr);
        EXPECT_EQ (size, c.findsLogo ? BinaryData::logolumbrek_svgSize : 0);
        // The file-name lookup compares the text itself, so every twin misses there, even those
        // the data lookup finds.
        EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename (twin.c_str()), nullptr);
    }
}

//==============================================================================
TEST (EmbeddedResources, FontIsTheInterTypeface)
{
    // Loads the typeface from the embedded bytes rather than from the system, so the name checked
    // is the one stored in the font file.
    const auto typeface = juce::Typeface::createSystemTypefaceFor (
        BinaryData::InterVariableFont_slntwght_ttf, (size_t) BinaryData::InterVariableFont_slntwght_ttfSize);
    ASSERT_NE (typeface, nullptr);
    EXPECT_EQ (typeface->getName(), "Inter");
}

std::unique_ptr<juce::XmlElement> parseSvg (const char* data, int size)
{
    return juce::parseXML (juce::String::fromUTF8 (data, size));
}

// The editor recolours the icons by replacing their one fill colour, so the
// artwork must use exactly that colour and nothing else.
TEST (EmbeddedResources, ThemeIconsAreSingleColourArtwork)
{
    for (auto [data, size] : { std::pair { BinaryData::iconthemelight_svg, BinaryData::iconthemelight_svgSize },
                               std::pair { BinaryData::iconthemedark_svg, BinaryData::iconthemedark_svgSize } })
    {
        auto svg = parseSvg (data, size);
        ASSERT_NE (svg, nullptr);
        ASSERT_NE (juce::Drawable::createFromSVG (*svg), nullptr);

        // The root's own fill="none" is only the default for its children.
        int filled = 0;
        // Held in a std::function so the lambda can call itself for nested elements.
        std::function<void (const juce::XmlElement&)> visit = [&] (const juce::XmlElement& element)
        {
            if (element.hasAttribute ("fill"))
            {
                // The only fill allowed is the same value as darkPalette's first entry, compared
                // ignoring case; the message prints any other fill found.
                EXPECT_TRUE (element.getStringAttribute ("fill").equalsIgnoreCase ("#CAD5DF"))
                    << element.getStringAttribute ("fill");
                ++filled;
            }

            // A stroke would keep its own colour when the editor replaces the fill, so none is
            // allowed.
            EXPECT_FALSE (element.hasAttribute ("stroke"));

            for (auto* child : element.getChildIterator())
                visit (*child);
        };

        for (auto* child : svg->getChildIterator())
            visit (*child);

        // An icon with no filled element at all fails here.
        EXPECT_GT (filled, 0);
    }
}

TEST (EmbeddedResources, LogoParsesAtItsNaturalSize)
{
    auto logo = juce::Drawable::createFromImageData (BinaryData::logolumbrek_svg,
                                                     (size_t) BinaryData::logolumbrek_svgSize);
    ASSERT_NE (logo, nullptr);

    auto svg = parseSvg (BinaryData::logolumbrek_svg, BinaryData::logolumbrek_svgSize);
    ASSERT_NE (svg, nullptr);
    // The viewBox, width and height must match exactly, fixing the logo's natural size at 102.498
    // by 12 units.
    EXPECT_EQ (svg->getStringAttribute ("viewBox"), "0 0 102.498 12");
    EXPECT_EQ (svg->getStringAttribute ("width"), "102.498");
    EXPECT_EQ (svg->getStringAttribute ("height"), "12");
}
} // namespace
