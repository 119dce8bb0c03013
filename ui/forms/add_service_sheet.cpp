/*
 * Groups the service catalogue into one run of cards per category, narrows the cards as the user
 * types, and swaps them for a form inside the same window once one is picked. A click on a card
 * and Return in the search both end in choose(), and the form's back callback ends in
 * showCatalogue(). These two methods keep form_, the visible stack page, the window size and the
 * default button in step, so a change to one usually needs its counterpart in the other. form_ is
 * null while the catalogue shows. Cancelling, Escape in the search and a successful add all go
 * through finish().
 */
#include "ui/forms/add_service_sheet.h"

#include "model/i18n.h"
#include "ui/forms/form_rows.h"
#include "ui/forms/new_service_form.h"
#include "ui/forms/service_card.h"
#include "ui/forms/service_fields.h"
#include "ui/forms/service_forms.h"

namespace trellisbay::ui {

namespace {

// Both pages share one window, so it is resized at each switch: going from the catalogue to the
// form makes it 120 narrower and 40 taller.
constexpr int kCatalogueWidth = 720;
constexpr int kCatalogueHeight = 600;
constexpr int kFormWidth = 600;
constexpr int kFormHeight = 640;

} // namespace

std::unique_ptr<Gtk::Window> makeAddServiceSheet(
    Gtk::Window& parent, app::AppModel& model, std::function<void()> dismiss)
{
    return SheetFrame::build<AddServiceSheet>(parent, std::move(dismiss), model);
}

AddServiceSheet::AddServiceSheet(BaseObjectType* window, const Glib::RefPtr<Gtk::Builder>& builder,
    Gtk::Window& parent, std::function<void()> dismiss, app::AppModel& model)
    : SheetFrame(window, builder, parent, std::move(dismiss))
    , model_(model)
{
    set_title(tr("Add a service"));
    auto content = Gtk::Builder::create_from_resource("/de/pellworth/trellisbay/ui/add_service_sheet.ui");
    pages_ = content->get_widget<Gtk::Stack>("pages");
    catalogue_ = content->get_widget<Gtk::Widget>("catalogue");
    search_ = content->get_widget<Gtk::SearchEntry>("search");
    cancel_ = content->get_widget<Gtk::Button>("cancel");
    content->get_widget<Gtk::Label>("title")->set_text(tr("Add a service"));
    content->get_widget<Gtk::Label>("note")->set_text(tr(
        "Trellisbay is not affiliated with any of these services. Names are used only to say which website "
        "opens."));
    // The property list is a C variadic call: the value has to be a plain C string and the nullptr
    // ends the list.
    g_object_set(search_->gobj(), "placeholder-text", tr("Search"), nullptr);
    form_rows::name(*search_, tr("Search"));
    cancel_->set_label(tr("Cancel"));
    form_rows::name(*cancel_, tr("Cancel"));
    // Has to come before the filter() call below, which walks the sections_ filled here.
    buildSections(*content->get_widget<Gtk::Box>("sections"));
    // The builder lives only until the constructor returns. The child pointers taken from it stay
    // good because the stack that holds them goes into the window here.
    setContent(*pages_);
    setFixedSize(kCatalogueWidth, kCatalogueHeight);

    // Every keystroke filters at once (search-changed would wait a moment).
    search_->signal_changed().connect(sigc::mem_fun(*this, &AddServiceSheet::filter));
    search_->signal_activate().connect(sigc::mem_fun(*this, &AddServiceSheet::chooseFirstShown));
    // The search entry takes Escape for itself; in the catalogue it closes the sheet all the same.
    search_->signal_stop_search().connect(sigc::mem_fun(*this, &AddServiceSheet::finish));
    cancel_->signal_clicked().connect(sigc::mem_fun(*this, &AddServiceSheet::finish));
    // A category with no type in the catalogue has no members, so this first pass hides its title
    // and box before anything is typed.
    filter();
    search_->grab_focus();
}

AddServiceSheet::~AddServiceSheet() = default;

// Walks the categories in the order of casesOf() and, within each, the types in catalogue order.
// That order is also what shownTypeIDs() reports and what Return in the search relies on.
void AddServiceSheet::buildSections(Gtk::Box& list)
{
    for (const auto& entry : model::casesOf<model::ServiceType::Category>()) {
        // Section only points at its widgets. They are managed, so they belong to their containers
        // once appended.
        Section section { entry.value, nullptr, nullptr, {} };
        section.title = Gtk::make_managed<Gtk::Label>(model::title(entry.value));
        section.title->set_xalign(0);
        section.title->add_css_class("heading");
        section.cards = Gtk::make_managed<Gtk::FlowBox>();
        section.cards->set_selection_mode(Gtk::SelectionMode::NONE);
        section.cards->set_homogeneous(true);
        section.cards->set_column_spacing(10);
        section.cards->set_row_spacing(10);
        section.cards->set_min_children_per_line(3);
        section.cards->set_max_children_per_line(3);
        form_rows::name(*section.cards, model::title(entry.value));
        for (const auto& type : model::ServiceType::catalog()) {
            if (type.category != entry.value)
                continue;
            auto* card = ServiceCard::create(type);
            // The handler keeps a reference to the catalogue entry and not a copy, so the entries
            // must live as long as the cards.
            card->signal_clicked().connect([this, &type] { choose(type); });
            section.cards->append(*card);
            section.members.push_back(card);
        }
        list.append(*section.title);
        list.append(*section.cards);
        sections_.push_back(std::move(section));
    }
}

// Works on visibility flags alone and never removes a card, so clearing the search needs no
// rebuilding.
void AddServiceSheet::filter()
{
    const std::string search = search_->get_text();
    for (auto& section : sections_) {
        bool any = false;
        for (auto* card : section.members) {
            const bool shown = service_forms::matchesSearch(card->type(), search);
            // A FlowBox wraps each appended card in a child of its own. Hiding that wrapper closes
            // the gap, while hiding just the card would leave an empty cell.
            card->get_parent()->set_visible(shown);
            any = any || shown;
        }
        // One match is enough: with three cards of which only the last matches, any ends as true
        // and the title stays. With no match the title and the box go together.
        section.title->set_visible(any);
        section.cards->set_visible(any);
    }
}

// get_visible() reads the widget's own flag, so the result is the same while the form covers the
// catalogue.
std::vector<std::string> AddServiceSheet::shownCategories() const
{
    std::vector<std::string> titles;
    for (const auto& section : sections_)
        if (section.title->get_visible())
            titles.push_back(section.title->get_text());
    return titles;
}

std::vector<std::string> AddServiceSheet::shownTypeIDs() const
{
    std::vector<std::string> ids;
    for (const auto& section : sections_)
        for (auto* card : section.members)
            if (section.cards->get_visible() && card->get_parent()->get_visible())
                ids.push_back(card->type().id);
    return ids;
}

// Searches hidden cards too, and returns null for an id that is not in the catalogue.
ServiceCard* AddServiceSheet::card(const std::string& typeID) const
{
    for (const auto& section : sections_)
        for (auto* card : section.members)
            if (card->type().id == typeID)
                return card;
    return nullptr;
}

// Return with nothing shown does nothing. The lookup cannot give null here, since the id was just
// read from one of the same cards.
void AddServiceSheet::chooseFirstShown()
{
    const auto ids = shownTypeIDs();
    if (!ids.empty())
        choose(card(ids.front())->type());
}

void AddServiceSheet::choose(const model::ServiceType& type)
{
    // Drops a form that is still open first, so the stack never holds two pages named "form" and
    // form_ never loses track of one.
    if (form_)
        showCatalogue();
    form_ = NewServiceForm::create(model_, type,
        { .back = [this] { showCatalogue(); },
            .cancel = [this] { finish(); },
            .added = [this] { finish(); } });
    // The page must be in the stack before it can be made the visible child.
    pages_->add(*form_, "form");
    pages_->set_visible_child(*form_);
    setFixedSize(kFormWidth, kFormHeight);
    setDefaultButton(&form_->addButton());
    setCancel([this] { finish(); });
    // Moves the focus from the hidden catalogue to the first field that takes it.
    form_->fields().child_focus(Gtk::DirectionType::TAB_FORWARD);
}

void AddServiceSheet::showCatalogue()
{
    if (!form_)
        return;
    // The form and everything typed in it go; a card chosen again starts afresh.
    pages_->set_visible_child(*catalogue_);
    // The default button belongs to the form, so the window lets go of it before the form is
    // removed.
    unset_default_widget();
    pages_->remove(*form_);
    // Cleared along with the removal, because the stack held the managed form and the pointer must
    // not be used after that.
    form_ = nullptr;
    setFixedSize(kCatalogueWidth, kCatalogueHeight);
    search_->grab_focus();
}

} // namespace trellisbay::ui
