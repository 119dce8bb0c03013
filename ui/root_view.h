// The content of the main window: the sidebar column beside the detail column, the lock cover over
// both while the application is locked, and failed saves as a toast.
#pragma once

#include <adwaita.h>
#include <gtkmm.h>

#include "app/app_model.h"
#include "app/trellisbay_commands.h"
#include "ui/mail/compose_windows.h"

namespace trellisbay::ui {

class DetailView;
class LockView;
class SidebarView;

class RootView : public Gtk::Box {
public:
    // A managed view from its template.
    static RootView* create(app::AppModel& model, app::TrellisbayCommands& commands);

    RootView(BaseObjectType* box, const Glib::RefPtr<Gtk::Builder>& builder, app::AppModel& model,
        app::TrellisbayCommands& commands);
    ~RootView() override;

    // The menu of the sidebar's menu button.
    void setPrimaryMenu(const Glib::RefPtr<Gio::MenuModel>& menu);

    // The content's own actions ("view."): the main window carries them too, so that their shortcuts
    // reach them from anywhere in the window.
    Glib::RefPtr<Gio::ActionGroup> actions() const { return actions_; }

    SidebarView& sidebar() { return *sidebar_; }
    DetailView& detail() { return *detail_; }

    // The sidebar column keeps its width within these bounds however the divider is dragged.
    static constexpr int kSidebarMinWidth = 210;
    static constexpr int kSidebarWidth = 240;
    static constexpr int kSidebarMaxWidth = 320;

private:
    void updateCover();
    // The user's choice lasts as long as the view; it is not stored.
    void setSidebarShown(const Glib::VariantBase& shown);
    void updateColumns();
    void updateSaveError();
    // Lets go of the toast of the failed save, taking it off the screen when `dismiss` is set.
    void forgetSaveErrorToast(bool dismiss);

    // Borrowed: the model outlives every window.
    app::AppModel& model_;

    // Template children.
    AdwToastOverlay* toasts_ = nullptr;
    Gtk::Paned* split_ = nullptr;
    Gtk::MenuButton* menuButton_ = nullptr;
    Gtk::Widget* cover_ = nullptr;
    Gtk::Widget* sidebarColumn_ = nullptr;
    Gtk::Box* lockSlot_ = nullptr;

    // Children placed into the template's slots, owned by the widget tree.
    SidebarView* sidebar_ = nullptr;
    DetailView* detail_ = nullptr;
    // Made when the app first locks.
    LockView* lockView_ = nullptr;
    // Set on the menu button when the menu first opens.
    Glib::RefPtr<Gio::MenuModel> primaryMenu_;

    Glib::RefPtr<Gio::SimpleActionGroup> actions_;
    Glib::RefPtr<Gio::SimpleAction> showSidebar_;
    // Drafts opened from the mail views; hidden with everything else while locked.
    ComposeWindows composeWindows_;

    // Whether the cover was up at the last update: each locking starts the lock screen afresh.
    bool coverShown_ = false;
    // The toast of the failed save on screen, dismissed by the next save that succeeds.
    AdwToast* saveErrorToast_ = nullptr;
};

} // namespace trellisbay::ui
