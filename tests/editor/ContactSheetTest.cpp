// Renders every editor building block in its states into one picture, for a person to check
// at a glance. Written to $DROMLITH_CONTACT_SHEET when set, else into the build folder.
#include "common/ImageHelpers.h"
#include "common/TestHelpers.h"
#include "editor/FadeinPopupSlider.h"
#include "editor/FilmStripComponent.h"
#include "editor/FilmStripKnobLookAndFeel.h"
#include "editor/ImageToggleButtons.h"
#include "editor/ModernVectorButton.h"
#include "editor/TooltipLookAndFeels.h"
#include "editor/WebsiteButtonLookAndFeel.h"
#include "presets/PresetLookAndFeel.h"

#include <BinaryData.h>
#include <gtest/gtest.h>

using namespace dromlith::test;

namespace
{
// Rows never wrap: a row's pictures, each advancing by its caption width plus 24, stay within this
// width. The skin knob row, for example, takes 5 × 184 + 3 × 142 = 1346 px.
constexpr int sheetWidth = 1500;
// Space above each row title, and below the last row in finish.
constexpr int rowGap = 24;
const auto sheetBackground = juce::Colour (0xff1b1d1f);

// A stand-in knob strip while the skin's artwork is not in the build: 64 frames of a knob
// whose pointer turns through 270 degrees.
juce::Image makeDemoKnobStrip (int size)
{
    // All 64 frames are stacked vertically, each size × size, on a transparent image.
    juce::Image strip (juce::Image::ARGB, size, size * 64, true);
    juce::Graphics g (strip);

    for (int k = 0; k < 64; ++k)
    {
        const auto area = juce::Rectangle<float> (0.0f, (float) (k * size), (float) size, (float) size).reduced (8.0f);
        // Frame k points at −135 + 270 k / 63 degrees: −135 at frame 0, +135 at frame 63, and
        // about +2 at frame 32.
        const auto angle = juce::degreesToRadians (-135.0f + 270.0f * (float) k / 63.0f);
        const auto centre = area.getCentre();
        const auto radius = area.getWidth() / 2.0f;

        g.setColour (juce::Colour (0xff3a3a3a));
        g.fillEllipse (area);
        g.setColour (juce::Colour (0xff8a8a8a));
        g.drawEllipse (area.reduced (2.0f), 3.0f);

        juce::Path arc;
        // The arc runs from the start angle to the pointer, so it has zero length in frame 0 and
        // grows with the frame.
        arc.addCentredArc (centre.x, centre.y, radius - 2.0f, radius - 2.0f, 0.0f,
                           juce::degreesToRadians (-135.0f), angle, true);
        g.setColour (juce::Colour (0xffe0a030));
        g.strokePath (arc, juce::PathStrokeType (4.0f));

        g.setColour (juce::Colours::white);
        g.drawLine (juce::Line<float> (centre, centre.getPointOnCircumference (radius * 0.8f, angle)), 5.0f);
    }

    return strip;
}

// A stand-in two-frame toggle image: a lit top half and a dark bottom half.
juce::Image makeDemoToggleImage (int width, int halfHeight)
{
    juce::Image image (juce::Image::ARGB, width, halfHeight * 2, true);
    juce::Graphics g (image);
    // The bottom half reuses this inset rectangle, moved down by halfHeight.
    const auto top = juce::Rectangle<float> (0.0f, 0.0f, (float) width, (float) halfHeight).reduced (6.0f);
    g.setColour (juce::Colour (0xff30c050));
    g.fillRoundedRectangle (top, 10.0f);
    g.setColour (juce::Colour (0xff303030));
    g.fillRoundedRectangle (top.translated (0.0f, (float) halfHeight), 10.0f);
    g.setFont (juce::Font (20.0f, juce::Font::bold));
    g.setColour (juce::Colours::white);
    g.drawText ("top half", top, juce::Justification::centred);
    g.drawText ("bottom half", top.translated (0.0f, (float) halfHeight), juce::Justification::centred);
    return image;
}

/** Lays pictures out in labelled rows. */
struct Sheet
{
    // Rows are drawn into a 2600 px tall canvas; finish cuts it to the height actually used, and
    // anything below 2600 px is clipped.
    Sheet() : image (juce::Image::ARGB, sheetWidth, 2600, true), g (image)
    {
        g.fillAll (sheetBackground);
    }

    void startRow (const juce::String& title)
    {
        // A new row starts rowGap below the lowest caption of the previous row; its pictures begin
        // 34 px below the title.
        y = rowBottom + rowGap;
        x = 20;
        g.setColour (juce::Colours::white);
        g.setFont (juce::Font (22.0f, juce::Font::bold));
        g.drawText (title, 20, y, sheetWidth - 40, 28, juce::Justification::centredLeft);
        y += 34;
        // With no pictures added, the next row still starts below this title.
        rowBottom = y;
    }

    void add (const juce::Image& picture, const juce::String& caption)
    {
        g.drawImageAt (picture, x, y);
        g.setColour (juce::Colours::lightgrey);
        g.setFont (juce::Font (15.0f));
        // Captions get at least 90 px, which also sets the step to the next picture: the 60 px
        // level strips advance 90 + 24 = 114 px.
        const auto captionWidth = juce::jmax (picture.getWidth(), 90);
        g.drawFittedText (caption, x, y + picture.getHeight() + 4, captionWidth, 36, juce::Justification::centredTop, 2);
        // Reserves 4 px of gap and a 36 px, two-line caption under the picture.
        rowBottom = juce::jmax (rowBottom, y + picture.getHeight() + 40);
        x += captionWidth + 24;
    }

    juce::Image finish() const { return image.getClippedImage ({ 0, 0, sheetWidth, rowBottom + rowGap }); }

    // image must be declared before g: members are built in declaration order, and g's constructor
    // draws into image.
    juce::Image image;
    juce::Graphics g;
    int x = 20, y = 0, rowBottom = 0;
};

juce::Image renderKnob (juce::LookAndFeel& lookAndFeel, double value, int width, int height)
{
    // NoTextBox leaves the whole area to the knob drawing.
    juce::Slider slider (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
    slider.setRange (0.0, 1.0);
    slider.setValue (value, juce::dontSendNotification);
    slider.setSize (width, height);
    slider.setLookAndFeel (&lookAndFeel);
    auto picture = snapshotOf (slider);
    slider.setLookAndFeel (nullptr);
    return picture;
}

// ToggleType needs a name constructor and a public image member; an empty image gives the "no
// image" picture.
template <typename ToggleType>
juce::Image renderToggle (const juce::Image& image, bool on, int width, int height)
{
    ToggleType toggle ("toggle");
    toggle.image = image;
    toggle.setSize (width, height);
    toggle.setToggleState (on, juce::dontSendNotification);
    return snapshotOf (toggle);
}

// Renders the button at rest, with the real mouse over it, and pressed with the mouse on it.
std::array<juce::Image, 3> renderButtonStates (juce::Button& button, int width, int height)
{
    std::array<juce::Image, 3> pictures;
    // Hover comes from real pointer motion, so the button sits in a desktop window away from the
    // (5, 5) corner where the pointer is parked. The waits' results are not checked: when one
    // times out, the picture is taken anyway.
    DesktopWindow window ({ 1650, 850, width, height });
    button.setBounds (0, 0, width, height);
    window.addAndMakeVisible (button);
    moveRealMouseTo ({ 5, 5 });
    runMessageLoopUntil ([&] { return ! button.isMouseOver(); }, 1000);
    pictures[0] = snapshotOf (button);

    moveRealMouseTo (window.getScreenBounds().getCentre());
    runMessageLoopUntil ([&] { return button.isMouseOver(); }, 1000);
    pictures[1] = snapshotOf (button);

    // Setting the state directly shows the pressed look without a click, so no button action runs;
    // the state is set back to normal before the button is used again.
    button.setState (juce::Button::buttonDown);
    pictures[2] = snapshotOf (button);
    button.setState (juce::Button::buttonNormal);

    moveRealMouseTo ({ 5, 5 });
    runMessageLoopUntil ([&] { return ! button.isMouseOver(); }, 1000);
    // The button belongs to the caller and outlives the window, so it is taken out before the
    // window is destroyed.
    window.removeChildComponent (&button);
    return pictures;
}

juce::Image renderTooltip (juce::LookAndFeel& lookAndFeel, const juce::String& text)
{
    // Casting a reference throws std::bad_cast when the look does not provide the tooltip methods.
    auto& methods = dynamic_cast<juce::TooltipWindow::LookAndFeelMethods&> (lookAndFeel);
    // Bounds are asked for as if the tip were at the centre of a 1920 × 1080 screen; only their
    // size is used, and the tip is drawn at the picture's origin.
    const auto box = methods.getTooltipBounds (text, { 960, 540 }, { 0, 0, 1920, 1080 });
    juce::Image picture (juce::Image::ARGB, box.getWidth(), box.getHeight(), true);
    juce::Graphics g (picture);
    methods.drawTooltip (g, text, box.getWidth(), box.getHeight());
    return picture;
}

juce::Image renderMenu (PresetLookAndFeel& lookAndFeel)
{
    constexpr int width = 420, itemHeight = 34;
    // Five items of 34 px with 4 px above and below: 174 px.
    juce::Image picture (juce::Image::ARGB, width, itemHeight * 5 + 8, true);
    juce::Graphics g (picture);
    lookAndFeel.drawPopupMenuBackground (g, picture.getWidth(), picture.getHeight());

    // Fields follow the order of drawPopupMenuItem's flags.
    struct Item { juce::String text; bool separator, active, highlighted, ticked, subMenu; };
    const Item items[] = {
        { "Factory", false, true, false, false, true },
        { "User (highlighted)", false, true, true, false, true },
        { {}, true, true, false, false, false },
        { "Default (ticked)", false, true, false, true, false },
        { "Inactive highlighted", false, false, true, false, false },
    };

    int y = 4;
    for (const auto& item : items)
    {
        // Restores the graphics state after each item, so one item's clipping or origin changes
        // cannot carry over to the next.
        juce::Graphics::ScopedSaveState state (g);
        lookAndFeel.drawPopupMenuItem (g, { 0, y, width, itemHeight }, item.separator, item.active, item.highlighted,
                                       item.ticked, item.subMenu, item.text, {}, nullptr, nullptr);
        y += itemHeight;
    }

    return picture;
}

juce::Image renderBubble()
{
    DesktopWindow window ({ 100, 100, 360, 200 });
    FadeinPopupSlider slider (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
    auto demoLook = std::make_unique<FilmStripKnobLookAndFeel> (nullptr, 0);
    demoLook->knobImage = makeDemoKnobStrip (118);
    slider.setLookAndFeel (demoLook.get());
    slider.setRange (-12.0, 12.0, 0.1);
    slider.setTextValueSuffix (" dB");
    slider.setValue (-3.5, juce::dontSendNotification);
    slider.setBounds (40, 45, 118, 109);
    window.addAndMakeVisible (slider);

    const auto now = juce::Time::getCurrentTime();
    // A left-button press at (50, 50) in the slider's own coordinates, handed straight to the
    // handlers below rather than dispatched.
    const juce::MouseEvent press (juce::Desktop::getInstance().getMainMouseSource(), { 50.0f, 50.0f },
                                  juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                  &slider, &slider, now, { 50.0f, 50.0f }, now, 1, false);
    slider.mouseDown (press);
    // Waits up to 1 s for the popup to fade in to full opacity before the window is captured.
    runMessageLoopUntil ([&] { return slider.getPopup().getAlpha() == 1.0f; }, 1000);
    auto picture = snapshotOf (window);

    // The same event releases the hold.
    slider.mouseUp (press);
    window.removeChildComponent (&slider);
    // demoLook is declared after slider and so is destroyed first; the look is detached here so
    // the slider is not left pointing at it.
    slider.setLookAndFeel (nullptr);
    return picture;
}
} // namespace

TEST (ContactSheet, RendersEveryBuildingBlock)
{
    Sheet sheet;
    const double positions[] = { 0.0, 0.25, 0.5, 0.75, 1.0 };

    // Knobs: the film-strip mechanics on a stand-in strip, then the skin's own looks.
    sheet.startRow ("Film-strip knob (stand-in strip) at 0, 25, 50, 75 and 100 %");
    FilmStripKnobLookAndFeel demoKnob (nullptr, 0);
    demoKnob.knobImage = makeDemoKnobStrip (120);
    for (auto p : positions)
        sheet.add (renderKnob (demoKnob, p, 120, 120), "frame " + juce::String ((int) std::ceil (p * 63.0)));

    CustomLookAndFeel2A driveLook;
    CustomLookAndFeel2G smallLook;
    sheet.startRow ("Skin knobs 2A (drive) and 2G (small knobs)");
    for (auto p : positions)
        sheet.add (renderKnob (driveLook, p, 160, 154), "2A " + juce::String (juce::roundToInt (p * 100)) + " %");
    for (auto p : { 0.0, 0.5, 1.0 })
        sheet.add (renderKnob (smallLook, p, 118, 109), "2G " + juce::String (juce::roundToInt (p * 100)) + " %");

    // Toggles, with the stand-in image and with the skin's where present.
    sheet.startRow ("Image toggles: Retrotogglebutton on = top half, Machinetogglebutton on = bottom half");
    const auto demoToggle = makeDemoToggleImage (160, 80);
    sheet.add (renderToggle<Retrotogglebutton> (demoToggle, true, 160, 80), "Retro on");
    sheet.add (renderToggle<Retrotogglebutton> (demoToggle, false, 160, 80), "Retro off");
    sheet.add (renderToggle<Machinetogglebutton> (demoToggle, true, 160, 80), "Machine on");
    sheet.add (renderToggle<Machinetogglebutton> (demoToggle, false, 160, 80), "Machine off");
    sheet.add (renderToggle<Retrotogglebutton> ({}, true, 80, 80), "no image");

    // isRetro picks Retrotogglebutton or Machinetogglebutton; width and height are the size of
    // each picture.
    struct SkinToggle { const char* data; int size; bool isRetro; int width, height; };
    const SkinToggle skinToggles[] = {
        { BinaryData::switch_Off_On_png, BinaryData::switch_Off_On_pngSize, true, 110, 140 },
        { BinaryData::link_button_png, BinaryData::link_button_pngSize, true, 96, 94 },
        { BinaryData::UltraX_png, BinaryData::UltraX_pngSize, true, 96, 94 },
        { BinaryData::Light_Bulb_Off_On_png, BinaryData::Light_Bulb_Off_On_pngSize, true, 103, 103 },
        { BinaryData::_6_T_Off7_T_On_png, BinaryData::_6_T_Off7_T_On_pngSize, false, 124, 118 },
    };

    sheet.startRow ("Skin toggles, on and off (overdrive, link, ultra, power: Retrotogglebutton; type T: Machinetogglebutton)");

    for (const auto& t : skinToggles)
    {
        const auto image = juce::ImageCache::getFromMemory (t.data, t.size);
        for (auto on : { true, false })
            sheet.add (t.isRetro ? renderToggle<Retrotogglebutton> (image, on, t.width, t.height)
                                 : renderToggle<Machinetogglebutton> (image, on, t.width, t.height),
                       on ? "on" : "off");
    }

    // Vector buttons and the logo button at rest, under the mouse and pressed.
    sheet.startRow ("Vector buttons (81 x 81): at rest, under the mouse, pressed");
    ModernSaveButton save ("Save Preset");
    ModernDeleteButton remove ("Delete Preset");
    ModernNavButton previous ("Previous Preset", 0);
    ModernNavButton next ("Next Preset", 1);
    const char* states[] = { "rest", "hover", "pressed" };

    // Each button is rendered in turn, in a window of its own, with three pictures per button.
    for (auto* button : std::initializer_list<juce::Button*> { &save, &remove, &previous, &next })
    {
        const auto pictures = renderButtonStates (*button, 81, 81);
        for (size_t i = 0; i < pictures.size(); ++i)
            sheet.add (pictures[i], states[i]);
    }

    sheet.startRow ("Logo button (130 x 130): opacity 0.7 at rest, 1.0 under the mouse, 0.6 pressed");
    WebsiteButtonLookAndFeel logoLook;
    logoLook.logoImage = juce::ImageCache::getFromMemory (BinaryData::Website_Logo_png, BinaryData::Website_Logo_pngSize);
    juce::TextButton logo;
    // A text that would show up in the pictures if the look drew it.
    logo.setButtonText ("never drawn");
    logo.setLookAndFeel (&logoLook);
    {
        const auto pictures = renderButtonStates (logo, 130, 130);
        for (size_t i = 0; i < pictures.size(); ++i)
            sheet.add (pictures[i], states[i]);
    }
    logo.setLookAndFeel (nullptr);

    // The value bubble and the tooltips.
    sheet.startRow ("Value bubble of a small knob (held), tooltips");
    sheet.add (renderBubble(), "FadeinPopupSlider held at -3.5 dB");
    ModernTooltipLookAndFeel tooltipLook;
    sheet.add (renderTooltip (tooltipLook, "Drive"), "ModernTooltipLookAndFeel");
    sheet.add (renderTooltip (tooltipLook, "High Quality Mode: oversampled valve models"), "wrapped text");

    sheet.startRow ("CustomLookAndFeelTT (not applied in the editor), preset popup look, level display");
    CustomLookAndFeelTT ttLook;
    sheet.add (renderTooltip (ttLook, "Dry/Wet Mix"), "CustomLookAndFeelTT");
    PresetLookAndFeel presetLook;
    sheet.add (renderMenu (presetLook), "PresetLookAndFeel items");

    // Both film-strip components read this one value, so each picture is taken right after the
    // value is set.
    std::atomic<float> level { 0.0f };
    FilmStripComponent strip (&level, 1.0f);
    strip.setSize (60, 60);
    strip.setImage (makeDemoKnobStrip (60), 64);
    // 1.5 lies above the 1.0 given to the constructor, showing the strip beyond that value.
    for (auto l : { 0.0f, 0.5f, 1.5f })
    {
        level = l;
        sheet.add (snapshotOf (strip), "level " + juce::String (l, 1));
    }

    sheet.startRow ("Valve display (skin strip, 302 x 438 shown at half size) at levels 0, 0.25, 0.5, 0.75, 1");
    FilmStripComponent valveStrip (&level, 1.0f);
    // Half the 302 × 438 strip frame in each dimension.
    valveStrip.setSize (151, 219);
    valveStrip.setImage (juce::ImageCache::getFromMemory (BinaryData::valve_ani_png, BinaryData::valve_ani_pngSize), 64);
    for (auto l : { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f })
    {
        level = l;
        sheet.add (snapshotOf (valveStrip), "level " + juce::String (l, 2));
    }

    const auto picture = sheet.finish();
    auto target = juce::SystemStats::getEnvironmentVariable ("DROMLITH_CONTACT_SHEET", {});
    // DROMLITH_BINARY_DIR is a compile-time definition.
    const auto file = target.isNotEmpty() ? juce::File (target)
                                          : juce::File (DROMLITH_BINARY_DIR).getChildFile ("editor-components.png");
    // JUCE's FileOutputStream appends to an existing file, so the old sheet is removed first.
    file.deleteFile();
    juce::FileOutputStream out (file);
    // ASSERT_TRUE ends the test here on failure, naming the file that could not be opened.
    ASSERT_TRUE (out.openedOk()) << file.getFullPathName();
    juce::PNGImageFormat png;
    ASSERT_TRUE (png.writeImageToStream (picture, out));
    std::cout << "Contact sheet: " << file.getFullPathName() << std::endl;
}
