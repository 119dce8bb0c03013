// The row above a page whose last load failed: a warning mark, the failure's text as it came (two
// lines at most) and "Try again".
#pragma once

#include <gtkmm.h>

#include <functional>
#include <string>

namespace trellisbay::ui {

class ErrorBanner : public Gtk::Box {
public:
    // A managed view from its template.
    static ErrorBanner* create();

    ErrorBanner(BaseObjectType* box, const Glib::RefPtr<Gtk::Builder>& builder);

    // The text is data, shown verbatim.
    void setMessage(const std::string& message);
    std::string message() const { return message_->get_text(); }
    // What "Try again" does; set by the owner, who makes sure it outlives the banner or clears it.
    void setRetry(std::function<void()> retry) { retry_ = std::move(retry); }

    Gtk::Button& retryButton() { return *retryButton_; }

private:
    // Template children.
    Gtk::Label* message_ = nullptr;
    Gtk::Button* retryButton_ = nullptr;

    std::function<void()> retry_;
};

} // namespace trellisbay::ui
