// The toolkit's controls and drawing without a window: what each control shows
// for a value, what the mouse does to it, and alpha compositing with clipping.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "toolkit/CAnimKnob.h"
#include "toolkit/CBitmap.h"
#include "toolkit/CControlListener.h"
#include "toolkit/CDrawContext.h"
#include "toolkit/CHorizontalSwitch.h"
#include "toolkit/COnOffButton.h"
#include "toolkit/ModuleResources.h"

namespace
{
// Stores every value a control reports and counts begin-edit and end-edit calls, so tests check
// both what changed and how each gesture was framed.
struct RecordingListener : CControlListener
{
    std::vector<float> values;
    int begun = 0, ended = 0;
    void valueChanged(CDrawContext*, CControl* control) override { values.push_back(control->getValue()); }
    void controlBeginEdit(CControl*) override { ++begun; }
    void controlEndEdit(CControl*) override { ++ended; }
};

// Holds a view for the scope of a test and calls forget() when it ends; operator-> lets the test
// use it like the raw pointer.
template <class View> struct Held
{
    explicit Held(View* v) : view(v) {}
    ~Held() { view->forget(); }
    View* operator->() const { return view; }
    View* view;
};

TEST(Toolkit, KnobShowsFloorOfValueTimesLastImage)
{
    RecordingListener listener;
    Held<CAnimKnob> knob(new CAnimKnob(CRect(0, 0, 80, 80), &listener, 1, 99, 80, nullptr, CPoint()));
    const struct
    {
        float value;
        long image;
    } cases[] = {{0.0f, 0},    {0.5f, 49}, {1.0f, 98},
                 {0.999f, 97}, {0.01f, 0}, {0.0103f, 1},
                 {2.0f, 98},   {-1.0f, 0}, {std::numeric_limits<float>::quiet_NaN(), 0}};
    // The shown image is floor(value * 98), with the value held to 0..1. For example 0.5 gives 49,
    // 0.0103 gives 1.0094 and so 1, and 0.999 gives 97.9 and so 97. Values of 2 and -1 give 98 and
    // 0, and NaN shows image 0.
    for (const auto& c : cases)
    {
        knob->setValue(c.value);
        EXPECT_EQ(knob->getShownImage(), c.image) << c.value;
    }
    // setValue only changes the display; it never calls the listener.
    EXPECT_TRUE(listener.values.empty());
}

TEST(Toolkit, KnobLinearDragWithFineModifierAndLimits)
{
    RecordingListener listener;
    Held<CAnimKnob> knob(new CAnimKnob(CRect(100, 100, 180, 180), &listener, 1, 99, 80, nullptr, CPoint()));
    knob->setValue(0.5f);
    knob->onMouseDown(CPoint(140, 140), 0);
    knob->onMouseMoved(CPoint(140, 120), 0);
    // Dragging 20 pixels up from 0.5 adds 0.1, so each pixel is worth 0.005.
    EXPECT_NEAR(knob->getValue(), 0.6f, 1e-6f);
    knob->onMouseMoved(CPoint(170, 120), 0); // sideways changes nothing and tells nobody
    EXPECT_EQ(listener.values.size(), 1u);
    // With kShift the 100 pixels from y 120 to 20 add 0.05 instead of 0.5: a tenth of the normal
    // step.
    knob->onMouseMoved(CPoint(170, 20), kShift);
    EXPECT_NEAR(knob->getValue(), 0.65f, 1e-6f);
    knob->onMouseMoved(CPoint(170, -500), 0);
    EXPECT_EQ(knob->getValue(), 1.0f);
    // The release still applies its position before ending the drag. 1400 pixels down from y -500
    // pulls the value far below 0, so it settles at 0.
    knob->onMouseUp(CPoint(170, 900), 0);
    EXPECT_EQ(knob->getValue(), 0.0f);
    knob->onMouseMoved(CPoint(170, 0), 0); // released: no more changes
    EXPECT_EQ(knob->getValue(), 0.0f);
    EXPECT_EQ(listener.values.back(), 0.0f);
}

TEST(Toolkit, KnobWheelStepsWithFineModifierAndLimits)
{
    RecordingListener listener;
    Held<CAnimKnob> knob(new CAnimKnob(CRect(0, 0, 80, 80), &listener, 1, 99, 80, nullptr, CPoint()));
    knob->setValue(0.5f);
    // Two notches add 0.04, so one notch is 0.02; with kControl one notch down takes 0.002 off.
    knob->onMouseWheel(CPoint(40, 40), 2.0f, 0);
    EXPECT_NEAR(knob->getValue(), 0.54f, 1e-6f);
    knob->onMouseWheel(CPoint(40, 40), -1.0f, kControl);
    EXPECT_NEAR(knob->getValue(), 0.538f, 1e-6f);
    knob->onMouseWheel(CPoint(40, 40), 100.0f, 0);
    EXPECT_EQ(knob->getValue(), 1.0f);
    knob->onMouseWheel(CPoint(40, 40), std::numeric_limits<float>::quiet_NaN(), 0);
    EXPECT_EQ(knob->getValue(), 1.0f);
    // The NaN notch changes nothing, reports nothing and frames no gesture, so three notifications
    // remain.
    EXPECT_EQ(listener.values.size(), 3u);
    // Each notch is a gesture of its own, framed for the host.
    EXPECT_EQ(listener.begun, 3);
    EXPECT_EQ(listener.ended, 3);
}

TEST(Toolkit, OnOffButtonTogglesAndAlwaysTells)
{
    RecordingListener listener;
    Held<COnOffButton> button(new COnOffButton(CRect(0, 0, 28, 28), &listener, 2, nullptr));
    EXPECT_EQ(button->getShownImage(), 0);
    // Each press flips the value and notifies. A press after setValue(0.7) sets 0, which shows
    // that any nonzero value counts as on and draws image 1.
    button->onMouseDown(CPoint(5, 5), 0);
    EXPECT_EQ(button->getValue(), 1.0f);
    EXPECT_EQ(button->getShownImage(), 1);
    button->setValue(0.7f);
    EXPECT_EQ(button->getShownImage(), 1);
    button->onMouseDown(CPoint(5, 5), 0);
    EXPECT_EQ(button->getValue(), 0.0f);
    EXPECT_EQ(listener.values, (std::vector<float>{1.0f, 0.0f}));
}

TEST(Toolkit, HorizontalSwitchPositionsFromTheImageWidth)
{
    RecordingListener listener;
    // A selector 439 pixels wide at x 215 with three positions (no image: its own width counts).
    Held<CHorizontalSwitch> selector(
        new CHorizontalSwitch(CRect(215, 68, 654, 88), &listener, 0, 3, 20, 3, nullptr, CPoint()));
    // 439 pixels split into three positions of about 146.33 pixels each. An offset of 146 gives
    // 0.998, so position 0; 147 gives 1.0046, so position 1; 293 gives 2.002, so position 2. The
    // positions map to the values 0, 0.5 and 1.
    const struct
    {
        long offset;
        float value;
        long image;
    } cases[] = {{100, 0.0f, 0}, {146, 0.0f, 0}, {147, 0.5f, 1},
                 {200, 0.5f, 1}, {293, 1.0f, 2}, {400, 1.0f, 2}};
    for (const auto& c : cases)
    {
        selector->onMouseDown(CPoint(215 + c.offset, 78), 0);
        selector->onMouseUp(CPoint(215 + c.offset, 78), 0);
        EXPECT_EQ(selector->getValue(), c.value) << c.offset;
        EXPECT_EQ(selector->getShownImage(), c.image) << c.offset;
    }
    // The listener hears changes only: 0 -> 0.5 -> 1.
    EXPECT_EQ(listener.values, (std::vector<float>{0.5f, 1.0f}));
    // Dragging beyond the ends holds the end positions.
    selector->onMouseDown(CPoint(215, 78), 0);
    selector->onMouseMoved(CPoint(2000, 78), 0);
    EXPECT_EQ(selector->getValue(), 1.0f);
    selector->onMouseMoved(CPoint(-2000, 78), 0);
    EXPECT_EQ(selector->getValue(), 0.0f);
    // setValue picks the nearest position: 0.24 * 2 = 0.48 rounds to 0, and 0.26 * 2 = 0.52 rounds
    // to 1.
    selector->setValue(0.24f);
    EXPECT_EQ(selector->getShownImage(), 0);
    selector->setValue(0.26f);
    EXPECT_EQ(selector->getShownImage(), 1);
}

TEST(Toolkit, ValueChangeMarksDirtyOnlyWhenItChanges)
{
    Held<COnOffButton> button(new COnOffButton(CRect(0, 0, 4, 4), nullptr, 2, nullptr));
    // Clears whatever dirty state construction left, so only the two calls below decide the flag.
    button->takeDirty();
    button->setValue(0.0f);
    EXPECT_FALSE(button->isDirty());
    button->setValue(1.0f);
    EXPECT_TRUE(button->takeDirty());
    EXPECT_FALSE(button->isDirty());
}

TEST(Toolkit, BitmapBlendsByAlphaInsideTheClip)
{
    // Bad bytes decode to nothing and draw nothing; the knob strip gives a real blend.
    CDrawContext context(4, 4);
    context.fillRect(CRect(0, 0, 4, 4), 0x000000);
    // Starts like a PNG signature and then stops, so the decoder must reject it.
    const unsigned char garbage[] = {0x89, 'P', 'N', 'G', 1, 2, 3};
    CBitmap* bad = new CBitmap(garbage, sizeof garbage);
    EXPECT_FALSE(bad->isLoaded());
    bad->draw(&context, CRect(0, 0, 4, 4));
    bad->forget();
    CBitmap* none = new CBitmap(nullptr, 0);
    EXPECT_FALSE(none->isLoaded());
    none->forget();
    // A PNG cut off in the middle of its pixel data.
    const ModuleResource knobBytes = findModuleResource(131);
    ASSERT_NE(knobBytes.data, nullptr);
    CBitmap* truncated = new CBitmap(knobBytes.data, knobBytes.size / 2);
    EXPECT_FALSE(truncated->isLoaded());
    EXPECT_EQ(truncated->getWidth(), 0);
    truncated->draw(&context, CRect(0, 0, 4, 4));
    truncated->forget();
    // Neither rejected bitmap may have touched the black buffer.
    for (long y = 0; y < 4; ++y)
        for (long x = 0; x < 4; ++x)
            EXPECT_EQ(context.row(y)[x], 0u);

    CBitmap* knob = new CBitmap(131L);
    ASSERT_TRUE(knob->isLoaded());
    CDrawContext panel(80, 80);
    panel.fillRect(CRect(0, 0, 80, 80), 0x204060);
    panel.setClip(CRect(0, 0, 40, 80));
    // Draws the strip's 80 by 80 area that starts 49 * 80 pixels down, while the clip covers only
    // the left half.
    knob->draw(&panel, CRect(0, 0, 80, 80), CPoint(0, 49 * 80));
    // Checks every fifth pixel. Left of x 40 the expected colour is src * a + dst * (255 - a),
    // rounded to the nearest by the added 127. For example src 0xff, dst 0x20 and a 128 give
    // (32640 + 4064 + 127) / 255 = 144. From x 40 on the fill must stay 0x204060.
    for (long y = 0; y < 80; y += 5)
        for (long x = 0; x < 80; x += 5)
        {
            const uint32_t src = knob->getPixel(x, 49 * 80 + y);
            const uint32_t a = src >> 24;
            uint32_t want = 0x204060;
            if (x < 40)
            {
                const uint32_t dst[3] = {0x20, 0x40, 0x60};
                const uint32_t s[3] = {(src >> 16) & 0xff, (src >> 8) & 0xff, src & 0xff};
                want = 0;
                for (int k = 0; k < 3; ++k)
                    want = (want << 8) | ((s[k] * a + dst[k] * (255 - a) + 127) / 255);
            }
            EXPECT_EQ(panel.row(y)[x], want) << x << "," << y;
        }
    knob->forget();
}
// Fills, images and lettering (cells of the panel's font image) at random
// places, clips and zooms of 100, 150 and 200 %: rectangles inverted, empty,
// partly or wholly outside the clip on each side, images offset beyond their
// ends. An intersection whose left lay right of its right once made the fill
// write past the image: intersections are never inverted, and no pixel
// outside the clip changes (nor outside the image, which AddressSanitizer
// watches).
TEST(ToolkitDrawing, RandomShapesWriteOnlyInsideTheClipAtEveryZoom)
{
    // A fixed seed makes every failing shape reproducible by its index.
    std::mt19937 random(1214);
    auto number = [&random](long from, long to)
    { return std::uniform_int_distribution<long>(from, to)(random); };
    // Each edge is drawn from -w/2 to 3w/2, which is -30 to 90 for w 60, so rectangles come out
    // inverted, empty, partly outside or wholly outside.
    auto anyRect = [&number](long w, long h)
    {
        return CRect(number(-w / 2, w * 3 / 2), number(-h / 2, h * 3 / 2), number(-w / 2, w * 3 / 2),
                     number(-h / 2, h * 3 / 2));
    };

    for (int i = 0; i < 5000; ++i)
    {
        const CRect a = anyRect(60, 60), b = anyRect(60, 60), common = a.intersection(b);
        // An intersection may be empty but never inverted, whatever the inputs.
        ASSERT_TRUE(common.width() >= 0 && common.height() >= 0) << i;
        if (a.isEmpty() || b.isEmpty())
            continue;
        EXPECT_EQ(common.isEmpty(), !a.rectOverlap(b)) << i;
        if (common.isEmpty())
            continue;
        // Rectangles exclude right and bottom, so the last covered pixel is at right - 1 and
        // bottom - 1.
        const CPoint first(common.left, common.top), last(common.right - 1, common.bottom - 1);
        EXPECT_TRUE(a.pointInside(first) && b.pointInside(first) && a.pointInside(last) &&
                    b.pointInside(last))
            << i;
    }

    constexpr long width = 120, height = 90;
    for (int zoom : {100, 150, 200})
    {
        CBitmap* knob = new CBitmap(scaledResourceId(131, zoom));
        CBitmap* font = new CBitmap(scaledResourceId(138, zoom)); // one cell a character, ' ' to '_'
        ASSERT_TRUE(knob->isLoaded() && font->isLoaded()) << zoom;
        const long cellWidth = scaledLength(6, zoom), cellHeight = scaledLength(10, zoom);
        CDrawContext context(width, height, zoom);
        // The clip and fills are in view units: at 150 % the 120 by 90 buffer is 80 by 60 view
        // units. inside is the clip converted to pixels and cut to the buffer.
        const long viewWidth = width * 100 / zoom, viewHeight = height * 100 / zoom;
        for (int i = 0; i < 1500; ++i)
        {
            const CRect clip = anyRect(viewWidth, viewHeight);
            context.setClip(clip);
            const CRect inside = context.toPixels(clip).intersection(CRect(0, 0, width, height));
            // Snapshots the whole buffer through row(0), which relies on the rows being stored one
            // after another.
            std::vector<uint32_t> before(context.row(0), context.row(0) + width * height);
            const uint32_t colour = static_cast<uint32_t>(number(0, 0xffffff));
            // Beside the clip on each side, then anywhere.
            const CRect beside[] = {CRect(clip.left - 40, clip.top, clip.left - 1, clip.bottom),
                                    CRect(clip.right + 1, clip.top, clip.right + 40, clip.bottom),
                                    CRect(clip.left, clip.top - 40, clip.right, clip.top - 1),
                                    CRect(clip.left, clip.bottom + 1, clip.right, clip.bottom + 40)};
            for (const CRect& r : beside)
            {
                context.fillRect(r, colour);
                // fillRect takes view units but bitmap draw takes device pixels, hence toPixels
                // here and the pixel-sized ranges in the cases below.
                knob->draw(&context, context.toPixels(r));
            }
            switch (i % 3)
            {
            case 0:
                context.fillRect(anyRect(viewWidth, viewHeight), colour);
                break;
            case 1:
                // The source offset ranges from -240 to 240 across and from 120 above the strip to
                // 120 past its end, so it reaches beyond the image on every side.
                knob->draw(&context, anyRect(width, height),
                           CPoint(number(-2 * width, 2 * width), number(-width, knob->getHeight() + width)));
                break;
            default:
            {
                long x = number(-width, 2 * width);
                const long y = number(-cellHeight, height);
                // Up to 40 cells in a row from a random start; each picks one of the font image's
                // 64 cells by its vertical offset.
                for (long n = number(0, 40); n > 0; --n, x += cellWidth)
                    font->draw(&context, CRect(x, y, x + cellWidth, y + cellHeight),
                               CPoint(0, number(0, 63) * cellHeight));
            }
            }
            // The first changed pixel outside the clip is reported, then y = height with break
            // leaves both loops, so each shape fails at most once.
            for (long y = 0; y < height; ++y)
                for (long x = 0; x < width; ++x)
                    if (!inside.pointInside(CPoint(x, y)) && context.row(y)[x] != before[y * width + x])
                    {
                        ADD_FAILURE() << zoom << " %, shape " << i << ": pixel " << x << "," << y
                                      << " outside the clip changed";
                        y = height;
                        break;
                    }
        }
        knob->forget();
        font->forget();
    }
}

} // namespace
