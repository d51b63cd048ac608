// A one-line text the logic writes and a form shows (a label's caption).
#pragma once

#include <string>
#include <utility>

namespace cladogen {

class TLabel {
public:
    virtual ~TLabel() = default;
    virtual std::string Caption() const = 0;
    virtual void SetCaption(const std::string& caption) = 0;
};

// A label without a window: headless runs and tests read its caption back.
class TTextLabel : public TLabel {
public:
    explicit TTextLabel(std::string caption = {}) : caption_(std::move(caption)) {}
    std::string Caption() const override { return caption_; }
    void SetCaption(const std::string& caption) override { caption_ = caption; }

private:
    std::string caption_;
};

} // namespace cladogen
