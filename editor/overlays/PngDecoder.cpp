#include "editor/overlays/PngDecoder.h"

#include <png.h>

#include <csetjmp>
#include <cstring>

static_assert (JUCE_LITTLE_ENDIAN, "libpng's blue, green, red, alpha rows are read as JUCE's PixelARGB");

namespace
{
constexpr png_uint_32 largestSide = 1u << 14;
constexpr int signatureLength = 8;

struct Source
{
    png_const_bytep data = nullptr;
    size_t size = 0;
    size_t position = 0;
};

void readFromSource (png_structp png, png_bytep destination, size_t length)
{
    auto& source = *static_cast<Source*> (png_get_io_ptr (png));

    if (length > source.size - source.position)
        png_error (png, "the file ends early");

    std::memcpy (destination, source.data + source.position, length);
    source.position += length;
}

[[noreturn]] void stopOnError (png_structp png, png_const_charp)
{
    png_longjmp (png, 1);
}

void ignoreWarning (png_structp, png_const_charp) {}

// libpng reports an error with a longjmp to the setjmp of the function that called it, across
// libpng's own frames only; those functions keep no local of their own past the setjmp.

/** JUCE's PNG loader's transforms, so the pixels come out as its do; then blue, green, red,
    alpha, which is how a PixelARGB lies in memory. */
void setTransforms (png_structp png, png_infop info, int& passes)
{
    int bitDepth = 0, colourType = 0;
    png_get_IHDR (png, info, nullptr, nullptr, &bitDepth, &colourType, nullptr, nullptr, nullptr);

    if (bitDepth == 16)
        png_set_strip_16 (png);

    if (colourType == PNG_COLOR_TYPE_PALETTE || bitDepth < 8 || png_get_valid (png, info, PNG_INFO_tRNS) != 0)
        png_set_expand (png);

    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb (png);

    png_set_add_alpha (png, 0xff, PNG_FILLER_AFTER);
    png_set_bgr (png);
    passes = png_set_interlace_handling (png);
    png_read_update_info (png, info);
}

bool readHeader (png_structp png, png_infop info, int& passes)
{
    if (setjmp (png_jmpbuf (png)) != 0)
        return false;

    png_read_info (png, info);
    setTransforms (png, info, passes);
    return true;
}

/** Each row goes from libpng into the image's line, and is premultiplied there once the last
    interlacing pass has been over it. */
void readRowsInto (png_structp png, png_infop info, const juce::Image::BitmapData& pixels, int passes)
{
    for (int pass = 0; pass < passes; ++pass)
    {
        for (int y = 0; y < pixels.height; ++y)
        {
            auto* line = pixels.getLinePointer (y);
            png_read_row (png, line, nullptr);

            if (pass == passes - 1)
                for (auto* pixel = reinterpret_cast<juce::PixelARGB*> (line), *end = pixel + pixels.width; pixel != end; ++pixel)
                    pixel->premultiply();
        }
    }

    // What follows the pixels: the zlib stream's checksum and the remaining chunks' CRCs.
    png_read_end (png, info);
}

bool readRows (png_structp png, png_infop info, const juce::Image::BitmapData& pixels, int passes)
{
    if (setjmp (png_jmpbuf (png)) != 0)
        return false;

    readRowsInto (png, info, pixels, passes);
    return true;
}
} // namespace

juce::Image PngDecoder::decode (const void* data, size_t size)
{
    if (data == nullptr || size < signatureLength || png_sig_cmp (static_cast<png_const_bytep> (data), 0, signatureLength) != 0)
        return {};

    auto* png = png_create_read_struct (PNG_LIBPNG_VER_STRING, nullptr, stopOnError, ignoreWarning);

    if (png == nullptr)
        return {};

    auto* info = png_create_info_struct (png);
    Source source { static_cast<png_const_bytep> (data), size, 0 };
    juce::Image image;
    int passes = 0;

    if (info != nullptr)
    {
        png_set_read_fn (png, &source, readFromSource);
        png_set_user_limits (png, largestSide, largestSide);
        // A wrong CRC ends the decoding in every chunk, not only in those the pixels need, and
        // so do the faults that libpng would otherwise only warn about.
        png_set_crc_action (png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
        png_set_benign_errors (png, 0);

        if (readHeader (png, info, passes) && png_get_rowbytes (png, info) == size_t (png_get_image_width (png, info)) * 4)
        {
            image = juce::Image (juce::Image::ARGB, int (png_get_image_width (png, info)), int (png_get_image_height (png, info)), false);
            bool complete = false;

            {
                const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
                complete = readRows (png, info, pixels, passes);
            }

            if (! complete)
                image = {};
        }
    }

    png_destroy_read_struct (&png, info != nullptr ? &info : nullptr, nullptr);
    return image;
}
