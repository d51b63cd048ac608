// What the logic shows, kept by the logic and mirrored one way by the form through OnChange: a
// command's state (TAction: checked, enabled) and any other value a window shows (TShown: a
// caption, a status text, whether an editor takes input).
#pragma once

#include <functional>
#include <string>
#include <type_traits>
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

// A value the window shows outside its commands. OnChange fires on every change of it, not when
// it is set to what it holds.
template <typename T>
class TShown {
public:
    explicit TShown(T value = {}) : value_(std::move(value)) {}

    std::function<void(const T&)> OnChange;

    const T& Value() const { return value_; }
    void Set(T value)
    {
        if (value_ == value)
            return;
        value_ = std::move(value);
        if (OnChange)
            OnChange(value_);
    }

private:
    T value_;
};

// Shows Value now and on every change of it.
template <typename T>
void Mirror(TShown<T>& Value, std::type_identity_t<std::function<void(const T&)>> Show)
{
    Value.OnChange = Show;
    Show(Value.Value());
}

} // namespace cladogen
