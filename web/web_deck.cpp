/*
 * Brings the widget's children in line with a given list of sessions. An update first drops views
 * no longer listed, then attaches missing ones and sets their visibility, then moves the selected
 * view to the end, since GTK draws later siblings on top. Focus follows from an idle callback,
 * which is cancelled when the deck goes away because it uses the deck.
 */
#include "web/web_deck.h"

#include <glibmm/main.h>
#include <gtkmm/binlayout.h>

#include <unordered_set>

#include "platform/gobject_ref.h"

namespace trellisbay::web {

WebDeck::WebDeck()
    : Glib::ObjectBase("TrellisbayWebDeck")
    , css_(Gtk::CssProvider::create())
{
    set_layout_manager(Gtk::BinLayout::create());
    add_css_class("trellisbay-web-deck");
    get_style_context()->add_provider(css_, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    set_hexpand(true);
    set_vexpand(true);
    setCornerRadius(0);
    // A deck destroyed with its window lets go of the views before GTK finalizes it; the sessions own them.
    signal_destroy().connect([this] {
        pendingFocus_.disconnect();
        unparentViews();
    });
}

WebDeck::~WebDeck()
{
    pendingFocus_.disconnect();
    if (gobj())
        unparentViews();
}

void WebDeck::unparentViews()
{
    while (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(gobj())))
        gtk_widget_unparent(child);
}

void WebDeck::setCornerRadius(double radius)
{
    // The field starts at -1, so the constructor's call with 0 gets past this test and loads the
    // first style sheet.
    if (radius == cornerRadius_)
        return;
    cornerRadius_ = radius;
    const std::string css
        = ".trellisbay-web-deck { border-radius: " + std::to_string(radius > 0 ? radius : 0) + "px; }";
    css_->load_from_data(css);
    set_overflow(radius > 0 ? Gtk::Overflow::HIDDEN : Gtk::Overflow::VISIBLE);
}

void WebDeck::update(const Contents& contents)
{
    GtkWidget* deck = GTK_WIDGET(gobj());
    setCornerRadius(contents.cornerRadius);

    std::unordered_set<GtkWidget*> wanted;
    for (const auto& session : contents.sessions)
        wanted.insert(session->view());
    for (GtkWidget* child = gtk_widget_get_first_child(deck); child;) {
        // Read before unparenting, which cuts the child's link to its sibling.
        GtkWidget* next = gtk_widget_get_next_sibling(child);
        if (!wanted.count(child))
            gtk_widget_unparent(child);
        child = next;
    }

    std::shared_ptr<WebSession> visible;
    for (const auto& session : contents.sessions) {
        GtkWidget* view = session->view();
        if (gtk_widget_get_parent(view) != deck) {
            // The session keeps its own reference, so the view survives the move.
            detachWidget(view);
            gtk_widget_insert_before(view, deck, nullptr);
        }
        const model::Uuid& id = session->instance().id;
        // An empty visibleID equals no id, so then only capturing views stay shown.
        const bool shown = id == contents.visibleID || contents.capturingIDs.count(id);
        gtk_widget_set_visible(view, shown);
        if (!visible && id == contents.visibleID)
            visible = session;
    }

    if (visible) {
        GtkWidget* view = visible->view();
        if (gtk_widget_get_last_child(deck) != view)
            gtk_widget_insert_before(view, deck, nullptr);
    }

    if (contents.visibleID == lastVisible_)
        return;
    lastVisible_ = contents.visibleID;
    // Switching from A to B before the loop turns leaves only B's focus request.
    pendingFocus_.disconnect();
    if (!visible)
        return;
    // After this update has attached and ordered everything.
    platform::GRef<GtkWidget> view = platform::GRef<GtkWidget>::retain(visible->view());
    // The held reference keeps the pointer valid until the callback runs. By then the view may
    // have been detached or the deck taken out of its window, and focus is left alone. Returning
    // false makes it run once.
    pendingFocus_ = Glib::signal_idle().connect([this, view] {
        GtkWidget* widget = view.get();
        if (get_root() && gtk_widget_get_parent(widget) == GTK_WIDGET(gobj()))
            gtk_widget_grab_focus(widget);
        return false;
    });
}

} // namespace trellisbay::web
