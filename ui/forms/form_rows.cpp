/*
 * Wraps the GTK and libadwaita C calls that form code needs: accessible names, plain-text titles,
 * combo row contents, change handlers and alerts. Actions passed as std::function move to the heap
 * and belong to the signal closure, so callers keep nothing alive. The combo helpers stack:
 * setRealmChoices collects ids, names and icons, setChoicesWithIcons installs an item factory, and
 * setChoices puts in the model and then the selection. No state is kept here; what must last hangs
 * on a widget or a factory.
 */
#include "ui/forms/form_rows.h"

#include <stdexcept>

#include "model/i18n.h"
#include "ui/symbol_icons.h"

namespace trellisbay::ui::form_rows {

namespace {

using Action = std::function<void()>;

void runAction(gpointer data)
{
    (*static_cast<Action*>(data))();
}

void deleteAction(gpointer data, GClosure*)
{
    // GLib calls this when the closure is finalized, after a disconnect or with the widget, so the
    // action and whatever it captured are freed exactly once.
    delete static_cast<Action*>(data);
}

// "changed" passes the emitter only, "notify::" the emitter and the property.
void connectPlain(GtkWidget* widget, const char* signal, Action action)
{
    g_signal_connect_data(widget, signal, G_CALLBACK(+[](GObject*, gpointer data) { runAction(data); }),
        new Action(std::move(action)), deleteAction, G_CONNECT_DEFAULT);
}

// The two connect functions are not interchangeable: a "notify::" signal sent through connectPlain
// would hand its GParamSpec over as `data`, and runAction would call that as an Action.
void connectNotify(GtkWidget* widget, const char* signal, Action action)
{
    g_signal_connect_data(widget, signal,
        G_CALLBACK(+[](GObject*, GParamSpec*, gpointer data) { runAction(data); }),
        new Action(std::move(action)), deleteAction, G_CONNECT_DEFAULT);
}

} // namespace

void name(GtkWidget* widget, const std::string& text)
{
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_PROPERTY_LABEL, text.c_str(), -1);
}

GtkWidget* widget(const Glib::RefPtr<Gtk::Builder>& builder, const char* id)
{
    // The result is borrowed from the builder, so callers must not unref it without taking a
    // reference first.
    GObject* object = gtk_builder_get_object(builder->gobj(), id);
    // A missing id is a mismatch between template and code, so it throws here instead of passing
    // null into later GTK calls.
    if (!object || !GTK_IS_WIDGET(object))
        throw std::logic_error(std::string("template lacks the widget ") + id);
    return GTK_WIDGET(object);
}

namespace {

void nameAfterTooltip(GtkWidget* button)
{
    // Without a tooltip the button keeps the name it has; the name is never cleared.
    if (const char* tooltip = gtk_widget_get_tooltip_text(button))
        name(button, tooltip);
}

} // namespace

void nameRowButtons(GtkWidget* row)
{
    // Only public children are walked; a button that has a name of its own keeps it until its tooltip
    // changes.
    for (GtkWidget* child = gtk_widget_get_first_child(row); child;
         child = gtk_widget_get_next_sibling(child)) {
        // A button with a text label already gets its name from that label, so only icon buttons
        // are handled.
        if (GTK_IS_BUTTON(child) && !gtk_button_get_label(GTK_BUTTON(child))) {
            nameAfterTooltip(child);
            g_signal_connect(child, "notify::tooltip-text",
                G_CALLBACK(+[](GtkWidget* button, GParamSpec*, gpointer) { nameAfterTooltip(button); }),
                nullptr);
        }
        // Descends through the whole subtree, because the buttons sit deeper than the row's direct
        // children.
        nameRowButtons(child);
    }
}

void setTitle(GtkWidget* row, const std::string& title)
{
    // Markup goes off before the title arrives, so a title such as "R&D" is not parsed as broken
    // markup.
    adw_preferences_row_set_use_markup(ADW_PREFERENCES_ROW(row), FALSE);
    adw_preferences_row_set_title(ADW_PREFERENCES_ROW(row), title.c_str());
    name(row, title);
}

std::string text(GtkWidget* editable)
{
    // The pointer belongs to the editable and is valid only until the next edit, hence the copy.
    const char* value = gtk_editable_get_text(GTK_EDITABLE(editable));
    return value ? value : "";
}

void setText(GtkWidget* editable, const std::string& text)
{
    // This emits "changed" like typing does, so handlers added with onTextChanged run before the
    // call returns.
    gtk_editable_set_text(GTK_EDITABLE(editable), text.c_str());
}

void setChoices(GtkWidget* comboRow, const std::vector<std::string>& titles, guint selected)
{
    GtkStringList* list = gtk_string_list_new(nullptr);
    for (const auto& title : titles)
        gtk_string_list_append(list, title.c_str());
    // The row takes its own reference to the model, so the one from gtk_string_list_new is dropped
    // right after.
    adw_combo_row_set_model(ADW_COMBO_ROW(comboRow), G_LIST_MODEL(list));
    g_object_unref(list);
    // The selection must follow the model, since a new model resets it. With three titles, 2
    // selects the last, while 3 fails 3 < 3 and falls back to 0.
    adw_combo_row_set_selected(ADW_COMBO_ROW(comboRow), selected < titles.size() ? selected : 0);
}

namespace {

using Icons = std::vector<std::string>;

// Builds the empty widgets of one list item; bindIconItem fills them later, possibly several times
// as items are reused. It finds them by position, so the image must stay the first child and the
// label the second.
void setUpIconItem(GtkSignalListItemFactory*, GtkListItem* item, gpointer)
{
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    // Decoration: the entry's text says everything.
    auto* image = GTK_WIDGET(
        g_object_new(GTK_TYPE_IMAGE, "accessible-role", GTK_ACCESSIBLE_ROLE_PRESENTATION, nullptr));
    gtk_box_append(GTK_BOX(box), image);
    GtkWidget* label = gtk_label_new(nullptr);
    gtk_label_set_use_markup(GTK_LABEL(label), FALSE);
    gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
    gtk_box_append(GTK_BOX(box), label);
    gtk_list_item_set_child(item, box);
}

void bindIconItem(GtkSignalListItemFactory* factory, GtkListItem* item, gpointer)
{
    GtkWidget* box = gtk_list_item_get_child(item);
    GtkWidget* image = gtk_widget_get_first_child(box);
    GtkWidget* label = gtk_widget_get_next_sibling(image);
    // The cast holds because setChoices always supplies a GtkStringList.
    auto* object = GTK_STRING_OBJECT(gtk_list_item_get_item(item));
    gtk_label_set_text(GTK_LABEL(label), gtk_string_object_get_string(object));
    const auto* icons = static_cast<const Icons*>(g_object_get_data(G_OBJECT(factory), "icons"));
    // The entry's position indexes the icon list. With two icons, position 2 has none, and the
    // null name clears whatever icon a reused item showed before.
    const guint at = gtk_list_item_get_position(item);
    gtk_image_set_from_icon_name(
        GTK_IMAGE(image), icons && at < icons->size() ? (*icons)[at].c_str() : nullptr);
}

} // namespace

void setChoicesWithIcons(GtkWidget* comboRow, const std::vector<std::string>& titles,
    const std::vector<std::string>& icons, guint selected)
{
    GtkListItemFactory* factory = gtk_signal_list_item_factory_new();
    // The factory owns a copy of the icon names, because binding happens long after the caller's
    // vector may be gone. The copy is deleted with the factory.
    g_object_set_data_full(G_OBJECT(factory), "icons", new Icons(icons),
        [](gpointer data) { delete static_cast<Icons*>(data); });
    g_signal_connect(factory, "setup", G_CALLBACK(setUpIconItem), nullptr);
    g_signal_connect(factory, "bind", G_CALLBACK(bindIconItem), nullptr);
    // The factory goes in before the model, so the items for the new entries are already built
    // with icons.
    adw_combo_row_set_factory(ADW_COMBO_ROW(comboRow), factory);
    g_object_unref(factory);
    setChoices(comboRow, titles, selected);
}

std::vector<model::Uuid> setRealmChoices(
    GtkWidget* comboRow, const std::vector<model::Realm>& realms, const std::optional<model::Uuid>& chosen)
{
    std::vector<model::Uuid> ids;
    std::vector<std::string> names;
    std::vector<std::string> icons;
    guint at = 0;
    for (const auto& realm : realms) {
        // The id is not yet appended, so the size is this realm's index: for the third realm `ids`
        // holds two entries and `at` becomes 2. Without a match `at` stays 0.
        if (chosen && realm.id == *chosen)
            at = static_cast<guint>(ids.size());
        ids.push_back(realm.id);
        names.push_back(realm.name);
        icons.emplace_back(iconForSymbol(realm.symbol));
    }
    setChoicesWithIcons(comboRow, names, icons, at);
    return ids;
}

guint selected(GtkWidget* comboRow)
{
    // Yields GTK_INVALID_LIST_POSITION when the row has no entries, so check the range before
    // using it as an index into ids or titles.
    return adw_combo_row_get_selected(ADW_COMBO_ROW(comboRow));
}

void onTextChanged(GtkWidget* editable, std::function<void()> action)
{
    connectPlain(editable, "changed", std::move(action));
}

void onSelected(GtkWidget* comboRow, std::function<void()> action)
{
    // Selections made by code notify too; connect after filling the row if the first value should
    // not run the action.
    connectNotify(comboRow, "notify::selected", std::move(action));
}

void onActive(Gtk::Switch& toggle, std::function<void()> action)
{
    connectNotify(GTK_WIDGET(toggle.gobj()), "notify::active", std::move(action));
}

void markInvalid(GtkWidget* widget, bool invalid)
{
    if (invalid)
        gtk_widget_add_css_class(widget, "error");
    else
        gtk_widget_remove_css_class(widget, "error");
}

void alert(Gtk::Widget& from, const std::string& heading, const std::string& body)
{
    // A widget outside a window has no root; the alert then opens without a parent.
    GtkRoot* root = gtk_widget_get_root(from.gobj());
    GtkWindow* parent = root && GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : nullptr;
    GtkWidget* dialog = adw_message_dialog_new(parent, nullptr, nullptr);
    // Texts from the system (error descriptions) are shown as they are.
    adw_message_dialog_set_heading_use_markup(ADW_MESSAGE_DIALOG(dialog), FALSE);
    adw_message_dialog_set_body_use_markup(ADW_MESSAGE_DIALOG(dialog), FALSE);
    adw_message_dialog_set_heading(ADW_MESSAGE_DIALOG(dialog), heading.c_str());
    adw_message_dialog_set_body(ADW_MESSAGE_DIALOG(dialog), body.c_str());
    adw_message_dialog_add_response(ADW_MESSAGE_DIALOG(dialog), "ok", tr("OK"));
    adw_message_dialog_set_default_response(ADW_MESSAGE_DIALOG(dialog), "ok");
    // Escape gives the same response as the button. No response handler is connected, so the
    // answer has no further effect.
    adw_message_dialog_set_close_response(ADW_MESSAGE_DIALOG(dialog), "ok");
    // GTK holds the toplevel until it is closed, so no reference is kept here.
    gtk_window_present(GTK_WINDOW(dialog));
}

void keychainFailureAlert(Gtk::Widget& from)
{
    alert(from, tr("The password could not be saved in the keyring."),
        tr("Nothing was changed. Check that the keyring of your desktop session is unlocked and try again."));
}

} // namespace trellisbay::ui::form_rows
