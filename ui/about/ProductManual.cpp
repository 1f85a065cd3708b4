#include "ui/about/ProductManual.h"

#include "processor/PluginProcessor.h"
#include "ui/kit/HelpLinks.h"

#include <ZelvarAssets.h>

namespace zelvar
{
bool installManualWhenMissing (const juce::File& productFolder)
{
    const auto manual = productFolder.getChildFile (HelpLinks::manualFileName);

    if (manual.exists() || manual.isSymbolicLink())
        return manual.existsAsFile();

    if (! productFolder.createDirectory())
        return false;

    // Written beside its place and moved in, so no reader ever sees half a document.
    juce::TemporaryFile temporary (manual);

    if (! temporary.getFile().replaceWithData (ZelvarAssets::Zelvar_EQ_Manual_pdf,
                                               static_cast<size_t> (ZelvarAssets::Zelvar_EQ_Manual_pdfSize)))
        return false;

    return temporary.overwriteTargetFileWithTemporary();
}

bool installManualWhenMissing()
{
    return installManualWhenMissing (ZelvarEQAudioProcessor::getAppDataFolder());
}
} // namespace zelvar
