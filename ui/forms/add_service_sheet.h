// The sheet with which the user adds a service: the catalogue as cards grouped by category with a
// search, and, once a card is chosen, the form for a new service of that type in the same sheet.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/app_model.h"
#include "model/service_type.h"
#include "ui/forms/sheet_frame.h"

namespace trellisbay::ui {

class NewServiceForm;
class ServiceCard;

class AddServiceSheet : public SheetFrame {
public:
    AddServiceSheet(BaseObjectType* window, const Glib::RefPtr<Gtk::Builder>& builder, Gtk::Window& parent,
        std::function<void()> dismiss, app::AppModel& model);
    ~AddServiceSheet() override;

    Gtk::SearchEntry& searchEntry() const { return *search_; }
    // The categories and cards that the search lets through, in the order shown.
    std::vector<std::string> shownCategories() const;
    std::vector<std::string> shownTypeIDs() const;
    ServiceCard* card(const std::string& typeID) const;

    // Shows the form for a new service of `type`; back returns to the catalogue, search kept.
    void choose(const model::ServiceType& type);
    void showCatalogue();
    // The form while one is shown.
    NewServiceForm* form() const { return form_; }

private:
    struct Section {
        model::ServiceType::Category category;
        Gtk::Label* title = nullptr;
        Gtk::FlowBox* cards = nullptr;
        std::vector<ServiceCard*> members;
    };

    void buildSections(Gtk::Box& list);
    void filter();
    void chooseFirstShown();

    // Borrowed: the model outlives every window.
    app::AppModel& model_;

    // Children of the window.
    Gtk::Stack* pages_ = nullptr;
    Gtk::Widget* catalogue_ = nullptr;
    Gtk::SearchEntry* search_ = nullptr;
    Gtk::Button* cancel_ = nullptr;
    std::vector<Section> sections_;
    // Managed: a page of pages_ while shown.
    NewServiceForm* form_ = nullptr;
};

// Opened by the window's sheet presenter; `dismiss` runs once the sheet is done (added or cancelled).
std::unique_ptr<Gtk::Window> makeAddServiceSheet(
    Gtk::Window& parent, app::AppModel& model, std::function<void()> dismiss);

} // namespace trellisbay::ui
