#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "editor/EditorSettings.h"
#include "editor/FadeinPopupSlider.h"
#include "editor/FilmStripComponent.h"
#include "editor/FilmStripKnobLookAndFeel.h"
#include "editor/ImageToggleButtons.h"
#include "editor/ReducedImageCache.h"
#include "editor/ModernVectorButton.h"
#include "editor/SkinImageDecoder.h"
#include "editor/TooltipLookAndFeels.h"
#include "editor/TypeToggleAttachments.h"
#include "editor/WebPageLauncher.h"
#include "editor/WebsiteButtonLookAndFeel.h"
#include "presets/ModernPresetSelectorWrapper.h"
#include "presets/PresetLookAndFeel.h"

#include <array>
#include <functional>
#include <memory>

class GuipluginAudioProcessor;

//==============================================================================
/** The plug-in window: the bitmap skin on a 2551 x 1028 design grid, scaled as a whole with the
    window's width. Seven knobs and seven image toggles are bound to the parameters through
    attachments; the valve follows the processor's meterLevel; the preset bar sits on top. The
    size is remembered in the settings file under "sizeRatio".

    Building the editor decodes no image that the framework's image cache does not hold already
    and uses no font (hosts build editors only to learn that there is one): the skin is asked for
    when the window is first shown or painted. Then every image is decoded on worker threads
    (SkinImageDecoder), the background first, and drawn as it arrives; until then the window is
    black there and a knob or the valve shows nothing. The message thread only draws.

    Created and destroyed by the host on the message thread; everything here runs there.
*/
class GuipluginAudioProcessorEditor : public juce::AudioProcessorEditor,
                                      private SkinImageDecoder::Client
{
public:
    explicit GuipluginAudioProcessorEditor (GuipluginAudioProcessor& processor);
    ~GuipluginAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void parentHierarchyChanged() override;
    void visibilityChanged() override;

    /** True once every image of the skin is here (or could not be decoded): the window then
        looks as it always does. */
    bool isSkinComplete() const noexcept { return skinRequested && awaitedImages.empty(); }

    //==============================================================================
    static constexpr int designWidth = 2551;
    static constexpr int designHeight = 1028;
    static constexpr int minimumWidth = 637;
    static constexpr int minimumHeight = 257;
    static constexpr double defaultSizeRatio = 0.35;

    /** The maker's product page that the About box offers. */
    static constexpr const char* productPageUrl = "https://brenvik.audio/shop/dromlith/";
    /** The output knob follows 0.7889 - drive while the link is on (the top of both ranges). */
    static constexpr double linkSum = 0.7889;
    static constexpr int typeRadioGroupId = 42;
    /** Screen pixels of vertical drag that take a knob through its whole range, at any size. */
    static constexpr double knobDragPixels = 250.0;

    /** A stored "sizeRatio" brought into the window's limits; anything unusable gives the default. */
    static double limitSizeRatio (double storedRatio);

    /** Bold 40 unit default sans-serif font with a little extra kerning, for the knob letters. */
    juce::Font getLabelFont() const;

    /** Forwarders to the preset bar; each does nothing without one. */
    void refreshPresetSelector();
    void nextPreset();
    void previousPreset();

    /** The parameter of that id in the processor's tree, or null. */
    juce::RangedAudioParameter* findParameter (const juce::String& parameterID) const;

    /** Opens a web page; the default starts the system's browser, leaving no child process
        behind. Tests replace it. */
    std::function<void (const juce::URL&)> openWebPage = [] (const juce::URL& url) { WebPageLauncher::open (url); };

    //==============================================================================
    // Reached by tests, which drive the window like a user.
    ModernPresetSelectorWrapper* getPresetBar() const noexcept { return presetSelector.get(); }
    EditorSettings& getSettings() noexcept { return appProperties; }
    juce::Slider* getDriveKnob() const noexcept { return driveKnob.get(); }
    juce::Slider* getOutputKnob() const noexcept { return outputKnob.get(); }
    FadeinPopupSlider* getInputTrimKnob() const noexcept { return inputTrimKnob.get(); }
    FadeinPopupSlider* getOutputTrimKnob() const noexcept { return outputTrimKnob.get(); }
    FadeinPopupSlider* getMixKnob() const noexcept { return mixKnob.get(); }
    FadeinPopupSlider* getLowPassKnob() const noexcept { return lowPassKnob.get(); }
    FadeinPopupSlider* getHighPassKnob() const noexcept { return highPassKnob.get(); }
    juce::TextButton& getInfoButton() noexcept { return infoButton; }
    juce::Button& getSaveButton() noexcept { return saveButton; }
    juce::Button& getDeleteButton() noexcept { return deleteButton; }
    juce::Button& getPreviousButton() noexcept { return previousButton; }
    juce::Button& getNextButton() noexcept { return nextButton; }
    juce::Button& getOverDriveToggle() noexcept { return overDriveToggle; }
    juce::Button& getLinkToggle() noexcept { return linkToggle; }
    juce::Button& getTypeTToggle() noexcept { return typeTToggle; }
    juce::Button& getTypeP1Toggle() noexcept { return typeP1Toggle; }
    juce::Button& getTypeP2Toggle() noexcept { return typeP2Toggle; }
    juce::Button& getPowerToggle() noexcept { return powerToggle; }
    juce::Button& getUltraToggle() noexcept { return ultraToggle; }
    juce::Label& getKnobLetterLabel (int index) noexcept { return knobLetterLabels[(size_t) index]; }
    FilmStripComponent& getValveFilmStrip() noexcept { return valveFilmStrip; }
    juce::TooltipWindow& getTooltipWindow() noexcept { return tooltipWindow; }
    const ReducedImageCache& getBackgroundCache() const noexcept { return backgroundCache; }
    bool isLinkOn() const noexcept { return linkOn; }

private:
    //==============================================================================
    struct PlainImage
    {
        juce::Image* target;
        juce::Component* shownBy;
        const char* data;
        int size;
    };

    /** The background, the toggle images and the logo: the images that are not film strips. */
    std::vector<PlainImage> getPlainImages();
    /** The knob looks that draw a film strip. */
    std::vector<FilmStripKnobLookAndFeel*> getKnobLooks();
    /** Asks once for every image still missing. */
    void requestSkin();
    void skinImageArrived (const void* data, const juce::Image& image) override;

    void setupLargeKnob (std::unique_ptr<juce::Slider>& knob, const juce::String& name, juce::LookAndFeel* knobLook);
    void setupSmallKnob (std::unique_ptr<FadeinPopupSlider>& knob, juce::LookAndFeel* knobLook, const juce::String& suffix);

    // The actions behind the buttons, toggles and the drive knob.
    void onInfoClicked();
    void onSaveClicked();
    void onDeleteClicked();
    void onPreviousClicked();
    void onNextClicked();
    void onPresetChanged();
    void onLinkClicked();
    void onTypeTClicked();
    void onTypeP1Clicked();
    void onTypeP2Clicked();
    void onDriveValueChanged();
    void keepOnlyTypeOn (juce::Button& typeToggle);

    void showAboutBox();
    void savePresetWithDialog();
    void deletePresetWithDialog();

    /** The ratio of the current width, stored in the settings file. */
    void storeSizeRatio();
    /** Keeps a knob's whole range at knobDragPixels of screen distance for the window scale ratio. */
    void updateKnobDragDistance (float ratio);

    //==============================================================================
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;

    GuipluginAudioProcessor& audioProcessor;

    std::unique_ptr<ModernPresetSelectorWrapper> presetSelector;

    CustomLookAndFeel2A customLookAndFeel2A { FilmStripKnobLookAndFeel::decodeLater };
    CustomLookAndFeel2B customLookAndFeel2B { FilmStripKnobLookAndFeel::decodeLater };
    CustomLookAndFeel2C customLookAndFeel2C { FilmStripKnobLookAndFeel::decodeLater };
    CustomLookAndFeel2D customLookAndFeel2D { FilmStripKnobLookAndFeel::decodeLater };
    CustomLookAndFeel2E customLookAndFeel2E { FilmStripKnobLookAndFeel::decodeLater };
    CustomLookAndFeel2F customLookAndFeel2F { FilmStripKnobLookAndFeel::decodeLater };
    CustomLookAndFeel2G customLookAndFeel2G { FilmStripKnobLookAndFeel::decodeLater };

    juce::TooltipWindow tooltipWindow;
    CustomLookAndFeelTT customLookAndFeelTT;
    ModernTooltipLookAndFeel modernTooltipLookAndFeel;
    PresetLookAndFeel presetLookAndFeel;

    // In the order of their texts "I", "O", "M", "H", "L".
    std::array<juce::Label, 5> knobLetterLabels;

    juce::TextButton infoButton;
    WebsiteButtonLookAndFeel websiteButtonLookAndFeel;
    ModernSaveButton saveButton { "Save Preset" };
    ModernDeleteButton deleteButton { "Delete Preset" };
    ModernNavButton previousButton { "Previous Preset", 0 };
    ModernNavButton nextButton { "Next Preset", 1 };

    Retrotogglebutton overDriveToggle { "overDriveButton" };
    Retrotogglebutton linkToggle { "linkOnOfFButton" };
    Machinetogglebutton typeTToggle { "typeTbutton" };
    Machinetogglebutton typeP1Toggle { "typeP1P1button" };
    Machinetogglebutton typeP2Toggle { "typeP2button" };
    Retrotogglebutton powerToggle { "powerButton" };
    Retrotogglebutton ultraToggle { "ultraButton" };

    bool linkOn = false;
    // Drags, wheel turns and double-clicks on the drive knob in progress: only these move the
    // output knob through the link.
    int driveGesturesInProgress = 0;

    std::unique_ptr<FadeinPopupSlider> lowPassKnob, highPassKnob;
    std::unique_ptr<juce::Slider> driveKnob, outputKnob;
    std::unique_ptr<FadeinPopupSlider> inputTrimKnob, outputTrimKnob, mixKnob;

    std::unique_ptr<ButtonAttachment> powerAttachment, ultraAttachment, overDriveAttachment, linkAttachment;
    std::unique_ptr<SliderAttachment> outputAttachment, driveAttachment, inputTrimAttachment, outputTrimAttachment,
        mixAttachment, lowPassAttachment, highPassAttachment;
    std::unique_ptr<TypeToggleAttachments> typeAttachments; // T, P1 and P2

    FilmStripComponent valveFilmStrip;
    FilmStripComponent vuFilmStrip;

    float smallKnobScale = 1.0f;
    juce::Image backgroundImage;

    bool skinRequested = false;
    bool showsSkin = false; // a client of the decoder
    struct AwaitedImage
    {
        const void* data;
        int size;
    };
    std::vector<AwaitedImage> awaitedImages; // images not here yet
    ReducedImageCache backgroundCache { ReducedImageCache::Reduce::whenImageIsShrunk }; // at the window's size

    EditorSettings appProperties;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GuipluginAudioProcessorEditor)
};
