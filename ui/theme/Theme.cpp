#include "ui/theme/Theme.h"

#include "ui/theme/EmbeddedTypeface.h"

#include <ZelvarAssets.h>

#include <array>

namespace
{
struct FontData
{
    const char* data;
    int size;
};

// Naming the resources directly makes a missing font file a build error, not an empty face.
FontData fontDataFor (ThemeTypeface::Face face) noexcept
{
    using Face = ThemeTypeface::Face;

    switch (face)
    {
        case Face::momcakeThin:    return { ZelvarAssets::RobotoThin_ttf, ZelvarAssets::RobotoThin_ttfSize };
        case Face::momcakeRegular: return { ZelvarAssets::RobotoRegular_ttf, ZelvarAssets::RobotoRegular_ttfSize };
        case Face::momcakeMedium:  return { ZelvarAssets::RobotoMedium_ttf, ZelvarAssets::RobotoMedium_ttfSize };
        case Face::momcakeBold:    return { ZelvarAssets::RobotoBold_ttf, ZelvarAssets::RobotoBold_ttfSize };
        case Face::sairaLight:     return { ZelvarAssets::OpenSansLight_ttf, ZelvarAssets::OpenSansLight_ttfSize };
        case Face::sairaRegular:   return { ZelvarAssets::OpenSansRegular_ttf, ZelvarAssets::OpenSansRegular_ttfSize };
    }

    return { nullptr, 0 };
}

constexpr std::size_t numFaces = 6;

const std::array<juce::Typeface::Ptr, numFaces>& processTypefaces()
{
    static const auto faces = []
    {
        std::array<juce::Typeface::Ptr, numFaces> made;

        for (std::size_t i = 0; i < numFaces; ++i)
        {
            const auto data = fontDataFor (static_cast<ThemeTypeface::Face> (i));
            made[i] = EmbeddedTypeface::create (data.data, static_cast<size_t> (data.size));
            jassert (made[i] != nullptr);
        }

        return made;
    }();

    return faces;
}
} // namespace

juce::Typeface::Ptr ThemeTypeface::getTypeface() const
{
    return processTypefaces()[static_cast<std::size_t> (face)];
}

juce::Font ThemeTypeface::withPointHeight (float pointHeight) const
{
    return juce::Font (getTypeface()).withPointHeight (pointHeight);
}
