#include "tests/ui/support/ComponentTestSupport.h"
#include "ui/kit/DesktopLauncher.h"
#include "ui/kit/HelpLinks.h"

#include <cstdlib>
#include <unistd.h>

namespace
{
/** Children of this process that have ended and were never waited for. */
juce::StringArray zombieChildren()
{
    juce::StringArray zombies;
    const auto self = static_cast<int> (::getpid());

    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
    {
        // "pid (command) state ppid ...": the command may hold spaces, so read after its last ')'.
        const auto stat = entry.getFile().getChildFile ("stat").loadFileAsString();
        const auto afterCommand = stat.fromLastOccurrenceOf (")", false, false).trim();
        const auto fields = juce::StringArray::fromTokens (afterCommand, " ", {});

        if (fields.size() >= 2 && fields[0] == "Z" && fields[1].getIntValue() == self)
            zombies.add (stat.upToLastOccurrenceOf (")", true, false));
    }

    return zombies;
}

/** Puts a stub `xdg-open` first on PATH for its lifetime; the stub notes each target it is given. */
class StubOpener
{
public:
    StubOpener()
    {
        folder.createDirectory();
        const auto stub = folder.getChildFile ("xdg-open");
        stub.replaceWithText ("#!/bin/sh\necho \"$1\" >> '" + log.getFullPathName() + "'\n", false, false, "\n");
        stub.setExecutePermission (true);
        ::setenv ("PATH", (folder.getFullPathName() + ":" + previousPath).toRawUTF8(), 1);
    }

    ~StubOpener()
    {
        ::setenv ("PATH", previousPath.toRawUTF8(), 1);
        folder.deleteRecursively();
    }

    juce::StringArray targets() const { return juce::StringArray::fromLines (log.loadFileAsString().trim()); }

private:
    juce::TemporaryFile scratch;
    juce::File folder { scratch.getFile() };
    juce::File log { folder.getSiblingFile (folder.getFileName() + ".log") };
    juce::String previousPath { juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/bin:/bin") };
};
} // namespace

TEST (DesktopLauncher, OpenedLinksLeaveNoZombieBehind)
{
    ASSERT_TRUE (zombieChildren().isEmpty()) << zombieChildren().joinIntoString (", ");

    StubOpener opener;
    const juce::StringArray links { zelvar::HelpLinks::forumUrl, zelvar::HelpLinks::tutorialsUrl, zelvar::HelpLinks::forumUrl };

    for (const auto& link : links)
        ASSERT_TRUE (zelvar::openWebLink (link));

    ASSERT_TRUE (ZelvarTest::pumpUntil ([&] { return opener.targets().size() == links.size(); }, 5000))
        << "the stub ran for every link: " << opener.targets().joinIntoString (" ");
    // The three openers run at once, so their lines may come in any order.
    auto targets = opener.targets();
    auto expected = links;
    targets.sort (false);
    expected.sort (false);
    EXPECT_EQ (targets, expected);

    // The stubs have written their line and end a moment later: give them that moment.
    ZelvarTest::pumpFor (300);
    EXPECT_TRUE (zombieChildren().isEmpty()) << zombieChildren().joinIntoString (", ");
}
