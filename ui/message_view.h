// A full-pane message: a large symbol, a headline, an explanation and, below them, the caller's
// actions. The texts are shown as given (already translated by the caller), never as markup.
#pragma once

#include <gtkmm.h>

#include <string>

namespace trellisbay::ui {

class MessageView : public Gtk::Box {
public:
    // A managed view from its template; `symbol` is a stored symbol name (ui/symbol_icons.h) or an
    // icon name ending in "-symbolic".
    static MessageView* create(
        const std::string& title, const std::string& message, const std::string& symbol);

    MessageView(BaseObjectType* box, const Glib::RefPtr<Gtk::Builder>& builder);

    void show(const std::string& title, const std::string& message, const std::string& symbol);

    // The slot for the actions, empty until the caller appends its buttons.
    Gtk::Box& actions() { return *actions_; }

private:
    // Template children.
    Gtk::Image* symbol_ = nullptr;
    Gtk::Label* title_ = nullptr;
    Gtk::Label* message_ = nullptr;
    Gtk::Box* actions_ = nullptr;
};

} // namespace trellisbay::ui
