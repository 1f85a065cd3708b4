#include "editor/overlays/PngDecoder.h"

#include <ZelvarAssets.h>
#include <benchmark/benchmark.h>

// Decoding the 2878 x 2044 frame artwork, which the first editor's first frame waits for: JUCE's
// PNG loader against the editor's decoder (the same libpng, each row read into the image's line).

namespace
{
void decodeArtwork (benchmark::State& state, bool withJuce)
{
    int size = 0;
    const auto* data = ZelvarAssets::getNamedResource ("frame_png", size);

    if (data == nullptr)
    {
        state.SkipWithError ("the artwork is not embedded");
        return;
    }

    for (auto _ : state)
    {
        auto image = withJuce ? juce::ImageFileFormat::loadFrom (data, static_cast<size_t> (size))
                              : PngDecoder::decode (data, static_cast<size_t> (size));
        benchmark::DoNotOptimize (image);
    }
}
} // namespace

BENCHMARK_CAPTURE (decodeArtwork, juce, true)->Name ("FrameArtwork/DecodeWithJucesLoader")->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (decodeArtwork, rows, false)->Name ("FrameArtwork/DecodeWithPngDecoder")->Unit (benchmark::kMillisecond);
