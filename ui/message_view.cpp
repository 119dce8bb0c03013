/*
 * Fills a pane built from a template with an icon, a headline and an explanation. create() ends in
 * show(), which can be called again to replace the contents and leaves the box of actions alone.
 */
#include "ui/message_view.h"

#include "ui/symbol_icons.h"
#include "ui/view_template.h"

namespace trellisbay::ui {

namespace {

// The size test comes first because the subtraction is unsigned and would wrap for a text shorter
// than the suffix.
bool endsWith(const std::string& text, std::string_view suffix)
{
    return text.size() >= suffix.size()
        && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

} // namespace

MessageView* MessageView::create(
    const std::string& title, const std::string& message, const std::string& symbol)
{
    auto* view = buildView<MessageView>("/de/pellworth/trellisbay/ui/message_view.ui", "message_view");
    view->show(title, message, symbol);
    return view;
}

MessageView::MessageView(BaseObjectType* box, const Glib::RefPtr<Gtk::Builder>& builder)
    : Gtk::Box(box)
    , symbol_(builder->get_widget<Gtk::Image>("symbol"))
    , title_(builder->get_widget<Gtk::Label>("title"))
    , message_(builder->get_widget<Gtk::Label>("message"))
    , actions_(builder->get_widget<Gtk::Box>("actions"))
{
}

void MessageView::show(const std::string& title, const std::string& message, const std::string& symbol)
{
    // A name ending in "-symbolic" is used directly; others, such as "pause.circle.fill", go
    // through iconForSymbol().
    symbol_->set_from_icon_name(endsWith(symbol, "-symbolic") ? symbol : std::string(iconForSymbol(symbol)));
    title_->set_text(title);
    message_->set_text(message);
    // Hidden when empty, so that no blank line is left.
    message_->set_visible(!message.empty());
}

} // namespace trellisbay::ui
