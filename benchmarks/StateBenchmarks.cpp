// Restore then save, as a host does when it opens a project and saves it
// again. Crafted documents against the processor's own document padded with
// its PARAM children to the same size: restoring and saving a crafted block
// should cost no more than that. "bytes" is the block's size, "savedBytes"
// what the next save wrote (small when the restore refused the block).
//
// Each iteration starts on a fresh instance with the framework's string pool
// emptied, as on the first load of a project: the reader keeps every tag and
// attribute name it meets in that pool.
#include "plugin/PluginProcessor.h"
#include "plugin/StateXmlGuard.h"
#include "support/StateBlocks.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <random>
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

// Copies of the processor's own PARAM children added until the block is as
// large as rootAttributes (count).
juce::MemoryBlock processorDocumentOfTheSameSize (int count)
{
    const auto targetBytes = rootAttributes (count).getSize();
    const auto& text = processorDocument();
    const auto ownChildren = text.substring (text.indexOf ("<PARAM"), text.lastIndexOf ("</Parameters>"));
    const auto copies = (targetBytes - processorDocumentWith ({}).getSize()) / static_cast<size_t> (ownChildren.getNumBytesAsUTF8());
    return processorDocumentWith ({}, juce::String::repeatedString (ownChildren, static_cast<int> (copies)));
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

// Elements that each carry as many attributes as the distinct names allow
// beside the processor's four and "e", the same names on each.
juce::MemoryBlock elementsWithManyAttributes (int count)
{
    constexpr int perElement = StateXmlLimits::distinctNames - 5;
    return processorDocumentWith ({}, juce::String::repeatedString ("<e" + manyAttributes (perElement) + "/>", count / perElement));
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

// A binary property whose size field claims `count` bytes.
juce::MemoryBlock binaryPropertyOfClaimedSize (int count)
{
    return processorDocumentWith (" base64:a=\"" + juce::String (count) + ".\"");
}

template <juce::MemoryBlock (*build) (int)>
void restoreAndSave (benchmark::State& state)
{
    const auto block = build (static_cast<int> (state.range (0)));
    juce::MemoryBlock saved;

    for (auto _ : state)
    {
        state.PauseTiming();
        auto processor = std::make_unique<LumbrekAudioProcessor>();
        juce::StringPool::getGlobalPool().garbageCollect();
        state.ResumeTiming();

        processor->setStateInformation (block.getData(), static_cast<int> (block.getSize()));
        processor->getStateInformation (saved);
        benchmark::DoNotOptimize (saved.getData());

        state.PauseTiming();
        processor.reset();
        state.ResumeTiming();
    }

    state.counters["bytes"] = static_cast<double> (block.getSize());
    state.counters["savedBytes"] = static_cast<double> (saved.getSize());
}

// The reported fault and the form the processor writes, at the same sizes.
BENCHMARK_TEMPLATE (restoreAndSave, rootAttributes)->Arg (20000)->Arg (80000)->Unit (benchmark::kMillisecond);
BENCHMARK_TEMPLATE (restoreAndSave, processorDocumentOfTheSameSize)->Arg (20000)->Arg (80000)->Unit (benchmark::kMillisecond);

// Other shapes a crafted block can take.
BENCHMARK_TEMPLATE (restoreAndSave, distinctNamesAcrossElements)->Arg (20000)->Arg (80000)->Unit (benchmark::kMillisecond);
BENCHMARK_TEMPLATE (restoreAndSave, distinctTagNames)->Arg (20000)->Arg (80000)->Unit (benchmark::kMillisecond);
BENCHMARK_TEMPLATE (restoreAndSave, elementsWithManyAttributes)->Arg (80000)->Unit (benchmark::kMillisecond);
BENCHMARK_TEMPLATE (restoreAndSave, duplicateAttributeNames)->Arg (80000)->Arg (200000)->Unit (benchmark::kMillisecond);
BENCHMARK_TEMPLATE (restoreAndSave, referencesInOneValue)->Arg (20000)->Arg (200000)->Unit (benchmark::kMillisecond);
BENCHMARK_TEMPLATE (restoreAndSave, referencesSpreadOverALongValue)->Arg (1000000)->Unit (benchmark::kMillisecond);
BENCHMARK_TEMPLATE (restoreAndSave, longValue)->Arg (1000000)->Unit (benchmark::kMillisecond);
BENCHMARK_TEMPLATE (restoreAndSave, binaryPropertyOfClaimedSize)->Arg (1000000)->Arg (100000000)->Unit (benchmark::kMillisecond);
} // namespace
