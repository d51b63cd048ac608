// A command's state (checked, enabled) kept by the logic; the form mirrors it on its menu items,
// buttons and check boxes through OnChange.
#pragma once

#include <functional>
#include <string>
#include <utility>

namespace cladogen {

class TAction {
public:
    explicit TAction(std::string caption, bool enabled = true)
        : Caption(std::move(caption)), enabled_(enabled)
    {
    }

    const std::string Caption;
    std::function<void(TAction&)> OnChange;

    bool Checked() const { return checked_; }
    void SetChecked(bool checked) { Change(checked_, checked); }
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled) { Change(enabled_, enabled); }

private:
    void Change(bool& field, bool value)
    {
        if (field == value)
            return;
        field = value;
        if (OnChange)
            OnChange(*this);
    }

    bool checked_ = false;
    bool enabled_;
};

} // namespace cladogen
