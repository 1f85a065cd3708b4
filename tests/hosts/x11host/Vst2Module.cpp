/*
 * Loads a VST 2.4 module with dlopen, makes one effect from its VSTPluginMain and drives the
 * editor through the effect's dispatcher. When loading or the entry point fails, the constructor
 * leaves effect null and records error. dispatch needs a non-null effect, so callers check
 * isLoaded first.
 */
#include "tests/hosts/x11host/Vst2Module.h"

#include <dlfcn.h>

namespace ZelvarX11Host
{
namespace
{
// Only the version query is answered, with 2400 for VST 2.4, and every other opcode gets 0.
VstIntPtr hostCallback (AEffect*, int opcode, int, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}
} // namespace

Vst2Module::Vst2Module (const std::string& modulePath)
{
    auto* library = dlopen (modulePath.c_str(), RTLD_NOW | RTLD_LOCAL);

    if (library == nullptr)
    {
        const auto* message = dlerror();
        error = message != nullptr ? message : "cannot load " + modulePath;
        return;
    }

    using PluginEntry = AEffect* (*) (audioMasterCallback);
    const auto entry = reinterpret_cast<PluginEntry> (dlsym (library, "VSTPluginMain"));
    effect = entry != nullptr ? entry (hostCallback) : nullptr;

    if (effect == nullptr)
    {
        error = "no effect from VSTPluginMain in " + modulePath;
        return;
    }

    // effOpen is sent once the effect exists, and the destructor's effClose pairs with it.
    dispatch (effOpen);
}

Vst2Module::~Vst2Module()
{
    if (effect != nullptr)
        dispatch (effClose);
}

bool Vst2Module::openEditor (unsigned long window)
{
    ERect* rect = nullptr;
    // The editor's rectangle is asked for before opening, as hosts do, but its value is not used.
    dispatch (effEditGetRect, 0, &rect);
    return dispatch (effEditOpen, 0, reinterpret_cast<void*> (window)) != 0;
}

void Vst2Module::idle()
{
    dispatch (effEditIdle);
}

void Vst2Module::closeEditor()
{
    dispatch (effEditClose);
}

// The index and option arguments are always 0.
VstIntPtr Vst2Module::dispatch (int opcode, VstIntPtr value, void* pointer)
{
    return effect->dispatcher (effect, opcode, 0, value, pointer, 0.0f);
}
} // namespace ZelvarX11Host
