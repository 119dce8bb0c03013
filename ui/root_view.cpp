#include "ui/root_view.h"

#include <string>
#include <utility>

#include "app/app_lock.h"
#include "model/i18n.h"
#include "ui/detail_view.h"
#include "ui/lock_view.h"
#include "ui/mail/mail_view.h"
#include "ui/sidebar_view.h"
#include "ui/view_template.h"

namespace trellisbay::ui {

RootView* RootView::create(app::AppModel& model, app::TrellisbayCommands& commands)
{
    return buildView<RootView>("/de/pellworth/trellisbay/ui/root_view.ui", "root_view", model, commands);
}

RootView::RootView(BaseObjectType* box, const Glib::RefPtr<Gtk::Builder>& builder, app::AppModel& model,
    app::TrellisbayCommands& commands)
    : Gtk::Box(box)
    , model_(model)
    , toasts_(ADW_TOAST_OVERLAY(builder->get_widget<Gtk::Widget>("toasts")->gobj()))
    , split_(builder->get_widget<Gtk::Paned>("split"))
    , menuButton_(builder->get_widget<Gtk::MenuButton>("primary_menu_button"))
    , cover_(builder->get_widget<Gtk::Widget>("cover"))
    , sidebarColumn_(builder->get_widget<Gtk::Widget>("sidebar_column"))
    , lockSlot_(builder->get_widget<Gtk::Box>("lock_slot"))
    , actions_(Gio::SimpleActionGroup::create())
    , showSidebar_(Gio::SimpleAction::create_bool("show-sidebar", true))
{
    showSidebar_->signal_change_state().connect(sigc::mem_fun(*this, &RootView::setSidebarShown));
    actions_->add_action(showSidebar_);
    insert_action_group("view", actions_);

    sidebar_ = SidebarView::create(model_, commands);
    sidebar_->set_vexpand(true);
    builder->get_widget<Gtk::Box>("sidebar_slot")->append(*sidebar_);
    detail_ = DetailView::create(model_, commands);
    detail_->setMailViewFactory([this](mail::Mailbox& mailbox) -> Gtk::Widget* {
        MessageReader::Desktop desktop;
        desktop.makeBody
            = [this](platform::UriLauncher& launcher) { return model_.sessions().makeMailBody(launcher); };
        auto* view = MailView::create(mailbox.shared_from_this(), std::move(desktop));
        view->setComposeHandler([this, view, shared = mailbox.shared_from_this()](const ComposeDraft& draft) {
            composeWindows_.open(dynamic_cast<Gtk::Window*>(view->get_root()), shared, draft);
        });
        return view;
    });
    detail_->set_vexpand(true);
    detail_->set_hexpand(true);
    builder->get_widget<Gtk::Box>("detail_slot")->append(*detail_);

    // GtkPaned bounds the sidebar only from below (its width request); the upper bound is ours.
    split_->property_position().signal_changed().connect([this] {
        if (split_->get_position() > kSidebarMaxWidth)
            split_->set_position(kSidebarMaxWidth);
    });

    model_.signalSaveErrorChanged().connect(sigc::mem_fun(*this, &RootView::updateSaveError));
    model_.lock().signalLockedChanged().connect(sigc::mem_fun(*this, &RootView::updateCover));
    updateCover();
    updateSaveError();
}

RootView::~RootView()
{
    forgetSaveErrorToast(false);
}

void RootView::forgetSaveErrorToast(bool dismiss)
{
    if (!saveErrorToast_)
        return;
    AdwToast* toast = std::exchange(saveErrorToast_, nullptr);
    g_signal_handlers_disconnect_by_data(toast, this);
    if (dismiss)
        adw_toast_dismiss(toast);
    g_object_unref(toast);
}

void RootView::setPrimaryMenu(const Glib::RefPtr<Gio::MenuModel>& menu)
{
    // The popover makes a widget for every item of the menu: it is made when the menu first opens, by
    // a click or F10, not before the window's first frame.
    primaryMenu_ = menu;
    menuButton_->set_create_popup_func([this] {
        if (menuButton_->get_menu_model() != primaryMenu_)
            menuButton_->set_menu_model(primaryMenu_);
    });
}

void RootView::setSidebarShown(const Glib::VariantBase& shown)
{
    showSidebar_->set_state(shown);
    updateColumns();
}

void RootView::updateColumns()
{
    bool shown = false;
    showSidebar_->get_state(shown);
    // Behind the lock the sidebar is not only covered but gone: GTK tells assistive technology that
    // buttons inside an insensitive container are sensitive. The detail column keeps its web views
    // mapped, so that the services go on running as they are.
    const bool locked = model_.lock().isLocked();
    sidebarColumn_->set_visible(shown && !locked);
    detail_->showSidebarButton().set_visible(!shown && !locked);
}

void RootView::updateCover()
{
    const bool locked = model_.lock().isLocked();
    // Beneath the cover nothing takes a click, a key or the focus: not the sidebar, not a web view
    // kept mapped because it still captures, not a header bar button.
    split_->set_sensitive(!locked);
    split_->set_can_target(!locked);
    split_->set_can_focus(!locked);
    // F9 behind the lock would change the window the user finds on unlocking.
    showSidebar_->set_enabled(!locked);
    if (locked && !lockView_) {
        // Most starts never lock: the view is made the first time.
        lockView_ = LockView::create(model_);
        lockView_->set_vexpand(true);
        lockSlot_->append(*lockView_);
    }
    cover_->set_visible(locked);
    composeWindows_.setLocked(locked);
    // A menu open at the moment of locking closes with the sidebar.
    if (locked)
        menuButton_->popdown();
    updateColumns();
    if (locked && !coverShown_)
        lockView_->start();
    coverShown_ = locked;
}

void RootView::updateSaveError()
{
    const auto& error = model_.saveError();
    if (!error) {
        forgetSaveErrorToast(true);
        return;
    }
    // A toast's title is markup; the error text is not.
    const std::string text = Glib::ustring::compose(tr("Changes could not be saved: %1"), *error);
    gchar* escaped = g_markup_escape_text(text.c_str(), -1);
    if (saveErrorToast_) {
        adw_toast_set_title(saveErrorToast_, escaped);
    } else {
        saveErrorToast_ = adw_toast_new(escaped);
        g_object_ref(saveErrorToast_);
        // It stays until a save succeeds: the changes are still unsaved until then.
        adw_toast_set_timeout(saveErrorToast_, 0);
        adw_toast_set_priority(saveErrorToast_, ADW_TOAST_PRIORITY_HIGH);
        g_signal_connect(saveErrorToast_, "dismissed", G_CALLBACK(+[](AdwToast*, gpointer self) {
            // Dismissed by the user: the next failure brings a new toast.
            static_cast<RootView*>(self)->forgetSaveErrorToast(false);
        }),
            this);
        adw_toast_overlay_add_toast(toasts_, saveErrorToast_);
    }
    g_free(escaped);
}

} // namespace trellisbay::ui
