#pragma once

// Model texts with seeded random weights in the shipped format, for tests and benchmarks that must
// not depend on the product's trained models.
#include <juce_core/juce_core.h>
#include <nlohmann/json.hpp>

#include <random>
#include <vector>

#if __has_include(<BinaryData.h>)
 #include <BinaryData.h>
#endif

namespace dromlith::test
{
/** A model text with "input_size" inputs and uniform weights in [-scale, scale] (PyTorch's own
    initialisation range for 40 units is about 0.158). */
inline nlohmann::json makeSyntheticModel (int inputSize, unsigned seed, float scale = 0.158f)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> uniform (-scale, scale);

    auto matrix = [&] (int rows, int columns)
    {
        std::vector<std::vector<float>> m ((size_t) rows, std::vector<float> ((size_t) columns));
        for (auto& row : m)
            for (auto& v : row)
                v = uniform (random);
        return m;
    };

    auto vector = [&] (int size)
    {
        std::vector<float> v ((size_t) size);
        for (auto& x : v)
            x = uniform (random);
        return v;
    };

    nlohmann::json document;
    document["model_data"] = { { "model", "SimpleRNN" }, { "input_size", inputSize }, { "skip", 1 },
                               { "output_size", 1 }, { "unit_type", "LSTM" }, { "num_layers", 1 },
                               { "hidden_size", 40 }, { "bias_fl", true } };

    auto& dict = document["state_dict"];
    dict["rec.weight_ih_l0"] = matrix (160, inputSize);
    dict["rec.weight_hh_l0"] = matrix (160, 40);
    dict["rec.bias_ih_l0"] = vector (160);
    dict["rec.bias_hh_l0"] = vector (160);
    dict["lin.weight"] = matrix (1, 40);
    dict["lin.bias"] = vector (1);
    return document;
}

inline juce::MemoryBlock toMemoryBlock (const nlohmann::json& document)
{
    const auto text = document.dump();
    return juce::MemoryBlock (text.data(), text.size());
}

/** A reproducible test signal: a few sines and some noise, peaking near the given level. */
inline std::vector<float> makeTestSignal (int numSamples, unsigned seed, float level = 0.8f)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> noise (-0.1f, 0.1f);
    std::vector<float> signal ((size_t) numSamples);

    for (int i = 0; i < numSamples; ++i)
    {
        const auto t = (double) i / 96000.0;
        signal[(size_t) i] = level * (float) (0.6 * std::sin (2.0 * juce::MathConstants<double>::pi * 110.0 * t)
                                              + 0.3 * std::sin (2.0 * juce::MathConstants<double>::pi * 1234.5 * t))
                             + noise (random);
    }

    return signal;
}

/** True when the build embeds the product's model texts (they are absent only while a build has
    no resources), so callers can tell shipped from synthetic models. */
inline bool modelTextsAreEmbedded()
{
   #if __has_include(<BinaryData.h>)
    int size = 0;
    return BinaryData::getNamedResource ("A_96_json", size) != nullptr;
   #else
    return false;
   #endif
}
} // namespace dromlith::test
