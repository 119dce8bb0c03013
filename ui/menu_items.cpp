/*
 * Builds menu items and edits a shown menu until it matches a freshly built one. syncMenu()
 * compares the two position by position, and sameItem() decides whether an item may stay,
 * descending into sections and submenus. A difference anywhere inside a section replaces that
 * whole section's item.
 */
#include "ui/menu_items.h"

#include "app/trellisbay_commands.h"

namespace trellisbay::ui {

namespace {

// Whether two items read, act and nest alike.
bool sameItem(const Glib::RefPtr<Gio::MenuModel>& a, int i, const Glib::RefPtr<Gio::MenuModel>& b, int j)
{
    // Both are new objects owned here, hence the unrefs at the end.
    GMenuItem* left = g_menu_item_new_from_model(a->gobj(), i);
    GMenuItem* right = g_menu_item_new_from_model(b->gobj(), j);
    bool same = true;
    for (const char* attribute :
        { G_MENU_ATTRIBUTE_LABEL, G_MENU_ATTRIBUTE_ACTION, G_MENU_ATTRIBUTE_TARGET }) {
        GVariant* x = g_menu_item_get_attribute_value(left, attribute, nullptr);
        GVariant* y = g_menu_item_get_attribute_value(right, attribute, nullptr);
        // Equal means absent on both sides, or present on both with the same value.
        same = same && ((!x && !y) || (x && y && g_variant_equal(x, y)));
        if (x)
            g_variant_unref(x);
        if (y)
            g_variant_unref(y);
    }
    for (const char* link : { G_MENU_LINK_SECTION, G_MENU_LINK_SUBMENU }) {
        if (!same)
            break;
        GMenuModel* x = g_menu_item_get_link(left, link);
        GMenuModel* y = g_menu_item_get_link(right, link);
        if (!x || !y) {
            same = !x && !y;
        } else {
            const int n = g_menu_model_get_n_items(x);
            same = n == g_menu_model_get_n_items(y);
            // `true` makes the wrapper take a reference of its own, so the unref below still
            // releases the one that g_menu_item_get_link() returned.
            auto wx = Glib::wrap(x, true);
            auto wy = Glib::wrap(y, true);
            for (int k = 0; same && k < n; ++k)
                same = sameItem(wx, k, wy, k);
        }
        if (x)
            g_object_unref(x);
        if (y)
            g_object_unref(y);
    }
    g_object_unref(left);
    g_object_unref(right);
    return same;
}

} // namespace

Glib::RefPtr<Gio::MenuItem> menuItem(
    const Glib::ustring& label, const char* action, const Glib::VariantBase& target)
{
    // Action and target are set separately from the label, so the target stays a variant and needs
    // no encoding in an action string.
    auto item = Gio::MenuItem::create(label, "");
    item->set_action_and_target(std::string("app.") + action, target);
    return item;
}

std::string menuLabelName(const std::string& name)
{
    return app::TrellisbayCommands::escapeLabel(name);
}

void syncMenu(Gio::Menu& shown, const Glib::RefPtr<Gio::MenuModel>& wanted)
{
    auto self = Glib::wrap(G_MENU_MODEL(shown.gobj()), true);
    const int want = wanted->get_n_items();
    // Shown A, B, C and wanted A, C: A stays, B is replaced by C, giving A, C, C, and the loop
    // below drops the last.
    for (int i = 0; i < want; ++i) {
        if (i < shown.get_n_items() && sameItem(self, i, wanted, i))
            continue;
        if (i < shown.get_n_items())
            shown.remove(i);
        shown.insert_item(i, Glib::wrap(g_menu_item_new_from_model(wanted->gobj(), i)));
    }
    while (shown.get_n_items() > want)
        shown.remove(shown.get_n_items() - 1);
}

} // namespace trellisbay::ui
