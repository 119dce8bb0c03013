// What a menu model offers, as a person reads it: one line per item, "--" between sections,
// submenus indented under their title; and the action and target behind an item, to run it.
#pragma once

#include <giomm.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace trellisbay::testing {

// `sectionBefore` belongs to one menu level and is both read and written: it carries over from
// item to item whether a section has already been met there.
inline void readMenu(const Glib::RefPtr<Gio::MenuModel>& menu, const std::string& indent,
    std::vector<std::string>& lines, bool& sectionBefore)
{
    for (int i = 0; i < menu->get_n_items(); ++i) {
        if (auto section = menu->get_item_link(i, Gio::MenuModel::Link::SECTION)) {
            // The separator goes ahead of every section but the first of its level: sections
            // holding A and B give "A", "--", "B".
            if (sectionBefore)
                lines.push_back(indent + "--");
            // A nested level starts with a flag of its own, so its first section gets no
            // separator.
            bool inner = false;
            readMenu(section, indent, lines, inner);
            sectionBefore = true;
            continue;
        }
        Glib::VariantBase label;
        std::string text;
        if (auto value
            = menu->get_item_attribute(i, Gio::MenuModel::Attribute::LABEL, Glib::VARIANT_TYPE_STRING))
            text = Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(value).get();
        if (auto submenu = menu->get_item_link(i, Gio::MenuModel::Link::SUBMENU)) {
            // At the top level a submenu "Realm" holding "Home" gives "Realm >" and then "  Home";
            // each further level adds two spaces.
            lines.push_back(indent + text + " >");
            bool inner = false;
            readMenu(submenu, indent + "  ", lines, inner);
        } else {
            lines.push_back(indent + text);
        }
    }
}

inline std::vector<std::string> menuLines(const Glib::RefPtr<Gio::MenuModel>& menu)
{
    std::vector<std::string> lines;
    bool sectionBefore = false;
    readMenu(menu, "", lines, sectionBefore);
    return lines;
}

// The action keeps its group prefix; the target is an empty variant when the item has none.
struct MenuCommand {
    std::string action; // "app.reload-service"
    Glib::VariantBase target;
};

// The item reached by the labels in `path` (a submenu's title, then an item inside it).
inline std::optional<MenuCommand> findItem(
    const Glib::RefPtr<Gio::MenuModel>& menu, std::vector<std::string> path)
{
    // Sections use up no label of the path, so callers need not know about them. The first match
    // in menu order wins.
    for (int i = 0; i < menu->get_n_items(); ++i) {
        if (auto section = menu->get_item_link(i, Gio::MenuModel::Link::SECTION)) {
            // Returns on success only; otherwise the search goes on with the items after this
            // section.
            if (auto found = findItem(section, path))
                return found;
            continue;
        }
        std::string text;
        if (auto value
            = menu->get_item_attribute(i, Gio::MenuModel::Attribute::LABEL, Glib::VARIANT_TYPE_STRING))
            text = Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(value).get();
        if (path.empty() || text != path.front())
            continue;
        if (auto submenu = menu->get_item_link(i, Gio::MenuModel::Link::SUBMENU)) {
            // A submenu uses up one label: { "Realm", "Home" } continues inside it with { "Home"
            // }. The result is final, even when nothing is found there.
            if (path.size() > 1)
                return findItem(submenu, { path.begin() + 1, path.end() });
            continue;
        }
        // Labels are left over, but a plain item has nothing to descend into.
        if (path.size() != 1)
            continue;
        MenuCommand command;
        if (auto value
            = menu->get_item_attribute(i, Gio::MenuModel::Attribute::ACTION, Glib::VARIANT_TYPE_STRING))
            command.action = Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(value).get();
        // The default VariantType accepts a target of any type.
        command.target = menu->get_item_attribute(i, Gio::MenuModel::Attribute::TARGET, Glib::VariantType());
        return command;
    }
    return std::nullopt;
}

// Runs the item's action from `group` the way a menu does: "app." actions of the application.
inline ::testing::AssertionResult choose(
    Gio::ActionGroup& group, const Glib::RefPtr<Gio::MenuModel>& menu, const std::vector<std::string>& path)
{
    // `path` needs at least one label, as the failure message reads its last one.
    auto command = findItem(menu, path);
    if (!command)
        return ::testing::AssertionFailure() << "no item " << path.back();
    const std::string prefix = "app.";
    // Matches at position 0 only. "app.reload-service" then becomes "reload-service", the name the
    // group knows.
    if (command->action.rfind(prefix, 0) != 0)
        return ::testing::AssertionFailure() << command->action << " is not an application action";
    const auto name = command->action.substr(prefix.size());
    if (!group.has_action(name))
        return ::testing::AssertionFailure() << "no action " << name;
    if (!group.get_action_enabled(name))
        return ::testing::AssertionFailure() << name << " is disabled";
    // The type is null for an action without a parameter. An item without a target fits only such
    // an action; otherwise the target must be of the action's type.
    const auto expected = group.get_action_parameter_type(name);
    const bool targetFits
        = command->target ? command->target.is_of_type(expected) : expected.gobj() == nullptr;
    if (!targetFits)
        return ::testing::AssertionFailure() << "the target of " << name << " does not fit its parameter";
    // Success means the action was activated, not that it had its effect; the caller checks that.
    group.activate_action(name, command->target);
    return ::testing::AssertionSuccess();
}

} // namespace trellisbay::testing
