// The sheet that names a new group of a realm, optionally moving one service into it, or renames a
// group. It changes nothing but the group's name, the realm's groups and that one service's group.
#pragma once

#include <gtkmm.h>

#include <memory>
#include <optional>
#include <string>

#include "app/app_model.h"
#include "model/uuid.h"
#include "ui/forms/sheet_frame.h"

namespace trellisbay::ui {

class GroupForm : public Gtk::Box {
public:
    // Without a group: a new group of the realm, receiving `service` when given. With one: its renaming.
    static std::unique_ptr<SheetFrame> create(app::AppModel& model, model::Uuid realmID,
        std::optional<model::Uuid> groupID, std::optional<model::Uuid> serviceID);

    GroupForm(BaseObjectType* box, const Glib::RefPtr<Gtk::Builder>& builder, app::AppModel& model,
        model::Uuid realmID, std::optional<model::Uuid> groupID, std::optional<model::Uuid> serviceID,
        SheetFrame& sheet);

    bool editing() const { return groupID_.has_value(); }
    std::string name() const;

    // The confirming button: creates or renames, then closes the sheet.
    void save();

private:
    void render();
    // The realm, or the renamed group, is no longer in the configuration.
    bool gone() const;

    // Borrowed: the model outlives every window; the sheet holds this form.
    app::AppModel& model_;
    SheetFrame& sheet_;
    model::Uuid realmID_;
    std::optional<model::Uuid> groupID_;
    std::optional<model::Uuid> serviceID_;

    // Template children.
    Gtk::Label* goneLabel_ = nullptr;
    Gtk::Widget* fields_ = nullptr;
    GtkWidget* nameRow_ = nullptr;
};

} // namespace trellisbay::ui
