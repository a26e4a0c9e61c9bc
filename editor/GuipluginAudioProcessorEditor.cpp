/*
 * Builds the plugin window: knobs, toggles and preset controls are tied to the processor's
 * parameter tree through attachments and laid out in fixed design coordinates, which one transform
 * scales to the window size. The window size is kept as a ratio in the common settings. Skin
 * images come from a shared decoder: whatever its cache holds at construction is used at once, and
 * the rest is listed in awaitedImages. requestSkin asks for that list when the editor first shows,
 * and skinImageArrived routes each result to a plain image, a film strip or a knob look. Save,
 * delete and about run modal dialogs, and SafePointer checks keep the editor from being used after
 * the host closes it.
 */
#include "GuipluginAudioProcessorEditor.h"

#include "editor/ShowModernDialog.h"
#include "processor/GuipluginAudioProcessor.h"
#include "processor/ParameterIds.h"
#include "processor/PresetFileAccess.h"
#include "processor/ProcessorPresetManager.h"

#include <BinaryData.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unistd.h>

namespace
{
// Number of frames passed to setImage for both the valve strip and the VU strip.
constexpr std::uint64_t stripFrames = 64;

/** The dialog that tells the user a typed name cannot be used; nothing was saved. */
DialogOptions forRefusedPresetName()
{
    // Also serves as the template for forFailedSave and forFailedDelete, which keep its single OK
    // button and warning icon.
    DialogOptions options;
    options.title = "Save Preset";
    options.message = "A preset name cannot contain \"/\" or \"\\\", start with \"~\", or be \".\" or \"..\". "
                      "Nothing was saved.";
    options.primaryButtonText = "OK";
    options.secondaryButtonText = {};
    options.iconType = DialogIconType::warning;
    options.showIcon = true;
    return options;
}

/** Why a file in folder could not be made or removed, when the folder tells; empty otherwise. */
juce::String reasonFolderUnwritable (const juce::File& folder)
{
    // Asked of the system itself: the framework counts root as always allowed, yet an immutable
    // folder or a read-only file system stops root too.
    if (::access (PresetFileAccess::nativePath (folder).c_str(), W_OK) != 0)
        return "The folder \"" + PresetFileAccess::displayName (folder.getFileName()) + "\" cannot be written to.";

    // An empty reason lets the callers leave the message at its generic first sentence.
    return {};
}

/** Why a preset file could not be written, when it can be told; empty otherwise. */
juce::String reasonSaveFailed (const juce::File& folder, const juce::String& fileName)
{
    // Linux file systems take names of at most 255 bytes.
    if (fileName.getNumBytesAsUTF8() > 255)
        return "The name is too long.";

    // Reached only for names of 255 bytes or fewer; a path that exists but is not a directory gets
    // the same message as a folder that is missing.
    if (! folder.isDirectory())
        return "The folder \"" + folder.getFileName() + "\" could not be made.";

    // The folder exists, so the last cause checked is write permission; when that is granted too,
    // the reason stays empty.
    return reasonFolderUnwritable (folder);
}

/** The dialog that tells the user a preset file could not be written; nothing else changed. */
DialogOptions forFailedSave (const juce::String& reason)
{
    // Copies the refused-name dialog and replaces only the message; a non-empty reason is added
    // after one space, and an empty reason adds nothing.
    auto options = forRefusedPresetName();
    options.message = "The preset could not be saved." + (reason.isEmpty() ? juce::String() : " " + reason);
    return options;
}

/** The dialog that tells the user the preset file is still there; nothing changed. */
DialogOptions forFailedDelete (const juce::String& reason)
{
    // Same shape as forFailedSave, with its own title.
    auto options = forRefusedPresetName();
    options.title = "Delete Preset";
    options.message = "The preset could not be deleted." + (reason.isEmpty() ? juce::String() : " " + reason);
    return options;
}

// Primary button opens the product page in showAboutBox; the secondary button only closes the box.
DialogOptions forAboutBox()
{
    DialogOptions options;
    options.title = "About Dromlith3";
    options.message = "Dromlith3 version 1.0 by Brenvik.\n"
                      "Valve stages modelled by neural networks.\n"
                      "Made by the Brenvik team.";
    options.primaryButtonText = "Visit Website";
    options.secondaryButtonText = "OK";
    options.iconType = DialogIconType::information;
    options.showIcon = true;
    return options;
}
} // namespace

//==============================================================================
GuipluginAudioProcessorEditor::GuipluginAudioProcessorEditor (GuipluginAudioProcessor& p)
    : juce::AudioProcessorEditor (p),
      audioProcessor (p),
      valveFilmStrip (&p.meterLevel, 1.0f),
      vuFilmStrip (&p.meterLevel, 1.0f)
{
    // Only what the image cache holds now; requestSkin brings the rest once the window shows.
    const auto valveStrip = SkinImageDecoder::findCached (BinaryData::valve_ani_png);
    // findCached only looks in the cache; an invalid image here means the strip still has to be
    // decoded and is added to awaitedImages further down.
    const auto vuStrip = SkinImageDecoder::findCached (BinaryData::VU_right_png);

    // The tooltip look is told about the window so that it can draw for that window.
    tooltipWindow.setMillisecondsBeforeTipAppears (1000);
    tooltipWindow.setLookAndFeel (&modernTooltipLookAndFeel);
    modernTooltipLookAndFeel.setTooltipWindow (&tooltipWindow);

    infoButton.setLookAndFeel (&websiteButtonLookAndFeel);
    infoButton.setTooltip ("Info");
    infoButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    infoButton.onClick = [this] { onInfoClicked(); };
    addAndMakeVisible (infoButton);

    // The selector reports preset changes back through onPresetChanged; overlayParent lets its
    // drop-down overlay attach to this editor.
    presetSelector = std::make_unique<ModernPresetSelectorWrapper> (audioProcessor.getPresetManager(),
                                                                    [this] { onPresetChanged(); });
    presetSelector->getSelector().overlayParent = this;
    addAndMakeVisible (*presetSelector);

    // The two large knobs are plain sliders and the five small ones are popup sliders. Each takes
    // one of the film-strip looks, and the four trims and filters share look G.
    setupLargeKnob (driveKnob, "driveKnob", &customLookAndFeel2A);
    setupLargeKnob (outputKnob, "outputKnob", &customLookAndFeel2C);
    setupSmallKnob (inputTrimKnob, &customLookAndFeel2G, " dB");
    setupSmallKnob (outputTrimKnob, &customLookAndFeel2G, " dB");
    setupSmallKnob (mixKnob, &customLookAndFeel2B, " %");
    setupSmallKnob (lowPassKnob, &customLookAndFeel2G, " Hz");
    setupSmallKnob (highPassKnob, &customLookAndFeel2G, " Hz");

    inputTrimKnob->setTooltip ("Input Trim");
    outputTrimKnob->setTooltip ("Output Trim");
    mixKnob->setTooltip ("Dry/Wet Mix");
    lowPassKnob->setTooltip ("Low Pass Filter");
    highPassKnob->setTooltip ("High Pass Filter");
    driveKnob->setTooltip ("Drive");
    outputKnob->setTooltip ("Output");

    // Order I, O, M, H, L matches knobLetterLabels by index, and resized places each index in
    // turn.
    const char* letters[] = { "I", "O", "M", "H", "L" };

    for (size_t i = 0; i < knobLetterLabels.size(); ++i)
    {
        auto& label = knobLetterLabels[i];
        label.setText (letters[i], juce::dontSendNotification);
        label.setJustificationType (juce::Justification::centred);
        label.setColour (juce::Label::textColourId, juce::Colour (0xffffffff));
        addAndMakeVisible (label);
    }

    saveButton.onClick = [this] { onSaveClicked(); };
    saveButton.setTooltip ("Save Preset");
    addAndMakeVisible (saveButton);

    deleteButton.onClick = [this] { onDeleteClicked(); };
    deleteButton.setTooltip ("Delete Preset");
    addAndMakeVisible (deleteButton);

    previousButton.onClick = [this] { onPreviousClicked(); };
    previousButton.setTooltip ("Last Preset");
    addAndMakeVisible (previousButton);

    nextButton.onClick = [this] { onNextClicked(); };
    nextButton.setTooltip ("Next Preset");
    addAndMakeVisible (nextButton);

    // A strip missing from the cache is remembered by its data pointer and size; skinImageArrived
    // later uses the pointer to match the decoded image back to this strip.
    if (valveStrip.isValid())
        valveFilmStrip.setImage (valveStrip, stripFrames);
    else
        awaitedImages.push_back ({ BinaryData::valve_ani_png, BinaryData::valve_ani_pngSize });

    addAndMakeVisible (valveFilmStrip);

    if (vuStrip.isValid())
        vuFilmStrip.setImage (vuStrip, stripFrames); // built but not shown
    else
        awaitedImages.push_back ({ BinaryData::VU_right_png, BinaryData::VU_right_pngSize });

    // A look built to wait for its strip contributes its own embedded data to the list. A look
    // that already holds its strip is skipped.
    for (auto* look : getKnobLooks())
        if (look->isAwaitingImage())
            awaitedImages.push_back ({ look->getResourceData(), look->getResourceSize() });

    // The background, toggle and logo images are filled straight from the cache. Any that are
    // missing become awaited.
    for (auto& image : getPlainImages())
    {
        *image.target = SkinImageDecoder::findCached (image.data);

        if (! image.target->isValid())
            awaitedImages.push_back ({ image.data, image.size });
    }

    // The radio group switches the other two type toggles off when one turns on, and
    // sendNotification lets their parameters follow.
    for (auto* toggle : { &typeTToggle, &typeP1Toggle, &typeP2Toggle })
    {
        toggle->setClickingTogglesState (true);
        toggle->setRadioGroupId (typeRadioGroupId, juce::sendNotification);
        addAndMakeVisible (*toggle);
    }

    overDriveToggle.setClickingTogglesState (true);
    addAndMakeVisible (overDriveToggle);

    linkToggle.setClickingTogglesState (true);
    addAndMakeVisible (linkToggle);

    ultraToggle.setClickingTogglesState (true);
    ultraToggle.setTooltip ("High Quality Mode");
    addAndMakeVisible (ultraToggle);

    powerToggle.setClickingTogglesState (true);
    powerToggle.setTooltip ("Power On/Off");
    addAndMakeVisible (powerToggle);

    // Installed before the attachments, so their first update already reaches them.
    linkToggle.onClick = [this] { onLinkClicked(); };
    typeTToggle.onClick = [this] { onTypeTClicked(); };
    typeP1Toggle.onClick = [this] { onTypeP1Clicked(); };
    typeP2Toggle.onClick = [this] { onTypeP2Clicked(); };

    // Attachments hold references to both the tree and the controls, so the destructor has to
    // reset them before those controls go.
    auto& tree = audioProcessor.getValueTreeState();

    overDriveAttachment = std::make_unique<ButtonAttachment> (tree, ParameterIds::overDriveButton, overDriveToggle);
    linkAttachment = std::make_unique<ButtonAttachment> (tree, ParameterIds::linkOnOfFButton, linkToggle);
    powerAttachment = std::make_unique<ButtonAttachment> (tree, ParameterIds::powerButton, powerToggle);
    ultraAttachment = std::make_unique<ButtonAttachment> (tree, ParameterIds::ultraButton, ultraToggle);
    // The three type toggles are bound together through one object rather than through three
    // button attachments.
    typeAttachments = std::make_unique<TypeToggleAttachments> (
        tree, std::vector<TypeToggleAttachments::Binding> { { ParameterIds::typeTbutton, typeTToggle },
                                                            { ParameterIds::typeP1button, typeP1Toggle },
                                                            { ParameterIds::typeP2button, typeP2Toggle } });

    // Skips a knob that was never made, leaving its attachment null.
    auto attachSlider = [&tree] (std::unique_ptr<SliderAttachment>& attachment, const char* id, juce::Slider* knob)
    {
        if (knob != nullptr)
            attachment = std::make_unique<SliderAttachment> (tree, id, *knob);
    };

    attachSlider (outputAttachment, ParameterIds::outputKnob, outputKnob.get());
    attachSlider (driveAttachment, ParameterIds::driveKnob, driveKnob.get());
    attachSlider (inputTrimAttachment, ParameterIds::intrimKnob, inputTrimKnob.get());
    attachSlider (outputTrimAttachment, ParameterIds::outtrimKnob, outputTrimKnob.get());
    attachSlider (mixAttachment, ParameterIds::drymixKnob, mixKnob.get());
    attachSlider (lowPassAttachment, ParameterIds::lpKnob, lowPassKnob.get());
    attachSlider (highPassAttachment, ParameterIds::hpKnob, highPassKnob.get());

    // The link follows only what the user does to the drive knob: a drive value pushed by the
    // host, by automation or by a preset load never moves the output knob.
    driveKnob->onDragStart = [this] { ++driveGesturesInProgress; };
    // jmax keeps the count from going below zero when a drag end comes without a matching start.
    driveKnob->onDragEnd = [this] { driveGesturesInProgress = juce::jmax (0, driveGesturesInProgress - 1); };
    driveKnob->onValueChange = [this] { onDriveValueChanged(); };

    // The constrainer limits user resizing to the design aspect ratio, between the minimum size
    // and the full design size.
    if (auto* sizeLimits = getConstrainer())
    {
        sizeLimits->setFixedAspectRatio ((double) designWidth / (double) designHeight);
        sizeLimits->setSizeLimits (minimumWidth, minimumHeight, designWidth, designHeight);
    }

    // A ratio read back from the settings goes through limitSizeRatio, so a damaged or
    // out-of-range entry cannot produce an unusable size.
    auto ratio = defaultSizeRatio;

    if (auto* settings = appProperties.getCommonSettings (true))
        ratio = settings->getDoubleValue ("sizeRatio", defaultSizeRatio);

    ratio = limitSizeRatio (ratio);

    setResizable (true, true);

    // Not through the constrainer: the stored size is used as it is (after the checks above).
    setSize (juce::jlimit (minimumWidth, designWidth, (int) (designWidth * ratio)), (int) (designHeight * ratio));

    // Shows the current preset as soon as the editor is built.
    if (presetSelector != nullptr)
        presetSelector->refresh();

    // Everything came from the cache: nothing to ask for.
    skinRequested = awaitedImages.empty();
}

// Teardown runs in dependency order. The decoder stops calling back first, then button and knob
// callbacks are cleared so nothing fires while members go. Attachments are reset before their
// controls and the selector, and look-and-feels are detached before the look objects are
// destroyed.
GuipluginAudioProcessorEditor::~GuipluginAudioProcessorEditor()
{
    // A strip that arrives after this editor has gone is not handed to it.
    if (auto* decoder = SkinImageDecoder::getInstanceIfExists())
        decoder->removeClient (*this);

    // Every button whose onClick was set, so no callback into this editor runs during destruction.
    for (auto* button : std::initializer_list<juce::Button*> { &infoButton, &saveButton, &deleteButton, &previousButton,
                                                               &nextButton, &overDriveToggle, &linkToggle, &typeTToggle,
                                                               &typeP1Toggle, &typeP2Toggle, &powerToggle, &ultraToggle })
        button->onClick = nullptr;

    if (driveKnob != nullptr)
    {
        driveKnob->onValueChange = nullptr;
        driveKnob->onDragStart = nullptr;
        driveKnob->onDragEnd = nullptr;
    }

    // Parameter bindings are dropped while the toggles and knobs they reference still exist.
    for (auto* attachment : { &overDriveAttachment, &linkAttachment, &powerAttachment, &ultraAttachment })
        attachment->reset();

    typeAttachments.reset();

    for (auto* attachment : { &outputAttachment, &driveAttachment, &inputTrimAttachment, &outputTrimAttachment,
                              &mixAttachment, &lowPassAttachment, &highPassAttachment })
        attachment->reset();

    // Closes an open drop-down while its overlay still has this editor as parent.
    presetSelector.reset();

    // Saves the final window size so the next editor opens at the same ratio.
    storeSizeRatio();

    tooltipWindow.setLookAndFeel (nullptr);
    infoButton.setLookAndFeel (nullptr);

    // The framework expects no component to still use a look-and-feel at the moment that look is
    // destroyed.
    for (auto* knob : std::initializer_list<juce::Slider*> { driveKnob.get(), outputKnob.get(), inputTrimKnob.get(),
                                                             outputTrimKnob.get(), mixKnob.get(), lowPassKnob.get(),
                                                             highPassKnob.get() })
        if (knob != nullptr)
            knob->setLookAndFeel (nullptr);

    // The processor is told last, once the editor has let go of everything it was bound to.
    audioProcessor.onEditorClosed();
}

//==============================================================================
double GuipluginAudioProcessorEditor::limitSizeRatio (double storedRatio)
{
    // NaN, infinity, zero and negatives fall back to the default ratio. Any other value is clamped
    // between minimumWidth/designWidth and 1.0, so a stored 1.7 becomes 1.0.
    if (! std::isfinite (storedRatio) || storedRatio <= 0.0)
        return defaultSizeRatio;

    return juce::jlimit ((double) minimumWidth / (double) designWidth, 1.0, storedRatio);
}

juce::Font GuipluginAudioProcessorEditor::getLabelFont() const
{
    // Uses the default typeface. The first lookup of it is expensive, which is why requestSkin
    // asks for this font only once the editor shows.
    return juce::Font (juce::Font::getDefaultTypefaceForFont (juce::Font()))
        .withHeight (40.0f)
        .boldened()
        .withExtraKerningFactor (0.06f);
}

// Large knobs are plain named sliders with vertical-drag rotary style and no text box. A null look
// leaves the default drawing.
void GuipluginAudioProcessorEditor::setupLargeKnob (std::unique_ptr<juce::Slider>& knob,
                                                    const juce::String& name,
                                                    juce::LookAndFeel* knobLook)
{
    knob = std::make_unique<juce::Slider> (name);
    addAndMakeVisible (*knob);
    knob->setSliderStyle (juce::Slider::RotaryVerticalDrag);
    knob->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);

    if (knobLook != nullptr)
        knob->setLookAndFeel (knobLook);
}

// Small knobs are popup sliders. The suffix is appended to the value shown in their popup text.
void GuipluginAudioProcessorEditor::setupSmallKnob (std::unique_ptr<FadeinPopupSlider>& knob,
                                                    juce::LookAndFeel* knobLook,
                                                    const juce::String& suffix)
{
    knob = std::make_unique<FadeinPopupSlider> (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
    addAndMakeVisible (*knob);

    if (knobLook != nullptr)
        knob->setLookAndFeel (knobLook);

    knob->setTextValueSuffix (suffix);
}

//==============================================================================
std::vector<GuipluginAudioProcessorEditor::PlainImage> GuipluginAudioProcessorEditor::getPlainImages()
{
    // Each entry names the image to fill, the component to repaint when it arrives, and the
    // embedded data and size that identify it. The list is rebuilt on each call, so its pointers
    // always point at this editor's members.
    return { { &backgroundImage, this, BinaryData::Base_IMAGE_png, BinaryData::Base_IMAGE_pngSize },
             { &typeTToggle.image, &typeTToggle, BinaryData::_6_T_Off7_T_On_png, BinaryData::_6_T_Off7_T_On_pngSize },
             { &typeP1Toggle.image, &typeP1Toggle, BinaryData::_1_P1_Off2_P1_On_png, BinaryData::_1_P1_Off2_P1_On_pngSize },
             { &typeP2Toggle.image, &typeP2Toggle, BinaryData::_3_P2_Off4_P2_On_png, BinaryData::_3_P2_Off4_P2_On_pngSize },
             { &overDriveToggle.image, &overDriveToggle, BinaryData::switch_Off_On_png, BinaryData::switch_Off_On_pngSize },
             { &linkToggle.image, &linkToggle, BinaryData::link_button_png, BinaryData::link_button_pngSize },
             { &ultraToggle.image, &ultraToggle, BinaryData::UltraX_png, BinaryData::UltraX_pngSize },
             { &powerToggle.image, &powerToggle, BinaryData::Light_Bulb_Off_On_png, BinaryData::Light_Bulb_Off_On_pngSize },
             { &websiteButtonLookAndFeel.logoImage, &infoButton, BinaryData::Website_Logo_png, BinaryData::Website_Logo_pngSize } };
}

std::vector<FilmStripKnobLookAndFeel*> GuipluginAudioProcessorEditor::getKnobLooks()
{
    // All seven looks are listed, including those no knob uses, so any look that waits for its
    // strip gets it.
    return { &customLookAndFeel2A, &customLookAndFeel2B, &customLookAndFeel2C, &customLookAndFeel2D,
             &customLookAndFeel2E, &customLookAndFeel2F, &customLookAndFeel2G };
}

// Runs from paint, parentHierarchyChanged and visibilityChanged; the two flags make repeat calls
// cheap.
void GuipluginAudioProcessorEditor::requestSkin()
{
    // Shown: the skin is kept for this editor until it goes, however it came. The letters' font
    // is taken now, not when the editor is built: the framework's first use of a font in a
    // process scans every font file of the system.
    if (! showsSkin)
    {
        showsSkin = true;
        SkinImageDecoder::getInstance().addClient (*this);

        for (auto& label : knobLetterLabels)
            label.setFont (getLabelFont());
    }

    // Once skinRequested is set, whether by the constructor finding everything cached or by an
    // earlier call, the images are never asked for again.
    if (skinRequested)
        return;

    skinRequested = true;

    // The background first, for the window's first look, then the largest strips, since the
    // last one to finish decides when the skin is complete.
    auto awaited = awaitedImages;
    // Sorts a copy because getOrRequest can answer at once, and skinImageArrived then erases from
    // awaitedImages while this loop would still be running. For example, sizes 300 and 900 plus
    // the background give the order background, 900, 300, and stable_sort keeps equal sizes in
    // list order.
    std::stable_sort (awaited.begin(), awaited.end(), [] (const AwaitedImage& a, const AwaitedImage& b)
    {
        const auto aFirst = a.data == BinaryData::Base_IMAGE_png, bFirst = b.data == BinaryData::Base_IMAGE_png;
        return aFirst != bFirst ? aFirst : a.size > b.size;
    });

    for (const auto& awaitedImage : awaited)
    {
        // Another editor may have brought it into the cache since this one was built.
        const auto image = SkinImageDecoder::getInstance().getOrRequest (awaitedImage.data, awaitedImage.size, *this);

        if (image.isValid())
            skinImageArrived (awaitedImage.data, image);
    }
}

// Called by the decoder, or directly from requestSkin. The data pointer identifies which awaited
// resource arrived, and the checks run in order: plain images, then the two strips, then the knob
// looks. An invalid image still clears the entry from the awaited list.
void GuipluginAudioProcessorEditor::skinImageArrived (const void* data, const juce::Image& image)
{
    awaitedImages.erase (std::remove_if (awaitedImages.begin(), awaitedImages.end(),
                                         [data] (const AwaitedImage& awaited) { return awaited.data == data; }),
                         awaitedImages.end());

    for (auto& plain : getPlainImages())
    {
        // A plain image is replaced even when the new one is invalid, and only its own component
        // is repainted.
        if (plain.data == data)
        {
            *plain.target = image;
            plain.shownBy->repaint();
            return;
        }
    }

    if (data == BinaryData::valve_ani_png || data == BinaryData::VU_right_png)
    {
        auto& strip = data == BinaryData::valve_ani_png ? valveFilmStrip : vuFilmStrip;

        // An invalid result leaves the strip's previous image in place. The strip is repainted
        // either way.
        if (image.isValid())
            strip.setImage (image, stripFrames);

        strip.repaint();
        return;
    }

    for (auto* look : getKnobLooks())
    {
        if (look->getResourceData() != data)
            continue;

        // setDecodedImage ends the look's waiting even when the image is empty. Only the knobs
        // drawn by this look are repainted.
        look->setDecodedImage (image);

        for (auto* knob : std::initializer_list<juce::Slider*> { driveKnob.get(), outputKnob.get(), inputTrimKnob.get(),
                                                                 outputTrimKnob.get(), mixKnob.get(), lowPassKnob.get(),
                                                                 highPassKnob.get() })
            if (knob != nullptr && &knob->getLookAndFeel() == look)
                knob->repaint();
    }
}

// Either hook can be the one that first makes the editor showing, depending on whether it is added
// to a window or made visible.
void GuipluginAudioProcessorEditor::parentHierarchyChanged()
{
    // Shown in a window: the skin is needed now, before the first paint if possible.
    if (isShowing())
        requestSkin();
}

void GuipluginAudioProcessorEditor::visibilityChanged()
{
    if (isShowing())
        requestSkin();
}

//==============================================================================
void GuipluginAudioProcessorEditor::paint (juce::Graphics& g)
{
    // Fallback in case the editor was painted before either hook saw it showing.
    requestSkin();

    g.setColour (juce::Colour (0xff000000));
    // Draws the design-sized background through the cache, scaled into the window's current
    // bounds.
    backgroundCache.drawImage (g, *this, backgroundImage, { 0, 0, designWidth, designHeight }, getLocalBounds());
}

void GuipluginAudioProcessorEditor::resized()
{
    // Every child is laid out in design coordinates and scaled by this one ratio; at half the
    // design width the ratio is 0.5.
    const auto ratio = (float) getWidth() / (float) designWidth;

    if (auto* settings = appProperties.getCommonSettings (true))
        settings->setValue ("sizeRatio", (double) ratio);

    // Small knob sizes come from this scale, truncated: 192 gives 118, 178 gives 109, and 203
    // gives 124.
    smallKnobScale = 0.615216f;
    const auto smallKnobWidth = (int) (192.0f * smallKnobScale);
    const auto smallKnobHeight = (int) (178.0f * smallKnobScale);
    const auto typeWidth = (int) (203.0f * smallKnobScale);
    const auto typeHeight = (int) (192.0f * smallKnobScale);

    const auto scale = juce::AffineTransform::scale (ratio);

    // The bounds stay in design units and the transform maps them to the window, so a resize
    // changes only the scale and never the coordinates.
    auto place = [&scale] (juce::Component* child, int x, int y, int w, int h)
    {
        if (child != nullptr)
        {
            child->setBounds (x, y, w, h);
            child->setTransform (scale);
        }
    };

    place (driveKnob.get(), 548, 312, 399, 383);
    place (outputKnob.get(), 1626, 306, 371, 381);
    place (inputTrimKnob.get(), 1551, 822, smallKnobWidth, smallKnobHeight);
    place (outputTrimKnob.get(), 1731, 822, smallKnobWidth, smallKnobHeight);
    place (mixKnob.get(), 1157, 650, 247, 254);
    place (lowPassKnob.get(), 2105, 822, smallKnobWidth, smallKnobHeight);
    place (highPassKnob.get(), 1926, 822, smallKnobWidth, smallKnobHeight);
    place (&overDriveToggle, 206, 490, 220, 279);
    place (&typeTToggle, 525, 790, typeWidth, typeHeight);
    place (&typeP1Toggle, 678, 790, typeWidth, typeHeight);
    place (&typeP2Toggle, 830, 790, typeWidth, typeHeight);
    place (&infoButton, 36, 17, 130, 130);
    place (presetSelector.get(), 614, 27, 864, 100);
    place (&previousButton, 1552, 34, 81, 81);
    place (&nextButton, 1646, 34, 81, 81);
    place (&saveButton, 1765, 34, 81, 81);
    place (&deleteButton, 1857, 34, 81, 81);
    place (&knobLetterLabels[0], 1491, 850, 60, 60); // I
    place (&knobLetterLabels[1], 1671, 850, 60, 60); // O
    place (&knobLetterLabels[2], 1025, 850, 56, 60); // M
    place (&knobLetterLabels[4], 2040, 850, 56, 60); // L
    place (&knobLetterLabels[3], 1862, 850, 56, 60); // H
    place (&linkToggle, 1576, 197, 96, 94);
    place (&powerToggle, 2093, 538, 206, 206);
    place (&ultraToggle, 2116, 260, 145, 141);
    place (&valveFilmStrip, 1130, 186, 302, 438);
    place (&vuFilmStrip, 1277, 212, 302, 438);

    // Done after placement so the drag length follows the new scale.
    updateKnobDragDistance (ratio);
}

void GuipluginAudioProcessorEditor::updateKnobDragDistance (float ratio)
{
    // A knob measures a drag in its own design units, which the window shows scaled by ratio.
    if (! (ratio > 0.0f))
        return;

    // A knob measures drags in its own unscaled units, so at ratio 0.5 it needs twice
    // knobDragPixels in design units, and the drag on screen stays knobDragPixels. jmax keeps the
    // sensitivity at least 1.
    const auto designUnits = juce::jmax (1, juce::roundToInt (knobDragPixels / (double) ratio));

    for (auto* knob : std::initializer_list<juce::Slider*> { driveKnob.get(), outputKnob.get(), inputTrimKnob.get(),
                                                             outputTrimKnob.get(), mixKnob.get(), lowPassKnob.get(),
                                                             highPassKnob.get() })
        if (knob != nullptr)
            knob->setMouseDragSensitivity (designUnits);
}

void GuipluginAudioProcessorEditor::storeSizeRatio()
{
    // Same ratio that resized writes: window width divided by design width.
    if (auto* settings = appProperties.getCommonSettings (true))
        settings->setValue ("sizeRatio", (double) ((float) getWidth() / (float) designWidth));
}

//==============================================================================
void GuipluginAudioProcessorEditor::refreshPresetSelector()
{
    if (presetSelector != nullptr)
        presetSelector->refresh();
}

void GuipluginAudioProcessorEditor::nextPreset()
{
    if (presetSelector != nullptr)
        presetSelector->loadNextPreset();
}

void GuipluginAudioProcessorEditor::previousPreset()
{
    if (presetSelector != nullptr)
        presetSelector->loadPreviousPreset();
}

// The tree returns null when no parameter has this ID.
juce::RangedAudioParameter* GuipluginAudioProcessorEditor::findParameter (const juce::String& parameterID) const
{
    return audioProcessor.getValueTreeState().getParameter (parameterID);
}

//==============================================================================
void GuipluginAudioProcessorEditor::onInfoClicked() { showAboutBox(); }
void GuipluginAudioProcessorEditor::onSaveClicked() { savePresetWithDialog(); }
void GuipluginAudioProcessorEditor::onDeleteClicked() { deletePresetWithDialog(); }

void GuipluginAudioProcessorEditor::onPreviousClicked()
{
    if (presetSelector != nullptr)
        presetSelector->loadPreviousPreset();
}

void GuipluginAudioProcessorEditor::onNextClicked()
{
    if (presetSelector != nullptr)
        presetSelector->loadNextPreset();
}

void GuipluginAudioProcessorEditor::onPresetChanged()
{
    if (presetSelector != nullptr)
        presetSelector->refresh();
}

// Keeps linkOn in step with the toggle, whether it changed by a click or by a parameter update, so
// onDriveValueChanged never has to ask the toggle.
void GuipluginAudioProcessorEditor::onLinkClicked()
{
    // Runs for every change of the toggle: clicks, and each update from its parameter.
    linkOn = linkToggle.getToggleState();
}

// Does nothing when the toggle was just switched off. When one turns on, the others are cleared
// without notification, so their onClick handlers do not run again.
void GuipluginAudioProcessorEditor::keepOnlyTypeOn (juce::Button& typeToggle)
{
    if (! typeToggle.getToggleState())
        return;

    // The radio group has switched the others off already (and their parameters with them).
    for (auto* other : { &typeTToggle, &typeP1Toggle, &typeP2Toggle })
        if (other != &typeToggle)
            other->setToggleState (false, juce::dontSendNotification);
}

void GuipluginAudioProcessorEditor::onTypeTClicked() { keepOnlyTypeOn (typeTToggle); }
void GuipluginAudioProcessorEditor::onTypeP1Clicked() { keepOnlyTypeOn (typeP1Toggle); }
void GuipluginAudioProcessorEditor::onTypeP2Clicked() { keepOnlyTypeOn (typeP2Toggle); }

// Moves the output knob only while linkOn is set and a drive drag is in progress, and keeps drive
// plus output equal to linkSum. For example, with a linkSum of 10 and drive at 3, output goes to
// 7. The async notification updates the output knob's attachment later, outside this callback.
void GuipluginAudioProcessorEditor::onDriveValueChanged()
{
    if (! linkOn || driveGesturesInProgress == 0 || driveKnob == nullptr || outputKnob == nullptr)
        return;

    outputKnob->setValue (linkSum - driveKnob->getValue(), juce::sendNotificationAsync);
}

//==============================================================================
// Each dialog runs a modal loop; the host may close the window meanwhile, so nothing of this
// editor is touched after the dialog unless the editor still exists.
void GuipluginAudioProcessorEditor::showAboutBox()
{
    juce::Component::SafePointer<GuipluginAudioProcessorEditor> safeThis (this);
    const auto result = showModernDialog (this, forAboutBox());

    // openWebPage may be unset, and then the confirm button does nothing.
    if (safeThis != nullptr && result.confirmed && openWebPage)
        openWebPage (juce::URL (productPageUrl));
}

void GuipluginAudioProcessorEditor::savePresetWithDialog()
{
    juce::Component::SafePointer<GuipluginAudioProcessorEditor> safeThis (this);
    // The dialog starts with an empty name. An empty answer saves nothing and gives no message.
    const auto result = showModernDialog (this, DialogOptions::forSavePreset ({}));

    if (safeThis == nullptr || ! result.confirmed || result.text.isEmpty() || presetSelector == nullptr)
        return;

    // Saves into the user category. The two failure outcomes each get their own dialog, and
    // success needs none here.
    const auto outcome = presetSelector->savePreset (result.text, ModernPresetSelectorWrapper::userCategory);

    if (outcome == PresetLibrary::SaveResult::refusedName)
    {
        showModernDialog (this, forRefusedPresetName());
    }
    else if (outcome == PresetLibrary::SaveResult::writeFailed)
    {
        const auto& manager = presetSelector->getPresetManager();
        // Checks the same folder and file name the save used (the user category folder, typed name
        // plus preset extension), so the reason given matches the file that failed.
        showModernDialog (this, forFailedSave (reasonSaveFailed (manager.presetDirectory.getChildFile (
                                                                     ModernPresetSelectorWrapper::userCategory),
                                                                 result.text + manager.presetExtension)));
    }
}

void GuipluginAudioProcessorEditor::deletePresetWithDialog()
{
    juce::Component::SafePointer<GuipluginAudioProcessorEditor> safeThis (this);

    // The question names the file that DELETE would remove.
    const auto file = presetSelector != nullptr ? presetSelector->getCurrentPresetFile() : juce::File();
    // No current preset file gives a generic wording, and DELETE then does nothing even if
    // confirmed.
    const auto name = file != juce::File() ? PresetFileAccess::displayName (file.getFileNameWithoutExtension())
                                           : juce::String ("this preset");
    const auto result = showModernDialog (this, DialogOptions::forDeletePreset (name));

    // The host may have replaced the state while the question was open: delete only what it named.
    if (safeThis == nullptr || ! result.confirmed || presetSelector == nullptr || file == juce::File()
        || presetSelector->getCurrentPresetFile() != file)
        return;

    // When removal fails, the dialog explains why from the state of the file's folder, and the
    // preset stays.
    if (! presetSelector->deleteCurrentPreset())
        showModernDialog (this, forFailedDelete (reasonFolderUnwritable (file.getParentDirectory())));
}
