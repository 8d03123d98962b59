// The timer tick is private to the editor; the benchmarks reach it the way the
// tests do.
#include "support/EditorTestAccess.h"
#include "support/TestSignals.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace
{
// An editor on a processor whose display ring holds a voiced signal, the way
// it looks while a singer is on the track.
struct LiveEditor
{
    LiveEditor()
    {
        processor.setRateAndBufferSizeDetails (48000.0, 512);

        lumbrek_test::SungVowel voice { 48000.0, 196.0 };
        for (auto& sample : processor.analysisRing)
            sample.store (voice.next());

        processor.displayPitchHz.store (196.0f);
        processor.displayConfidence.store (0.9f);
        processor.fundamentalGainValue->store (9.0f);
        processor.secondGainValue->store (-6.0f);

        editor = lumbrek_test::openEditor (processor);

        // Past the start-up ticks: the line shows and only the display is repainted.
        for (int i = 0; i < 100; ++i)
            LumbrekEditorTestAccess::tick (*editor);
    }

    LumbrekAudioProcessor processor;
    std::unique_ptr<LumbrekAudioProcessorEditor> editor;
};

void BM_EditorTimerTick (benchmark::State& state)
{
    LiveEditor live;

    for (auto _ : state)
        LumbrekEditorTestAccess::tick (*live.editor);
}
BENCHMARK (BM_EditorTimerTick)->Unit (benchmark::kMicrosecond);

void BM_EditorFullPaint (benchmark::State& state)
{
    LiveEditor live;
    juce::Image image (juce::Image::ARGB, 800, 404, true, juce::SoftwareImageType());

    for (auto _ : state)
    {
        juce::Graphics g (image);
        live.editor->paintEntireComponent (g, false);
        benchmark::ClobberMemory();
    }
}
BENCHMARK (BM_EditorFullPaint)->Unit (benchmark::kMillisecond);
} // namespace
