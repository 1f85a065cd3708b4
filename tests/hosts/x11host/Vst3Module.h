#pragma once

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstmessage.h>

#include <string>

namespace ZelvarX11Host
{
/** A VST3 bundle loaded as a Linux host loads it (dlopen, ModuleEntry, GetPluginFactory), with
    one instance of its audio effect: the component and its edit controller, connected to each
    other. The view is made and attached by the caller.
*/
class Vst3Module
{
public:
    explicit Vst3Module (const std::string& bundlePath);

    /** Releases the instance and the factory (the plug-in shuts JUCE down then), calls
        ModuleExit and unloads the module. */
    ~Vst3Module();

    bool isLoaded() const noexcept { return controller != nullptr; }
    const std::string& getError() const noexcept { return error; }

    /** The editor's view, not yet attached; null when the plug-in made none. */
    Steinberg::IPlugView* createEditorView() const;

    Vst3Module (const Vst3Module&) = delete;
    Vst3Module& operator= (const Vst3Module&) = delete;

private:
    struct HostApplication : public Steinberg::Vst::IHostApplication
    {
        Steinberg::tresult PLUGIN_API getName (Steinberg::Vst::String128 name) override;
        Steinberg::tresult PLUGIN_API createInstance (Steinberg::TUID, Steinberg::TUID, void** object) override;
        Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID interfaceId, void** object) override;
        Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
        Steinberg::uint32 PLUGIN_API release() override { return 1; }
    };

    void fail (const std::string& message) { error = message; }

    HostApplication hostApplication;
    void* library = nullptr;
    bool entered = false;
    Steinberg::IPluginFactory* factory = nullptr;
    Steinberg::Vst::IComponent* component = nullptr;
    Steinberg::Vst::IEditController* controller = nullptr;
    Steinberg::Vst::IConnectionPoint* componentPoint = nullptr;
    Steinberg::Vst::IConnectionPoint* controllerPoint = nullptr;
    std::string error;
};
} // namespace ZelvarX11Host
