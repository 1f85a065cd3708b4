#include "editor/overlays/RgbaPngDecoder.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
constexpr std::uint8_t signature[] { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
constexpr int bytesPerPixel = 4;
constexpr std::uint32_t largestSide = 1u << 14;

std::uint32_t readBigEndian (const std::uint8_t* bytes) noexcept
{
    return (std::uint32_t (bytes[0]) << 24) | (std::uint32_t (bytes[1]) << 16) | (std::uint32_t (bytes[2]) << 8) | std::uint32_t (bytes[3]);
}

int paeth (int left, int up, int upLeft) noexcept
{
    const auto estimate = left + up - upLeft;
    const auto toLeft = std::abs (estimate - left);
    const auto toUp = std::abs (estimate - up);
    const auto toUpLeft = std::abs (estimate - upLeft);

    if (toLeft <= toUp && toLeft <= toUpLeft)
        return left;

    return toUp <= toUpLeft ? up : upLeft;
}

/** Undoes a row's filter in place, against the row above (all zeros for the first row). */
bool unfilter (int filter, std::uint8_t* row, const std::uint8_t* above, size_t length) noexcept
{
    switch (filter)
    {
        case 0:
            return true;

        case 1:
            for (size_t i = bytesPerPixel; i < length; ++i)
                row[i] = std::uint8_t (row[i] + row[i - bytesPerPixel]);
            return true;

        case 2:
            for (size_t i = 0; i < length; ++i)
                row[i] = std::uint8_t (row[i] + above[i]);
            return true;

        case 3:
            for (size_t i = 0; i < length; ++i)
            {
                const auto left = i >= bytesPerPixel ? int (row[i - bytesPerPixel]) : 0;
                row[i] = std::uint8_t (row[i] + ((left + int (above[i])) >> 1));
            }
            return true;

        case 4:
            for (size_t i = 0; i < length; ++i)
            {
                const auto left = i >= bytesPerPixel ? int (row[i - bytesPerPixel]) : 0;
                const auto upLeft = i >= bytesPerPixel ? int (above[i - bytesPerPixel]) : 0;
                row[i] = std::uint8_t (row[i] + paeth (left, int (above[i]), upLeft));
            }
            return true;

        default:
            return false;
    }
}
} // namespace

juce::Image RgbaPngDecoder::decode (const void* data, size_t size)
{
    const auto* bytes = static_cast<const std::uint8_t*> (data);

    if (bytes == nullptr || size < sizeof (signature) || std::memcmp (bytes, signature, sizeof (signature)) != 0)
        return {};

    std::uint32_t width = 0, height = 0;
    juce::MemoryBlock compressed;
    bool headerSeen = false, ended = false;

    for (size_t position = sizeof (signature); position + 12 <= size && ! ended;)
    {
        const auto length = readBigEndian (bytes + position);
        const auto* type = bytes + position + 4;
        const auto* content = bytes + position + 8;

        if (length > size - position - 12)
            return {};

        if (std::memcmp (type, "IHDR", 4) == 0)
        {
            // 8 bits a channel, RGBA, deflate, the one filter method, no interlacing.
            if (length != 13 || content[8] != 8 || content[9] != 6 || content[10] != 0 || content[11] != 0 || content[12] != 0)
                return {};

            width = readBigEndian (content);
            height = readBigEndian (content + 4);
            headerSeen = true;
        }
        else if (std::memcmp (type, "IDAT", 4) == 0)
        {
            compressed.append (content, length);
        }
        else if (std::memcmp (type, "IEND", 4) == 0)
        {
            ended = true;
        }
        else if (std::memcmp (type, "tRNS", 4) == 0 || std::memcmp (type, "PLTE", 4) == 0)
        {
            return {};
        }

        position += size_t (length) + 12;
    }

    if (! headerSeen || ! ended || width == 0 || height == 0 || width > largestSide || height > largestSide || compressed.isEmpty())
        return {};

    juce::MemoryInputStream source (compressed, false);
    juce::GZIPDecompressorInputStream inflated (source);

    const auto rowLength = size_t (width) * bytesPerPixel;
    std::vector<std::uint8_t> rows (2 * (rowLength + 1), 0);
    auto* current = rows.data();
    auto* previous = rows.data() + rowLength + 1;

    juce::Image image (juce::Image::ARGB, int (width), int (height), false, juce::SoftwareImageType());
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < int (height); ++y)
    {
        if (inflated.read (current, int (rowLength + 1)) != int (rowLength + 1))
            return {};

        if (! unfilter (current[0], current + 1, previous + 1, rowLength))
            return {};

        const auto* rgba = current + 1;
        auto* line = pixels.getLinePointer (y);

        for (std::uint32_t x = 0; x < width; ++x, rgba += bytesPerPixel, line += pixels.pixelStride)
        {
            auto* pixel = reinterpret_cast<juce::PixelARGB*> (line);
            pixel->setARGB (rgba[3], rgba[0], rgba[1], rgba[2]);
            pixel->premultiply();
        }

        std::swap (current, previous);
    }

    return image;
}
