#include "editor/scale/SharpsSetting.h"
#include "tests/ui/support/ComponentTestSupport.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace
{
const juce::Identifier useSharpNotes ("use_sharp_notes");

/** A state tree followed by a setting that records every report and whether it came on the
    message thread. */
struct FollowedState
{
    static juce::ValueTree makeState()
    {
        juce::ValueTree tree ("ZELVAR_EQ");
        tree.setProperty (useSharpNotes, true, nullptr);
        tree.appendChild (juce::ValueTree ("PARAM"), nullptr);
        return tree;
    }

    juce::ValueTree state = makeState();
    std::vector<bool> reports;
    bool allOnMessageThread = true;

    SharpsSetting setting { state, [this] (bool useSharps)
    {
        allOnMessageThread = allOnMessageThread && juce::MessageManager::existsAndIsCurrentThread();
        reports.push_back (useSharps);
    } };
};
} // namespace

TEST (SharpsSetting, AChangeOnTheMessageThreadIsReportedAtOnce)
{
    FollowedState followed;

    followed.state.setProperty (useSharpNotes, false, nullptr);
    EXPECT_EQ (followed.reports, std::vector<bool> { false });
    EXPECT_FALSE (followed.setting.useSharps());

    followed.state.setProperty (useSharpNotes, true, nullptr);
    EXPECT_EQ (followed.reports, (std::vector<bool> { false, true }));
    EXPECT_TRUE (followed.allOnMessageThread);
}

TEST (SharpsSetting, OtherPropertiesAndChildTreesAreNotTheSetting)
{
    FollowedState followed;

    followed.state.setProperty ("fft_pos_id", 1, nullptr);
    followed.state.getChild (0).setProperty (useSharpNotes, false, nullptr);

    EXPECT_TRUE (followed.reports.empty());
    EXPECT_TRUE (followed.setting.useSharps());
}

TEST (SharpsSetting, AMissingPropertyReadsAsSharps)
{
    FollowedState followed;
    followed.state.setProperty (useSharpNotes, false, nullptr);

    followed.state.removeProperty (useSharpNotes, nullptr);
    EXPECT_EQ (followed.reports, (std::vector<bool> { false, true }));
    EXPECT_TRUE (followed.setting.useSharps());
}

TEST (SharpsSetting, AChangeFromAnotherThreadReachesTheOwnerOnTheMessageThread)
{
    FollowedState followed;

    std::thread host ([&] { followed.state.setProperty (useSharpNotes, false, nullptr); });
    host.join();

    EXPECT_TRUE (followed.reports.empty()) << "nothing is reported on the changing thread";
    EXPECT_TRUE (ZelvarTest::pumpUntil ([&] { return ! followed.reports.empty(); }, 2000));
    EXPECT_EQ (followed.reports, std::vector<bool> { false });
    EXPECT_TRUE (followed.allOnMessageThread);
}

TEST (SharpsSetting, ATreeSwappedInIsFollowedFromThen)
{
    FollowedState followed;
    juce::ValueTree restored ("ZELVAR_EQ");
    restored.setProperty (useSharpNotes, false, nullptr);

    followed.state = restored;
    EXPECT_EQ (followed.reports, std::vector<bool> { false });

    restored.setProperty (useSharpNotes, true, nullptr);
    EXPECT_EQ (followed.reports, (std::vector<bool> { false, true })) << "the new tree's changes are followed";
}
