// Restore then save, as a host does when it opens a project and saves it
// again: the worst shapes of the largest text a restore accepts, beside the
// processor's own state and its document padded to that size, and crafted
// blocks it refuses. "bytes" is the block's size, "savedBytes" what the next
// save wrote (small when the restore refused the block), "peakKiB" the most
// resident memory the restore and the save added in any iteration.
//
// Each iteration starts on a fresh instance with the framework's string pool
// emptied, as on the first load of a project: the reader keeps every tag and
// attribute name it meets in that pool.
#include "plugin/PluginProcessor.h"
#include "plugin/StateXmlGuard.h"
#include "support/StateBlocks.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace
{
using lumbrek_test::blockAround;
using lumbrek_test::manyAttributes;

// What a fresh processor saves: "<?xml ...?> <Parameters><PARAM .../>...</Parameters>".
const juce::String& processorDocument()
{
    static const auto text = []
    {
        LumbrekAudioProcessor processor;
        juce::MemoryBlock saved;
        processor.getStateInformation (saved);
        return juce::String::fromUTF8 (static_cast<const char*> (saved.getData()) + 8, static_cast<int> (saved.getSize()) - 9);
    }();
    return text;
}

// That document with attributes added to its root and children after its own.
juce::MemoryBlock processorDocumentWith (const juce::String& rootAttributes, const juce::String& children = {})
{
    const auto& text = processorDocument();
    const auto afterRootName = text.indexOf ("<Parameters") + 11;
    const auto closing = text.lastIndexOf ("</Parameters>");
    return blockAround (text.substring (0, afterRootName) + rootAttributes + text.substring (afterRootName, closing)
                        + children + text.substring (closing));
}

int textBytesOf (const juce::MemoryBlock& block)
{
    return static_cast<int> (block.getSize()) - 9;
}

// The processor's document with `unit` added after its children as often as
// fits in `textBytes` of text.
juce::MemoryBlock filledWith (const juce::String& unit, int textBytes, const juce::String& rootAttributes = {})
{
    const auto room = textBytes - textBytesOf (processorDocumentWith (rootAttributes));
    return processorDocumentWith (rootAttributes, juce::String::repeatedString (unit, room / static_cast<int> (unit.getNumBytesAsUTF8())));
}

// The processor's own state, whatever the argument.
juce::MemoryBlock processorState (int)
{
    return processorDocumentWith ({});
}

// The processor's document with a foreign attribute of plain letters.
juce::MemoryBlock processorDocumentPadded (int textBytes)
{
    const auto room = textBytes - textBytesOf (processorDocumentWith (" note=\"\""));
    return processorDocumentWith (" note=\"" + juce::String::repeatedString ("a", room) + "\"");
}

// The shapes that cost most for their size.
juce::MemoryBlock emptyElements (int textBytes)
{
    return filledWith ("<a/>", textBytes);
}

// Beside the processor's four names, "ui_theme" and "e": as many as the names allow.
constexpr int attributesPerElement = StateXmlLimits::distinctNames - 6;

juce::MemoryBlock elementsFullOfAttributes (int textBytes)
{
    return filledWith ("<e" + manyAttributes (attributesPerElement) + "/>", textBytes);
}

juce::MemoryBlock characterData (int textBytes)
{
    return filledWith ("x", textBytes);
}

// Empty comments between text, which the reader passes over twice.
juce::MemoryBlock commentsBetweenText (int textBytes)
{
    return filledWith ("x<!---->", textBytes);
}

// Elements whose one value holds as many characters the save escapes as the
// guard allows: quotes inside apostrophes, each written as "&quot;".
juce::MemoryBlock quotesTheSaveEscapes (int textBytes)
{
    return filledWith ("<e v='" + juce::String::repeatedString ("\"", StateXmlLimits::referencesPerAttributeValue) + "'/>", textBytes);
}

// The same with the last code point, four bytes read, "&#1114111;" written.
juce::MemoryBlock codePointsTheSaveEscapes (int textBytes)
{
    return filledWith ("<e v=\"" + juce::String::repeatedString (juce::String::charToString (0x10ffff), StateXmlLimits::referencesPerAttributeValue) + "\"/>", textBytes);
}

// The theme's value as long as the text allows, with all its references at
// the end, where each copies the most.
juce::MemoryBlock referencesAfterALongValue (int textBytes)
{
    const auto references = juce::String::repeatedString ("&amp;", StateXmlLimits::referencesPerAttributeValue);
    const auto room = textBytes - textBytesOf (processorDocumentWith (" ui_theme=\"" + references + "\""));
    return processorDocumentWith (" ui_theme=\"" + juce::String::repeatedString ("x", room) + references + "\"");
}

// 0 .. count-1 in an order that puts each new name in the middle of the pool.
std::vector<int> shuffledNumbers (int count)
{
    std::vector<int> numbers (static_cast<size_t> (count));
    std::iota (numbers.begin(), numbers.end(), 0);
    std::shuffle (numbers.begin(), numbers.end(), std::mt19937 { 1234 });
    return numbers;
}

juce::MemoryBlock rootAttributes (int count)
{
    return processorDocumentWith (manyAttributes (count));
}

// `count` distinct attribute names, sixteen to an element, met in random order.
juce::MemoryBlock distinctNamesAcrossElements (int count)
{
    juce::MemoryOutputStream out;
    const auto numbers = shuffledNumbers (count);
    for (size_t i = 0; i < numbers.size(); ++i)
        out << (i % 16 == 0 ? (i == 0 ? "<e" : "/><e") : "") << " a" << numbers[i] << "=\"0\"";
    out << "/>";
    return processorDocumentWith ({}, out.toString());
}

// `count` empty children, each with a tag name of its own, in random order.
juce::MemoryBlock distinctTagNames (int count)
{
    juce::MemoryOutputStream out;
    for (const auto number : shuffledNumbers (count))
        out << "<a" << number << "/>";
    return processorDocumentWith ({}, out.toString());
}

// One attribute name, `count` times on the document element.
juce::MemoryBlock duplicateAttributeNames (int count)
{
    return processorDocumentWith (juce::String::repeatedString (" a=\"0\"", count));
}

// The theme's value made of `count` references.
juce::MemoryBlock referencesInOneValue (int count)
{
    return processorDocumentWith (" ui_theme=\"" + juce::String::repeatedString ("&amp;", count) + "\"");
}

// The theme's value `count` plain characters long with as many references as
// the guard lets through spread over it: the worst an accepted value costs.
juce::MemoryBlock referencesSpreadOverALongValue (int count)
{
    constexpr int references = StateXmlLimits::referencesPerAttributeValue;
    const auto run = juce::String::repeatedString ("x", count / references);
    return processorDocumentWith (" ui_theme=\"" + juce::String::repeatedString (run + "&amp;", references) + "\"");
}

// The theme's value `count` plain characters long.
juce::MemoryBlock longValue (int count)
{
    return processorDocumentWith (" ui_theme=\"" + juce::String::repeatedString ("x", count) + "\"");
}

// The processor's document, a zero byte, then `count` bytes the length field covers.
juce::MemoryBlock bytesAfterTheZeroByte (int count)
{
    auto text = processorDocument().toStdString();
    text += '\0';
    text.append (static_cast<size_t> (count), 'x');
    return lumbrek_test::blockAroundBytes (text);
}

// A binary property whose size field claims `count` bytes.
juce::MemoryBlock binaryPropertyOfClaimedSize (int count)
{
    return processorDocumentWith (" base64:a=\"" + juce::String (count) + ".\"");
}

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM").
long statusKiB (const std::string& field)
{
    std::ifstream status ("/proc/self/status");
    for (std::string line; std::getline (status, line);)
        if (line.compare (0, field.size() + 1, field + ":") == 0)
            return std::stol (line.substr (field.size() + 1));
    return 0;
}

// Hands freed memory back to the system and restarts the resident peak, so
// that the next peak counts only what is touched from here on.
void restartResidentPeak()
{
    malloc_trim (0);
    std::ofstream ("/proc/self/clear_refs") << "5";
}

// Whether a restore takes the block: it replaces the whole state.
bool restoreTakes (const juce::MemoryBlock& block)
{
    LumbrekAudioProcessor processor;
    processor.parameters.state.setProperty ("untouched", true, nullptr);
    processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    return ! processor.parameters.state.hasProperty ("untouched");
}

// The shape at the largest text up to `textBytes` that a restore takes: the
// bound holds for the longest save, which for some shapes writes more than
// it reads.
template <juce::MemoryBlock (*build) (int)>
juce::MemoryBlock largestTaken (int textBytes)
{
    int taken = 0;
    for (int step = textBytes; step > 0; step /= 2)
        if (taken + step <= textBytes && restoreTakes (build (taken + step)))
            taken += step;
    return build (taken);
}

template <juce::MemoryBlock (*build) (int)>
void restoreAndSave (benchmark::State& state)
{
    const auto block = build (static_cast<int> (state.range (0)));
    juce::MemoryBlock saved;
    long peakKiB = 0;

    // The framework starts its timer thread with the first timer and stops it
    // with the last. An instance alive throughout keeps the thread running, so
    // that tens of thousands of iterations do not start and stop it each time:
    // once in that many, its stop waited for ever.
    const LumbrekAudioProcessor keepsTheTimerThread;

    for (auto _ : state)
    {
        state.PauseTiming();
        auto processor = std::make_unique<LumbrekAudioProcessor>();
        saved.reset();
        juce::StringPool::getGlobalPool().garbageCollect();
        restartResidentPeak();
        const auto residentBefore = statusKiB ("VmRSS");
        state.ResumeTiming();

        processor->setStateInformation (block.getData(), static_cast<int> (block.getSize()));
        processor->getStateInformation (saved);
        benchmark::DoNotOptimize (saved.getData());

        state.PauseTiming();
        peakKiB = std::max (peakKiB, statusKiB ("VmHWM") - residentBefore);
        processor.reset();
        state.ResumeTiming();
    }

    state.counters["bytes"] = static_cast<double> (block.getSize());
    state.counters["savedBytes"] = static_cast<double> (saved.getSize());
    state.counters["peakKiB"] = static_cast<double> (peakKiB);
}

// The framework keeps every tag and attribute name it reads in a sorted
// global pool and frees the unused ones only every 30 s, unless the restore
// has it collect them. A host restoring `count` blocks in a row, each nearly
// as large as the bound allows and full of names never seen before, each
// sorting ahead of all before it, holds this much more memory ("heldKiB").
void restoresWithNewNames (benchmark::State& state)
{
    const auto count = static_cast<int> (state.range (0));
    // As many names as the guard allows beside the processor's and "ui_theme",
    // each long enough to fill most of the text between them.
    constexpr int namesPerBlock = StateXmlLimits::distinctNames - 5;
    const auto nameLength = (StateXmlLimits::textBytes - textBytesOf (processorDocumentWith ({}))) / namesPerBlock - 10;

    std::vector<juce::MemoryBlock> blocks;
    for (int i = 0; i < count; ++i)
    {
        juce::String attributes;
        for (int n = 0; n < namesPerBlock; ++n)
        {
            const auto unique = "A" + juce::String (99999999 - i * namesPerBlock - n).paddedLeft ('0', 8) + "_";
            attributes << " " << unique << juce::String::repeatedString ("x", nameLength - unique.length()) << "=\"\"";
        }
        blocks.push_back (processorDocumentWith (attributes));
    }
    if (! restoreTakes (blocks.front()))
        state.SkipWithError ("the restore refuses these blocks");

    long heldKiB = 0;
    const LumbrekAudioProcessor keepsTheTimerThread; // as in restoreAndSave
    for (auto _ : state)
    {
        state.PauseTiming();
        juce::StringPool::getGlobalPool().garbageCollect();
        malloc_trim (0);
        const auto residentBefore = statusKiB ("VmRSS");
        state.ResumeTiming();

        for (const auto& block : blocks)
        {
            LumbrekAudioProcessor processor;
            processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
        }

        state.PauseTiming();
        heldKiB = std::max (heldKiB, statusKiB ("VmRSS") - residentBefore);
        state.ResumeTiming();
    }

    state.counters["blockBytes"] = static_cast<double> (blocks.front().getSize());
    state.counters["heldKiB"] = static_cast<double> (heldKiB);
}

BENCHMARK (restoresWithNewNames)->Arg (1000)->Arg (10000)->Unit (benchmark::kMillisecond)->Iterations (1);

// The processor's own state, and the worst of what a restore accepts: the
// largest text it takes in each costly shape.
BENCHMARK_TEMPLATE (restoreAndSave, processorState)->Arg (0)->Unit (benchmark::kMillisecond);
BENCHMARK_TEMPLATE (restoreAndSave, largestTaken<processorDocumentPadded>)->Arg (StateXmlLimits::textBytes)->Unit (benchmark::kMillisecond);
BENCHMARK_TEMPLATE (restoreAndSave, largestTaken<emptyElements>)->Arg (StateXmlLimits::textBytes)->Unit (benchmark::kMillisecond);
BENCHMARK_TEMPLATE (restoreAndSave, largestTaken<elementsFullOfAttributes>)->Arg (StateXmlLimits::textBytes)->Unit (benchmark::kMillisecond);
BENCHMARK_TEMPLATE (restoreAndSave, largestTaken<characterData>)->Arg (StateXmlLimits::textBytes)->Unit (benchmark::kMillisecond);
BENCHMARK_TEMPLATE (restoreAndSave, largestTaken<commentsBetweenText>)->Arg (StateXmlLimits::textBytes)->Unit (benchmark::kMillisecond);
BENCHMARK_TEMPLATE (restoreAndSave, largestTaken<quotesTheSaveEscapes>)->Arg (StateXmlLimits::textBytes)->Unit (benchmark::kMillisecond);
BENCHMARK_TEMPLATE (restoreAndSave, largestTaken<codePointsTheSaveEscapes>)->Arg (StateXmlLimits::textBytes)->Unit (benchmark::kMillisecond);
BENCHMARK_TEMPLATE (restoreAndSave, largestTaken<referencesAfterALongValue>)->Arg (StateXmlLimits::textBytes)->Unit (benchmark::kMillisecond);

// A short document with 100 MB behind its zero byte, which the reader never reads.
BENCHMARK_TEMPLATE (restoreAndSave, bytesAfterTheZeroByte)->Arg (100'000'000)->Unit (benchmark::kMillisecond);

// Blocks past the bound, refused without reading their text: 100 MB of empty elements.
BENCHMARK_TEMPLATE (restoreAndSave, emptyElements)->Arg (100'000'000)->Unit (benchmark::kMillisecond);

// Faults found before, all refused now.
BENCHMARK_TEMPLATE (restoreAndSave, rootAttributes)->Arg (20000)->Arg (80000)->Unit (benchmark::kMillisecond);
BENCHMARK_TEMPLATE (restoreAndSave, distinctNamesAcrossElements)->Arg (20000)->Arg (80000)->Unit (benchmark::kMillisecond);
BENCHMARK_TEMPLATE (restoreAndSave, distinctTagNames)->Arg (20000)->Arg (80000)->Unit (benchmark::kMillisecond);
BENCHMARK_TEMPLATE (restoreAndSave, duplicateAttributeNames)->Arg (80000)->Arg (200000)->Unit (benchmark::kMillisecond);
BENCHMARK_TEMPLATE (restoreAndSave, referencesInOneValue)->Arg (20000)->Arg (200000)->Unit (benchmark::kMillisecond);
BENCHMARK_TEMPLATE (restoreAndSave, referencesSpreadOverALongValue)->Arg (1000000)->Unit (benchmark::kMillisecond);
BENCHMARK_TEMPLATE (restoreAndSave, longValue)->Arg (1000000)->Unit (benchmark::kMillisecond);
BENCHMARK_TEMPLATE (restoreAndSave, binaryPropertyOfClaimedSize)->Arg (1000000)->Arg (100000000)->Unit (benchmark::kMillisecond);
} // namespace
