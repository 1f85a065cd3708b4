// Prints the plug-in state that the standalone program saved when it quit, one "key=value" line
// per state property and "param:<id>=<value>" per parameter, so scripts can check what a user's
// session left behind.
//
// Usage: zelvar_state_dump <standalone settings file>   (JUCE keeps it at ~/.config/Zelvar EQ.settings)

#include "processor/state/StateBlob.h"
#include "processor/state/StateKeys.h"

#include <iostream>

namespace
{
void printTree (const juce::ValueTree& tree, const juce::String& prefix)
{
    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto name = tree.getPropertyName (i);
        std::cout << prefix << name.toString() << "=" << tree[name].toString() << "\n";
    }
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "Usage: zelvar_state_dump <standalone settings file>\n";
        return 2;
    }

    const juce::File settingsFile (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const auto xml = juce::parseXML (settingsFile);

    if (xml == nullptr)
    {
        std::cerr << "Not a settings file: " << settingsFile.getFullPathName() << "\n";
        return 1;
    }

    juce::String encoded;

    for (auto* value : xml->getChildWithTagNameIterator ("VALUE"))
        if (value->getStringAttribute ("name") == "filterState")
            encoded = value->getStringAttribute ("val");

    juce::MemoryBlock blob;

    if (encoded.isEmpty() || ! blob.fromBase64Encoding (encoded))
    {
        std::cerr << "The settings file holds no plug-in state\n";
        return 1;
    }

    const auto tree = ZelvarEQ::StateBlob::parse (blob.getData(), blob.getSize());

    if (! tree.has_value())
    {
        std::cerr << "The saved plug-in state is not a well-formed state blob\n";
        return 1;
    }

    printTree (*tree, {});

    for (const auto& child : *tree)
        if (child.hasProperty (StateKeys::parameterId))
            std::cout << "param:" << child[StateKeys::parameterId].toString() << "=" << child[StateKeys::parameterValue].toString() << "\n";

    return 0;
}
