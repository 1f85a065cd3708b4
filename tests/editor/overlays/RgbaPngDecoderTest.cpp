/*
 * Checks RgbaPngDecoder::decode against JUCE's loader using PNGs that this file builds by hand.
 * testPixels makes straight RGBA pixels, and encodeWithEveryFilter filters each row itself and
 * deflates the rows through JUCE's compressor. It then wraps them in IHDR, two IDAT and IEND
 * chunks through appendChunk, whose CRCs come from crc32. Its extra parameters let a test mark the
 * data as another colour type or spoil the last row's filter byte, and the last test expects an
 * invalid image for those cases, for a truncated file and for one without a signature.
 */
#include "editor/overlays/RgbaPngDecoder.h"

#include <ZelvarAssets.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace
{
// The same CRC-32 that PNG chunks use, computed a byte at a time from a 256-entry table.
std::uint32_t crc32 (const std::uint8_t* bytes, size_t length)
{
    // The static table is built once, on the first call.
    static const auto table = []
    {
        std::array<std::uint32_t, 256> entries {};

        for (std::uint32_t n = 0; n < 256; ++n)
        {
            auto c = n;

            for (int k = 0; k < 8; ++k)
                c = (c & 1) != 0 ? 0xedb88320u ^ (c >> 1) : c >> 1;

            entries[n] = c;
        }

        return entries;
    }();

    auto c = 0xffffffffu;

    for (size_t i = 0; i < length; ++i)
        c = table[(c ^ bytes[i]) & 0xff] ^ (c >> 8);

    return c ^ 0xffffffffu;
}

void appendBigEndian (std::vector<std::uint8_t>& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back (std::uint8_t (value >> shift));
}

void appendChunk (std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& content)
{
    // The length field counts only the content, while the CRC below is taken from start, so it
    // covers both the type and the content.
    appendBigEndian (out, std::uint32_t (content.size()));
    const auto start = out.size();
    out.insert (out.end(), type, type + 4);
    out.insert (out.end(), content.begin(), content.end());
    appendBigEndian (out, crc32 (out.data() + start, out.size() - start));
}

/** Straight RGBA of a picture with every kind of pixel: opaque, clear and in between, in flat
    areas (where a filter's predictions tie) and in noise. */
std::vector<std::uint8_t> testPixels (int width, int height)
{
    std::vector<std::uint8_t> rgba (size_t (width * height * 4));
    juce::Random random (7);

    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            // Four bytes per pixel, with rows packed and no filter bytes.
            auto* pixel = rgba.data() + (size_t (y * width + x) * 4);

            // For 37 x 23 this block is x 19..36 and y 12..22, all grey 40 at alpha 200.
            if (x > width / 2 && y > height / 2)
            {
                pixel[0] = 40; pixel[1] = 40; pixel[2] = 40; pixel[3] = 200;
                continue;
            }

            pixel[0] = std::uint8_t (x * 9 + y);
            pixel[1] = std::uint8_t (random.nextInt (256));
            pixel[2] = std::uint8_t (255 - y * 5);
            // Column 0 is opaque and column 1 clear, which the checks at (0, 2) and (1, 0) rely
            // on.
            pixel[3] = std::uint8_t (x % 4 == 0 ? 255 : x % 4 == 1 ? 0 : random.nextInt (256));
        }

    return rgba;
}

// The PNG Paeth predictor picks whichever of left, up and up-left is nearest to a + b - c,
// preferring left and then up on ties. For example, a = 10, b = 20, c = 15 gives p = 15 and
// distances 5, 5 and 0, so c is chosen.
int paethPredictor (int a, int b, int c)
{
    const auto p = a + b - c;
    const auto pa = std::abs (p - a), pb = std::abs (p - b), pc = std::abs (p - c);
    return pa <= pb && pa <= pc ? a : (pb <= pc ? b : c);
}

/** A PNG whose row y is written with filter y % 5, so every filter type occurs; the last row's
    filter byte can be replaced by another value. */
std::vector<std::uint8_t> encodeWithEveryFilter (const std::vector<std::uint8_t>& rgba, int width, int height,
                                                 int colourType = 6, int lastRowFilterByte = -1)
{
    // Rows are 8-bit RGBA, width * 4 bytes long, so "left" is the byte 4 places back.
    const auto rowLength = size_t (width * 4);
    juce::MemoryOutputStream deflated;

    {
        // The compressor lives only in this block, so it is destroyed, finishing its stream into
        // deflated, before that data is read below.
        juce::GZIPCompressorOutputStream compressor (deflated, 6);
        // above starts as zeros, which is how PNG treats the row before the first.
        std::vector<std::uint8_t> above (rowLength, 0), filtered (rowLength);

        for (int y = 0; y < height; ++y)
        {
            const auto* row = rgba.data() + size_t (y) * rowLength;
            // Filters 0 to 4 are none, sub, up, average and Paeth.
            const auto filter = y % 5;

            for (size_t i = 0; i < rowLength; ++i)
            {
                const int left = i >= 4 ? row[i - 4] : 0, up = above[i], upLeft = i >= 4 ? above[i - 4] : 0;
                const int prediction = filter == 0 ? 0 : filter == 1 ? left : filter == 2 ? up
                                     : filter == 3 ? (left + up) / 2 : paethPredictor (left, up, upLeft);
                // The cast wraps the difference modulo 256, as PNG filtering does.
                filtered[i] = std::uint8_t (row[i] - prediction);
            }

            // Only the written type byte changes; the data keeps filter y % 5. A value outside
            // 0..4 therefore names no filter the row can be undone with.
            const auto filterByte = std::uint8_t (y == height - 1 && lastRowFilterByte >= 0 ? lastRowFilterByte : filter);
            compressor.write (&filterByte, 1);
            compressor.write (filtered.data(), filtered.size());
            // Predictions use the previous row unfiltered.
            above.assign (row, row + rowLength);
        }
    }

    std::vector<std::uint8_t> png { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    std::vector<std::uint8_t> header;
    appendBigEndian (header, std::uint32_t (width));
    appendBigEndian (header, std::uint32_t (height));
    // Bit depth 8 and the chosen colour type, then compression, filter and interlace methods, all
    // 0.
    header.insert (header.end(), { 8, std::uint8_t (colourType), 0, 0, 0 });
    appendChunk (png, "IHDR", header);

    // Split over two chunks, as encoders may.
    const auto* compressed = static_cast<const std::uint8_t*> (deflated.getData());
    // With an odd size, the extra byte goes into the second chunk.
    const auto half = deflated.getDataSize() / 2;
    appendChunk (png, "IDAT", { compressed, compressed + half });
    appendChunk (png, "IDAT", { compressed + half, compressed + deflated.getDataSize() });
    appendChunk (png, "IEND", {});
    return png;
}

/** The number of pixels where two images differ; -1 when their sizes do. */
int differingPixels (const juce::Image& a, const juce::Image& b)
{
    if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight())
        return -1;

    const juce::Image::BitmapData first (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData second (b, juce::Image::BitmapData::readOnly);
    int differing = 0;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            differing += first.getPixelColour (x, y) != second.getPixelColour (x, y) ? 1 : 0;

    return differing;
}

juce::Image loadWithJuce (const std::vector<std::uint8_t>& png)
{
    return juce::ImageFileFormat::loadFrom (png.data(), png.size());
}
} // namespace

TEST (RgbaPngDecoder, GivesTheFrameArtworkExactlyAsJucesLoaderDoes)
{
    int size = 0;
    const auto* data = ZelvarAssets::getNamedResource ("frame_png", size);
    ASSERT_NE (data, nullptr);

    const auto ours = RgbaPngDecoder::decode (data, size_t (size));
    const auto juces = juce::ImageFileFormat::loadFrom (data, size_t (size));

    ASSERT_TRUE (ours.isValid());
    ASSERT_TRUE (juces.isValid());
    EXPECT_EQ (ours.getFormat(), juce::Image::ARGB);
    EXPECT_EQ (differingPixels (ours, juces), 0);
}

TEST (RgbaPngDecoder, UndoesEveryRowFilterAndPremultipliesAsJuceDoes)
{
    constexpr int width = 37, height = 23;
    const auto png = encodeWithEveryFilter (testPixels (width, height), width, height);

    const auto ours = RgbaPngDecoder::decode (png.data(), png.size());
    const auto juces = loadWithJuce (png);

    ASSERT_TRUE (juces.isValid()) << "the test's encoder wrote a PNG JUCE cannot read";
    ASSERT_TRUE (ours.isValid());
    EXPECT_EQ (differingPixels (ours, juces), 0);

    // A clear pixel is black and clear; an opaque one keeps its colour.
    EXPECT_EQ (ours.getPixelAt (1, 0).getARGB(), 0u);
    // Column 0 is opaque in testPixels.
    EXPECT_EQ (ours.getPixelAt (0, 2).getAlpha(), 255);
}

TEST (RgbaPngDecoder, LeavesOtherKindsAndDamagedFilesToJucesLoader)
{
    constexpr int width = 16, height = 9;
    const auto pixels = testPixels (width, height);
    // Nine rows still give all five filter types.
    const auto good = encodeWithEveryFilter (pixels, width, height);
    ASSERT_TRUE (RgbaPngDecoder::decode (good.data(), good.size()).isValid());

    // The same bytes marked as grey with alpha (colour type 4): not a kind it reads.
    const auto otherKind = encodeWithEveryFilter (pixels, width, height, 4);

    // Half the bytes: the file loses at least its second IDAT and IEND.
    const auto cutShort = std::vector<std::uint8_t> (good.begin(), good.begin() + (std::ptrdiff_t) good.size() / 2);

    // Sets the last row's filter byte to 5, one past the highest filter type.
    const auto badFilter = encodeWithEveryFilter (pixels, width, height, 6, 5);

    // Drops the 8-byte signature.
    const std::vector<std::uint8_t> notPng (good.begin() + 8, good.end());

    for (const auto* bytes : { &otherKind, &cutShort, &badFilter, &notPng })
        EXPECT_FALSE (RgbaPngDecoder::decode (bytes->data(), bytes->size()).isValid());

    // Null data of size 0 must also give an invalid image.
    EXPECT_FALSE (RgbaPngDecoder::decode (nullptr, 0).isValid());
}
