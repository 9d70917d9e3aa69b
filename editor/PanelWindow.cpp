#include "editor/PanelWindow.h"

#include "editor/AmpPanel.h"

PanelWindow::PanelWindow(EditorHost& host, std::function<void(int, int)> askHostForSize)
    : link(host, std::move(askHostForSize))
{
    panel.reset(new AmpPanel(link));
}

PanelWindow::~PanelWindow()
{
    stopOwnTimer();
    panel->close();
}

bool PanelWindow::open(void* parent)
{
    return parent != nullptr && panel->open(parent);
}

void PanelWindow::close()
{
    panel->close();
}

bool PanelWindow::isOpen() const
{
    return panel->isOpen();
}

void PanelWindow::idle()
{
    if (panel->isOpen())
        panel->idle();
}

int PanelWindow::width() const
{
    return panel->viewWidth();
}

int PanelWindow::height() const
{
    return panel->viewHeight();
}

int PanelWindow::baseWidth()
{
    return AmpPanel::width;
}

int PanelWindow::baseHeight()
{
    return AmpPanel::height;
}

void PanelWindow::fit(long& width, long& height)
{
    const int percent = AmpPanel::scaleToFit(width, height);
    width = AmpPanel::widthAt(percent);
    height = AmpPanel::heightAt(percent);
}

bool PanelWindow::resize(long width, long height)
{
    const int percent = AmpPanel::scaleOfSize(width, height);
    return percent != 0 && panel->setScale(percent);
}

void PanelWindow::setHostScale(double factor)
{
    if (panel->setHostScale(factor) && panel->isOpen())
        link.panelResized(width(), height());
}

void PanelWindow::setKnobMode(int mode)
{
    panel->setKnobMode(mode);
}

int PanelWindow::eventFd() const
{
    return panel->eventFd();
}

bool PanelWindow::startOwnTimer(unsigned milliseconds, std::function<void()> tick)
{
#if defined(_WIN32)
    return timer.start(milliseconds, std::move(tick));
#else
    (void)milliseconds;
    (void)tick;
    return false;
#endif
}

void PanelWindow::stopOwnTimer()
{
#if defined(_WIN32)
    timer.stop();
#endif
}
