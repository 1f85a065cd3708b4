#pragma once

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

/*  A host's side of the VST3 interfaces without JUCE's hosting in between: the component and the
    controller made from the module's factory and connected, the host's component handler that
    counts every call the plug-in makes on it, and the process calls with parameter queues of
    the host's own, whose output changes the host hands to the controller as hosts do. What the
    host "knows" of a parameter is the controller's value (getParamNormalized).
*/
namespace ZelvarHostTest
{
class Vst3ParameterQueue;

/** A host's parameter-change list for one process call. */
class Vst3ParameterChanges : public Steinberg::Vst::IParameterChanges
{
public:
    Vst3ParameterChanges();
    ~Vst3ParameterChanges();

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID interfaceId, void** object) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    Steinberg::int32 PLUGIN_API getParameterCount() override;
    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData (Steinberg::int32 index) override;
    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData (const Steinberg::Vst::ParamID& id, Steinberg::int32& index) override;

    void clear();

    /** The last value of each parameter in the list. */
    std::vector<std::pair<Steinberg::Vst::ParamID, double>> lastValues();

private:
    std::vector<std::unique_ptr<Vst3ParameterQueue>> queues;
    int used = 0;
};

/** Counts every call the plug-in makes on the host's component handler. */
class Vst3CountingHandler : public Steinberg::Vst::IComponentHandler, public Steinberg::Vst::IComponentHandler2
{
public:
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID interfaceId, void** object) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    Steinberg::tresult PLUGIN_API beginEdit (Steinberg::Vst::ParamID) override
    {
        ++beginEdits;
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API performEdit (Steinberg::Vst::ParamID, Steinberg::Vst::ParamValue) override
    {
        ++performEdits;
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API endEdit (Steinberg::Vst::ParamID) override
    {
        ++endEdits;
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API restartComponent (Steinberg::int32 flags) override;

    Steinberg::tresult PLUGIN_API setDirty (Steinberg::TBool) override
    {
        ++dirtyMarks;
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API requestOpenEditor (Steinberg::FIDString) override { return Steinberg::kResultFalse; }
    Steinberg::tresult PLUGIN_API startGroupEdit() override
    {
        ++beginEdits;
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API finishGroupEdit() override
    {
        ++endEdits;
        return Steinberg::kResultOk;
    }

    void reset();
    int edits() const { return performEdits + beginEdits + endEdits + dirtyMarks; }
    std::string describe() const;

    std::atomic<int> beginEdits { 0 }, performEdits { 0 }, endEdits { 0 }, restarts { 0 }, dirtyMarks { 0 }, restartFlags { 0 };
};

class Vst3BareHost
{
public:
    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 512;

    Vst3BareHost();
    ~Vst3BareHost();

    Vst3BareHost (const Vst3BareHost&) = delete;
    Vst3BareHost& operator= (const Vst3BareHost&) = delete;

    /** Empty when the plug-in loaded and is processing; the reason otherwise. */
    const std::string& getError() const noexcept { return error; }

    int getParameterCount() const { return static_cast<int> (parameterIds.size()); }
    Steinberg::Vst::ParamID getParameterId (int index) const { return parameterIds[static_cast<std::size_t> (index)]; }

    /** The host's view: the controller's values, in the plug-in's parameter order. */
    std::vector<double> knownValues() const;

    /** A host's automation of one parameter: the controller takes the value, and the next
        process call carries it to the processor. */
    void automate (int index, double normalisedValue);

    /** Process calls of silence for about the time given, in real time so that the plug-in's own
        message thread runs in between; output parameter changes go to the controller. */
    void processFor (int milliseconds);

    std::vector<char> getState();

    /** A host restore: the component's setState, then the controller's setComponentState with
        the same data. The restartComponent calls made inside setComponentState are the
        plug-in's answer to the host and are counted apart, in answersToSync. */
    void restore (const std::vector<char>& state);

    /** The controller synchronised from the processor's state, as a host does after a restore. */
    void syncControllerFromProcessor();

    Vst3CountingHandler handler;
    std::atomic<int> outputChanges { 0 };
    int answersToSync = 0;

private:
    void processBlock();
    void setComponentState (std::vector<char> state);

    std::string error;
    Steinberg::Vst::IComponent* component = nullptr;
    Steinberg::Vst::IAudioProcessor* processor = nullptr;
    Steinberg::Vst::IEditController* controller = nullptr;
    Steinberg::Vst::IConnectionPoint* componentConnection = nullptr;
    Steinberg::Vst::IConnectionPoint* controllerConnection = nullptr;
    std::vector<Steinberg::Vst::ParamID> parameterIds;
    Vst3ParameterChanges inputChanges, outputChangeList;
    std::mutex automationLock;
    std::vector<std::pair<Steinberg::Vst::ParamID, double>> pendingAutomation;
    std::vector<std::vector<float>> channels;
    bool processing = false;
};
} // namespace ZelvarHostTest
