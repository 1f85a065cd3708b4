/*
 * Makes a JUCE typeface from font data held in memory. On Linux and BSD the data is opened with
 * FreeType and glyphs are built on demand. loadGlyphIfPossible loads a glyph's unscaled outline,
 * converts its contours to a juce::Path scaled so that ascent plus descent is one unit, and
 * records its advance and its kerning against every character of the face. Live faces share one
 * FreeType library through a weak pointer, and the library is freed when the last face goes. On
 * other platforms the data goes to JUCE's createSystemTypefaceFor.
 */
#include "ui/theme/EmbeddedTypeface.h"

#if JUCE_LINUX || JUCE_BSD
 #include <ft2build.h>
 #include FT_FREETYPE_H
 #include FT_OUTLINE_H

 #include <memory>

namespace
{
/** One FreeType library for every embedded face, kept alive by the faces made from it. */
class Library
{
public:
    static std::shared_ptr<Library> get()
    {
        // Only a weak reference is held, so once every face is gone the next call makes a fresh
        // library.
        static std::weak_ptr<Library> shared;
        auto library = shared.lock();

        if (library == nullptr)
        {
            library = std::make_shared<Library>();

            // A failed init returns null and leaves shared empty, so a later call tries again.
            if (library->handle == nullptr)
                return nullptr;

            shared = library;
        }

        return library;
    }

    Library()
    {
        if (FT_Init_FreeType (&handle) != 0)
            handle = nullptr;
    }

    ~Library()
    {
        if (handle != nullptr)
            FT_Done_FreeType (handle);
    }

    FT_Library handle = nullptr;
};

class FreeTypeFace : public juce::CustomTypeface
{
public:
    FreeTypeFace (std::shared_ptr<Library> libraryToUse, FT_Face faceToUse)
        : library (std::move (libraryToUse)), face (faceToUse)
    {
        // If the face has no Unicode charmap, the first charmap is used, and FT_Get_Char_Index
        // then looks characters up in that map.
        if (FT_Select_Charmap (face, FT_ENCODING_UNICODE) != 0 && face->num_charmaps > 0)
            FT_Set_Charmap (face, face->charmaps[0]);

        // Heights are in units of ascent + descent, as JUCE's own faces measure them.
        unitsPerHeight = static_cast<float> (face->ascender - face->descender);
        // Example: an ascender of 800 and a descender of -200 give unitsPerHeight 1000 and an
        // ascent of 0.8. create rejects faces where this sum is zero or less, so the division is
        // always defined.
        setCharacteristics (face->family_name, face->style_name, static_cast<float> (face->ascender) / unitsPerHeight, L' ');
    }

    ~FreeTypeFace() override
    {
        FT_Done_Face (face);
    }

    bool loadGlyphIfPossible (juce::juce_wchar character) override
    {
        const auto glyphIndex = FT_Get_Char_Index (face, static_cast<FT_ULong> (character));

        // FT_LOAD_NO_SCALE gives coordinates in font units, which the 1/unitsPerHeight scale below
        // converts. Glyphs that are bitmaps rather than outlines are refused.
        if (FT_Load_Glyph (face, glyphIndex, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP | FT_LOAD_IGNORE_TRANSFORM | FT_LOAD_NO_HINTING) != 0
            || face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
            return false;

        const auto scale = 1.0f / unitsPerHeight;
        juce::Path shape;

        if (! outlineToPath (face->glyph->outline, scale, shape))
            return false;

        addGlyph (character, shape, static_cast<float> (face->glyph->metrics.horiAdvance) * scale);

        if ((face->face_flags & FT_FACE_FLAG_KERNING) != 0)
            addKerningAfter (character, glyphIndex);

        return true;
    }

private:
    /** The outline's contours as closed sub-paths, y pointing down. Conic control points in a row
        meet at their midpoint, a contour may start on a control point, and a cubic segment needs
        two control points then an on-curve point (false for anything else). */
    static bool outlineToPath (const FT_Outline& outline, float scale, juce::Path& path)
    {
        const auto point = [&] (int index)
        {
            // The y value is negated because FreeType's y axis points up and JUCE's points down.
            return juce::Point<float> (scale * static_cast<float> (outline.points[index].x),
                                       -scale * static_cast<float> (outline.points[index].y));
        };
        const auto tag = [&] (int index) { return FT_CURVE_TAG (outline.tags[index]); };

        for (int contour = 0; contour < outline.n_contours; ++contour)
        {
            // contours holds each contour's last point index; with contours {3, 9}, contour 1
            // covers points 4 to 9.
            const int first = contour == 0 ? 0 : outline.contours[contour - 1] + 1;
            const int last = outline.contours[contour];

            for (int p = first; p <= last; ++p)
            {
                const auto here = point (p);

                if (p == first)
                {
                    if (tag (p) == FT_CURVE_TAG_CONIC)
                    {
                        // Starting on a control point: from the last point, or from the midpoint
                        // between it and this one when the last is a control point too.
                        auto start = point (last);

                        if (tag (last) != FT_CURVE_TAG_ON)
                            start = (here + start) * 0.5f;

                        path.startNewSubPath (start);
                    }
                    else
                    {
                        path.startNewSubPath (here);
                    }
                }

                if (tag (p) == FT_CURVE_TAG_ON)
                {
                    if (p != first)
                        path.lineTo (here);
                }
                else if (tag (p) == FT_CURVE_TAG_CONIC)
                {
                    // If the next point is also conic, the curve ends at the implied on-curve
                    // midpoint. Otherwise it ends on the next on-curve point, which ++p consumes.
                    // At the last point the contour wraps to first.
                    const auto next = p == last ? first : p + 1;
                    auto end = point (next);

                    if (tag (next) == FT_CURVE_TAG_CONIC)
                        end = (here + end) * 0.5f;
                    else
                        ++p;

                    path.quadraticTo (here, end);
                }
                else if (tag (p) == FT_CURVE_TAG_CUBIC)
                {
                    const auto second = p + 1;
                    // A cubic pair that begins at last - 1 wraps its end point to the contour's
                    // first point.
                    const auto end = p == last - 1 ? first : p + 2;

                    if (p >= last || tag (second) != FT_CURVE_TAG_CUBIC || tag (end) != FT_CURVE_TAG_ON)
                        return false;

                    path.cubicTo (here, point (second), point (end));
                    p += 2;
                }
            }

            path.closeSubPath();
        }

        return true;
    }

    /** The kerning of this character before every other character of the face. */
    void addKerningAfter (juce::juce_wchar character, FT_UInt glyphIndex)
    {
        FT_UInt rightGlyph = 0;
        // Walks every character in the charmap, so each glyph costs one kerning query per mapped
        // character.
        auto rightCharacter = FT_Get_First_Char (face, &rightGlyph);

        while (rightGlyph != 0)
        {
            FT_Vector kerning {};

            if (FT_Get_Kerning (face, glyphIndex, rightGlyph, FT_KERNING_UNSCALED, &kerning) == 0 && kerning.x != 0)
                addKerningPair (character, static_cast<juce::juce_wchar> (rightCharacter), static_cast<float> (kerning.x) / unitsPerHeight);

            rightCharacter = FT_Get_Next_Char (face, rightCharacter, &rightGlyph);
        }
    }

    std::shared_ptr<Library> library;
    FT_Face face;
    float unitsPerHeight = 1.0f;

    JUCE_DECLARE_NON_COPYABLE (FreeTypeFace)
};
} // namespace

juce::Typeface::Ptr EmbeddedTypeface::create (const void* data, size_t size)
{
    auto library = Library::get();
    FT_Face face = nullptr;

    if (library == nullptr || data == nullptr || size == 0
        || FT_New_Memory_Face (library->handle, static_cast<const FT_Byte*> (data), static_cast<FT_Long> (size), 0, &face) != 0)
        return nullptr;

    // A face whose ascent plus descent is zero or negative is freed and rejected, since that sum
    // is the divisor of every glyph's scale.
    if (face->ascender - face->descender <= 0)
    {
        FT_Done_Face (face);
        return nullptr;
    }

    return new FreeTypeFace (std::move (library), face);
}

#else

juce::Typeface::Ptr EmbeddedTypeface::create (const void* data, size_t size)
{
    // Parsing and failure handling are left entirely to JUCE here.
    return juce::Typeface::createSystemTypefaceFor (data, size);
}

#endif
