/*
 * Checks how LumbrekAudioProcessor saves and restores its state block: four header bytes, a 32-bit
 * little-endian length, single-line XML text and a closing zero byte. Saves are compared byte for
 * byte. Restores run against a large table of well-formed and malformed documents built with the
 * StateBlocks helpers. A refused block must leave every value and the ui_theme property unchanged.
 * A taken one must follow the framework's limiting, snapping and reading rules within the
 * StateXmlLimits bounds. Further tests tie the guard's escape rule to the XML writer and check
 * that restoring leaves the audio state alone.
 */
#include "plugin/StateXmlGuard.h"
#include "support/ProcessorTestAccess.h"
#include "support/StateBlocks.h"
#include "support/StateRoundTrip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace
{
using lumbrek_test::blockAround;
using lumbrek_test::blockAroundBytes;
using lumbrek_test::document;
using lumbrek_test::documentWithANote;
using lumbrek_test::documentWithANotePaddedTo;
using lumbrek_test::manyAttributes;
using lumbrek_test::nested;
using lumbrek_test::param;

// Parameter values as the processor reads them, with bypass turned into a bool at 0.5.
struct Values
{
    float fundamentalDb;
    float secondDb;
    bool bypass;
};

// Reads the raw atomic values, so the result shows what the audio side sees rather than what the
// tree holds.
Values valuesOf (const LumbrekAudioProcessor& p)
{
    return { p.fundamentalGainValue->load(), p.secondGainValue->load(), p.bypassValue->load() >= 0.5f };
}

juce::MemoryBlock save (LumbrekAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

// Reads four bytes at the offset as a little-endian integer; offset 4 holds the text length.
juce::uint32 readLittleEndian (const juce::MemoryBlock& block, size_t offset)
{
    return juce::ByteOrder::littleEndianInt (static_cast<const char*> (block.getData()) + offset);
}

// The text starts after 4 header bytes and 4 length bytes. Its length comes from the field, so the
// trailing zero byte is left out.
juce::String xmlTextOf (const juce::MemoryBlock& block)
{
    return juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8,
                                   static_cast<int> (readLittleEndian (block, 4)));
}

TEST (StateSave, FreshInstanceWritesTheFrameworkBinaryXmlBlock)
{
    LumbrekAudioProcessor p;
    const auto block = save (p);

    // The smallest sensible block is 4 header bytes, 4 length bytes, some text and a zero
    // terminator. The length field must equal the size minus those 9 bytes.
    ASSERT_GT (block.getSize(), 9u);
    const auto* bytes = static_cast<const unsigned char*> (block.getData());
    // The first four bytes must equal this fixed header value.
    EXPECT_EQ (bytes[0], 0x56);
    EXPECT_EQ (bytes[1], 0x43);
    EXPECT_EQ (bytes[2], 0x32);
    EXPECT_EQ (bytes[3], 0x21);
    EXPECT_EQ (readLittleEndian (block, 4), block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const auto text = xmlTextOf (block);
    // The save writes a single line, with the declaration and the root separated by one space.
    EXPECT_FALSE (text.containsChar ('\n'));
    EXPECT_FALSE (text.containsChar ('\r'));
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Parameters>")) << text;

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "Parameters");
    // A fresh root has no attributes and exactly three children, in alphabetical id order, each
    // with value 0.
    EXPECT_EQ (xml->getNumAttributes(), 0);
    ASSERT_EQ (xml->getNumChildElements(), 3);
    const char* ids[] { ParameterIds::bypass, ParameterIds::fundamentalGainDb, ParameterIds::secondGainDb };
    for (int i = 0; i < 3; ++i)
    {
        const auto* child = xml->getChildElement (i);
        EXPECT_EQ (child->getTagName(), "PARAM");
        // Attribute order is checked by index: id is written first, value second.
        EXPECT_EQ (child->getAttributeName (0), "id");
        EXPECT_EQ (child->getAttributeName (1), "value");
        EXPECT_EQ (child->getStringAttribute ("id"), ids[i]);
        // The −1.0 fallback makes a missing value attribute fail here instead of passing as 0.
        EXPECT_EQ (child->getDoubleAttribute ("value", -1.0), 0.0);
    }
}

// A thousand bytes of 0xab are replaced, not appended to. The result equals a fresh save, so the
// block also shrinks.
TEST (StateSave, OverwritesWhateverTheBlockHeld)
{
    LumbrekAudioProcessor p;
    const auto fresh = save (p);

    juce::MemoryBlock block (1000);
    block.fillWith (0xab);
    p.getStateInformation (block);
    EXPECT_EQ (block, fresh);
}

// ui_theme, a property outside the parameters, must survive the trip, and the restored instance
// must save exactly the same bytes.
TEST (StateSave, RoundTripIntoAFreshInstance)
{
    LumbrekAudioProcessor saved;
    lumbrek_test::setParameter (saved, ParameterIds::fundamentalGainDb, 7.5f);
    lumbrek_test::setParameter (saved, ParameterIds::secondGainDb, -12.3f);
    lumbrek_test::setParameter (saved, ParameterIds::bypass, 1.0f);
    saved.parameters.state.setProperty ("ui_theme", "light", nullptr);
    const auto block = save (saved);
    EXPECT_EQ (readLittleEndian (block, 4), block.getSize() - 9);

    LumbrekAudioProcessor restored;
    restored.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    const auto values = valuesOf (restored);
    EXPECT_FLOAT_EQ (values.fundamentalDb, 7.5f);
    EXPECT_FLOAT_EQ (values.secondDb, -12.3f);
    EXPECT_TRUE (values.bypass);
    EXPECT_EQ (restored.parameters.state.getProperty ("ui_theme").toString(), "light");
    EXPECT_EQ (save (restored), block);
}

// Children with bypass 0, fundamental 4 dB and second −2 dB; an accepted restore of them yields
// exactly these values.
const juce::String allThree = param (ParameterIds::bypass, "0") + param (ParameterIds::fundamentalGainDb, "4") + param (ParameterIds::secondGainDb, "-2");

struct RestoreCase
{
    const char* name;
    juce::MemoryBlock bytes;
    Values expected;
    const char* theme; // "" for no property
};

class Restore : public testing::TestWithParam<RestoreCase>
{
};

// Every case starts from 5 dB, -7 dB, bypass off and the dark theme set.
constexpr Values start { 5.0f, -7.0f, false };

// Each case starts from non-default values and the dark theme. A refused block therefore leaves
// start and "dark". A taken block replaces the tree, which drops the theme unless the document
// carries its own.
TEST_P (Restore, AcceptsOnlyOurBlockAndAppliesTheFrameworkRules)
{
    const auto& c = GetParam();
    LumbrekAudioProcessor p;
    lumbrek_test::setParameter (p, ParameterIds::fundamentalGainDb, start.fundamentalDb);
    lumbrek_test::setParameter (p, ParameterIds::secondGainDb, start.secondDb);
    p.parameters.state.setProperty ("ui_theme", "dark", nullptr);

    p.setStateInformation (c.bytes.getData(), static_cast<int> (c.bytes.getSize()));

    // No input, NaN and infinity included, may leave a non-finite value in the raw atomics.
    for (const auto* raw : { p.fundamentalGainValue, p.secondGainValue, p.bypassValue })
        EXPECT_TRUE (std::isfinite (raw->load()));
    const auto values = valuesOf (p);
    EXPECT_NEAR (values.fundamentalDb, c.expected.fundamentalDb, 1.0e-5f);
    EXPECT_NEAR (values.secondDb, c.expected.secondDb, 1.0e-5f);
    EXPECT_EQ (values.bypass, c.expected.bypass);
    EXPECT_EQ (p.parameters.state.getProperty ("ui_theme").toString(), juce::String::fromUTF8 (c.theme));
    // Whatever came in, the tree still holds one child per parameter.
    for (const auto* id : { ParameterIds::bypass, ParameterIds::fundamentalGainDb, ParameterIds::secondGainDb })
        EXPECT_TRUE (p.parameters.state.getChildWithProperty ("id", id).isValid()) << id;

    // The editedRoundTripDifference helper must also report no difference for whatever state the
    // restore left.
    EXPECT_EQ (lumbrek_test::editedRoundTripDifference (p), "");
}

// Copies only the first size bytes, cutting a block short at any chosen point.
juce::MemoryBlock truncated (const juce::MemoryBlock& block, size_t size)
{
    return { block.getData(), size };
}

// allThree's document correctly framed; restoring it gives 4, −2 and off.
const auto valid = blockAround (document (allThree));

// "<a0/><a1/>...": `count` children, each with a tag name of its own.
juce::String distinctlyNamedChildren (int count)
{
    juce::MemoryOutputStream out;
    for (int i = 0; i < count; ++i)
        out << "<a" << i << "/>";
    return out.toString();
}

// allThree's document uses Parameters and the three names of the
// parameters' children; the editor may add "ui_theme" before the next save.
const int namesLeftBesideAllThree = StateXmlLimits::distinctNames - 5;

// The children of a document that holds no "PARAM" child: the restore adds
// one for each parameter, with "PARAM", "id" and "value".
const int namesLeftWithoutParamChildren = StateXmlLimits::distinctNames - 5;

// A value of `count` characters that the save writes as references.
juce::String themeOf (const juce::String& value, char quote = '"')
{
    // Returns " ui_theme=" followed by the value between the chosen quotes, ready to append inside
    // the root tag.
    return juce::String (" ui_theme=") + quote + value + quote;
}
juce::String charactersTheSaveEscapes (const juce::String& character, int count)
{
    return juce::String::repeatedString (character, count);
}
// The per-value reference limit under a shorter name.
const int referenceBound = StateXmlLimits::referencesPerAttributeValue;
// What a theme of referenceBound '>' characters reads back as. It is a namespace-scope std::string
// so its c_str stays valid for as long as the case table holds the pointer.
const std::string greaterThanToTheBound (StateXmlLimits::referencesPerAttributeValue, '>');

// A valid document padded with trailing white space to `textBytes` of text.
std::string documentOfSize (size_t textBytes)
{
    // resize pads with spaces, which XML allows after the root element, until the text is exactly
    // textBytes long.
    auto text = document (allThree).toStdString();
    text.resize (textBytes, ' ');
    return text;
}

// A child for no parameter of ours, repeated as often as fits the size bound
// with room to spare.
const juce::String foreignChild = param ("volume", "3");
// Integer division gives how many copies fill half the text bound. For a 2000-byte bound and a
// 40-byte child, that is 25 copies.
const int foreignChildRepeatsWithinTheBound = StateXmlLimits::textBytes / 2 / foreignChild.getNumBytesAsUTF8();

// Two PARAM children for the same id with different values.
const juce::String fundamentalTwice = param (ParameterIds::fundamentalGainDb, "7.0") + param (ParameterIds::fundamentalGainDb, "5.0");
// Not a PARAM, yet it carries fundamentalGainDb's id and a value.
const juce::String fundamentalOnAForeignChild = "<Foo id=\"fundamentalGainDb\" value=\"7.0\"/>";
// Comments sit after the declaration, inside the root, between children, inside a PARAM and after
// the root, mixed with line breaks and stray text. The commented-out PARAM with value 9 and the &
// inside a comment must not be read, so the second gain ends at −2.
const juce::String commentsWhereXmlAllowsThem
    = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- preset for the lead vocal -->\n<Parameters><!---->" + param (ParameterIds::bypass, "0")
      + "<!-- <PARAM id=\"secondGainDb\" value=\"9\"/> & -->" + param (ParameterIds::fundamentalGainDb, "4")
      + "\n  text <!-- - --> more\n<PARAM id=\"secondGainDb\" value=\"-2\"><!-- inside --></PARAM></Parameters>\n<!-- after -->\n";

// An attribute value of `count` "&amp;" references, and what it reads as.
juce::String ampersandReferences (int count) { return juce::String::repeatedString ("&amp;", count); }
// What a theme of that many &amp; references reads back as. It is a std::string so its c_str
// outlives the table that points at it.
const std::string ampersandsToTheBound (StateXmlLimits::referencesPerAttributeValue, '&');

// Each row gives the input, the values expected afterwards and the expected theme. Rows expecting
// start and "dark" must be refused whole. Rows expecting "" are taken and replace the tree. In
// those, parameters without a child keep their start values, and over-range or infinite values are
// limited to ±30. Values snap to 0.1 dB, NaN and non-numeric text read as 0, and bypass 0.7 reads
// as on. A length field beyond the data is still taken, and a length of zero or with the top bit
// set is not.
INSTANTIATE_TEST_SUITE_P (
    Processor,
    Restore,
    testing::Values (
        RestoreCase { "Valid", valid, { 4.0f, -2.0f, false }, "" },
        RestoreCase { "Empty", {}, start, "dark" },
        RestoreCase { "EightBytes", truncated (valid, 8), start, "dark" },
        RestoreCase { "WrongMagic", blockAround (document (allThree), {}, 0x21324357), start, "dark" },
        RestoreCase { "LengthZero", blockAround (document (allThree), 0u), start, "dark" },
        RestoreCase { "LengthTopBitSet", blockAround (document (allThree), 0x80000100u), start, "dark" },
        RestoreCase { "LengthBeyondTheData", blockAround (document (allThree), 100000u), { 4.0f, -2.0f, false }, "" },
        RestoreCase { "CutShort", truncated (valid, valid.getSize() - 20), start, "dark" },
        RestoreCase { "NotXml", blockAround ("this is not xml"), start, "dark" },
        RestoreCase { "UpperCaseRootAccepted", blockAround (document (allThree, "PARAMETERS")), { 4.0f, -2.0f, false }, "" },
        RestoreCase { "OtherRootIgnored", blockAround (document (allThree, "State")), start, "dark" },
        RestoreCase { "GainAboveRange", blockAround (document (param (ParameterIds::fundamentalGainDb, "45"))), { 30.0f, -7.0f, false }, "" },
        RestoreCase { "GainSnapsToTheInterval", blockAround (document (param (ParameterIds::fundamentalGainDb, "-12.34"))), { -12.3f, -7.0f, false }, "" },
        RestoreCase { "MissingValueIsTheDefault", blockAround (document ("<PARAM id=\"fundamentalGainDb\"/>")), { 0.0f, -7.0f, false }, "" },
        RestoreCase { "NonNumericValueReadsAsZero", blockAround (document (param (ParameterIds::secondGainDb, "loud"))), { 5.0f, 0.0f, false }, "" },
        RestoreCase { "BypassAboveHalfIsOn", blockAround (document (param (ParameterIds::bypass, "0.7"))), { 5.0f, -7.0f, true }, "" },
        RestoreCase { "NoParamChildren", blockAround (document ({})), start, "" },
        RestoreCase { "NonAsciiThemeKept", blockAround (document (allThree, "Parameters", juce::String (" ui_theme=\"") + juce::String (juce::CharPointer_UTF8 ("d\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb5")) + "\"")), { 4.0f, -2.0f, false }, "d\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb5" },
        RestoreCase { "ThemeKept", blockAround (document (allThree, "Parameters", " ui_theme=\"light\"")), { 4.0f, -2.0f, false }, "light" },
        RestoreCase { "InvalidUtf8Ignored",
                      blockAroundBytes (document (allThree, "Parameters", " ui_theme=\"light\"").toStdString().insert (63, "\xff")),
                      start, "dark" },
        RestoreCase { "StrayContinuationIgnored",
                      blockAroundBytes (document (allThree, "Parameters", " ui_theme=\"light\"").toStdString().insert (63, "\xd1\xd1")),
                      start, "dark" },
        RestoreCase { "Utf8CutAtTheEndIgnored", blockAroundBytes (document (allThree).toStdString() + "\xe2\x82"), start, "dark" },
        RestoreCase { "NanReadsAsZero", blockAround (document (param (ParameterIds::fundamentalGainDb, "nan"))), { 0.0f, -7.0f, false }, "" },
        RestoreCase { "UpperCaseNanReadsAsZero", blockAround (document (param (ParameterIds::secondGainDb, "NaN"))), { 5.0f, 0.0f, false }, "" },
        RestoreCase { "NegativeNanReadsAsZero", blockAround (document (param (ParameterIds::fundamentalGainDb, "-nan"))), { 0.0f, -7.0f, false }, "" },
        RestoreCase { "NanBypassReadsAsOff", blockAround (document (param (ParameterIds::bypass, "nan"))), { 5.0f, -7.0f, false }, "" },
        RestoreCase { "InfinityLimitedToTheRange", blockAround (document (param (ParameterIds::fundamentalGainDb, "inf") + param (ParameterIds::secondGainDb, "-inf"))), { 30.0f, -30.0f, false }, "" },
        RestoreCase { "OverflowLimitedToTheRange", blockAround (document (param (ParameterIds::fundamentalGainDb, "1e999"))), { 30.0f, -7.0f, false }, "" },
        RestoreCase { "EntitiesAndCharacterReferencesAccepted", blockAround (document (allThree, "Parameters", " ui_theme=\"&lt;&#108;i&#x67;ht&gt;&amp;&quot;&apos;\"")), { 4.0f, -2.0f, false }, "<light>&\"'" },
        RestoreCase { "IndentedWithoutDeclarationAccepted", blockAround ("\n<Parameters>\n  " + param (ParameterIds::secondGainDb, "1") + "\n</Parameters>\n"), { 5.0f, 1.0f, false }, "" },
        RestoreCase { "NestingWithinTheBoundAccepted", blockAround (document ("<PARAM id=\"secondGainDb\" value=\"1\"><a><b><c><d><e><f/></e></d></c></b></a></PARAM>")), { 5.0f, 1.0f, false }, "" },
        RestoreCase { "NestingBeyondTheBoundIgnored", blockAround (document ("<PARAM id=\"secondGainDb\" value=\"1\"><a><b><c><d><e><f><g/></f></e></d></c></b></a></PARAM>")), start, "dark" },
        RestoreCase { "ProcessingInstructionIgnored", blockAround ("<Parameters><?a?>x</Parameters>"), start, "dark" },
        RestoreCase { "EmptyProcessingInstructionIgnored", blockAround ("<a><?" "?>x"), start, "dark" },
        RestoreCase { "SelfReferencingEntityIgnored", blockAround ("<!DOCTYPE a [<!ENTITY a \"&xa;\">]><a>&a;</a>"), start, "dark" },
        RestoreCase { "DeepNestingIgnored", blockAround (document (nested (30000))), start, "dark" },
        RestoreCase { "CutHexReferenceIgnored", blockAround ("<a>&#x"), start, "dark" },
        RestoreCase { "CutDecimalReferenceIgnored", blockAround (document (allThree, "Parameters", " ui_theme=\"&#108")), start, "dark" },
        RestoreCase { "NulReferenceIgnored", blockAround (document (allThree, "Parameters", " ui_theme=\"&#0;\"")), start, "dark" },
        RestoreCase { "ReferenceBeyondUnicodeIgnored", blockAround (document (allThree, "Parameters", " ui_theme=\"&#x110000;\"")), start, "dark" },
        RestoreCase { "OtherEntityIgnored", blockAround (document (allThree, "Parameters", " ui_theme=\"&nbsp;\"")), start, "dark" },
        RestoreCase { "CommentAccepted", blockAround (document ("<!-- note -->" + allThree)), { 4.0f, -2.0f, false }, "" },
        RestoreCase { "CommentsWhereXmlAllowsThemAccepted", blockAround (commentsWhereXmlAllowsThem), { 4.0f, -2.0f, false }, "" },
        RestoreCase { "CommentBeforeTheDeclarationIgnored", blockAround ("<!-- note -->" + document (allThree)), start, "dark" },
        RestoreCase { "CommentInsideATagIgnored", blockAround (document (allThree, "Parameters", " <!-- note -->")), start, "dark" },
        RestoreCase { "CommentWithTwoDashesInsideIgnored", blockAround (document ("<!-- a -- b -->" + allThree)), start, "dark" },
        RestoreCase { "CommentEndingInADashIgnored", blockAround (document ("<!-- note --->" + allThree)), start, "dark" },
        RestoreCase { "UnclosedCommentIgnored", blockAround (document ("<!-- note " + allThree)), start, "dark" },
        RestoreCase { "UnclosedCommentAfterTheDocumentIgnored", blockAround (document (allThree) + "<!-- note"), start, "dark" },
        RestoreCase { "CdataIgnored", blockAround (document ("<![CDATA[x]]>" + allThree)), start, "dark" },
        RestoreCase { "MismatchedCloseTagIgnored", blockAround ("<Parameters>" + allThree + "</State>"), start, "dark" },
        RestoreCase { "TextAfterTheDocumentIgnored", blockAround (document (allThree) + "x"), start, "dark" },
        RestoreCase { "UnknownChildIgnored", blockAround (document (param ("volume", "3") + param (ParameterIds::secondGainDb, "1"))), { 5.0f, 1.0f, false }, "" },
        RestoreCase { "DistinctNamesAtTheBoundAccepted", blockAround (document (allThree, "Parameters", manyAttributes (namesLeftBesideAllThree))), { 4.0f, -2.0f, false }, "" },
        RestoreCase { "DistinctAttributeNamesPastTheBoundIgnored", blockAround (document (allThree, "Parameters", manyAttributes (namesLeftBesideAllThree + 1))), start, "dark" },
        RestoreCase { "DistinctTagNamesPastTheBoundIgnored", blockAround (document (allThree + distinctlyNamedChildren (namesLeftBesideAllThree + 1))), start, "dark" },
        RestoreCase { "ThousandsOfAttributesOnOneElementIgnored", blockAround (document (allThree, "Parameters", manyAttributes (20000))), start, "dark" },
        RestoreCase { "ReferencesInAValueAtTheBoundAccepted", blockAround (document (allThree, "Parameters", " ui_theme=\"" + ampersandReferences (StateXmlLimits::referencesPerAttributeValue) + "\"")), { 4.0f, -2.0f, false }, ampersandsToTheBound.c_str() },
        RestoreCase { "ReferencesInAValuePastTheBoundIgnored", blockAround (document (allThree, "Parameters", " ui_theme=\"" + ampersandReferences (StateXmlLimits::referencesPerAttributeValue + 1) + "\"")), start, "dark" },
        RestoreCase { "ReferencesCountedForEachValue", blockAround (document (allThree, "Parameters", " ui_theme=\"" + ampersandReferences (StateXmlLimits::referencesPerAttributeValue) + "\" a=\"" + ampersandReferences (StateXmlLimits::referencesPerAttributeValue) + "\"")), { 4.0f, -2.0f, false }, ampersandsToTheBound.c_str() },
        RestoreCase { "BinaryPropertyIgnored", blockAround (document (allThree, "Parameters", " base64:a=\"100000000.\"")), start, "dark" },
        RestoreCase { "BinaryPropertyOfNegativeSizeIgnored", blockAround (document (allThree, "Parameters", " base64:a=\"-1.\"")), start, "dark" },
        RestoreCase { "RepeatedNamesAccepted", blockAround (document (allThree + juce::String::repeatedString (foreignChild, foreignChildRepeatsWithinTheBound), "Parameters", " ui_theme=\"light\"")), { 4.0f, -2.0f, false }, "light" },
        // One child per parameter: the framework binds a parameter to a child of any type carrying its ID.
        RestoreCase { "ParameterIdTwiceIgnored", blockAround (document (fundamentalTwice)), start, "dark" },
        RestoreCase { "ParameterIdTwiceAmongOthersIgnored", blockAround (document (allThree + param (ParameterIds::secondGainDb, "-2"))), start, "dark" },
        RestoreCase { "ParameterIdOnAForeignChildAfterItsOwnIgnored", blockAround (document (param (ParameterIds::fundamentalGainDb, "5.0") + fundamentalOnAForeignChild)), start, "dark" },
        RestoreCase { "ParameterIdOnAForeignChildBeforeItsOwnIgnored", blockAround (document (fundamentalOnAForeignChild + param (ParameterIds::fundamentalGainDb, "5.0"))), start, "dark" },
        RestoreCase { "ParameterIdOnlyOnAForeignChildTaken", blockAround (document (fundamentalOnAForeignChild)), { 7.0f, -7.0f, false }, "" },
        RestoreCase { "ParameterIdInAGrandchildNotCounted", blockAround (document ("<Foo>" + param (ParameterIds::fundamentalGainDb, "1") + "</Foo>" + allThree)), { 4.0f, -2.0f, false }, "" },
        // An attribute given twice: the parameters would take the first, the save keep the last.
        RestoreCase { "RepeatedValueIgnored", blockAround (document ("<PARAM id=\"fundamentalGainDb\" value=\"-30\" value=\"30\"/>")), start, "dark" },
        RestoreCase { "RepeatedValueWithNanIgnored", blockAround (document ("<PARAM id=\"fundamentalGainDb\" value=\"-6\" value=\"nan\"/>")), start, "dark" },
        RestoreCase { "RepeatedIdIgnored", blockAround (document ("<PARAM id=\"secondGainDb\" id=\"fundamentalGainDb\" value=\"3\"/>")), start, "dark" },
        RestoreCase { "RepeatedThemeIgnored", blockAround (document (allThree, "Parameters", " ui_theme=\"light\" ui_theme=\"dark\"")), start, "dark" },
        RestoreCase { "RepeatedNameOnAChildIgnored", blockAround (document (allThree + "<a b=\"1\" c=\"2\" b=\"3\"/>")), start, "dark" },
        // The names are counted as the next save writes them.
        RestoreCase { "NamesTheRestoreAddsAtTheBoundAccepted", blockAround (document ({}, "Parameters", manyAttributes (namesLeftWithoutParamChildren))), start, "" },
        RestoreCase { "NamesTheRestoreAddsPastTheBoundIgnored", blockAround (document ({}, "Parameters", manyAttributes (namesLeftWithoutParamChildren + 1))), start, "dark" },
        RestoreCase { "NamesThePlugInAddsCountedOnce", blockAround (document (allThree, "Parameters", themeOf ("light") + manyAttributes (namesLeftBesideAllThree))), { 4.0f, -2.0f, false }, "light" },
        // The references are counted as the next save writes them.
        RestoreCase { "CharactersTheSaveEscapesAtTheBoundAccepted", blockAround (document (allThree, "Parameters", themeOf (charactersTheSaveEscapes (">", referenceBound)))), { 4.0f, -2.0f, false }, greaterThanToTheBound.c_str() },
        RestoreCase { "GreaterThanSignsPastTheBoundIgnored", blockAround (document (allThree, "Parameters", themeOf (charactersTheSaveEscapes (">", referenceBound + 1)))), start, "dark" },
        RestoreCase { "NonAsciiLettersPastTheBoundIgnored", blockAround (document (allThree, "Parameters", themeOf (charactersTheSaveEscapes (juce::String (juce::CharPointer_UTF8 ("\xc3\xa9")), referenceBound + 1)))), start, "dark" },
        RestoreCase { "QuotesInsideApostrophesPastTheBoundIgnored", blockAround (document (allThree, "Parameters", themeOf (charactersTheSaveEscapes ("\"", referenceBound + 1), '\''))), start, "dark" },
        RestoreCase { "TabsPastTheBoundIgnored", blockAround (document (allThree, "Parameters", themeOf (charactersTheSaveEscapes ("\t", referenceBound + 1)))), start, "dark" },
        RestoreCase { "LineBreaksPastTheBoundIgnored", blockAround (document (allThree, "Parameters", themeOf (charactersTheSaveEscapes ("\r\n", (referenceBound + 1) / 2 + 1)))), start, "dark" },
        RestoreCase { "ReferencesAndEscapesAddedUpPastTheBoundIgnored", blockAround (document (allThree, "Parameters", themeOf (ampersandReferences (referenceBound / 2) + charactersTheSaveEscapes ("^", referenceBound / 2 + 1)))), start, "dark" },
        RestoreCase { "ReferencesToCharactersTheSaveWritesPlainCounted", blockAround (document (allThree, "Parameters", themeOf (juce::String::repeatedString ("&#65;", referenceBound + 1)))), start, "dark" },
        // A bound on the size of the text.
        RestoreCase { "TextAtTheSizeBoundAccepted", blockAroundBytes (documentOfSize (StateXmlLimits::textBytes)), { 4.0f, -2.0f, false }, "" },
        RestoreCase { "TextPastTheSizeBoundIgnored", blockAroundBytes (documentOfSize (StateXmlLimits::textBytes + 1)), start, "dark" },
        // Not even read: invalid UTF-8 there changes nothing.
        RestoreCase { "BytesAfterTheTextNotCounted", blockAroundBytes (document (allThree).toStdString() + std::string (1, '\0') + std::string (4 * StateXmlLimits::textBytes, '\xff')), { 4.0f, -2.0f, false }, "" },
        // The bound holds for the saves to come, which write more than the text read.
        RestoreCase { "ForeignAttributeToTheTextBoundIgnored", blockAround (documentWithANotePaddedTo (allThree, StateXmlLimits::textBytes)), start, "dark" },
        RestoreCase { "ForeignAttributeWithALineBreakToTheTextBoundIgnored", blockAround (documentWithANotePaddedTo (allThree, StateXmlLimits::textBytes, "\n")), start, "dark" },
        RestoreCase { "BareRootToTheTextBoundIgnored", blockAround (lumbrek_test::bareRootPaddedTo (StateXmlLimits::textBytes)), start, "dark" }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

// Blocks the processor writes, and seeds it once wrote, restore into an
// instance holding other values and save again unchanged.
struct WrittenCase
{
    const char* name;
    // The block is made by a function called from the test body, so file reads and processor
    // instances happen inside a test, where seed's EXPECT_TRUE can report.
    juce::MemoryBlock (*block)();
};

class WrittenState : public testing::TestWithParam<WrittenCase>
{
};

// Makes a block as a user would: a fresh instance with the three values set, plus a ui_theme
// property unless theme is null.
juce::MemoryBlock savedWith (float fundamentalDb, float secondDb, bool bypass, const char* theme)
{
    LumbrekAudioProcessor p;
    lumbrek_test::setParameter (p, ParameterIds::fundamentalGainDb, fundamentalDb);
    lumbrek_test::setParameter (p, ParameterIds::secondGainDb, secondDb);
    lumbrek_test::setParameter (p, ParameterIds::bypass, bypass ? 1.0f : 0.0f);
    if (theme != nullptr)
        p.parameters.state.setProperty ("ui_theme", theme, nullptr);
    return save (p);
}

juce::MemoryBlock seed (const char* fileName)
{
    juce::MemoryBlock block;
    // A file that cannot be read fails with its name and leaves the block empty.
    EXPECT_TRUE (juce::File (LUMBREK_FUZZ_SEEDS_DIR).getChildFile (fileName).loadFileAsData (block)) << fileName;
    return block;
}

TEST_P (WrittenState, RestoresAndSavesAgainUnchanged)
{
    const auto block = GetParam().block();
    // The guard must accept the block first, so a mismatch below means the restore or the save
    // changed bytes, not that the block was refused.
    ASSERT_TRUE (stateXmlBytesToRead (block.getData(), static_cast<int> (block.getSize())).has_value());

    LumbrekAudioProcessor p;
    // Starting from other values makes a refused or partial restore show up as a different save.
    lumbrek_test::setParameter (p, ParameterIds::fundamentalGainDb, start.fundamentalDb);
    lumbrek_test::setParameter (p, ParameterIds::secondGainDb, start.secondDb);
    p.parameters.state.setProperty ("ui_theme", "dark", nullptr);
    p.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    EXPECT_EQ (save (p), block);
}

INSTANTIATE_TEST_SUITE_P (
    Processor,
    WrittenState,
    testing::Values (
        WrittenCase { "Fresh", [] { return savedWith (0.0f, 0.0f, false, nullptr); } },
        WrittenCase { "LightThemeBypassed", [] { return savedWith (7.5f, -12.3f, true, "light"); } },
        WrittenCase { "RangeEnds", [] { return savedWith (-30.0f, 30.0f, false, "dark"); } },
        WrittenCase { "FreshSeed", [] { return seed ("fresh.bin"); } },
        WrittenCase { "LightThemeSeed", [] { return seed ("light-theme.bin"); } }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

// The guard counts the references of the next save by the writer's own rule.
TEST (StateXmlGuard, KnowsWhichCharactersTheWriterEscapes)
{
    // Every code point from 1 to 0xff, then every 0x7f-th up to 0x3000: 0xff, 0x100, 0x17f, 0x1fe
    // and so on.
    for (std::uint32_t c = 1; c < 0x3000; c = c < 0x100 ? c + 1 : c + 0x7f)
    {
        juce::XmlElement element ("a");
        element.setAttribute ("v", juce::String::charToString (static_cast<juce::juce_wchar> (c)));
        // Neither the tag a nor the attribute name v contains an &, so any & in the single-line
        // output comes from escaping that one character.
        const auto written = element.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
        EXPECT_EQ (isWrittenAsReference (c), written.containsChar ('&')) << "U+" << juce::String::toHexString (static_cast<int> (c));
    }
}

TEST (StateRestore, NullDataOrNegativeSizeChangesNothing)
{
    LumbrekAudioProcessor p;
    lumbrek_test::setParameter (p, ParameterIds::fundamentalGainDb, 5.0f);
    // A null pointer with a positive size and valid data with a negative size are both refused,
    // and the 5 dB value stays.
    p.setStateInformation (nullptr, 100);
    p.setStateInformation (valid.getData(), -1);
    EXPECT_EQ (p.fundamentalGainValue->load(), 5.0f);
}

// A value the parameter does not take as written (limited, snapped, read as a
// bool, or close enough to the current value that the parameter keeps it)
// saves as what the parameter took. Otherwise an instance whose parameters
// have moved before would save the text as given, and a fresh one, whose
// first change always reaches the tree, the value taken: the same project
// saved two ways.
class ValueNotTakenAsWritten : public testing::TestWithParam<std::pair<const char*, const char*>>
{
};

// Each parameter first moves to 1 and back to 0, so none is untouched. The fundamental then sits
// at 5 dB. After restoring the single-value document, saveRoundTripDifference must report nothing.
TEST_P (ValueNotTakenAsWritten, SavesAsTakenWhateverTheInstanceDidBefore)
{
    LumbrekAudioProcessor used;
    for (const auto* id : { ParameterIds::fundamentalGainDb, ParameterIds::secondGainDb, ParameterIds::bypass })
    {
        lumbrek_test::setParameter (used, id, 1.0f);
        lumbrek_test::setParameter (used, id, 0.0f);
    }
    lumbrek_test::setParameter (used, ParameterIds::fundamentalGainDb, 5.0f);
    save (used); // brings the tree up to date, as a host's saves and the framework's timer do

    const auto block = blockAround (document (param (GetParam().first, GetParam().second)));
    used.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    EXPECT_EQ (lumbrek_test::saveRoundTripDifference (used), "");
}

// In these values, −12.3 and 0.2 for bypass read as off. 5.0000001 and 5.04 both land on the
// current 5 dB, the second by snapping to the 0.1 dB step. "5 dB" has text after its number, and
// −0 and 1e−30 are zero in other spellings.
INSTANTIATE_TEST_SUITE_P (Processor, ValueNotTakenAsWritten,
                          testing::Values (std::pair { ParameterIds::bypass, "-12.3" },
                                           std::pair { ParameterIds::bypass, "0.2" },
                                           std::pair { ParameterIds::fundamentalGainDb, "5.0000001" },
                                           std::pair { ParameterIds::fundamentalGainDb, "5 dB" },
                                           std::pair { ParameterIds::secondGainDb, "-0" },
                                           std::pair { ParameterIds::secondGainDb, "1e-30" },
                                           std::pair { ParameterIds::fundamentalGainDb, "5.04" }));

// The longest save the user can make of a restored document is what the bound
// holds: the document whose longest save just fits is taken and comes back
// the same after every edit, one byte more is refused.
TEST (StateRestore, TakesADocumentWhoseLongestSaveFitsTheBound)
{
    // Restores the text into a fresh instance and applies the edit that makes the save longest. It
    // returns that save's text length, which is the block size minus the 9 header, length and
    // terminator bytes.
    const auto longestSaveOf = [] (const juce::String& text)
    {
        LumbrekAudioProcessor p;
        const auto block = blockAround (text);
        p.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
        lumbrek_test::applyEdit (p, lumbrek_test::longestWritingEdit());
        return static_cast<int> (save (p).getSize()) - 9;
    };
    // The letters the note may still take. For example, a 4096-byte bound and a letterless longest
    // save of 3996 leave 100; the EXPECT below checks that the count lands exactly on the bound.
    const auto lettersToTheBound = StateXmlLimits::textBytes - longestSaveOf (documentWithANote (allThree, 0));
    const auto atTheBound = documentWithANote (allThree, lettersToTheBound);
    // The document read is itself shorter than the bound; only its longest save reaches it.
    ASSERT_LT (static_cast<int> (atTheBound.getNumBytesAsUTF8()), StateXmlLimits::textBytes);
    EXPECT_EQ (longestSaveOf (atTheBound), StateXmlLimits::textBytes);

    // At the bound the document is taken, so the fundamental reads allThree's 4 dB. One letter
    // more is refused and the 5 dB start stays. Both instances must survive the edited round trip.
    for (const auto& [text, taken] : { std::pair { atTheBound, true }, std::pair { documentWithANote (allThree, lettersToTheBound + 1), false } })
    {
        LumbrekAudioProcessor p;
        lumbrek_test::setParameter (p, ParameterIds::fundamentalGainDb, start.fundamentalDb);
        const auto block = blockAround (text);
        p.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
        EXPECT_EQ (p.fundamentalGainValue->load(), taken ? 4.0f : start.fundamentalDb) << text.getNumBytesAsUTF8();
        EXPECT_EQ (lumbrek_test::editedRoundTripDifference (p), "") << text.getNumBytesAsUTF8();
    }
}

TEST (StateRestore, LeavesTheAudioStateAlone)
{
    LumbrekAudioProcessor p;
    // One 512-sample block with 0.1 on the left channel fills the analysis ring and the delay
    // lines before the restore.
    p.prepareToPlay (44100.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    for (int i = 0; i < 512; ++i)
        buffer.setSample (0, i, 0.1f);
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    const auto count = p.analysisRingWriteCount.load();
    const auto lines = LumbrekProcessorTestAccess::dryDelayLines (p);

    // Restores bypass on and a 10 dB fundamental in the middle of the stream.
    const auto block = blockAround (document (param (ParameterIds::bypass, "1") + param (ParameterIds::fundamentalGainDb, "10")));
    p.setStateInformation (block.getData(), static_cast<int> (block.getSize()));

    // The ring count and the dry delay lines must be exactly what processing left. The bypass mix
    // still holds 0 although bypassValue already reads 1.
    EXPECT_EQ (p.analysisRingWriteCount.load(), count);
    EXPECT_EQ (LumbrekProcessorTestAccess::dryDelayLines (p), lines);
    EXPECT_EQ (LumbrekProcessorTestAccess::bypassMix (p).getCurrentValue(), 0.0f); // ramps at the next block
    EXPECT_EQ (p.bypassValue->load(), 1.0f);
}
} // namespace
