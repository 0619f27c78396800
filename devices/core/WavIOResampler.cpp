/*
 * Keeps the installed converter factory in a function-local static, which is constructed on first
 * use, so installing one during static initialisation works too.
 */
#include "devices/core/WavIOResampler.h"

namespace {
TWavIOResamplerFactory &factory()
{
    static TWavIOResamplerFactory f;
    return f;
}
} // namespace

void SetWavIOResamplerFactory(TWavIOResamplerFactory Factory)
{
    factory() = std::move(Factory);
}

std::unique_ptr<TWavIOResampler> CreateWavIOResampler(int FromRate, int ToRate, bool Stereo)
{
    return factory() ? factory()(FromRate, ToRate, Stereo) : nullptr;
}
