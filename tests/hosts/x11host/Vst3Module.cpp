/*
 * Loads a VST3 bundle's shared library and runs ModuleEntry. From the factory it creates the first
 * audio-effect class as a component and initialises it with the host application, then does the
 * same for the edit controller the component names. Finally it connects the two both ways through
 * IConnectionPoint. A failing step records a message through fail and returns, leaving the later
 * members null. The destructor undoes the steps in reverse, each guarded by its own member, so a
 * partly built module is torn down only as far as it got.
 */
#include "tests/hosts/x11host/Vst3Module.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>

#include <cstring>
#include <dlfcn.h>

namespace ZelvarX11Host
{
using namespace Steinberg;

namespace
{
std::string moduleInBundle (const std::string& bundlePath)
{
    // The search for the last slash starts before the final character, so a trailing slash is
    // skipped. For "/p/X.vst3/" the name is "X.vst3/", whose slash is dropped below. A path of one
    // character or less is searched whole.
    const auto slash = bundlePath.find_last_of ('/', bundlePath.size() > 1 ? bundlePath.size() - 2 : std::string::npos);
    auto name = bundlePath.substr (slash == std::string::npos ? 0 : slash + 1);

    if (! name.empty() && name.back() == '/')
        name.pop_back();

    // Without ".vst3" in the name, rfind gives npos and substr keeps the whole name.
    const auto dot = name.rfind (".vst3");
    return bundlePath + "/Contents/x86_64-linux/" + name.substr (0, dot) + ".so";
}

template <typename Function>
Function symbol (void* library, const char* name)
{
    return reinterpret_cast<Function> (dlsym (library, name));
}
} // namespace

tresult PLUGIN_API Vst3Module::HostApplication::getName (Vst::String128 name)
{
    const char* hostName = "Zelvar X11 Host";
    std::size_t i = 0;

    // At most 127 characters are copied, each widened to TChar. The terminator goes at the index
    // reached, so the 128-unit String128 always holds it.
    for (; hostName[i] != 0 && i < 127; ++i)
        name[i] = static_cast<Vst::TChar> (hostName[i]);

    name[i] = 0;
    return kResultOk;
}

// The host makes no objects for the plug-in, so every request is refused with a null result.
tresult PLUGIN_API Vst3Module::HostApplication::createInstance (TUID, TUID, void** object)
{
    *object = nullptr;
    return kResultFalse;
}

// Hands out this without counting, matching addRef and release that return 1. hostApplication
// lives as long as the module.
tresult PLUGIN_API Vst3Module::HostApplication::queryInterface (const TUID interfaceId, void** object)
{
    if (FUnknownPrivate::iidEqual (interfaceId, FUnknown_iid) || FUnknownPrivate::iidEqual (interfaceId, Vst::IHostApplication_iid))
    {
        *object = this;
        return kResultOk;
    }

    *object = nullptr;
    return kNoInterface;
}

Vst3Module::Vst3Module (const std::string& bundlePath)
{
    const auto modulePath = moduleInBundle (bundlePath);
    library = dlopen (modulePath.c_str(), RTLD_NOW | RTLD_LOCAL);

    if (library == nullptr)
    {
        const auto* message = dlerror();
        fail (message != nullptr ? message : "cannot load " + modulePath);
        return;
    }

    const auto moduleEntry = symbol<bool (*) (void*)> (library, "ModuleEntry");
    const auto getFactory = symbol<IPluginFactory* (*)()> (library, "GetPluginFactory");

    // ModuleEntry gets the library handle and must return true. entered is set only after that, so
    // ModuleExit runs only for a module that was entered.
    if (moduleEntry == nullptr || getFactory == nullptr || ! moduleEntry (library))
    {
        fail ("no VST3 entry points in " + modulePath);
        return;
    }

    entered = true;
    factory = getFactory();

    if (factory == nullptr)
    {
        fail ("GetPluginFactory returned nothing");
        return;
    }

    // The loop stops as soon as component is set, taking the first class in the audio-effect
    // category. createInstance's result is judged only by whether component is null.
    for (int32 i = 0; i < factory->countClasses() && component == nullptr; ++i)
    {
        PClassInfo info;

        if (factory->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
            factory->createInstance (info.cid, Vst::IComponent_iid, reinterpret_cast<void**> (&component));
    }

    if (component == nullptr || component->initialize (&hostApplication) != kResultOk)
    {
        fail ("the factory made no audio effect");
        return;
    }

    TUID controllerId {};

    if (component->getControllerClassId (controllerId) != kResultOk
        || factory->createInstance (controllerId, Vst::IEditController_iid, reinterpret_cast<void**> (&controller)) != kResultOk
        || controller == nullptr)
    {
        fail ("the factory made no edit controller");
        return;
    }

    if (controller->initialize (&hostApplication) != kResultOk)
    {
        fail ("the edit controller did not initialise");
        return;
    }

    // Each successful queryInterface adds a reference, which the destructor releases.
    component->queryInterface (Vst::IConnectionPoint_iid, reinterpret_cast<void**> (&componentPoint));
    controller->queryInterface (Vst::IConnectionPoint_iid, reinterpret_cast<void**> (&controllerPoint));

    if (componentPoint == nullptr || controllerPoint == nullptr)
    {
        fail ("the component and the controller cannot be connected");
        return;
    }

    // Each point is connected to the other, so messages can pass both ways.
    componentPoint->connect (controllerPoint);
    controllerPoint->connect (componentPoint);
}

Vst3Module::~Vst3Module()
{
    // Disconnection comes first, before the points are released and the objects terminated, in
    // reverse of construction.
    if (componentPoint != nullptr && controllerPoint != nullptr)
    {
        componentPoint->disconnect (controllerPoint);
        controllerPoint->disconnect (componentPoint);
    }

    for (FUnknown* point : { static_cast<FUnknown*> (componentPoint), static_cast<FUnknown*> (controllerPoint) })
        if (point != nullptr)
            point->release();

    if (controller != nullptr)
    {
        controller->terminate();
        controller->release();
    }

    if (component != nullptr)
    {
        component->terminate();
        component->release();
    }

    if (factory != nullptr)
        factory->release();

    // ModuleExit runs after every object from the factory has been released, and before dlclose
    // unmaps its code.
    if (entered)
        if (const auto moduleExit = symbol<bool (*)()> (library, "ModuleExit"))
            moduleExit();

    if (library != nullptr)
        dlclose (library);
}

IPlugView* Vst3Module::createEditorView() const
{
    // Each call creates a new view, and the caller holds its reference and must release it.
    return controller != nullptr ? controller->createView (Vst::ViewType::kEditor) : nullptr;
}
} // namespace ZelvarX11Host
