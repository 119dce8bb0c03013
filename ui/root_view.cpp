#include "ui/root_view.h"

#include <adwaita.h>
#include <libintl.h>

#include <string>

#include "app/app_lock.h"
#include "model/i18n.h"
#include "ui/lock_view.h"

namespace trellisbay::ui {

namespace {

constexpr int kDotSize = 12;

// A filled circle in the realm's colour; a colour that does not parse shows grey.
Gtk::Widget* makeColorDot(const std::string& hex)
{
    auto* dot = Gtk::make_managed<Gtk::DrawingArea>();
    dot->set_content_width(kDotSize);
    dot->set_content_height(kDotSize);
    dot->set_valign(Gtk::Align::CENTER);
    Gdk::RGBA color;
    if (!color.set("#" + hex))
        color.set_rgba(0.6, 0.6, 0.6);
    dot->set_draw_func([color](const Cairo::RefPtr<Cairo::Context>& cr, int width, int height) {
        cr->arc(width / 2.0, height / 2.0, std::min(width, height) / 2.0, 0, 2 * G_PI);
        cr->set_source_rgba(color.get_red(), color.get_green(), color.get_blue(), color.get_alpha());
        cr->fill();
    });
    return dot;
}

Gtk::Widget* makeRealmRow(const model::Realm& realm)
{
    GtkWidget* row = adw_action_row_new();
    // Realm names are the user's text, never markup.
    adw_preferences_row_set_use_markup(ADW_PREFERENCES_ROW(row), FALSE);
    adw_preferences_row_set_title(ADW_PREFERENCES_ROW(row), realm.name.c_str());
    const auto count = static_cast<unsigned long>(realm.services.size());
    const std::string subtitle = Glib::ustring::sprintf(
        dngettext(TRELLISBAY_GETTEXT_PACKAGE, "%lu service", "%lu services", count), count);
    adw_action_row_set_subtitle(ADW_ACTION_ROW(row), subtitle.c_str());
    adw_action_row_add_prefix(ADW_ACTION_ROW(row), makeColorDot(realm.colorHex)->gobj());
    return Gtk::manage(Glib::wrap(row));
}

} // namespace

RootView::RootView(app::AppModel& model)
    : Gtk::Box(Gtk::Orientation::VERTICAL)
    , model_(model)
{
    add_css_class("root-view");

    GtkWidget* page = adw_status_page_new();
    adw_status_page_set_icon_name(ADW_STATUS_PAGE(page), TRELLISBAY_APP_ID);
    adw_status_page_set_title(ADW_STATUS_PAGE(page), tr("Trellisbay"));
    statusPage_ = Gtk::manage(Glib::wrap(page));
    statusPage_->set_vexpand(true);
    statusPage_->add_css_class("background");

    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 18);

    saveErrorLabel_ = Gtk::make_managed<Gtk::Label>();
    saveErrorLabel_->add_css_class("error");
    saveErrorLabel_->set_wrap(true);
    saveErrorLabel_->set_justify(Gtk::Justification::CENTER);
    column->append(*saveErrorLabel_);

    realmList_ = Gtk::make_managed<Gtk::ListBox>();
    realmList_->add_css_class("boxed-list");
    realmList_->set_selection_mode(Gtk::SelectionMode::NONE);
    column->append(*realmList_);

    GtkWidget* clamp = adw_clamp_new();
    adw_clamp_set_maximum_size(ADW_CLAMP(clamp), 480);
    adw_clamp_set_child(ADW_CLAMP(clamp), GTK_WIDGET(column->gobj()));
    adw_status_page_set_child(ADW_STATUS_PAGE(page), clamp);

    // Over everything; hidden, not destroyed, while open, and started afresh on each locking.
    lockView_ = LockView::create(model_);
    lockView_->set_visible(false);

    deck_.set_vexpand(true);
    deck_.set_hexpand(true);
    overlay_.set_child(deck_);
    overlay_.add_overlay(*statusPage_);
    overlay_.add_overlay(*lockView_);
    overlay_.set_vexpand(true);
    append(overlay_);

    model_.signalStructureChanged().connect(sigc::hide(sigc::mem_fun(*this, &RootView::render)));
    model_.signalSelectionChanged().connect(sigc::mem_fun(*this, &RootView::updateDeck));
    model_.signalSaveErrorChanged().connect(sigc::mem_fun(*this, &RootView::render));
    model_.signalSessionsSynced().connect(sigc::mem_fun(*this, &RootView::watchSessions));
    model_.lock().signalLockedChanged().connect(sigc::mem_fun(*this, &RootView::updateDeck));
    render();
}

void RootView::watchSessions()
{
    for (auto& connection : sessionConnections_)
        connection.disconnect();
    sessionConnections_.clear();
    for (const auto& [id, session] : model_.sessions().sessions())
        sessionConnections_.emplace_back(
            session->signalCaptureChanged().connect(sigc::mem_fun(*this, &RootView::updateDeck)));
    updateDeck();
}

void RootView::updateDeck()
{
    bool locked = model_.lock().isLocked();
    web::WebDeck::Contents contents;
    for (const auto& [id, session] : model_.sessions().sessions()) {
        contents.sessions.push_back(session);
        if (session->isCapturing())
            contents.capturingIDs.insert(id);
    }
    if (auto selected = model_.selectedService();
        selected && !locked && model_.sessions().session(selected->id))
        contents.visibleID = selected->id;
    contents.cornerRadius = 10;
    deck_.update(contents);

    // Beneath the cover no web view, not even a capturing one kept mapped, takes input or focus.
    deck_.set_sensitive(!locked);
    deck_.set_can_target(!locked);
    lockView_->set_visible(locked);
    if (locked && !coverShown_)
        lockView_->start();
    coverShown_ = locked;
    statusPage_->set_visible(!locked && !contents.visibleID);
}

void RootView::render()
{
    const auto& realms = model_.config().realms;
    const auto count = static_cast<unsigned long>(realms.size());
    const std::string description = Glib::ustring::sprintf(
        dngettext(TRELLISBAY_GETTEXT_PACKAGE, "%lu realm", "%lu realms", count), count);
    adw_status_page_set_description(ADW_STATUS_PAGE(statusPage_->gobj()), description.c_str());

    if (const auto& error = model_.saveError()) {
        saveErrorLabel_->set_text(Glib::ustring::compose(tr("Changes could not be saved: %1"), *error));
        saveErrorLabel_->set_visible(true);
    } else {
        saveErrorLabel_->set_visible(false);
    }

    while (Gtk::Widget* child = realmList_->get_first_child())
        realmList_->remove(*child);
    for (const auto& realm : realms)
        realmList_->append(*makeRealmRow(realm));
    realmList_->set_visible(!realms.empty());
    // The selection may have moved to another service.
    updateDeck();
}

} // namespace trellisbay::ui
