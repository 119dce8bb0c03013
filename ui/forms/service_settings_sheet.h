// The sheet in which an existing service is changed: its realm and group, every service field, and the
// two destructive actions, which hand over to the window's confirmation. It edits a copy; "Save" stores
// a newly typed mail password first and hands the copy to the model only when that succeeded. A
// service that no longer exists is said so, and the sheet can be closed.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/app_model.h"
#include "ui/forms/sheet_frame.h"

namespace trellisbay::ui {

class ServiceFields;

class ServiceSettingsSheet : public SheetFrame {
public:
    ServiceSettingsSheet(BaseObjectType* window, const Glib::RefPtr<Gtk::Builder>& builder,
        Gtk::Window& parent, std::function<void()> dismiss, app::AppModel& model, model::Uuid serviceID);
    ~ServiceSettingsSheet() override;

    // Null while the service is missing.
    ServiceFields* fields() const { return fields_; }
    bool showsVanished() const;
    std::optional<model::Uuid> realmID() const { return realmID_; }
    std::optional<model::Uuid> groupID() const { return groupID_; }
    Gtk::Button& saveButton() const { return *save_; }
    // The header's title, which follows the name as it is typed.
    std::string title() const { return title_->get_text(); }

    void save();

private:
    void buildEditor(const model::ServiceInstance& service, const model::Realm& realm);
    void showVanished();
    void showRealms();
    void showGroups();
    void realmPicked();
    void groupPicked();
    void structureChanged(const app::ConfigChange& change);
    void update();
    void apply();
    void askFor(app::Confirmation confirmation);

    // Borrowed: the model outlives every window.
    app::AppModel& model_;
    const model::Uuid serviceID_;

    // Children of the window.
    Gtk::Stack* pages_ = nullptr;
    Gtk::Box* iconSlot_ = nullptr;
    Gtk::Label* title_ = nullptr;
    GtkWidget* realmRow_ = nullptr;
    GtkWidget* groupRow_ = nullptr;
    Gtk::Box* fieldsSlot_ = nullptr;
    Gtk::Button* clearData_ = nullptr;
    Gtk::Button* remove_ = nullptr;
    Gtk::Button* cancel_ = nullptr;
    Gtk::Button* save_ = nullptr;
    Gtk::Button* close_ = nullptr;
    // Managed: a child of fieldsSlot_.
    ServiceFields* fields_ = nullptr;

    std::optional<model::Uuid> realmID_;
    std::optional<model::Uuid> groupID_;
    std::vector<model::Uuid> realms_;
    std::vector<std::optional<model::Uuid>> groups_;
    bool updatingChoices_ = false;
    bool storing_ = false;
};

// Opened by the window's sheet presenter for the service `serviceID`.
std::unique_ptr<Gtk::Window> makeServiceSettingsSheet(
    Gtk::Window& parent, app::AppModel& model, model::Uuid serviceID, std::function<void()> dismiss);

} // namespace trellisbay::ui
