#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "platform/window.h"

namespace ruvu {

// A header label that reports every new text once it is shown. The header's texts are set
// from several rooms; what follows from them (whether chats arrive, as the tray shows it)
// is then worked out in one place, whichever room set them.
class ObservedTextField final : public platform::TextField {
 public:
  ObservedTextField(std::shared_ptr<platform::TextField> shown, std::function<void()> changed)
      : shown_(std::move(shown)), changed_(std::move(changed)) {}

  void setText(const std::string& text) override {
    shown_->setText(text);
    if (changed_) changed_();
  }
  std::string text() const override { return shown_->text(); }
  void setTextColor(platform::TextColor color) override { shown_->setTextColor(color); }
  void describeForScreenReaders(const std::string& description, bool announcesChanges) override {
    shown_->describeForScreenReaders(description, announcesChanges);
  }

 private:
  std::shared_ptr<platform::TextField> shown_;
  std::function<void()> changed_;
};

}  // namespace ruvu
