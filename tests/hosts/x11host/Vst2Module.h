#pragma once

#include <pluginterfaces/fst/fst.h>

#include <string>

namespace ZelvarX11Host
{
/** The VST 2.4 module loaded with dlopen and one effect made by its VSTPluginMain, as a plain
    Linux host does; the editor is opened into a window of the caller's. In the same process as
    the VST3 bundle it is a second copy of the plug-in, with JUCE and the X error shield of its
    own. The module stays loaded for the rest of the run (JUCE winds down threads of its own
    inside it).
*/
class Vst2Module
{
public:
    explicit Vst2Module (const std::string& modulePath);
    ~Vst2Module();

    bool isLoaded() const noexcept { return effect != nullptr; }
    const std::string& getError() const noexcept { return error; }

    bool openEditor (unsigned long window);
    void idle();
    void closeEditor();

    Vst2Module (const Vst2Module&) = delete;
    Vst2Module& operator= (const Vst2Module&) = delete;

private:
    VstIntPtr dispatch (int opcode, VstIntPtr value = 0, void* pointer = nullptr);

    AEffect* effect = nullptr;
    std::string error;
};
} // namespace ZelvarX11Host
