#pragma once

#include "tests/support/BareProcessor.h"
#include "processor/state/StateBlob.h"
#include "processor/state/StateKeys.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <ostream>

#include <sys/resource.h>

namespace juce
{
inline void PrintTo (const String& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
inline void PrintTo (const StringArray& names, std::ostream* os) { *os << "[" << names.joinIntoString (", ").toStdString() << "]"; }
inline void PrintTo (const File& file, std::ostream* os) { *os << file.getFullPathName().toStdString(); }
} // namespace juce

namespace ZelvarTest
{
/** A fresh, empty folder for one test, removed afterwards. It lies below ZELVAR_TEST_SCRATCH
    when the test runner sets it, otherwise in the temporary folder; the name is unique, so test
    processes running side by side never share one. */
class ScratchFolder
{
public:
    explicit ScratchFolder (const juce::String& purpose)
    {
        auto base = juce::File::getSpecialLocation (juce::File::tempDirectory);

        if (const char* scratch = std::getenv ("ZELVAR_TEST_SCRATCH"))
            base = juce::File (juce::CharPointer_UTF8 (scratch));

        base.createDirectory();
        folder = base.getNonexistentChildFile (purpose + "-" + juce::String (juce::Time::currentTimeMillis())
                                               + "-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()), {}, false);
        folder.createDirectory();
    }

    ~ScratchFolder() { folder.deleteRecursively(); }

    const juce::File& get() const noexcept { return folder; }
    juce::File operator/ (const juce::String& relativePath) const { return folder.getChildFile (relativePath); }

    ScratchFolder (const ScratchFolder&) = delete;
    ScratchFolder& operator= (const ScratchFolder&) = delete;

private:
    juce::File folder;
};

/** Points HOME and TMPDIR at folders inside a scratch folder while alive, so that JUCE's user
    application data and temporary folders (read from the environment on every call) are the
    test's own. */
class ScopedHome
{
public:
    explicit ScopedHome (const juce::File& root)
        : oldHome (read ("HOME")), oldTmp (read ("TMPDIR")), oldConfig (read ("XDG_CONFIG_HOME"))
    {
        const auto home = root.getChildFile ("home");
        const auto tmp = root.getChildFile ("tmp");
        home.createDirectory();
        tmp.createDirectory();
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
        setenv ("TMPDIR", tmp.getFullPathName().toRawUTF8(), 1);
    }

    ~ScopedHome()
    {
        restore ("HOME", oldHome);
        restore ("TMPDIR", oldTmp);
        restore ("XDG_CONFIG_HOME", oldConfig);
    }

    ScopedHome (const ScopedHome&) = delete;
    ScopedHome& operator= (const ScopedHome&) = delete;

private:
    static juce::String read (const char* name)
    {
        const char* value = std::getenv (name);
        return value == nullptr ? juce::String() : juce::String (juce::CharPointer_UTF8 (value));
    }

    static void restore (const char* name, const juce::String& value)
    {
        if (value.isEmpty())
            unsetenv (name);
        else
            setenv (name, value.toRawUTF8(), 1);
    }

    juce::String oldHome, oldTmp, oldConfig;
};

/** Runs the message loop in short slices until the condition holds or the time is up; returns
    whether it held. */
inline bool pumpUntil (const std::function<bool()>& condition, int timeoutMs = 5000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }

    return true;
}

/** Runs the message loop for a fixed time, to let posted calls arrive. */
inline void pumpFor (int ms)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;

    while (juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
}

/** The tree a file holds, read with JUCE's own reader (invalid when there is none). */
inline juce::ValueTree readTreeFile (const juce::File& file)
{
    juce::MemoryBlock data;

    if (! file.loadFileAsData (data) || data.getSize() == 0)
        return {};

    return juce::ValueTree::readFromData (data.getData(), data.getSize());
}

inline bool writeTreeFile (const juce::File& file, const juce::ValueTree& tree)
{
    juce::MemoryOutputStream stream;
    tree.writeToStream (stream);
    return file.replaceWithData (stream.getData(), stream.getDataSize());
}

/** A full disk for this process while it lives: no file may grow past a few bytes. The limit
    binds every user, root included, where file permissions do not; a write past it fails
    (EFBIG) instead of raising SIGXFSZ, which is ignored meanwhile. */
class ScopedFullDisk
{
public:
    explicit ScopedFullDisk (rlim_t bytes)
    {
        getrlimit (RLIMIT_FSIZE, &saved);
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        const rlimit limit { bytes, saved.rlim_max };
        applied = setrlimit (RLIMIT_FSIZE, &limit) == 0;
    }

    ~ScopedFullDisk()
    {
        setrlimit (RLIMIT_FSIZE, &saved);
        std::signal (SIGXFSZ, previousHandler);
    }

    bool wasApplied() const { return applied; }

private:
    rlimit saved {};
    void (*previousHandler) (int) = nullptr;
    bool applied = false;

    JUCE_DECLARE_NON_COPYABLE (ScopedFullDisk)
};
/** A small processor with a state tree of type "ZELVAR_EQ" and two parameters, standing in for
    the plug-in's processor where only its state calls matter. Its restore takes only
    well-formed blobs, as the plug-in's does, and notes whether a preset load was running. */
class StateTestProcessor : public ZelvarTest::BareProcessor
{
public:
    StateTestProcessor()
        : state (*this, nullptr, StateKeys::treeType, createLayout())
    {
    }

    void setGain (float plainValue)
    {
        auto* parameter = state.getParameter ("gain");
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    float getGain() const { return state.getRawParameterValue ("gain")->load(); }

    void getStateInformation (juce::MemoryBlock& destData) override
    {
        ++numSaves;
        const auto tree = state.copyState();
        destData = ZelvarEQ::StateBlob::toBlob (tree);
    }

    void setStateInformation (const void* data, int sizeInBytes) override
    {
        ++numRestores;
        restoreWasPresetLoad = loadingQuery != nullptr && loadingQuery();

        if (auto tree = ZelvarEQ::StateBlob::parse (data, (size_t) sizeInBytes))
            state.replaceState (*tree);
    }

    juce::AudioProcessorValueTreeState state;
    std::function<bool()> loadingQuery;
    bool restoreWasPresetLoad = false;
    int numSaves = 0;
    int numRestores = 0;

    const juce::String getName() const override { return "StateTestProcessor"; }

private:
    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "gain", 1 }, "Gain", 0.0f, 1.0f, 0.5f));
        layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "flag", 1 }, "Flag", false));
        return layout;
    }
};
} // namespace ZelvarTest
