// GuipluginAudioProcessor: the embedded valve models, the slot the switches choose and that
// slot's level correction.

#include "GuipluginAudioProcessor.h"

#include <nlohmann/json.hpp>

#if __has_include(<BinaryData.h>)
 #include <BinaryData.h>
 #define DROMLITH_HAS_BINARY_DATA 1
#endif

//==============================================================================
void GuipluginAudioProcessor::loadModels()
{
    // Slot k holds text k; each text is parsed once and loaded into both banks.
    static constexpr const char* resourceNames[] = { "A_96_json", "B_96_json", "C_96_json",
                                                     "D_96_json", "E_96_json", "F_96_json" };

    for (size_t slot = 0; slot < std::size (resourceNames); ++slot)
    {
        const char* data = nullptr;
        int size = 0;

       #if DROMLITH_HAS_BINARY_DATA
        data = BinaryData::getNamedResource (resourceNames[slot], size);
       #endif

        // A build without the model texts leaves the slots empty: they pass audio through.
        if (data == nullptr)
            continue;

        const auto document = nlohmann::json::parse (data, data + size, nullptr, true, false);
        modelsLeft[slot].loadFromDocument (document);
        modelsRight[slot].loadFromDocument (document);
    }
}

int GuipluginAudioProcessor::slotForSwitches (bool typeT, bool typeP1, bool typeP2, bool overDrive) noexcept
{
    const int type = typeT ? 0 : typeP1 ? 1 : typeP2 ? 2 : -1;

    if (type < 0)
        return -1;

    return (overDrive ? 0 : 3) + type;
}

int GuipluginAudioProcessor::slotForCurrentParameters() const noexcept
{
    auto isOn = [] (const std::atomic<float>* parameter) { return parameter->load() != 0.0f; };
    return slotForSwitches (isOn (typeTbuttonParam), isOn (typeP1buttonParam), isOn (typeP2buttonParam),
                            isOn (overDriveButtonParam));
}

float GuipluginAudioProcessor::compensationOffsetForSlot (int slot) noexcept
{
    // Level of each model's output relative to its input, in dB, measured on the trained models.
    static constexpr float offsets[] = { -7.19947f, -1.56571f, -1.21342f, 3.90815f, 4.9026f, 5.32681f };

    return juce::isPositiveAndBelow (slot, (int) std::size (offsets)) ? offsets[slot] : 0.0f;
}

float GuipluginAudioProcessor::compensationGainForSlot (int slot) noexcept
{
    return juce::Decibels::decibelsToGain (1.0f - compensationOffsetForSlot (slot));
}
