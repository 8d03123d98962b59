// Numbers in a restored project and in a host's typed parameter text. Any
// decimal text reads as the C library's strtod reads it, to within the last
// place (the reader keeps 18 significant digits): one beyond the double's
// range reads as the end of the gain's range, a vanishing one as 0, and no
// text is undefined behaviour (run under the sanitizers).
#include "support/ProcessorTestAccess.h"
#include "support/StateBlocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iomanip>
#include <limits>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace
{
constexpr auto infinity = std::numeric_limits<double>::infinity();

struct NumberCase
{
    const char* name;
    std::string text;
    double read;  // what the framework's number reader gives
    float gainDb; // what a gain parameter takes from it
};

void PrintTo (const NumberCase& c, std::ostream* out)
{
    *out << c.name;
}

class NumberText : public testing::TestWithParam<NumberCase>
{
};

TEST_P (NumberText, ReadsAsTheNumberOrTheEndOfTheRange)
{
    const auto& c = GetParam();
    EXPECT_EQ (juce::String (c.text).getDoubleValue(), c.read);
}

TEST_P (NumberText, RestoresTheGainLimitedToItsRange)
{
    const auto& c = GetParam();
    LumbrekAudioProcessor p;
    lumbrek_test::setParameter (p, ParameterIds::secondGainDb, -7.0f);

    const auto block = lumbrek_test::blockAround (lumbrek_test::document (lumbrek_test::param (ParameterIds::secondGainDb, c.text)));
    p.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    EXPECT_NEAR (p.secondGainValue->load(), c.gainDb, 1.0e-4f);
}

TEST_P (NumberText, TypedIntoTheHostGivesTheGainLimitedToItsRange)
{
    const auto& c = GetParam();
    LumbrekAudioProcessor p;
    auto* parameter = p.parameters.getParameter (ParameterIds::fundamentalGainDb);
    EXPECT_NEAR (parameter->convertFrom0to1 (parameter->getValueForText (c.text)), c.gainDb, 1.0e-4f);
}

const std::string tenDigitExponent = "4294967297"; // 2^32 + 1: wraps to 1 in 32 bits
const std::string oneFollowedBy1100Zeros = "1" + std::string (1100, '0');

INSTANTIATE_TEST_SUITE_P (
    Processor,
    NumberText,
    testing::Values (
        NumberCase { "Plain", "12.5", 12.5, 12.5f },
        NumberCase { "WithAnExponent", "-2.5E+1", -25.0, -25.0f },
        NumberCase { "WithANegativeExponent", "1e-1", 0.1, 0.1f },
        NumberCase { "JustBeyondTheRange", "1e309", infinity, 30.0f },
        NumberCase { "ExponentWrappingTo1", "1e" + tenDigitExponent, infinity, 30.0f },
        NumberCase { "NegativeWithAnExponentWrappingTo1", "-1e" + tenDigitExponent, -infinity, -30.0f },
        NumberCase { "ExponentPastTheIntRange", "1e2147483648", infinity, 30.0f },
        NumberCase { "ExponentOfTwentyDigits", "1e99999999999999999999", infinity, 30.0f },
        NumberCase { "NegativeExponentWrappingToMinus1", "1e-" + tenDigitExponent, 0.0, 0.0f },
        NumberCase { "NegativeExponentPastTheIntRange", "-1e-2147483649", -0.0, 0.0f },
        NumberCase { "ThousandsOfIntegerDigits", oneFollowedBy1100Zeros, infinity, 30.0f },
        NumberCase { "ThousandsOfIntegerDigitsWithANegativeExponent", oneFollowedBy1100Zeros + "e-1099", 10.0, 10.0f },
        NumberCase { "ThousandsOfIntegerDigitsWithAHugeExponent", "-" + oneFollowedBy1100Zeros + "e" + tenDigitExponent, -infinity, -30.0f }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

// The shapes the reader got wrong, and the ends of the double's range.
std::vector<std::string> numberShapes()
{
    return {
        // Zeros, with exponents past the range and with their signs.
        "0e400", "-0e400", "0.0e310", "0e" + tenDigitExponent, "-0e-" + tenDigitExponent, "-0", "-.0e5", "0.",
        // Zeros after the point ahead of the first significant digit.
        "0.000000000000000012345e18", "0.0000000000000000001e19", "-0.0000000000000000001e19", "0.001e310",
        "0." + std::string (330, '0') + "1e330", "0." + std::string (1100, '0') + "1e1100",
        // Denormals, and where they end in 0.
        "1e-310", "-1e-320", "100000e-310", "4.9e-324", "2.5e-324", "2.4e-324", "2.4703282292062328e-324",
        "2.2250738585072011e-308",
        // Around the largest double.
        "1.7976931348623157e308", "1.7976931348623158e308", "-1.797693134862315807e308", "1.797693134862315808e308",
        "0.17976931348623157e309", "179769313486231570000e288", "1e309",
        // More digits than are kept.
        "12345678901234567890123", "1234567890.123456789012345", "0.99999999999999999999", "9.9999999999999999999e307",
        oneFollowedBy1100Zeros + "e-1099",
        // Gains, some halfway between steps.
        "12.5", "-2.5E+1", "29.95", "-30.04", "0.05", "-0.15" };
}

template <typename T>
T pick (std::mt19937& random, std::initializer_list<T> choices)
{
    return *(choices.begin() + random() % choices.size());
}

// `count` digits: random ones, all nines (carrying when rounded) or all zeros.
std::string digitsText (std::mt19937& random, int count, bool zerosOnly)
{
    const auto nines = random() % 8 == 0;
    std::uniform_int_distribution<int> digit (0, 9);
    std::string digits;
    for (int i = 0; i < count; ++i)
        digits += zerosOnly ? '0' : nines ? '9' : static_cast<char> ('0' + digit (random));
    return digits;
}

// A decimal text whose leading digit stands near 10^magnitude: an optional
// sign, zeros and runs of digits on both sides of the point, and an exponent
// making up for where the digits put the point.
std::string numberText (std::mt19937& random, int magnitude)
{
    const auto zerosOnly = random() % 16 == 0;
    const auto integerDigits = pick (random, { 0, 0, 1, 2, 3, 5, 17, 18, 19, 20, 40, 400 });
    const auto zerosAfterPoint = integerDigits > 0 ? 0 : pick (random, { 0, 1, 2, 17, 18, 19, 20, 50, 330 });
    const auto fractionDigits = pick (random, { 0, 1, 2, 3, 10, 16, 17, 18, 19, 25 });

    std::string text = pick (random, { "", "", "-", "-", "+" });
    text += std::string (pick (random, { 0u, 0u, 0u, 1u, 3u }), '0');
    text += digitsText (random, integerDigits, zerosOnly);
    if (zerosAfterPoint + fractionDigits > 0 || random() % 4 == 0)
        text += "." + std::string (static_cast<size_t> (zerosAfterPoint), '0') + digitsText (random, fractionDigits, zerosOnly);

    const auto exponent = magnitude - (integerDigits > 0 ? integerDigits - 1 : -zerosAfterPoint - 1);
    if (exponent != 0 || random() % 2 == 0)
    {
        text += random() % 2 == 0 ? "e" : "E";
        text += exponent < 0 ? "-" : pick (random, { "", "", "", "+" });
        text += std::string (pick (random, { 0u, 0u, 0u, 1u, 2u }), '0') + std::to_string (std::abs (exponent));
    }
    return text;
}

// Where a number's leading digit stands: at the ends of the normal and
// denormal ranges and past them, anywhere in the range, ten exponent digits
// away, and in the gain's range.
int magnitudeOfANumber (std::mt19937& random)
{
    const auto near = [&random] (int centre, int spread)
    { return std::uniform_int_distribution<int> (centre - spread, centre + spread) (random); };

    switch (random() % 7)
    {
        case 0: return near (308, 3);
        case 1: return near (-308, 3);
        case 2: return near (-323, 4);
        case 3: return near (-340, 20);
        case 4: return near (0, 400);
        case 5: return near (0, 2000000000);
        default: return near (0, 2);
    }
}

// strtod's value for a text it reads in full.
std::optional<double> strtodValue (const std::string& text)
{
    char* end = nullptr;
    const auto value = std::strtod (text.c_str(), &end);
    return *end == '\0' ? std::optional<double> (value) : std::nullopt;
}

// The same double or its neighbour, of the same sign: a zero keeps its sign,
// and infinity neighbours the largest double.
bool withinOneUlp (double a, double b)
{
    if (std::signbit (a) != std::signbit (b))
        return false;
    std::uint64_t bitsA = 0, bitsB = 0;
    std::memcpy (&bitsA, &a, sizeof (a));
    std::memcpy (&bitsB, &b, sizeof (b));
    return std::max (bitsA, bitsB) - std::min (bitsA, bitsB) <= 1;
}

std::string shortened (const std::string& text)
{
    return text.size() <= 60 ? text : text.substr (0, 60) + "...(" + std::to_string (text.size()) + " characters)";
}

// The shapes and a few thousand generated numbers against strtod.
TEST (DecimalText, ReadsAsStrtodToWithinTheLastPlace)
{
    auto texts = numberShapes();
    for (const auto& text : texts)
        ASSERT_TRUE (strtodValue (text).has_value()) << text;

    std::mt19937 random (20240611);
    for (int i = 0; i < 4000; ++i)
    {
        const auto magnitude = magnitudeOfANumber (random);
        texts.push_back (numberText (random, magnitude));
    }

    int compared = 0;
    std::ostringstream misread;
    misread << std::setprecision (17);
    for (const auto& text : texts)
    {
        const auto expected = strtodValue (text);
        if (! expected)
            continue;
        ++compared;
        const auto read = juce::String (text).getDoubleValue();
        if (! withinOneUlp (read, *expected))
            misread << "\n" << shortened (text) << " reads " << read << ", strtod " << *expected;
    }

    EXPECT_GT (compared, 3900);
    EXPECT_TRUE (misread.str().empty()) << misread.str();
}

// Restored one after another into one processor, as a host loads projects,
// or typed in: the gain is strtod's value limited and snapped to its steps.
TEST (DecimalText, RestoredOrTypedGivesTheGainOfStrtodsValue)
{
    auto texts = numberShapes();
    std::mt19937 random (7);
    for (int i = 0; i < 250; ++i)
    {
        const auto magnitude = std::uniform_int_distribution<int> (-3, 1) (random);
        texts.push_back (numberText (random, magnitude));
    }

    LumbrekAudioProcessor p;
    auto* restored = p.parameters.getParameter (ParameterIds::secondGainDb);
    auto* typed = p.parameters.getParameter (ParameterIds::fundamentalGainDb);
    for (const auto& text : texts)
    {
        const auto value = strtodValue (text);
        if (! value)
            continue;
        const auto limited = static_cast<float> (std::clamp (*value, -30.0, 30.0));
        const auto gainDb = restored->convertFrom0to1 (restored->convertTo0to1 (limited));

        const auto block = lumbrek_test::blockAround (lumbrek_test::document (lumbrek_test::param (ParameterIds::secondGainDb, text)));
        p.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
        EXPECT_NEAR (p.secondGainValue->load(), gainDb, 1.0e-4f) << shortened (text);
        EXPECT_NEAR (typed->convertFrom0to1 (typed->getValueForText (text)), gainDb, 1.0e-4f) << shortened (text);
    }
}
} // namespace
