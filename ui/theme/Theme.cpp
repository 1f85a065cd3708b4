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

/** The theme's faces, made once per start of JUCE and deleted at its shutdown with its own
    caches: a plug-in loaded again after its last instance makes them anew with the new JUCE. */
class ThemeTypefaces : public juce::DeletedAtShutdown
{
public:
    ThemeTypefaces()
    {
        for (std::size_t i = 0; i < numFaces; ++i)
        {
            const auto data = fontDataFor (static_cast<ThemeTypeface::Face> (i));
            faces[i] = EmbeddedTypeface::create (data.data, static_cast<size_t> (data.size));
            jassert (faces[i] != nullptr);
        }
    }

    ~ThemeTypefaces() override { clearSingletonInstance(); }

    std::array<juce::Typeface::Ptr, numFaces> faces;

    JUCE_DECLARE_SINGLETON (ThemeTypefaces, false)
};

JUCE_IMPLEMENT_SINGLETON (ThemeTypefaces)

const std::array<juce::Typeface::Ptr, numFaces>& processTypefaces()
{
    return ThemeTypefaces::getInstance()->faces;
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
