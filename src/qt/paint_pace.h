// The screen's pace. A run changes what the windows show far more often than a screen can show
// it, and painting every change cost the runs most of their time. A paced object keeps its data
// exact at once but gathers what it shows, and puts it on screen at most FramesPerSecond times a
// second, and only while it can be seen.
#pragma once

#include <QPointer>
#include <chrono>

class QWidget;

namespace cladogen {

class TPaced {
public:
    static constexpr int FramesPerSecond = 30;
    static constexpr std::chrono::milliseconds FrameInterval{1000 / FramesPerSecond};

    TPaced() = default;
    virtual ~TPaced();
    TPaced(const TPaced&) = delete;
    TPaced& operator=(const TPaced&) = delete;

    // Asks for Paint at the next frame, which comes at once when a frame's time has passed
    // since the last; asking again before it comes to one Paint.
    void PaintSoon();
    // Paint now, unless a frame was painted less than a frame's time ago: then at the next frame.
    // For the end of a run, whose last state should show without waiting.
    void PaintNowIfDue();

protected:
    // Puts what was gathered on screen.
    virtual void Paint() = 0;
    // Whether widget can be seen; when not, Paint is asked for again once it is shown.
    bool OnScreen(QWidget* widget);

private:
    friend void PaintFrame();
    QPointer<QObject> showWatcher_;
};

// Every Paint asked for, at once; the next frame then comes a frame's time later.
void PaintFrame();

} // namespace cladogen
