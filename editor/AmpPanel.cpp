#include "editor/AmpPanel.h"

#include <cmath>
#include <cstdio>

#include "editor/CabinetSelector.h"
#include "editor/PanelLayout.h"
#include "editor/PanelSettings.h"
#include "toolkit/CAnimKnob.h"
#include "toolkit/CBitmap.h"
#include "toolkit/CHorizontalSwitch.h"
#include "toolkit/COnOffButton.h"
#include "toolkit/ModuleResources.h"

namespace
{
using namespace panel_layout;

template <class View> void release(View*& view)
{
    if (view != nullptr)
        view->forget();
    view = nullptr;
}

// A lamp: shows its value, deaf to the mouse.
class Lamp : public COnOffButton
{
  public:
    using COnOffButton::COnOffButton;
    void onMouseDown(const CPoint& /*where*/, long /*modifiers*/) override {}
};

// A meter: the picture of its value, deaf to the mouse.
class Gauge : public CHorizontalSwitch
{
  public:
    using CHorizontalSwitch::CHorizontalSwitch;
    void onMouseDown(const CPoint& /*where*/, long /*modifiers*/) override {}
};

// The meters' readout: two lines lettered from the cabinet window's font,
// left-aligned, over the window drawn on the face.
class Readout : public CView
{
  public:
    Readout(const CRect& size, CBitmap* font, int percent, const std::string (&lines)[2])
        : CView(size), font(font), lines(lines), cellWidth(scaledLength(cabinet_selector::cellWidth, percent)),
          cellHeight(scaledLength(cabinet_selector::cellHeight, percent))
    {
        font->remember();
    }
    ~Readout() override { font->forget(); }
    void draw(CDrawContext* context) override
    {
        for (int l = 0; l < 2; ++l)
        {
            long x = size.left + cellWidth;
            const long top = size.top + (size.height() - 2 * cellHeight) / 2 + l * cellHeight;
            for (char c : lines[l])
            {
                if (x + cellWidth > size.right)
                    break;
                const int cell = c >= ' ' && c <= '_' ? c - ' ' : '?' - ' ';
                font->draw(context, CRect(x, top, x + cellWidth, top + cellHeight), CPoint(0, cell * cellHeight));
                x += cellWidth;
            }
        }
    }

  private:
    CBitmap* font;
    const std::string (&lines)[2];
    long cellWidth;
    long cellHeight;
};

// The control of one row of the layout, drawn from its strip at that scale.
CControl* makeControl(const Control& row, CBitmap* strip, CControlListener* listener, int percent)
{
    const int count = subImagesOf(row.strip);
    const long pictureHeight = strip->getHeight() / count;
    const long x = scaledLength(row.x, percent);
    const long y = scaledLength(row.y, percent);
    const CRect place(x, y, x + strip->getWidth(), y + pictureHeight);
    switch (row.strip)
    {
    case knob:
        return new CAnimKnob(place, listener, row.index, count, pictureHeight, strip, CPoint(0, 0));
    case channelLamps:
    case oversamplingLamps:
        return new CHorizontalSwitch(place, listener, row.index, count, pictureHeight, count, strip,
                                     CPoint(0, 0));
    default:
        return new COnOffButton(place, listener, row.index, strip);
    }
}

// Bare plate over a face's printing for a control the host does not have.
void coverPrinting(CBitmap* face, Image cover, long x, long y, int percent)
{
    CBitmap* plate = new CBitmap(scaledResourceId(cover, percent));
    face->paste(*plate, scaledLength(x, percent), scaledLength(y, percent));
    plate->forget();
}
} // namespace

static_assert(AmpPanel::width == panel_layout::width && AmpPanel::height == panel_layout::height,
              "the panel has the size of its layout");

AmpPanel::AmpPanel(EditorHost& host) : host(host), settingsPath(panel_settings::path())
{
    playerScale = panel_settings::readScale(settingsPath);
    if (playerScale != 0)
        scale.store(playerScale, std::memory_order_relaxed);
}

AmpPanel::~AmpPanel()
{
    // A host may destroy its side with the window still open.
    close();
}

int AmpPanel::widthAt(int percent)
{
    return static_cast<int>(scaledLength(width, percent));
}

int AmpPanel::heightAt(int percent)
{
    return static_cast<int>(scaledLength(height, percent));
}

int AmpPanel::scaleForFactor(double factor)
{
    if (!(factor > 0.0) || !std::isfinite(factor))
        return 100;
    int best = 100;
    for (int percent : kImageScales)
        if (std::fabs(factor * 100.0 - percent) <= std::fabs(factor * 100.0 - best))
            best = percent;
    return best;
}

int AmpPanel::scaleToFit(long w, long h)
{
    int best = 100;
    for (int percent : kImageScales)
        if (widthAt(percent) <= w && heightAt(percent) <= h)
            best = percent;
    return best;
}

int AmpPanel::scaleOfSize(long w, long h)
{
    const int percent = scaleToFit(w, h);
    return widthAt(percent) == w && heightAt(percent) == h ? percent : 0;
}

bool AmpPanel::setScale(int percent)
{
    if (!isImageScale(percent))
        return false;
    hostScale = percent;
    changeScale(percent, false);
    return true;
}

bool AmpPanel::setHostScale(double factor)
{
    hostScale = scaleForFactor(factor);
    const int before = getScale();
    if (playerScale == 0)
        changeScale(hostScale, false);
    return getScale() != before;
}

bool AmpPanel::choosePlayerScale(int percent)
{
    if (percent != 0 && !isImageScale(percent))
        return false;
    playerScale = percent;
    panel_settings::writeScale(settingsPath, percent);
    changeScale(percent != 0 ? percent : (hostScale != 0 ? hostScale : getScale()), true);
    return true;
}

void AmpPanel::changeScale(int percent, bool tellHost)
{
    if (scale.exchange(percent, std::memory_order_relaxed) == percent || !isOpen())
        return;
    tellHostPending = tellHostPending || tellHost;
    // The frame cannot be replaced under its own event handlers.
    if (idling)
        reopenPending = true;
    else
        reopen();
}

void AmpPanel::reopen()
{
    const bool tell = tellHostPending;
    reopenPending = false;
    tellHostPending = false;
    CFrame* f = getFrame();
    if (f == nullptr)
        return;
    // The same native window at the new size, with controls and faces drawn
    // for the new scale: the host's handle to the panel stays valid.
    const int percent = getScale();
    const bool back = backShown;
    f->removeAll();
    releaseControls();
    if (!f->setSize(widthAt(percent), heightAt(percent), percent))
    {
        close();
        return;
    }
    makeControls(percent);
    showPanel(!back);
    if (tell)
        host.panelResized(viewWidth(), viewHeight());
}

bool AmpPanel::open(void* parentWindow)
{
    const int before = getScale();
    int percent = playerScale != 0 ? playerScale : hostScale;
    if (percent == 0)
    {
        const double desktop = CFrame::desktopScaleFactor(parentWindow);
        percent = desktop > 0.0 ? scaleForFactor(desktop) : before;
    }
    scale.store(percent, std::memory_order_relaxed);
    const bool opened = openFrame(parentWindow);
    if (opened && percent != before)
        host.panelResized(viewWidth(), viewHeight());
    return opened;
}

bool AmpPanel::openFrame(void* parentWindow)
{
    if (isOpen())
        close();

    const int percent = getScale();
    CFrame* newFrame =
        new CFrame(CRect(0, 0, widthAt(percent), heightAt(percent)), parentWindow, this, percent);
    makeControls(percent);
    frame.store(newFrame, std::memory_order_release);
    // Opened, only exactly 1 shows the back; afterwards every change of the
    // value turns the panel to what the button then shows.
    panelValue = host.getParameter(kPanelView);
    showPanel(panelValue < 1.0f);

    if (!newFrame->isValid())
    {
        // No display or no window: nothing to show, and the host should know.
        close();
        return false;
    }
    return true;
}

void AmpPanel::makeControls(int percent)
{
    frontImage = new CBitmap(scaledResourceId(frontFace, percent));
    backImage = new CBitmap(scaledResourceId(backFace, percent));
    cabinetNames = host.cabinetNames();
    if (!host.offersParameter(kGate))
        coverPrinting(backImage, gateCover, gate_cover::x, gate_cover::y, percent);
    if (cabinetNames.empty() || !host.offersParameter(kCabinetLock))
        coverPrinting(backImage, lockCover, lock_cover::x, lock_cover::y, percent);
    // Each strip is decoded once; the controls keep references to theirs.
    CBitmap* strips[cabinetFont - frontFace + 1] = {};
    auto stripOf = [&strips, percent](Image image)
    {
        CBitmap*& strip = strips[image - frontFace];
        if (strip == nullptr)
            strip = new CBitmap(scaledResourceId(image, percent));
        return strip;
    };
    for (const Control& row : panel_layout::controls)
    {
        if ((row.index == kCabinetLock && cabinetNames.empty()) || !host.offersParameter(row.index))
            continue;
        if (row.strip != panel_layout::cabinetSelector)
        {
            controls[row.index] = makeControl(row, stripOf(row.strip), this, percent);
        }
        else if (!cabinetNames.empty())
        {
            const long x = scaledLength(row.x, percent), y = scaledLength(row.y, percent);
            CBitmap* picture = stripOf(panel_layout::cabinetSelector);
            cabinetView = new CabinetSelector(
                CRect(x, y, x + picture->getWidth(), y + picture->getHeight()), picture, stripOf(cabinetFont),
                percent, [this](int step) { stepCabinet(step); },
                [this] { host.controlContextRequested(kCabinet); });
        }
    }
    // The panel size selector, a switch with a tag of its own.
    CBitmap* lamps = new CBitmap(scaledResourceId(scaleLamps, percent));
    const long x = scaledLength(scale_selector::x, percent), y = scaledLength(scale_selector::y, percent);
    const long lampsHeight = lamps->getHeight() / 3;
    scaleView = new CHorizontalSwitch(CRect(x, y, x + lamps->getWidth(), y + lampsHeight), this, scaleTag, 3,
                                      lampsHeight, 3, lamps, CPoint(0, 0));
    lamps->forget();
    if (host.offersParameter(kGate))
    {
        CBitmap* lamp = new CBitmap(scaledResourceId(gateLamp, percent));
        const long lx = scaledLength(gate_lamp::x, percent), ly = scaledLength(gate_lamp::y, percent);
        gateLampView = new Lamp(CRect(lx, ly, lx + lamp->getWidth(), ly + lamp->getHeight() / 2), this,
                                gateLampTag, lamp);
        lamp->forget();
    }
    if (host.hasMeters())
    {
        namespace m = level_meters;
        CBitmap* meter = new CBitmap(scaledResourceId(levelMeter, percent));
        const long mx = scaledLength(m::x, percent), mh = meter->getHeight() / (m::segments + 1);
        for (int side = 0; side < 2; ++side)
        {
            const long my = scaledLength(side == 0 ? m::inputY : m::outputY, percent);
            meterViews[side] = new Gauge(CRect(mx, my, mx + meter->getWidth(), my + mh), this, meterTag,
                                         m::segments + 1, mh, m::segments + 1, meter, CPoint(0, 0));
        }
        meter->forget();
        CBitmap* lamp = new CBitmap(scaledResourceId(gateLamp, percent));
        const long lx = scaledLength(m::clipX, percent), ly = scaledLength(m::clipY, percent);
        clipLampView =
            new Lamp(CRect(lx, ly, lx + lamp->getWidth(), ly + lamp->getHeight() / 2), this, meterTag, lamp);
        lamp->forget();
        const long ry = scaledLength(m::readoutY, percent);
        readoutView = new Readout(CRect(mx, ry, mx + scaledLength(m::readoutWidth, percent),
                                        ry + scaledLength(m::readoutHeight, percent)),
                                  stripOf(cabinetFont), percent, readout);
    }
    for (CBitmap*& strip : strips)
        release(strip);
    pollValues();
}

void AmpPanel::releaseControls()
{
    // The panel holds the first reference of every control, shown or not.
    for (CControl*& control : controls)
        release(control);
    release(cabinetView);
    release(scaleView);
    release(gateLampView);
    for (CControl*& meter : meterViews)
        release(meter);
    release(clipLampView);
    release(readoutView);
    release(frontImage);
    release(backImage);
}

void AmpPanel::close()
{
    delete frame.exchange(nullptr, std::memory_order_acq_rel);
    releaseControls();
    reopenPending = false;
    tellHostPending = false;
}

void* AmpPanel::platformWindow() const
{
    const CFrame* f = getFrame();
    return f != nullptr ? f->getPlatformWindow() : nullptr;
}

int AmpPanel::eventFd() const
{
    const CFrame* f = getFrame();
    return f != nullptr ? f->getEventFd() : -1;
}

bool AmpPanel::setKnobMode(int mode)
{
    if (mode != kCircularKnob && mode != kRelativeCircularKnob && mode != kLinearKnob)
        return false;
    knobMode.store(mode, std::memory_order_relaxed);
    return true;
}

CControl* AmpPanel::getControl(int32_t index) const
{
    return index >= 0 && index < kNumParameters ? controls[index] : nullptr;
}

void AmpPanel::showPanel(bool front)
{
    CFrame* f = getFrame();
    if (f == nullptr)
        return;
    f->setBackground(front ? frontImage : backImage);
    f->removeAll();
    for (const Control& row : panel_layout::controls)
        if (isOnFace(row, !front))
        {
            if (controls[row.index] != nullptr)
                f->addView(controls[row.index]);
            else if (row.strip == panel_layout::cabinetSelector && cabinetView != nullptr)
                f->addView(cabinetView);
        }
    if (!front && scaleView != nullptr)
        f->addView(scaleView);
    if (!front && gateLampView != nullptr)
        f->addView(gateLampView);
    for (CView* v : {static_cast<CView*>(meterViews[0]), static_cast<CView*>(meterViews[1]),
                     static_cast<CView*>(clipLampView), readoutView})
        if (!front && v != nullptr)
            f->addView(v);
    backShown = !front;
}

void AmpPanel::pollValues()
{
    // The stored values: for the switch parameters already 0 or 1. A selector
    // lights the lamp of the step its value holds, the setting that plays
    // (Oversampling at 0.2 is 4x; rounding would light 2x). A control redraws
    // only when its value changed.
    for (int32_t i = 0; i < kNumParameters; ++i)
        if (CControl* control = getControl(i))
        {
            const float value = host.getParameter(i);
            const ParameterKind kind = ParameterTable::info(i).kind;
            const bool selector = kind == ParameterKind::channel || kind == ParameterKind::oversampling;
            control->setValue(selector ? ParameterTable::valueOfStep(i, ParameterTable::stepOf(i, value))
                                       : value);
        }
    if (scaleView != nullptr)
        scaleView->setValue(static_cast<float>(getScale() - 100) / 100.0f);
    if (gateLampView != nullptr)
        gateLampView->setValue(host.gateClosed() ? 1.0f : 0.0f);
    pollMeters();
    if (cabinetView != nullptr)
    {
        const int current = host.currentCabinet();
        if (current < 0 || current >= static_cast<int>(cabinetNames.size()))
            cabinetNames = host.cabinetNames(); // the list changed
        cabinetView->setName(current >= 0 && current < static_cast<int>(cabinetNames.size())
                                     ? cabinetNames[static_cast<size_t>(current)]
                                     : std::string());
        pollCabinetNotice();
    }
}

void AmpPanel::pollCabinetNotice()
{
    const auto now = std::chrono::steady_clock::now();
    const std::string notice = host.takeCabinetNotice();
    if (!notice.empty())
    {
        cabinetView->setNotice(notice);
        noticeEnds = now + std::chrono::seconds(noticeSeconds);
    }
    else if (now >= noticeEnds)
        cabinetView->setNotice({});
}

void AmpPanel::stepCabinet(int step)
{
    cabinetNames = host.cabinetNames();
    const int count = static_cast<int>(cabinetNames.size());
    if (count == 0)
        return;
    // What plays: the entry taken, else (all refused) the one in use. A file
    // taken may move the response's entry (it stands at its file's place
    // then), so the list is read again for the idle calls that follow.
    const int entry = host.stepCabinet(step);
    std::string name = entry >= 0 && entry < count ? cabinetNames[static_cast<size_t>(entry)] : std::string();
    cabinetNames = host.cabinetNames();
    const int current = host.currentCabinet();
    if (entry < 0 && current >= 0 && current < static_cast<int>(cabinetNames.size()))
        name = cabinetNames[static_cast<size_t>(current)];
    cabinetView->setName(name);
    // A step ends the notice of the one before; its own shows at once.
    cabinetView->setNotice({});
    pollCabinetNotice();
}

void AmpPanel::idle()
{
    CFrame* f = getFrame();
    if (f == nullptr)
        return;
    // Read before the controls are polled: a change that lands between the
    // two reads is then seen again at the next idle, not lost.
    const float panel = host.getParameter(kPanelView);
    pollValues();
    CControl* panelButton = getControl(kPanelView);
    if (panel != panelValue && panelButton != nullptr)
    {
        panelValue = panel;
        showPanel(panelButton->getValue() < 0.5f);
    }
    idling = true;
    f->idle();
    idling = false;
    if (reopenPending)
        reopen();
}

void AmpPanel::pollMeters()
{
    if (meterViews[0] == nullptr)
        return;
    const ShownMeters m = host.meters();
    // Lamps of 3 dB: the last one lit is the one the peak reached.
    auto lit = [](float db)
    {
        const float lamps = std::floor((db - ShownMeters::floorDb) / 3.0f);
        return (lamps < 0.0f ? 0.0f : (lamps > 20.0f ? 20.0f : lamps)) / 20.0f;
    };
    meterViews[0]->setValue(lit(m.inputDb));
    meterViews[1]->setValue(lit(m.outputDb));
    clipLampView->setValue(m.clipLit ? 1.0f : 0.0f);
    char line[2][32];
    if (m.gridVolts > 0.0f || m.recentVolts > 0.0f)
    {
        std::snprintf(line[0], sizeof line[0], "IN %.2f V AT GRID", static_cast<double>(m.gridVolts));
        std::snprintf(line[1], sizeof line[1], "GUITAR PEAKS %.2f V", static_cast<double>(m.recentVolts));
    }
    else
    {
        if (m.inputDb > ShownMeters::floorDb)
            std::snprintf(line[0], sizeof line[0], "IN %.1f DBFS", static_cast<double>(m.inputDb));
        else
            std::snprintf(line[0], sizeof line[0], "IN -INF DBFS");
        std::snprintf(line[1], sizeof line[1], "NOT CALIBRATED");
    }
    if (readout[0] != line[0] || readout[1] != line[1])
    {
        readout[0] = line[0];
        readout[1] = line[1];
        readoutView->setDirty();
    }
}

bool AmpPanel::isParameterTag(long tag)
{
    // Only parameters the host has: a foreign control's tag may name one the
    // format lacks (the VST 2.4 module's host would hear of a 29th parameter).
    return tag >= 0 && tag < kNumParameters && host.offersParameter(static_cast<int32_t>(tag));
}

void AmpPanel::valueChanged(CDrawContext* /*context*/, CControl* control)
{
    // The size selector's lamps stand for 100, 150 and 200 %.
    if (control != nullptr && control->getTag() == scaleTag)
        choosePlayerScale(100 + static_cast<int>(std::lround(control->getValue() * 2.0f)) * 50);
    if (control == nullptr || !isParameterTag(control->getTag()))
        return;
    host.performEdit(static_cast<int32_t>(control->getTag()), control->getValue());
    control->setDirty(true);
}

void AmpPanel::controlBeginEdit(CControl* control)
{
    if (control != nullptr && isParameterTag(control->getTag()))
        host.beginEdit(static_cast<int32_t>(control->getTag()));
}

void AmpPanel::controlEndEdit(CControl* control)
{
    if (control != nullptr && isParameterTag(control->getTag()))
        host.endEdit(static_cast<int32_t>(control->getTag()));
}

void AmpPanel::controlContextRequested(CControl* control)
{
    // A right-click on the size selector forgets the player's choice.
    if (control != nullptr && control->getTag() == scaleTag)
        choosePlayerScale(0);
    if (control != nullptr && isParameterTag(control->getTag()))
        host.controlContextRequested(static_cast<int32_t>(control->getTag()));
}
