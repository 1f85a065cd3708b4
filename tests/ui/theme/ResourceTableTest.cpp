#include <ZelvarAssets.h>

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

namespace
{
struct EmbeddedFace
{
    const char* resource;
    const char* packageFile;
};

// The typefaces come from the Debian font packages at build time; the table must hold those very files.
const EmbeddedFace faces[] = {
    { "RobotoThin_ttf", "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Thin.ttf" },
    { "RobotoRegular_ttf", "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf" },
    { "RobotoMedium_ttf", "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Medium.ttf" },
    { "RobotoBold_ttf", "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Bold.ttf" },
    { "OpenSansLight_ttf", "/usr/share/fonts/truetype/open-sans/OpenSans-Light.ttf" },
    { "OpenSansRegular_ttf", "/usr/share/fonts/truetype/open-sans/OpenSans-Regular.ttf" },
    { "OpenSansSemibold_ttf", "/usr/share/fonts/truetype/open-sans/OpenSans-Semibold.ttf" },
    { "OpenSansBold_ttf", "/usr/share/fonts/truetype/open-sans/OpenSans-Bold.ttf" },
    { "LatoLight_ttf", "/usr/share/fonts/truetype/lato/Lato-Light.ttf" },
    { "LatoRegular_ttf", "/usr/share/fonts/truetype/lato/Lato-Regular.ttf" },
    { "LatoMedium_ttf", "/usr/share/fonts/truetype/lato/Lato-Medium.ttf" },
    { "LatoBold_ttf", "/usr/share/fonts/truetype/lato/Lato-Bold.ttf" },
    { "InterLight_otf", "/usr/share/fonts/opentype/inter/Inter-Light.otf" },
    { "InterRegular_otf", "/usr/share/fonts/opentype/inter/Inter-Regular.otf" },
    { "InterSemiBold_otf", "/usr/share/fonts/opentype/inter/Inter-SemiBold.otf" },
    { "InterBold_otf", "/usr/share/fonts/opentype/inter/Inter-Bold.otf" },
    { "forkawesomewebfont_ttf", "/usr/share/fonts/truetype/fork-awesome/forkawesome-webfont.ttf" },
};

TEST (ResourceTable, EveryTypefaceIsItsPackageFileByteForByte)
{
    for (const auto& face : faces)
    {
        SCOPED_TRACE (face.resource);
        int size = 0;
        const auto* data = ZelvarAssets::getNamedResource (face.resource, size);
        ASSERT_NE (data, nullptr);

        juce::MemoryBlock packaged;
        ASSERT_TRUE (juce::File (face.packageFile).loadFileAsData (packaged));
        EXPECT_EQ (juce::MemoryBlock (data, static_cast<size_t> (size)), packaged);
        EXPECT_EQ (juce::String (ZelvarAssets::getNamedResourceOriginalFilename (face.resource)),
                   juce::File (face.packageFile).getFileName());
    }
}

TEST (ResourceTable, EveryListedResourceResolvesToDataOfItsFile)
{
    ASSERT_GT (ZelvarAssets::namedResourceListSize, (int) std::size (faces));
    juce::StringArray originals;

    for (int i = 0; i < ZelvarAssets::namedResourceListSize; ++i)
    {
        const auto* name = ZelvarAssets::namedResourceList[i];
        SCOPED_TRACE (name);
        int size = 0;
        EXPECT_NE (ZelvarAssets::getNamedResource (name, size), nullptr);
        EXPECT_GT (size, 0);
        originals.add (ZelvarAssets::getNamedResourceOriginalFilename (name));
    }

    // The widgets' artwork and the default preset are among them; build scripts are not.
    for (const auto* file : { "power.svg", "help.svg", "reset.svg", "panels.svg", "resize_on.svg", "resize_off.svg",
                              "limiter_on.png", "limiter_off.png", "DefaultPreset.zeq" })
        EXPECT_TRUE (originals.contains (file)) << file;

    for (const auto& original : originals)
        EXPECT_FALSE (original.endsWith (".cmake") || original.startsWith ("README")) << original;

    int size = 0;
    EXPECT_EQ (ZelvarAssets::getNamedResource ("no_such_resource", size), nullptr);
}
} // namespace
