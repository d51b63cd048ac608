#include "qt/paint_pace.h"

#include "qt/guard.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <vector>

namespace cladogen {

namespace {

using Clock = std::chrono::steady_clock;

struct TPace {
    std::vector<TPaced*> waiting;
    std::vector<TPaced*> painting;  // this frame's, while it is painted
    bool frameAsked = false;
    Clock::time_point lastFrame{};
};

TPace& Pace()
{
    static TPace pace;
    return pace;
}

bool Waiting(const TPaced* paced)
{
    const auto& waiting = Pace().waiting;
    return std::find(waiting.begin(), waiting.end(), paced) != waiting.end();
}

bool FrameDue()
{
    return Clock::now() - Pace().lastFrame >= TPaced::FrameInterval;
}

void AskForFrame()
{
    TPace& pace = Pace();
    if (pace.frameAsked)
        return;
    auto* app = QCoreApplication::instance();
    if (!app) {
        PaintFrame();
        return;
    }
    pace.frameAsked = true;
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::max(Clock::duration::zero(), pace.lastFrame + TPaced::FrameInterval - Clock::now()));
    // The timer fires in the host's message processing inside a run, or in the idle event loop.
    QTimer::singleShot(wait, app, [] {
        Pace().frameAsked = false;
        PaintFrame();
    });
}

// Asks its paced object for a Paint when a widget it watches is shown.
class TShowWatcher : public QObject {
public:
    explicit TShowWatcher(std::function<void()> onShow) : onShow_(std::move(onShow)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            onShow_();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> onShow_;
};

} // namespace

TPaced::~TPaced()
{
    for (auto* list : {&Pace().waiting, &Pace().painting})
        list->erase(std::remove(list->begin(), list->end(), this), list->end());
    delete showWatcher_.data();
}

void TPaced::PaintSoon()
{
    if (!Waiting(this))
        Pace().waiting.push_back(this);
    AskForFrame();
}

void TPaced::PaintNowIfDue()
{
    if (!Waiting(this))
        Pace().waiting.push_back(this);
    if (FrameDue())
        PaintFrame();
    else
        AskForFrame();
}

bool TPaced::OnScreen(QWidget* widget)
{
    if (!widget)
        return false;
    if (widget->isVisible())
        return true;
    if (!showWatcher_)
        showWatcher_ = new TShowWatcher([this] { PaintSoon(); });
    widget->installEventFilter(showWatcher_);
    return false;
}

void PaintFrame()
{
    TPace& pace = Pace();
    pace.lastFrame = Clock::now();
    // A Paint may ask for the next frame, or end a paced object of this one.
    pace.painting.swap(pace.waiting);
    while (!pace.painting.empty()) {
        TPaced* paced = pace.painting.front();
        pace.painting.erase(pace.painting.begin());
        Guarded([paced] { paced->Paint(); });
    }
}

} // namespace cladogen
