#pragma once

// A plain VST 2.4 host's side: the module loaded with dlopen, one instance driven through its
// dispatcher.

#include <pluginterfaces/fst/fst.h>

#include <dlfcn.h>
#include <string>
#include <vector>

namespace ZelvarHostTest
{
using PluginEntry = AEffect* (*) (audioMasterCallback);

/** A host that answers only the version question. */
inline VstIntPtr plainHostCallback (AEffect*, int opcode, int, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

/** The module stays loaded for the whole run: JUCE keeps a message thread and singletons alive
    inside it, and unloading a JUCE module while they wind down is a crash hosts avoid as well.
*/
inline PluginEntry loadEntry (std::string& error)
{
    static void* const handle = ::dlopen (ZELVAR_VST2_MODULE, RTLD_NOW | RTLD_LOCAL);

    if (handle == nullptr)
    {
        const auto* message = ::dlerror();
        error = message != nullptr ? message : "dlopen failed";
        return nullptr;
    }

    auto* symbol = ::dlsym (handle, "VSTPluginMain");

    if (symbol == nullptr)
    {
        error = "no VSTPluginMain in " ZELVAR_VST2_MODULE;
        return nullptr;
    }

    return reinterpret_cast<PluginEntry> (symbol);
}

/** One plug-in instance, closed (and so deleted by the plug-in) when this goes away. */
class Vst2Effect
{
public:
    explicit Vst2Effect (audioMasterCallback callback = plainHostCallback)
    {
        std::string error;
        auto* entry = loadEntry (error);

        if (entry == nullptr)
        {
            loadError = error;
            return;
        }

        effect = entry (callback);

        if (effect == nullptr)
            loadError = "VSTPluginMain returned no effect";
    }

    ~Vst2Effect()
    {
        if (effect != nullptr)
        {
            if (resumed)
                dispatch (effMainsChanged, 0, 0);

            dispatch (effClose);
        }
    }

    Vst2Effect (const Vst2Effect&) = delete;
    Vst2Effect& operator= (const Vst2Effect&) = delete;

    VstIntPtr dispatch (int opcode, int index = 0, VstIntPtr value = 0, void* pointer = nullptr, float option = 0.0f)
    {
        return effect->dispatcher (effect, opcode, index, value, pointer, option);
    }

    std::string dispatchForText (int opcode, int index = 0)
    {
        // Larger than any text the plug-in may write (parameter names take up to 33 bytes).
        std::vector<char> text (256, '\0');
        dispatch (opcode, index, 0, text.data());
        return text.data();
    }

    void start (double sampleRate, int blockSize)
    {
        dispatch (effOpen);
        dispatch (effSetSampleRate, 0, 0, nullptr, static_cast<float> (sampleRate));
        dispatch (effSetBlockSize, 0, blockSize);
        dispatch (effMainsChanged, 0, 1);
        resumed = true;
    }

    std::vector<char> getChunk (int index)
    {
        void* data = nullptr;
        const auto size = dispatch (effGetChunk, index, 0, &data);

        if (size <= 0 || data == nullptr)
            return {};

        const auto* bytes = static_cast<const char*> (data);
        return { bytes, bytes + size };
    }

    void setChunk (int index, std::vector<char> chunk)
    {
        dispatch (effSetChunk, index, static_cast<VstIntPtr> (chunk.size()), chunk.data());
    }

    AEffect* effect = nullptr;
    std::string loadError;
    bool resumed = false;
};

} // namespace ZelvarHostTest

#define ZELVAR_REQUIRE_EFFECT(instance) \
 ASSERT_NE ((instance).effect, nullptr) << (instance).loadError
