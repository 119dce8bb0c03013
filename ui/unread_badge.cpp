/*
 * Draws an unread state with two template children, a count label and a dot, of which at most one
 * is visible. Both exist from construction on, so show() can switch the same badge between states
 * by changing visibility, style class, text and accessible label.
 */
#include "ui/unread_badge.h"

#include "app/app_model.h"
#include "model/i18n.h"

namespace trellisbay::ui {

namespace {

const ClassTemplate kTemplate { "/de/pellworth/trellisbay/ui/unread_badge.ui", { "count", "dot" } };

} // namespace

UnreadBadge* UnreadBadge::create(const model::Unread& unread, bool muted)
{
    auto* badge = Gtk::make_managed<UnreadBadge>();
    badge->show(unread, muted);
    return badge;
}

UnreadBadge::UnreadBadge()
    : Glib::ObjectBase("TbUnreadBadge")
    , TemplatedView(kTemplate)
{
    // Comes before the lookups: the children exist only once the template is instantiated.
    initTemplate(*this);
    count_ = templateChild<Gtk::Label>(*this, "count");
    dot_ = templateChild<Gtk::Box>(*this, "dot");
}

void UnreadBadge::show(const model::Unread& unread, bool muted)
{
    using Kind = model::Unread::Kind;
    set_visible(unread.kind() != Kind::none);
    count_->set_visible(unread.kind() == Kind::count);
    dot_->set_visible(unread.kind() == Kind::dot);
    // Both marks are updated, hidden or not, and the class is also removed, since an earlier call
    // may have muted this badge.
    for (Gtk::Widget* mark : { static_cast<Gtk::Widget*>(count_), static_cast<Gtk::Widget*>(dot_) }) {
        if (muted)
            mark->add_css_class("muted");
        else
            mark->remove_css_class("muted");
    }
    switch (unread.kind()) {
    case Kind::none:
        break;
    case Kind::dot:
        gtk_accessible_update_property(
            GTK_ACCESSIBLE(dot_->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, tr("New activity"), -1);
        break;
    case Kind::count: {
        // The capsule caps the digits; the spoken label gives the whole number.
        count_->set_text(app::AppModel::badgeText(unread));
        // For 1200 unread the label says "1200 unread". The cast makes the argument fit %lld,
        // which translations have to keep.
        const auto label = Glib::ustring::sprintf(tr("%lld unread"), static_cast<long long>(unread.number()));
        gtk_accessible_update_property(
            GTK_ACCESSIBLE(count_->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
        break;
    }
    }
}

} // namespace trellisbay::ui
