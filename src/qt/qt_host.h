// The desktop host: pending events through Qt's event loop, the shutdown flag from the
// application, message boxes for ShowMessage.
#pragma once

#include "core/host.h"

#include <QObject>
#include <atomic>
#include <chrono>

namespace cladogen {

class TQtHost : public QObject, public THost {
public:
    // Runs pending events at most this often; a clock check is far cheaper than an event pass.
    static constexpr std::chrono::milliseconds ProcessInterval{5};
    // A pass that took long, mostly by painting, is followed by RunShare times its length of the
    // caller's own work: the windows take at most a ninth of a run's time however slow painting
    // is on this machine, and show fewer frames rather than slow the run. The gap never exceeds
    // MaxPassGap, so that the windows keep answering (a modal dialog is one long pass).
    static constexpr int RunShare = 8;
    static constexpr std::chrono::milliseconds MaxPassGap{100};

    // Takes the user's decimal separator from the system locale and becomes the current host.
    TQtHost();
    ~TQtHost() override;

    void ProcessMessages() override;
    bool Terminated() const override { return terminated_; }
    void ShowMessage(const std::string& text) override;
    void ShowError(const std::string& text) override;

    // What ShowMessage and ShowError show while a test runs, instead of a modal box.
    void SetMessageSink(std::function<void(const std::string&)> sink) { sink_ = std::move(sink); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::atomic<bool> terminated_ = false;
    std::chrono::steady_clock::time_point nextPass_{};
    std::function<void(const std::string&)> sink_;
};

} // namespace cladogen
