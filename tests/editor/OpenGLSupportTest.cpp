/*
 * Checks that OpenGLSupport::isSoftwareRasteriser marks the Mesa software rasteriser names as
 * software, and that graphics processor names, an empty string and a null pointer all come back as
 * not software.
 */
#include "editor/OpenGLSupport.h"

#include <gtest/gtest.h>

TEST (OpenGLRenderers, MesasSoftwareRasterisersAreToldApartFromGraphicsProcessors)
{
    struct Case { const char* name; bool software; };
    const Case cases[] {
        { "llvmpipe (LLVM 15.0.6, 256 bits)", true },
        { "softpipe", true },
        { "Software Rasterizer", true },
        { "Mesa DRI swrast", true },
        { "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false },
        { "NVIDIA GeForce RTX 3060/PCIe/SSE2", false },
        { "AMD Radeon RX 6800 (navi21, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false },
        { "", false },
        { nullptr, false },
    };

    // A null name cannot be streamed, so the failure message prints a placeholder for that case
    // instead.
    for (const auto& testCase : cases)
        EXPECT_EQ (OpenGLSupport::isSoftwareRasteriser (testCase.name), testCase.software)
            << (testCase.name != nullptr ? testCase.name : "(no renderer)");
}
