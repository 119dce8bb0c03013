/*
 * Joins a folder chooser, a message list and a reader around one shared mailbox that holds the
 * mail state. What the user does is passed to the mailbox; its change signal runs
 * mailboxChanged(), which redraws folders, list and status from what the mailbox then holds.
 * Selecting a row opens its message in the reader. A UID identifies a message only within its
 * folder, so UIDs are resolved through shownSummary(), which finds nothing until the loaded
 * summaries belong to the selected folder. The constructor only draws; start() makes the first
 * request once the view is mapped.
 */
#include "ui/mail/mail_view.h"

#include <list>
#include <unordered_set>

#include "model/i18n.h"
#include "ui/context_menu.h"
#include "ui/mail/message_row.h"
#include "ui/view_template.h"

namespace trellisbay::ui {
namespace {

// Flags are looked up in upper case, so the summaries have to hold them in that form.
constexpr const char* flaggedFlag = "\\FLAGGED";

// The action is set apart from the label so that the UID travels as a typed target. Its type has
// to match the "u" with which the actions are declared in the constructor.
Glib::RefPtr<Gio::MenuItem> menuItem(const char* label, const char* action, std::uint32_t uid)
{
    auto item = Gio::MenuItem::create(label, "");
    item->set_action_and_target(action, Glib::Variant<guint32>::create(uid));
    return item;
}

// Builds the image and then the label; the bind handler finds them by that order. Markup and
// mnemonics are off, so "<" or "_" in a folder name appears as written.
void setupFolderItem(const Glib::RefPtr<Gtk::ListItem>& item)
{
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    // The name says it; the symbol is decoration.
    auto* image = Gtk::manage(Glib::wrap(GTK_IMAGE(
        g_object_new(GTK_TYPE_IMAGE, "accessible-role", GTK_ACCESSIBLE_ROLE_PRESENTATION, nullptr))));
    auto* label = Gtk::make_managed<Gtk::Label>();
    label->set_use_markup(false);
    label->set_use_underline(false);
    label->set_xalign(0);
    label->set_ellipsize(Pango::EllipsizeMode::END);
    box->append(*image);
    box->append(*label);
    item->set_child(*box);
}

} // namespace

MailView* MailView::create(std::shared_ptr<mail::Mailbox> mailbox, MessageReader::Desktop desktop)
{
    return buildView<MailView>(
        "/de/pellworth/trellisbay/ui/mail_view.ui", "mail_view", std::move(mailbox), std::move(desktop));
}

MailView::MailView(BaseObjectType* box, const Glib::RefPtr<Gtk::Builder>& builder,
    std::shared_ptr<mail::Mailbox> mailbox, MessageReader::Desktop desktop)
    : Gtk::Box(box)
    , folders_(builder->get_widget<Gtk::DropDown>("folders"))
    , check_(builder->get_widget<Gtk::Button>("check"))
    , compose_(builder->get_widget<Gtk::Button>("compose"))
    , error_(builder->get_widget<Gtk::Label>("error"))
    , list_(builder->get_widget<Gtk::ListView>("messages"))
    , listSpinner_(builder->get_widget<Gtk::Spinner>("list_spinner"))
    , empty_(builder->get_widget<Gtk::Label>("empty"))
    , readerSlot_(builder->get_widget<Gtk::Box>("reader_slot"))
    , mailbox_(std::move(mailbox))
    , folderNames_(Gtk::StringList::create({}))
    , messages_(Gio::ListStore<MessageItem>::create())
    , selectionModel_(Gtk::SingleSelection::create(messages_))
    , actions_(Gio::SimpleActionGroup::create())
{
    reader_ = MessageReader::create(mailbox_, std::move(desktop));
    readerSlot_->append(*reader_);
    reader_->setComposeHandler([this](const ComposeDraft& draft) { compose(draft); });
    // The reader cleared itself and asked for the delete; the list lets go of the selection too.
    reader_->setDeleteHandler([this](const mail::MailSummary&) { select(std::nullopt); });

    auto folderFactory = Gtk::SignalListItemFactory::create();
    folderFactory->signal_setup().connect(&setupFolderItem);
    folderFactory->signal_bind().connect([this](const Glib::RefPtr<Gtk::ListItem>& item) {
        auto* content = item->get_child();
        auto* image = dynamic_cast<Gtk::Image*>(content->get_first_child());
        auto* label = dynamic_cast<Gtk::Label*>(image->get_next_sibling());
        // The button shows the chosen item out of a list of its own: the raw name says which it is.
        auto name = std::dynamic_pointer_cast<Gtk::StringObject>(item->get_item());
        const std::string raw = name ? std::string(name->get_string()) : std::string();
        for (const auto& choice : choices_) {
            if (choice.raw == raw) {
                image->set_from_icon_name(choice.icon);
                label->set_text(choice.title);
                return;
            }
        }
        // Reached when the raw name matches none of the current choices: the name itself is shown
        // with the plain folder symbol.
        image->set_from_icon_name("folder-symbolic");
        label->set_text(raw);
    });
    folders_->set_factory(folderFactory);
    folders_->set_model(folderNames_);
    folders_->property_selected().signal_changed().connect(sigc::mem_fun(*this, &MailView::pickedFolder));
    // The drop-down's own button is what takes the focus and the press; it carries the name too.
    if (auto* button = folders_->get_first_child()) {
        gtk_accessible_update_property(
            GTK_ACCESSIBLE(button->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, tr("Folder"), -1);
    }

    // Without this the selection model would pick the first row by itself, and selectionChanged()
    // would open that message unasked.
    selectionModel_->set_autoselect(false);
    selectionModel_->set_can_unselect(true);
    selectionModel_->property_selected_item().signal_changed().connect(
        sigc::mem_fun(*this, &MailView::selectionChanged));
    auto rowFactory = Gtk::SignalListItemFactory::create();
    rowFactory->signal_setup().connect(sigc::mem_fun(*this, &MailView::setupRow));
    rowFactory->signal_bind().connect(sigc::mem_fun(*this, &MailView::bindRow));
    rowFactory->signal_unbind().connect(sigc::mem_fun(*this, &MailView::unbindRow));
    list_->set_factory(rowFactory);
    list_->set_model(selectionModel_);

    const auto uidType = Glib::VariantType("u");
    // Wraps a method that takes a UID as an action handler. A parameter of another type is ignored
    // rather than cast.
    auto withUid = [this](void (MailView::*action)(std::uint32_t)) {
        return [this, action](const Glib::VariantBase& parameter) {
            if (parameter.is_of_type(Glib::VariantType("u")))
                (this->*action)(Glib::VariantBase::cast_dynamic<Glib::Variant<guint32>>(parameter).get());
        };
    };
    actions_->add_action_with_parameter("toggle-seen", uidType, withUid(&MailView::toggleSeen));
    actions_->add_action_with_parameter("toggle-flag", uidType, withUid(&MailView::toggleFlag));
    actions_->add_action_with_parameter("delete", uidType, withUid(&MailView::deleteMessage));
    insert_action_group("mail", actions_);

    check_->signal_clicked().connect(sigc::mem_fun(*this, &MailView::checkForNewMail));
    compose_->signal_clicked().connect(sigc::mem_fun(*this, &MailView::newMessage));

    // Kept so that the destructor can cut it: the mailbox is shared and may live longer than this
    // view.
    mailboxConnection_ = mailbox_->signalChanged().connect(sigc::mem_fun(*this, &MailView::mailboxChanged));
    // The start task: when the view comes on screen, and again when it shows another service.
    signal_map().connect([this] {
        // Mapping the view again for the same service does not start over, so the selection and
        // the open message survive a hide and show.
        if (startedFor_ != mailbox_->instance().id.str())
            start();
    });
    // Draws the mailbox's present state. startedFor_ is still empty here, so this call cannot run
    // start().
    mailboxChanged();
}

MailView::~MailView()
{
    mailboxConnection_.disconnect();
}

void MailView::start()
{
    // Recorded first: if one of the calls below makes the mailbox signal a change,
    // mailboxChanged() sees the service as started and does not come back here.
    startedFor_ = mailbox_->instance().id.str();
    select(std::nullopt);
    mailbox_->clearOpenMessage();
    // Needed besides select(), which returns early and leaves the reader alone when nothing was
    // selected.
    reader_->clear();
    refresh();
}

void MailView::refresh()
{
    // The mailbox applies the result to its own state; the view only follows that state.
    mailbox_->refresh();
}

void MailView::chooseFolder(const std::string& raw)
{
    // Choosing the current folder again neither reloads it nor drops the open message.
    if (raw == mailbox_->selectedFolder())
        return;
    // The list of the old folder goes at once: its UIDs name other messages in the new one.
    mailbox_->setSelectedFolder(raw);
    select(std::nullopt);
    mailbox_->clearOpenMessage();
    reader_->clear();
    refresh();
}

void MailView::checkForNewMail()
{
    // Keeps a second request from being made while one runs, also when this is called without the
    // button.
    if (!mailbox_->isLoading())
        refresh();
}

void MailView::newMessage()
{
    compose(ComposeDraft {});
}

void MailView::compose(const ComposeDraft& draft)
{
    if (composeHandler_)
        composeHandler_(draft);
}

// False between a change of folder and the arrival of its summaries, when the mailbox still holds
// the list of the previous folder.
bool MailView::listIsCurrent() const
{
    return mailbox_->summariesFolder() == mailbox_->selectedFolder();
}

// Returns null for a list of another folder: UID 12 there may be a different message from UID 12
// here, and a delete would hit the wrong one. The pointer leads into the mailbox's summaries, so
// use it at once and do not keep it.
const mail::MailSummary* MailView::shownSummary(std::uint32_t uid) const
{
    if (!listIsCurrent())
        return nullptr;
    for (const auto& summary : mailbox_->summaries()) {
        if (summary.uid == uid)
            return &summary;
    }
    return nullptr;
}

void MailView::mailboxChanged()
{
    // The service of this view changed under it: the start task runs again for the new one.
    if (!startedFor_.empty() && startedFor_ != mailbox_->instance().id.str() && get_mapped())
        start();
    // updateStatus() has to follow updateList(), because it counts the rows to choose between the
    // spinner and the empty notice.
    updateFolders();
    updateList();
    updateStatus();
}

void MailView::updateFolders()
{
    auto choices = FolderChoices::from(mailbox_->folders());
    // Set around the changes below, since both the splice and set_selected() can report a new
    // selection. pickedFolder() ignores those, so only a choice made by the user switches the
    // folder.
    following_ = true;
    if (choices != choices_) {
        // Replaced before the names are spliced: the rows bound in response look up their titles
        // and icons in choices_.
        choices_ = std::move(choices);
        std::vector<Glib::ustring> names;
        names.reserve(choices_.size());
        for (const auto& choice : choices_)
            names.emplace_back(choice.raw);
        folderNames_->splice(0, folderNames_->get_n_items(), names);
    }
    // Stays invalid when the selected folder is not among the choices, which leaves the chooser
    // with nothing selected.
    guint position = GTK_INVALID_LIST_POSITION;
    for (guint i = 0; i < choices_.size(); ++i) {
        if (choices_[i].raw == mailbox_->selectedFolder())
            position = i;
    }
    if (folders_->get_selected() != position)
        folders_->set_selected(position);
    following_ = false;
}

void MailView::pickedFolder()
{
    if (following_)
        return;
    const guint position = folders_->get_selected();
    // The invalid position is the largest guint, so this test also turns away an empty selection.
    if (position < choices_.size())
        chooseFolder(choices_[position].raw);
}

void MailView::updateList()
{
    const std::string& folder = mailbox_->selectedFolder();
    // Stands in while the summaries belong to another folder. It is static so that the reference
    // below has a lasting empty list to bind to.
    static const std::vector<mail::MailSummary> none;
    const auto& summaries = listIsCurrent() ? mailbox_->summaries() : none;
    const auto shown = FolderChoices::find(mailbox_->folders(), folder);
    const bool showsRecipient = shown && shown->kind() == mail::MailFolder::Kind::sent;
    const auto& open = mailbox_->openMessage();
    // The UID is remembered once its message has been opened, so the row keeps its attachment mark
    // after another message takes the reader.
    if (open && open->folder == folder && !open->message.attachments.empty())
        withAttachments_.insert(open->uid);
    auto stateOf = [&](const mail::MailSummary& summary) {
        return MessageRowState { summary, showsRecipient, withAttachments_.contains(summary.uid) };
    };

    // Another folder's messages make way at once, in one change.
    if (folder != listFolder_) {
        listFolder_ = folder;
        // The remembered UIDs belong to the previous folder and would mark unrelated messages in
        // this one.
        withAttachments_.clear();
        std::vector<Glib::RefPtr<MessageItem>> items;
        items.reserve(summaries.size());
        for (const auto& summary : summaries)
            items.push_back(MessageItem::create(stateOf(summary)));
        messages_->splice(0, messages_->get_n_items(), items);
        return;
    }

    // The same folder: rows of messages that went are removed, new ones inserted, the others keep
    // their item and only redraw when their state changed.
    std::unordered_set<std::uint32_t> wanted;
    wanted.reserve(summaries.size());
    for (const auto& summary : summaries)
        wanted.insert(summary.uid);
    std::unordered_set<std::uint32_t> present;
    // Walks from the end, so a removal does not shift the rows still to be visited. Neighbouring
    // rows go in one splice, and the UIDs that stay are collected in present.
    for (guint i = messages_->get_n_items(); i > 0;) {
        guint end = i;
        while (i > 0 && !wanted.contains(messages_->get_item(i - 1)->uid()))
            --i;
        if (i < end) {
            messages_->splice(i, end - i, {});
            continue;
        }
        present.insert(messages_->get_item(--i)->uid());
    }
    // Everything before position already matches the summaries before next. With rows 5, 4, 3 and
    // summaries 6, 5, 3, the pass above removes 4; here 6 is inserted at 0 and position becomes 1,
    // after which 5 and 3 match where they stand.
    guint position = 0;
    for (std::size_t next = 0; next < summaries.size();) {
        const auto& summary = summaries[next];
        if (position < messages_->get_n_items()) {
            auto item = messages_->get_item(position);
            if (item->uid() == summary.uid) {
                item->show(stateOf(summary));
                ++position;
                ++next;
                continue;
            }
        }
        if (present.contains(summary.uid)) {
            // Moved: the item goes to its new place, the same object.
            for (guint from = position + 1; from < messages_->get_n_items(); ++from) {
                auto item = messages_->get_item(from);
                if (item->uid() != summary.uid)
                    continue;
                // The row was found behind position, so taking it out does not shift the place
                // where it is inserted. With rows 5, 4 and summaries 4, 5, item 4 is lifted from 1
                // to 0, and 5 then matches at 1.
                messages_->remove(from);
                item->show(stateOf(summary));
                messages_->insert(position, item);
                break;
            }
            ++position;
            ++next;
            continue;
        }
        // A run of new messages arrives as one change.
        std::vector<Glib::RefPtr<MessageItem>> fresh;
        // Stops at the first message that already has a row, because the new ones belong in front
        // of it.
        while (next < summaries.size() && !present.contains(summaries[next].uid)) {
            fresh.push_back(MessageItem::create(stateOf(summaries[next])));
            ++next;
        }
        messages_->splice(position, 0, fresh);
        position += static_cast<guint>(fresh.size());
    }
}

void MailView::updateStatus()
{
    const bool loading = mailbox_->isLoading();
    check_->set_sensitive(!loading);
    const auto& error = mailbox_->error();
    error_->set_visible(error.has_value());
    // The mailbox's text is shown as it is, never as markup.
    error_->set_text(error ? "⚠ " + *error : std::string());
    // The spinner and the empty notice exclude each other, and both need an empty list: a refresh
    // over existing rows shows neither.
    const bool nothing = messages_->get_n_items() == 0;
    listSpinner_->set_visible(nothing && loading);
    empty_->set_visible(nothing && !loading);
}

// A UID without a row has the same effect as no UID: the selection is cleared.
void MailView::select(std::optional<std::uint32_t> uid)
{
    guint position = GTK_INVALID_LIST_POSITION;
    if (uid) {
        for (guint i = 0; i < messages_->get_n_items(); ++i) {
            if (messages_->get_item(i)->uid() == *uid) {
                position = i;
                break;
            }
        }
    }
    selectionModel_->set_selected(position);
    // Called directly because set_selected() reports nothing when the position stays the same. If
    // the signal has already run it, the second call finds the same UID and returns.
    selectionChanged();
}

void MailView::selectionChanged()
{
    auto item = std::dynamic_pointer_cast<MessageItem>(selectionModel_->get_selected_item());
    std::optional<std::uint32_t> uid;
    if (item)
        uid = item->uid();
    // Ends reports that leave the same message selected, so the reader does not open it again.
    if (uid == selection_)
        return;
    selection_ = uid;
    if (!uid) {
        reader_->clear();
        return;
    }
    if (const auto* summary = shownSummary(*uid))
        reader_->open(*summary);
}

void MailView::toggleSeen(std::uint32_t uid)
{
    if (const auto* summary = shownSummary(uid))
        mailbox_->toggleSeen(*summary);
}

void MailView::toggleFlag(std::uint32_t uid)
{
    // Passes the state wanted, not the present one: a flagged message sends false, an unflagged
    // one true.
    if (const auto* summary = shownSummary(uid))
        mailbox_->setFlag("\\Flagged", !summary->flags.contains(flaggedFlag), *summary);
}

void MailView::deleteMessage(std::uint32_t uid)
{
    // No question asked, and the selection stays as it is.
    if (const auto* summary = shownSummary(uid))
        mailbox_->deleteMessage(*summary);
}

// Labels name what each item will do, read from the flags at this moment. The menu is empty when
// the message is no longer in the current list.
Glib::RefPtr<Gio::Menu> MailView::rowMenu(std::uint32_t uid) const
{
    auto menu = Gio::Menu::create();
    const auto* summary = shownSummary(uid);
    if (!summary)
        return menu;
    auto marks = Gio::Menu::create();
    marks->append_item(menuItem(summary->flags.contains("\\SEEN") ? tr("Mark as unread") : tr("Mark as read"),
        "mail.toggle-seen", uid));
    marks->append_item(menuItem(
        summary->flags.contains(flaggedFlag) ? tr("Remove flag") : tr("Flag"), "mail.toggle-flag", uid));
    menu->append_section(marks);
    auto removal = Gio::Menu::create();
    removal->append_item(menuItem(tr("Delete"), "mail.delete", uid));
    menu->append_section(removal);
    return menu;
}

void MailView::setupRow(const Glib::RefPtr<Gtk::ListItem>& item)
{
    auto* row = MessageRow::create();
    // Counts the row widgets built, not the messages shown; the list view binds the same widget to
    // one item after another.
    ++rowsMade_;
    item->set_child(*row);
    // The menu reads the message's flags when it opens, so each item says what it will do.
    attachContextMenu(*row, [this, row] {
        // A row between two bindings may have no item, and then no menu opens.
        if (row->item())
            openContextMenu(contextMenuIn(*row), rowMenu(row->item()->uid()));
    });
}

void MailView::bindRow(const Glib::RefPtr<Gtk::ListItem>& item)
{
    if (auto* row = dynamic_cast<MessageRow*>(item->get_child()))
        row->bind(std::dynamic_pointer_cast<MessageItem>(item->get_item()));
}

// Detaches the row from its message before the list view uses it for another one or puts it aside.
void MailView::unbindRow(const Glib::RefPtr<Gtk::ListItem>& item)
{
    if (auto* row = dynamic_cast<MessageRow*>(item->get_child()))
        row->unbind();
}

} // namespace trellisbay::ui
