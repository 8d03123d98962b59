// Numbers written beyond the double's exponent range, in a restored project
// and in a host's typed parameter text: one beyond the range reads as the end
// of the range, a vanishing one as 0, and no text is undefined behaviour
// (run under the sanitizers).
#include "support/ProcessorTestAccess.h"
#include "support/StateBlocks.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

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
} // namespace
