/*
 * Makes the icon from a class template and lets it be shown again for another type, size or
 * dimming without a new widget. Each showing sets the size, symbol and classes afresh, and the
 * category's class is remembered so that the next showing can take it off.
 */
#include "ui/service_icon.h"

#include <string>

#include "ui/symbol_icons.h"

namespace trellisbay::ui {

using Category = model::ServiceType::Category;

namespace {

const ClassTemplate kTemplate { "/de/pellworth/trellisbay/ui/service_icon.ui", { "symbol" },
    GTK_ACCESSIBLE_ROLE_PRESENTATION };

} // namespace

ServiceIcon* ServiceIcon::create(const model::ServiceType& type, int size, bool dimmed)
{
    auto* icon = Gtk::make_managed<ServiceIcon>();
    icon->show(type, size, dimmed);
    return icon;
}

ServiceIcon::ServiceIcon()
    : Glib::ObjectBase("TbServiceIcon")
    , TemplatedView(kTemplate)
{
    initTemplate(*this);
    symbol_ = templateChild<Gtk::Image>(*this, "symbol");
}

const char* ServiceIcon::categoryClass(Category category)
{
    switch (category) {
    case Category::messaging:
        return "category-messaging";
    case Category::work:
        return "category-work";
    case Category::mail:
        return "category-mail";
    case Category::calendar:
        return "category-calendar";
    case Category::social:
        return "category-social";
    case Category::open:
        return "category-open";
    case Category::custom:
        return "category-custom";
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // can warn when a new category lacks its case.
    return "category-custom";
}

void ServiceIcon::show(const model::ServiceType& type, int size, bool dimmed)
{
    set_size_request(size, size);
    // Half the side, rounded down: an icon of 26 pixels gets a symbol of 13.
    symbol_->set_pixel_size(size / 2);
    symbol_->set_from_icon_name(std::string(iconForSymbol(type.symbol)));
    const char* wanted = categoryClass(type.category);
    // Compares addresses, not text. Should equal names lie at different addresses, the class is
    // merely removed and added again.
    if (categoryClass_ && categoryClass_ != wanted)
        remove_css_class(categoryClass_);
    add_css_class(wanted);
    categoryClass_ = wanted;
    if (dimmed)
        add_css_class("dimmed");
    else
        remove_css_class("dimmed");
}

} // namespace trellisbay::ui
