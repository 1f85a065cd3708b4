#include "tests/ui/support/ComponentTestSupport.h"
#include "ui/kit/DesktopLauncher.h"
#include "ui/kit/HelpLinks.h"

#include <climits>
#include <csignal>
#include <cstdlib>
#include <map>
#include <fcntl.h>
#include <pthread.h>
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

/** Puts a stub `xdg-open` first on PATH for its lifetime; by default the stub notes each target it
    is given. Another script body may be given: it finds its folder in $folder and the log in $log. */
class StubOpener
{
public:
    explicit StubOpener (const juce::String& body = "echo \"$1\" >> \"$log\"\n")
    {
        folder.createDirectory();
        const auto stub = getStub();
        stub.replaceWithText ("#!/bin/sh\nfolder='" + folder.getFullPathName() + "'\nlog='" + log.getFullPathName() + "'\n" + body,
                              false, false, "\n");
        stub.setExecutePermission (true);
        ::setenv ("PATH", (folder.getFullPathName() + ":" + previousPath).toRawUTF8(), 1);
    }

    ~StubOpener()
    {
        ::setenv ("PATH", previousPath.toRawUTF8(), 1);
        folder.deleteRecursively();
        log.deleteFile();
    }

    juce::StringArray targets() const { return juce::StringArray::fromLines (log.loadFileAsString().trim()); }
    juce::File getStub() const { return folder.getChildFile ("xdg-open"); }
    juce::File getFolder() const { return folder; }

private:
    juce::TemporaryFile scratch;
    juce::File folder { scratch.getFile() };
    juce::File log { folder.getSiblingFile (folder.getFileName() + ".log") };
    juce::String previousPath { juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/bin:/bin") };
};

/** Threads of this process. */
int threadCount()
{
    int count = 0;

    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc/self/task"), false, "*", juce::File::findDirectories))
    {
        juce::ignoreUnused (entry);
        ++count;
    }

    return count;
}

/** The parent's process id of a process, from "pid (command) state ppid ..."; 0 when gone. */
int parentOf (int pid)
{
    const auto stat = juce::File ("/proc/" + juce::String (pid) + "/stat").loadFileAsString();
    const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false).trim(), " ", {});
    return fields.size() >= 2 ? fields[1].getIntValue() : 0;
}

/** Sets a signal's action for its lifetime. */
struct ScopedSignalAction
{
    ScopedSignalAction (int signalToSet, void (*handler) (int)) : signalNumber (signalToSet)
    {
        struct sigaction action {};
        action.sa_handler = handler;
        ::sigemptyset (&action.sa_mask);
        ::sigaction (signalNumber, &action, &previous);
    }

    ~ScopedSignalAction() { ::sigaction (signalNumber, &previous, nullptr); }

    int signalNumber;
    struct sigaction previous {};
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

TEST (DesktopLauncher, RunningOpenersHoldNoThreadAndAreNoChildrenOfTheHostAlsoWhereItIgnoresSigchld)
{
    // A waiting thread or a child left to wait for would have to outlive a plug-in the host may
    // unload while the opener still runs.
    for (const auto ignoreChildren : { false, true })
    {
        SCOPED_TRACE (ignoreChildren ? "SIGCHLD ignored" : "SIGCHLD as by default");
        const ScopedSignalAction childAction (SIGCHLD, ignoreChildren ? SIG_IGN : SIG_DFL);
        const auto threadsBefore = threadCount();

        // Each stub notes its process id, then waits until it is let go.
        StubOpener opener ("echo $$ >> \"$log\"\nwhile [ ! -e \"$folder/go\" ]; do sleep 0.02; done\n");
        const juce::StringArray links { zelvar::HelpLinks::forumUrl, zelvar::HelpLinks::tutorialsUrl, zelvar::HelpLinks::forumUrl };

        for (const auto& link : links)
            ASSERT_TRUE (zelvar::openWebLink (link));

        ASSERT_TRUE (ZelvarTest::pumpUntil ([&] { return opener.targets().size() == links.size(); }, 5000));

        for (const auto& line : opener.targets())
        {
            const auto openerPid = line.getIntValue();
            ASSERT_GT (openerPid, 0);
            EXPECT_NE (parentOf (openerPid), static_cast<int> (::getpid())) << "opener " << openerPid << " is a child of the host's";
        }

        EXPECT_EQ (threadCount(), threadsBefore) << "no thread waits for the openers";

        ASSERT_TRUE (opener.getFolder().getChildFile ("go").create());
        ZelvarTest::pumpFor (300);
        EXPECT_TRUE (zombieChildren().isEmpty()) << zombieChildren().joinIntoString (", ");
    }
}

TEST (DesktopLauncher, OpenerGetsNoSignalMaskNoIgnoredSignalNoDescriptorOfTheHostAndASessionOfItsOwn)
{
    // What the host may have: a signal blocked on the thread that opens the link, one ignored,
    // and a descriptor it did not mark close-on-exec.
    sigset_t blocked, previousMask;
    ::sigemptyset (&blocked);
    ::sigaddset (&blocked, SIGUSR1);
    ::pthread_sigmask (SIG_BLOCK, &blocked, &previousMask);
    const ScopedSignalAction ignored (SIGUSR2, SIG_IGN);

    // The stub notes its process id and becomes a program that only waits, with the very signal
    // state and descriptors the opener was started with (the shell's own script descriptor
    // closes on exec): this test reads them from outside.
    StubOpener opener ("echo $$ > \"$log\"\nexec sleep 30\n");
    const auto hostFile = opener.getFolder().getChildFile ("host's own");
    ASSERT_TRUE (hostFile.create());
    const auto hostDescriptor = ::open (hostFile.getFullPathName().toRawUTF8(), O_RDONLY);
    ASSERT_GE (hostDescriptor, 0);

    const auto launched = zelvar::openWebLink (zelvar::HelpLinks::forumUrl);
    ::pthread_sigmask (SIG_SETMASK, &previousMask, nullptr);
    ::close (hostDescriptor);
    ASSERT_TRUE (launched);

    int pid = 0;
    const auto process = [&] { return juce::File ("/proc/" + juce::String (pid)); };
    ASSERT_TRUE (ZelvarTest::pumpUntil ([&]
    {
        pid = opener.targets()[0].getIntValue();
        return pid > 0 && process().getChildFile ("comm").loadFileAsString().trim() == "sleep";
    }, 5000));

    const auto readDescriptors = [&]
    {
        std::map<int, juce::String> found;

        for (const auto& entry : juce::RangedDirectoryIterator (process().getChildFile ("fd"), false, "*", juce::File::findFilesAndDirectories))
        {
            char target[PATH_MAX] {};
            const auto length = ::readlink (entry.getFile().getFullPathName().toRawUTF8(), target, sizeof (target) - 1);
            found[entry.getFile().getFileName().getIntValue()] = length > 0 ? juce::String::fromUTF8 (target, (int) length) : "?";
        }

        return found;
    };

    // The program's name changes at exec, before the dynamic loader has opened and closed its
    // libraries on descriptor 3: what it inherited shows once it has settled into its wait.
    const std::map<int, juce::String> onlyNullStreams { { 0, "/dev/null" }, { 1, "/dev/null" }, { 2, "/dev/null" } };
    std::map<int, juce::String> descriptors;
    ZelvarTest::pumpUntil ([&] { descriptors = readDescriptors(); return descriptors == onlyNullStreams; }, 2000);

    juce::StringPairArray status;

    for (const auto& line : juce::StringArray::fromLines (process().getChildFile ("status").loadFileAsString()))
        status.set (line.upToFirstOccurrenceOf (":", false, false), line.fromFirstOccurrenceOf (":", false, false).trim());

    // "pid (command) state ppid pgrp session ...".
    const auto stat = juce::StringArray::fromTokens (process().getChildFile ("stat").loadFileAsString().fromLastOccurrenceOf (")", false, false).trim(), " ", {});

    ::kill (pid, SIGTERM);

    EXPECT_EQ (descriptors, onlyNullStreams) << "/dev/null as its standard streams, and no other descriptor";

    ASSERT_TRUE (status.containsKey ("SigBlk"));
    EXPECT_EQ (status["SigBlk"], "0000000000000000") << "no signal blocked";

    EXPECT_EQ (status["SigIgn"], "0000000000000000") << "no signal ignored, glibc's own two (32 and 33) neither";

    ASSERT_GE (stat.size(), 4);
    EXPECT_EQ (stat[3].getIntValue(), pid) << "it leads a session of its own";
    EXPECT_EQ (stat[2].getIntValue(), pid) << "and a process group of its own";

    EXPECT_TRUE (ZelvarTest::pumpUntil ([] { return zombieChildren().isEmpty(); }, 5000)) << zombieChildren().joinIntoString (", ");
}
