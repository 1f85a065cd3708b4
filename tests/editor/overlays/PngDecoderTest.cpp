/*
 * Checks that PngDecoder::decode turns PNG bytes into the same premultiplied ARGB pixels as JUCE's
 * own loader, and that it refuses damaged input. testSamples fills raw sample rows for a Kind, and
 * writePng encodes them with libpng into a byte vector through appendToBytes; the bundled frame
 * artwork is checked the same way. firstDifference then compares the two decoded images byte for
 * byte. The damage test edits a good file in place, using findChunk to locate a chunk and fixCrc
 * to re-seal it, so that only the intended fault remains.
 */
#include "editor/overlays/PngDecoder.h"

#include <ZelvarAssets.h>
#include <gtest/gtest.h>
#include <png.h>

#include <array>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
using Bytes = std::vector<std::uint8_t>;

/** What a test PNG is written as. */
struct Kind
{
    const char* name;
    // A libpng PNG_COLOR_TYPE_* value; testSamples derives the channel count from it.
    int colourType;
    int bitDepth;
    int interlace = PNG_INTERLACE_NONE;
    // Only read for palette kinds: it adds a tRNS chunk carrying the palette alphas that writePng
    // builds.
    bool transparentPaletteEntries = false;
};

/** The samples of a picture of this kind with every sort of pixel: opaque, clear and in between,
    in flat areas (where the row filters' predictions tie) and in noise. */
Bytes testSamples (const Kind& kind, int width, int height, png_uint_32& rowBytes)
{
    // Palette and grey both give one channel; for a palette the byte is an index. For example,
    // RGBA at 8 bits and width 37 gives rowBytes 37 * 4 * 1 = 148, and at 16 bits 296.
    const auto channels = kind.colourType == PNG_COLOR_TYPE_RGB_ALPHA ? 4 : kind.colourType == PNG_COLOR_TYPE_RGB ? 3
                        : kind.colourType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2 : 1;
    const auto bytesPerSample = kind.bitDepth == 16 ? 2 : 1;
    rowBytes = png_uint_32 (width * channels * bytesPerSample);

    Bytes samples (size_t (rowBytes) * size_t (height));
    // A fixed seed keeps every run's noise the same, so a failing pixel position repeats from run
    // to run.
    juce::Random random (7);

    for (int y = 0; y < height; ++y)
    {
        auto* row = samples.data() + size_t (y) * rowBytes;

        for (int x = 0; x < width; ++x)
            for (int channel = 0; channel < channels; ++channel)
                for (int byte = 0; byte < bytesPerSample; ++byte)
                {
                    const auto isAlpha = channel == channels - 1 && (channels == 2 || channels == 4);
                    // With 37 x 23 this is x 19..36 and y 12..22, a block of equal values where
                    // neighbouring predictions tie.
                    const auto flat = x > width / 2 && y > height / 2;
                    // Outside the flat block, channel 0 is a ramp, x * 9 + y, wrapped to a byte by
                    // the cast below; the other channels are noise.
                    auto value = flat ? (isAlpha ? 200 : 40) : (channel == 0 ? x * 9 + y : random.nextInt (256));

                    // Alpha cycles by column: x % 4 == 0 is opaque, 1 is clear, and 2 and 3 are
                    // random. So column 0 is opaque and column 1 clear, which the pixel checks
                    // later rely on.
                    if (isAlpha && ! flat)
                        value = x % 4 == 0 ? 255 : x % 4 == 1 ? 0 : random.nextInt (256);

                    // Indices 0..15 stay inside the 16-entry palette that writePng sets.
                    if (kind.colourType == PNG_COLOR_TYPE_PALETTE)
                        value = (x + y * 3) % 16;

                    // For 16-bit samples the same value goes into both bytes of the sample.
                    row[((x * channels) + channel) * bytesPerSample + byte] = std::uint8_t (value);
                }
    }

    return samples;
}

void appendToBytes (png_structp png, png_bytep data, size_t length)
{
    // The io pointer is the Bytes passed to png_set_write_fn in writePng.
    auto& out = *static_cast<Bytes*> (png_get_io_ptr (png));
    out.insert (out.end(), data, data + length);
}

// Output goes to memory, so there is nothing to flush.
void flushNothing (png_structp) {}

/** Writes the samples with libpng's encoder, letting it choose among every row filter. */
bool writePng (Bytes& out, const Kind& kind, int width, int height, const Bytes& samples, png_uint_32 rowBytes)
{
    auto* png = png_create_write_struct (PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    auto* info = png_create_info_struct (png);
    // libpng takes an array of row pointers; these point into samples and are only read, hence the
    // const_cast.
    std::vector<png_bytep> rows;

    for (int y = 0; y < height; ++y)
        rows.push_back (const_cast<png_bytep> (samples.data() + size_t (y) * rowBytes));

    std::array<png_color, 16> palette {};
    std::array<png_byte, 16> paletteAlpha {};

    for (size_t i = 0; i < palette.size(); ++i)
    {
        // Each entry's colour is derived from i. Alpha is 0 when i % 3 == 0 and i * 17 otherwise:
        // entry 1 gets 17, entry 14 gets 238 and entry 15 gets 0.
        palette[i] = { png_byte (i * 16), png_byte (255 - i * 9), png_byte (i * i) };
        paletteAlpha[i] = png_byte (i % 3 == 0 ? 0 : i * 17);
    }

    bool written = false;

    // libpng reports an error by longjmp back to this point with a non-zero result. That skips the
    // block, so written stays false and the structs are still destroyed below.
    if (setjmp (png_jmpbuf (png)) == 0)
    {
        png_set_write_fn (png, &out, appendToBytes, flushNothing);
        png_set_IHDR (png, info, png_uint_32 (width), png_uint_32 (height), kind.bitDepth, kind.colourType, kind.interlace,
                      PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        // Lets libpng choose among all the row filters for each row, so the decoder's undoing of
        // each one is exercised.
        png_set_filter (png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);

        if (kind.colourType == PNG_COLOR_TYPE_PALETTE)
        {
            png_set_PLTE (png, info, palette.data(), int (palette.size()));

            if (kind.transparentPaletteEntries)
                png_set_tRNS (png, info, paletteAlpha.data(), int (paletteAlpha.size()), nullptr);
        }

        png_write_info (png, info);
        png_write_image (png, rows.data());
        png_write_end (png, info);
        written = true;
    }

    // Runs both on success and after an error.
    png_destroy_write_struct (&png, &info);
    return written;
}

// The bitwise CRC-32 that PNG chunks carry; fixCrc uses it to re-seal a changed chunk.
std::uint32_t crc32 (const std::uint8_t* bytes, size_t length)
{
    auto c = 0xffffffffu;

    for (size_t i = 0; i < length; ++i)
    {
        c ^= bytes[i];

        for (int k = 0; k < 8; ++k)
            c = (c & 1) != 0 ? 0xedb88320u ^ (c >> 1) : c >> 1;
    }

    return c ^ 0xffffffffu;
}

std::uint32_t readBigEndian (const std::uint8_t* bytes)
{
    // PNG stores chunk lengths and CRCs big-endian.
    return (std::uint32_t (bytes[0]) << 24) | (std::uint32_t (bytes[1]) << 16) | (std::uint32_t (bytes[2]) << 8) | bytes[3];
}

/** The offset of the first chunk of this type (at its length field); 0 when there is none. */
size_t findChunk (const Bytes& png, const char* type)
{
    // Starts after the 8-byte signature. Each chunk is 4 length bytes, 4 type bytes, the data and
    // 4 CRC bytes, so the next chunk begins 12 + length further on. Offset 0 holds the signature
    // and is never a chunk, so it serves as "not found".
    for (size_t at = 8; at + 12 <= png.size(); at += 12 + readBigEndian (png.data() + at))
        if (std::memcmp (png.data() + at + 4, type, 4) == 0)
            return at;

    return 0;
}

/** Writes a chunk's CRC anew after its content was changed, so that only the change is wrong. */
void fixCrc (Bytes& png, size_t chunk)
{
    const auto length = readBigEndian (png.data() + chunk);
    // The CRC covers the 4 type bytes and the data, not the length.
    const auto crc = crc32 (png.data() + chunk + 4, length + 4);

    for (int i = 0; i < 4; ++i)
        png[chunk + 8 + length + size_t (i)] = std::uint8_t (crc >> (24 - 8 * i));
}

/** Where two images' premultiplied pixel bytes differ, as "x,y"; "size" when their sizes do. */
juce::String firstDifference (const juce::Image& ours, const juce::Image& juces)
{
    // The sizes are compared first so the pixel loop never reads outside either image.
    if (ours.getWidth() != juces.getWidth() || ours.getHeight() != juces.getHeight())
        return "size";

    const juce::Image::BitmapData first (ours, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData second (juces, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < ours.getHeight(); ++y)
        for (int x = 0; x < ours.getWidth(); ++x)
            if (std::memcmp (first.getPixelPointer (x, y), second.getPixelPointer (x, y), 4) != 0)
                return juce::String (x) + "," + juce::String (y);

    // An empty string means every pixel matched, which is what the tests expect.
    return {};
}

/** JUCE's loader's image of the file, in ARGB (JUCE gives RGB for a file without transparency). */
juce::Image loadWithJuce (const void* data, size_t size)
{
    return juce::ImageFileFormat::loadFrom (data, size).convertedToFormat (juce::Image::ARGB);
}
} // namespace

TEST (PngDecoder, GivesTheFrameArtworkBitForBitAsJucesLoaderDoes)
{
    int size = 0;
    // The artwork is an embedded binary resource; size receives its byte count.
    const auto* data = ZelvarAssets::getNamedResource ("frame_png", size);
    ASSERT_NE (data, nullptr);

    const auto ours = PngDecoder::decode (data, size_t (size));
    const auto juces = loadWithJuce (data, size_t (size));

    ASSERT_TRUE (ours.isValid());
    ASSERT_TRUE (juces.isValid());
    EXPECT_EQ (ours.getFormat(), juce::Image::ARGB);
    EXPECT_EQ (ours.getWidth(), 2878);
    EXPECT_EQ (ours.getHeight(), 2044);
    EXPECT_EQ (firstDifference (ours, juces), "");
}

TEST (PngDecoder, GivesEveryKindOfPngBitForBitAsJucesLoaderDoes)
{
    const Kind kinds[] {
        { "RGBA, 8 bits", PNG_COLOR_TYPE_RGB_ALPHA, 8 },
        { "RGBA, 16 bits", PNG_COLOR_TYPE_RGB_ALPHA, 16 },
        { "RGBA, interlaced", PNG_COLOR_TYPE_RGB_ALPHA, 8, PNG_INTERLACE_ADAM7 },
        { "RGB", PNG_COLOR_TYPE_RGB, 8 },
        { "grey with alpha", PNG_COLOR_TYPE_GRAY_ALPHA, 8 },
        { "grey", PNG_COLOR_TYPE_GRAY, 8 },
        { "palette", PNG_COLOR_TYPE_PALETTE, 8 },
        { "palette with transparent entries", PNG_COLOR_TYPE_PALETTE, 8, PNG_INTERLACE_NONE, true },
    };

    constexpr int width = 37, height = 23;

    // Each kind is encoded, decoded by both loaders and compared, and the kind's name labels any
    // failure.
    for (const auto& kind : kinds)
    {
        png_uint_32 rowBytes = 0;
        const auto samples = testSamples (kind, width, height, rowBytes);
        Bytes png;
        ASSERT_TRUE (writePng (png, kind, width, height, samples, rowBytes)) << kind.name;

        const auto ours = PngDecoder::decode (png.data(), png.size());
        const auto juces = loadWithJuce (png.data(), png.size());

        // JUCE's result is checked first, so a PNG the test wrote unreadably fails here rather
        // than being blamed on the decoder.
        ASSERT_TRUE (juces.isValid()) << kind.name;
        ASSERT_TRUE (ours.isValid()) << kind.name;
        EXPECT_EQ (ours.getFormat(), juce::Image::ARGB) << kind.name;
        EXPECT_EQ (firstDifference (ours, juces), "") << kind.name;
    }

    // The picture's own pixels, premultiplied: a clear one is black and clear, an opaque one keeps its colour.
    const Kind rgba { "RGBA", PNG_COLOR_TYPE_RGB_ALPHA, 8 };
    png_uint_32 rowBytes = 0;
    const auto samples = testSamples (rgba, width, height, rowBytes);
    Bytes png;
    ASSERT_TRUE (writePng (png, rgba, width, height, samples, rowBytes));
    const auto ours = PngDecoder::decode (png.data(), png.size());
    // Column 1 has alpha 0, so premultiplied it is all zero.
    EXPECT_EQ (ours.getPixelAt (1, 0).getARGB(), 0u);
    // Column 0 is opaque. Row 2 starts at 2 * rowBytes in samples, and its first three bytes are
    // that pixel's R, G and B.
    EXPECT_EQ (ours.getPixelAt (0, 2), juce::Colour (samples[2 * rowBytes], samples[2 * rowBytes + 1], samples[2 * rowBytes + 2], std::uint8_t (255)));
    // Grey 40 at alpha 200, premultiplied as JUCE rounds: (40 * 200 + 127) / 256.
    const juce::Image::BitmapData pixels (ours, juce::Image::BitmapData::readOnly);
    // (30, 20) lies in the flat block, where x > 18 and y > 11.
    const auto* partlyClear = pixels.getPixelPointer (30, 20);
    EXPECT_EQ (Bytes (partlyClear, partlyClear + 4), (Bytes { 31, 31, 31, 200 }));
}

TEST (PngDecoder, RefusesDamagedAndTruncatedFiles)
{
    const Kind rgba { "RGBA", PNG_COLOR_TYPE_RGB_ALPHA, 8 };
    constexpr int width = 37, height = 23;
    png_uint_32 rowBytes = 0;
    Bytes good;
    ASSERT_TRUE (writePng (good, rgba, width, height, testSamples (rgba, width, height, rowBytes), rowBytes));
    // The undamaged file must decode, so each failure below comes from its one change.
    ASSERT_TRUE (PngDecoder::decode (good.data(), good.size()).isValid());

    const auto pixels = findChunk (good, "IDAT");
    ASSERT_GT (pixels, 0u);
    const auto pixelBytes = readBigEndian (good.data() + pixels);
    // Keeps the middle data byte and the last data byte apart, both well inside the chunk.
    ASSERT_GT (pixelBytes, 16u);

    // A byte of the compressed pixels changed, the chunk's CRC left as it was.
    auto wrongCrc = good;
    // The data starts 8 bytes past the chunk offset, after the length and type. Flipping a bit in
    // its middle leaves the stored CRC stale.
    wrongCrc[pixels + 8 + pixelBytes / 2] ^= 0x10;

    // The zlib stream's own checksum (its last four bytes) changed, the chunk's CRC made to fit.
    auto wrongChecksum = good;
    // Flips the last data byte of this IDAT, then re-seals its CRC, so only a check of the content
    // itself can catch the change.
    wrongChecksum[pixels + 8 + pixelBytes - 1] ^= 0x01;
    fixCrc (wrongChecksum, pixels);

    // The header's CRC broken: the very first chunk.
    auto wrongHeader = good;
    // Offset 8 + 8 + 3 is the last byte of the IHDR width (8 signature bytes, then 8 for length
    // and type). The width 37 becomes 36 while the CRC still describes 37.
    wrongHeader[8 + 8 + 3] ^= 0x01;

    // A text chunk after the header whose CRC is wrong: libpng would only drop such a chunk.
    auto wrongTextCrc = good;
    {
        // Length 13 covers "Comment", its zero separator and "hello" (7 + 1 + 5); the CRC is left
        // as four zero bytes.
        const Bytes text { 0, 0, 0, 13, 't', 'E', 'X', 't', 'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 'h', 'e', 'l', 'l', 'o', 0, 0, 0, 0 };
        // Inserted at 8 + 25, just past IHDR, whose chunk is 12 + 13 bytes.
        wrongTextCrc.insert (wrongTextCrc.begin() + 8 + 25, text.begin(), text.end());
        auto withTextCrc = wrongTextCrc;
        // A copy with its CRC made right decodes, which shows the refusal below comes from the CRC
        // alone.
        fixCrc (withTextCrc, 8 + 25);
        ASSERT_TRUE (PngDecoder::decode (withTextCrc.data(), withTextCrc.size()).isValid()) << "the chunk itself is well formed";
    }

    const Bytes cutShort (good.begin(), good.begin() + std::ptrdiff_t (good.size() / 2));
    // IEND has no data, so its chunk is exactly 12 bytes; removing them drops only the end chunk.
    const Bytes withoutEnd (good.begin(), good.end() - 12);
    // Skipping the 8-byte signature leaves data that begins with IHDR's length field.
    const Bytes notPng (good.begin() + 8, good.end());

    const std::pair<const char*, const Bytes*> damaged[] {
        { "pixels' CRC", &wrongCrc }, { "zlib checksum", &wrongChecksum }, { "header's CRC", &wrongHeader }, { "text chunk's CRC", &wrongTextCrc },
        { "cut in the pixels", &cutShort }, { "no end chunk", &withoutEnd }, { "no signature", &notPng },
    };

    for (const auto& [name, bytes] : damaged)
        EXPECT_FALSE (PngDecoder::decode (bytes->data(), bytes->size()).isValid()) << name;

    // Null data, and seven bytes (one short of a signature), must both give an invalid image.
    EXPECT_FALSE (PngDecoder::decode (nullptr, 0).isValid());
    EXPECT_FALSE (PngDecoder::decode (good.data(), 7).isValid());
}
