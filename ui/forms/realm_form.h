// The sheet that creates a realm or changes an existing realm's name, symbol and colour. Everything
// else about a realm (its services, groups, flags and place) is changed elsewhere and kept here.
#pragma once

#include <gtkmm.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app_model.h"
#include "model/app_config.h"
#include "ui/forms/sheet_frame.h"

namespace trellisbay::ui {

class RealmIcon;

class RealmForm : public Gtk::Box {
public:
    // The symbols and colours offered, in the order shown; the first of each is the new realm's.
    static const std::array<const char*, 12> symbols;
    static const std::array<const char*, 8> colors;

    // The sheet for a new realm (no realm) or for editing `realm`.
    static std::unique_ptr<SheetFrame> create(app::AppModel& model, std::optional<model::Realm> realm);

    RealmForm(BaseObjectType* box, const Glib::RefPtr<Gtk::Builder>& builder, app::AppModel& model,
        std::optional<model::Realm> realm, SheetFrame& sheet);

    bool editing() const { return realm_.has_value(); }
    std::string name() const;
    const std::string& symbol() const { return symbol_; }
    const std::string& color() const { return color_; }
    void pickSymbol(const std::string& symbol);
    void pickColor(const std::string& color);

    // The confirming button: creates or saves, then closes the sheet.
    void save();

private:
    void buildSymbols();
    void buildSwatches();
    void render();
    void redrawSwatches();
    // The edited realm is no longer in the configuration.
    bool gone() const;

    // Borrowed: the model outlives every window; the sheet holds this form.
    app::AppModel& model_;
    SheetFrame& sheet_;
    // The realm as the form received it; nothing when it creates one.
    std::optional<model::Realm> realm_;
    std::string symbol_;
    std::string color_;

    // Template children.
    Gtk::Label* goneLabel_ = nullptr;
    Gtk::Widget* fields_ = nullptr;
    GtkWidget* nameRow_ = nullptr;
    Gtk::Grid* symbolGrid_ = nullptr;
    Gtk::Box* swatchBox_ = nullptr;
    // Children built in code, owned by the widget tree.
    std::vector<Gtk::ToggleButton*> symbolCells_;
    std::vector<Gtk::ToggleButton*> swatches_;
    RealmIcon* preview_ = nullptr;
};

} // namespace trellisbay::ui
