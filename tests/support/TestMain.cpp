#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
/** Points HOME, XDG_CONFIG_HOME and TMPDIR at a fresh folder of this test run, before JUCE is
    asked for any folder, so tests never touch the user's real preferences or presets.
*/
void useScratchHome()
{
    std::string base = "/tmp";

    if (const auto* scratch = std::getenv ("ZELVAR_TEST_SCRATCH"); scratch != nullptr && *scratch != '\0')
        base = scratch;

    ::mkdir (base.c_str(), 0700);
    std::string pattern = base + "/zelvar-test-XXXXXX";

    if (::mkdtemp (pattern.data()) == nullptr)
        return;

    const auto home = pattern + "/home";
    const auto config = home + "/.config";
    const auto temp = pattern + "/tmp";

    for (const auto& folder : { home, config, temp })
        ::mkdir (folder.c_str(), 0700);

    ::setenv ("HOME", home.c_str(), 1);
    ::setenv ("XDG_CONFIG_HOME", config.c_str(), 1);
    ::setenv ("TMPDIR", temp.c_str(), 1);
}
} // namespace

int main (int argc, char** argv)
{
    useScratchHome();
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    return RUN_ALL_TESTS();
}
