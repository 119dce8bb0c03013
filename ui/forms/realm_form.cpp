/*
 * Fills the sheet that creates or edits a realm and writes the result to the model. The current
 * choice lives in symbol_, color_ and the text of the name row; render() copies it to the cells,
 * the swatches, the preview and the sheet's confirming button. Typing, picking and a change of the
 * model's structure all lead back to render(). save() reads the same state, appends a new realm or
 * updates the existing one, and then finishes the sheet.
 */
#include "ui/forms/realm_form.h"

#include <adwaita.h>

#include "model/app_theme.h"
#include "model/i18n.h"
#include "ui/app_theme_modifier.h"
#include "ui/realm_icon.h"
#include "ui/symbol_icons.h"
#include "ui/view_template.h"
#include "web/text_helper.h"

namespace trellisbay::ui {

namespace {

constexpr int kWidth = 460;
constexpr int kHeight = 420;
constexpr int kCellSize = 34;
constexpr int kSwatchSize = 22;
// The ring of the chosen swatch lies this far outside it.
constexpr int kRingGap = 3;

// Names for assistive technology, in the order of RealmForm::colors.
const std::array<const char*, 8> kColorNames = { N_("Pink"), N_("Terracotta"), N_("Sand"), N_("Sage"),
    N_("Blue"), N_("Lavender"), N_("Silver"), N_("Brown") };

void setAccessibleName(Gtk::Widget& widget, const char* name)
{
    // The -1 ends GTK's variable list of properties; without it the call would read past its
    // arguments.
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, name, -1);
}

void setRowTitle(GtkWidget* row, const char* title)
{
    adw_preferences_row_set_title(ADW_PREFERENCES_ROW(row), title);
}

} // namespace

// render() matches these to the cells by position, and the text itself is stored in the realm: if
// an entry changes, realms stored with the old text show no chosen cell.
const std::array<const char*, 12> RealmForm::symbols = { "briefcase.fill", "house.fill", "heart.fill",
    "person.2.fill", "graduationcap.fill", "building.2.fill", "gamecontroller.fill", "leaf.fill", "star.fill",
    "hammer.fill", "airplane", "music.note" };

// Compared as plain text, so a stored "f9a4b4" would select no swatch although it is the same
// pink. kColorNames must keep the same order and length.
const std::array<const char*, 8> RealmForm::colors
    = { "F9A4B4", "E07A5F", "F2CC8F", "81B29A", "3D9BE9", "8E7DBE", "C0C0C0", "804926" };

// The sheet is made first because the form's constructor already sets its title, button label and
// confirm handler. The caller owns the sheet.
std::unique_ptr<SheetFrame> RealmForm::create(app::AppModel& model, std::optional<model::Realm> realm)
{
    auto sheet = SheetFrame::createForm(kWidth, kHeight);
    auto* form = buildView<RealmForm>(
        "/de/pellworth/trellisbay/ui/realm_form.ui", "realm_form", model, std::move(realm), *sheet);
    sheet->setForm(*form);
    return sheet;
}

RealmForm::RealmForm(BaseObjectType* box, const Glib::RefPtr<Gtk::Builder>& builder, app::AppModel& model,
    std::optional<model::Realm> realm, SheetFrame& sheet)
    : Gtk::Box(box)
    , model_(model)
    , sheet_(sheet)
    , realm_(std::move(realm))
    , symbol_(symbols.front())
    , color_(colors.front())
    , goneLabel_(builder->get_widget<Gtk::Label>("gone"))
    , fields_(builder->get_widget<Gtk::Widget>("fields"))
    , nameRow_(GTK_WIDGET(gtk_builder_get_object(builder->gobj(), "name_row")))
    , symbolGrid_(builder->get_widget<Gtk::Grid>("symbol_grid"))
    , swatchBox_(builder->get_widget<Gtk::Box>("swatches"))
{
    installSymbolIcons();
    sheet_.set_title(editing() ? tr("Edit realm") : tr("New realm"));
    sheet_.setConfirmLabel(editing() ? tr("Save") : tr("Create"));
    sheet_.setOnConfirm(sigc::mem_fun(*this, &RealmForm::save));

    setRowTitle(nameRow_, tr("Name"));
    gtk_text_set_placeholder_text(
        GTK_TEXT(gtk_editable_get_delegate(GTK_EDITABLE(nameRow_))), tr("e.g. Work"));
    setRowTitle(GTK_WIDGET(gtk_builder_get_object(builder->gobj(), "symbol_row")), tr("Symbol"));
    setRowTitle(GTK_WIDGET(gtk_builder_get_object(builder->gobj(), "colour_row")), tr("Colour"));
    setRowTitle(GTK_WIDGET(gtk_builder_get_object(builder->gobj(), "preview_row")), tr("Preview"));
    goneLabel_->set_text(tr("This realm no longer exists."));

    // The stored values go in before "changed" is connected, so filling the row does not count as
    // typing. For a new realm the first symbol and colour from the initialisers stay.
    if (realm_) {
        gtk_editable_set_text(GTK_EDITABLE(nameRow_), realm_->name.c_str());
        symbol_ = realm_->symbol;
        color_ = realm_->colorHex;
    }
    buildSymbols();
    buildSwatches();
    // The empty realm is only a placeholder; render() at the end of the constructor shows the real
    // one.
    preview_ = RealmIcon::create(model::Realm {}, kCellSize);
    builder->get_widget<Gtk::Box>("preview_slot")->append(*preview_);

    // The swapped connection passes the form as the first argument, and the unary plus turns the
    // lambda into the plain function pointer that G_CALLBACK needs.
    g_signal_connect_swapped(nameRow_, "changed", G_CALLBACK(+[](RealmForm* form) { form->render(); }), this);
    g_signal_connect_swapped(
        nameRow_, "entry-activated", G_CALLBACK(+[](RealmForm* form) { form->sheet_.confirm(); }), this);
    // sigc::mem_fun on a widget is tracked, so this connection and the theme's end with the form.
    // A lambda capturing this would not be dropped that way.
    model_.signalStructureChanged().connect(sigc::hide(sigc::mem_fun(*this, &RealmForm::render)));
    // The ring is drawn in the theme's text colour.
    AppThemeModifier::install().signalChanged().connect(sigc::mem_fun(*this, &RealmForm::redrawSwatches));
    render();
    gtk_widget_grab_focus(nameRow_);
}

void RealmForm::buildSymbols()
{
    for (std::size_t i = 0; i < symbols.size(); ++i) {
        const std::string symbol = symbols[i];
        auto* cell = Gtk::make_managed<Gtk::ToggleButton>();
        cell->add_css_class("flat");
        cell->add_css_class("symbol-cell");
        cell->set_size_request(kCellSize, kCellSize);
        auto* image = Gtk::make_managed<Gtk::Image>();
        image->set_from_icon_name(std::string(iconForSymbol(symbol)));
        image->set_pixel_size(18);
        cell->set_child(*image);
        // The stored name, as it is: it is the same in every language.
        setAccessibleName(*cell, symbols[i]);
        // One group makes the cells exclusive: choosing one releases the previous one, and a click
        // on the chosen cell does not release it.
        if (!symbolCells_.empty())
            cell->set_group(*symbolCells_.front());
        // A change of choice toggles two cells, the released one and the new one; only the new one
        // may pick.
        cell->signal_toggled().connect([this, cell, symbol] {
            if (cell->get_active())
                pickSymbol(symbol);
        });
        // Six to a row: index 7, "leaf.fill", lands in column 1 of row 1.
        symbolGrid_->attach(*cell, static_cast<int>(i % 6), static_cast<int>(i / 6));
        symbolCells_.push_back(cell);
    }
}

void RealmForm::buildSwatches()
{
    for (std::size_t i = 0; i < colors.size(); ++i) {
        const std::string color = colors[i];
        auto* swatch = Gtk::make_managed<Gtk::ToggleButton>();
        swatch->add_css_class("flat");
        swatch->add_css_class("color-swatch");
        auto* disc = Gtk::make_managed<Gtk::DrawingArea>();
        // Room for the ring and its stroke: 22 + 2 * 3 + 2 = 30 pixels.
        disc->set_content_width(kSwatchSize + 2 * kRingGap + 2);
        disc->set_content_height(kSwatchSize + 2 * kRingGap + 2);
        const auto fill = model::colorFromHex(color);
        disc->set_draw_func([swatch, fill](const Cairo::RefPtr<Cairo::Context>& cr, int width, int height) {
            const double cx = width / 2.0;
            const double cy = height / 2.0;
            cr->arc(cx, cy, kSwatchSize / 2.0, 0, 2 * G_PI);
            cr->set_source_rgb(fill.red, fill.green, fill.blue);
            cr->fill();
            if (swatch->get_active()) {
                const auto text = AppThemeModifier::install().palette().text;
                // fill() has cleared the path, so the ring starts a new one. Its radius is 11 + 3
                // = 14, and half of the 2 pixel line takes it to 15, the edge of the area.
                cr->arc(cx, cy, kSwatchSize / 2.0 + kRingGap, 0, 2 * G_PI);
                cr->set_line_width(2);
                cr->set_source_rgba(text.red, text.green, text.blue, text.alpha);
                cr->stroke();
            }
        });
        swatch->set_child(*disc);
        setAccessibleName(*swatch, tr(kColorNames[i]));
        if (!swatches_.empty())
            swatch->set_group(*swatches_.front());
        swatch->signal_toggled().connect([this, swatch, disc, color] {
            // Redrawn before the test, because the swatch that loses the choice must lose its ring
            // too.
            disc->queue_draw();
            if (swatch->get_active())
                pickColor(color);
        });
        swatchBox_->append(*swatch);
        swatches_.push_back(swatch);
    }
}

void RealmForm::redrawSwatches()
{
    for (auto* swatch : swatches_)
        swatch->get_child()->queue_draw();
}

std::string RealmForm::name() const
{
    return gtk_editable_get_text(GTK_EDITABLE(nameRow_));
}

// The early return ends a loop: render() activates the matching cell, whose toggled handler calls
// back here with the symbol just stored. So symbol_ must be set before render() runs; pickColor()
// works the same way.
void RealmForm::pickSymbol(const std::string& symbol)
{
    if (symbol_ == symbol)
        return;
    symbol_ = symbol;
    render();
}

void RealmForm::pickColor(const std::string& color)
{
    if (color_ == color)
        return;
    color_ = color;
    render();
}

// Matches by id, so a realm renamed elsewhere still counts as present. A realm being created is
// never gone.
bool RealmForm::gone() const
{
    if (!realm_)
        return false;
    for (const auto& stored : model_.config().realms)
        if (stored.id == realm_->id)
            return false;
    return true;
}

void RealmForm::render()
{
    // A symbol or colour outside the lists shows no choice, and stays unless another is picked.
    for (std::size_t i = 0; i < symbolCells_.size(); ++i)
        symbolCells_[i]->set_active(symbols[i] == symbol_);
    for (std::size_t i = 0; i < swatches_.size(); ++i)
        swatches_[i]->set_active(colors[i] == color_);
    model::Realm shown;
    shown.name = name();
    shown.symbol = symbol_;
    shown.colorHex = color_;
    if (preview_)
        preview_->show(shown, kCellSize, false);

    const bool vanished = gone();
    goneLabel_->set_visible(vanished);
    fields_->set_visible(!vanished);
    // A name with nothing left after trimming cannot be confirmed, nor can an edit of a realm that
    // has vanished.
    sheet_.setAcceptable(!vanished && web::nonEmptyTrimmed(name()).has_value());
}

void RealmForm::save()
{
    // Checked again here because save() is public and can be called without the button; a refusal
    // leaves the sheet open.
    const auto trimmed = web::nonEmptyTrimmed(name());
    if (!trimmed || gone())
        return;
    if (!realm_) {
        model::Realm realm;
        realm.name = *trimmed;
        realm.symbol = symbol_;
        realm.colorHex = color_;
        // The id is copied before the realm is moved into the configuration, and selection waits
        // until the realm is stored there.
        const auto id = realm.id;
        model_.updateConfig([&](model::AppConfig& config) { config.realms.push_back(std::move(realm)); });
        model_.selectRealm(id);
    } else {
        // Only these three come from the form; the model keeps the stored realm's other fields, which
        // may have changed since the form was opened.
        model::Realm changed = *realm_;
        changed.name = *trimmed;
        changed.symbol = symbol_;
        changed.colorHex = color_;
        model_.updateRealm(changed);
    }
    sheet_.finish();
}

} // namespace trellisbay::ui
