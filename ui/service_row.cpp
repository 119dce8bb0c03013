#include "ui/service_row.h"

#include <string>

#include "model/service_type.h"
#include "ui/service_icon.h"
#include "ui/symbol_icons.h"
#include "ui/unread_badge.h"

namespace trellisbay::ui {

namespace {

constexpr int kIconSize = 26;
// The row's spacing, which also stands between the last mark and the row's end, as wide with no badge
// as before one.
constexpr int kSpacing = 10;

const ClassTemplate kTemplate { "/de/pellworth/trellisbay/ui/service_row.ui", { "name", "state" } };

void setIcon(Gtk::Image& image, std::string_view symbol)
{
    image.set_from_icon_name(std::string(iconForSymbol(symbol)));
}

// The camera or microphone mark: hidden without capture, red while the device is live.
void showCapture(Gtk::Image& image, CaptureState state, const char* activeSymbol, const char* mutedSymbol)
{
    image.set_visible(state != CaptureState::none);
    if (state == CaptureState::none)
        return;
    setIcon(image, state == CaptureState::active ? activeSymbol : mutedSymbol);
}

const model::ServiceType& typeOf(const std::string& typeID)
{
    const auto* type = model::ServiceType::find(typeID);
    return type ? *type : model::ServiceType::custom();
}

} // namespace

ServiceRow* ServiceRow::create()
{
    return Gtk::make_managed<ServiceRow>();
}

ServiceRow::ServiceRow()
    : Glib::ObjectBase("TbServiceRow")
    , TemplatedView(kTemplate)
{
    initTemplate(*this);
    name_ = templateChild<Gtk::Label>(*this, "name");
    state_ = templateChild<Gtk::Label>(*this, "state");
    icon_ = ServiceIcon::create(model::ServiceType::custom(), kIconSize);
    // Its symbol expands within it; the row's spare width goes to the name alone.
    icon_->set_hexpand(false);
    prepend(*icon_);
    set_margin_end(kSpacing);
}

ServiceRow::~ServiceRow()
{
    itemChanged_.disconnect();
}

void ServiceRow::bind(const Glib::RefPtr<SidebarItem>& item)
{
    itemChanged_.disconnect();
    item_ = item;
    if (!item_)
        return;
    itemChanged_ = item_->signalChanged().connect(sigc::mem_fun(*this, &ServiceRow::refresh));
    refresh();
}

void ServiceRow::unbind()
{
    itemChanged_.disconnect();
    item_.reset();
}

// After the name and the state, before the badge and any menu.
void ServiceRow::makeMarks()
{
    auto builder = Gtk::Builder::create_from_resource("/de/pellworth/trellisbay/ui/service_row_marks.ui");
    capture_ = builder->get_widget<Gtk::Box>("capture");
    camera_ = builder->get_widget<Gtk::Image>("camera");
    microphone_ = builder->get_widget<Gtk::Image>("microphone");
    muted_ = builder->get_widget<Gtk::Image>("muted");
    private_ = builder->get_widget<Gtk::Image>("private");
    Gtk::Widget* before = name_->get_parent();
    for (Gtk::Widget* mark : { static_cast<Gtk::Widget*>(capture_), static_cast<Gtk::Widget*>(muted_),
             static_cast<Gtk::Widget*>(private_) }) {
        insert_child_after(*mark, *before);
        before = mark;
    }
    setIcon(*muted_, "bell.slash");
    setIcon(*private_, "eye.slash");
}

void ServiceRow::refresh()
{
    const auto& state = item_->service();
    icon_->show(typeOf(state.typeID), kIconSize, state.dimmed);
    // Names and states are the user's text: the labels never parse markup or mnemonics.
    name_->set_text(state.name);
    state_->set_visible(state.stateLabel.has_value());
    state_->set_text(state.stateLabel.value_or(""));

    const bool inCall = state.camera != CaptureState::none || state.microphone != CaptureState::none;
    if (!capture_ && (inCall || state.muted || state.privateSession))
        makeMarks();
    if (capture_) {
        capture_->set_visible(inCall);
        showCapture(*camera_, state.camera, "video.fill", "video.slash.fill");
        showCapture(*microphone_, state.microphone, "mic.fill", "mic.slash.fill");
        // Red while either device is live: then every mark shown is a call in progress.
        const bool live = state.camera == CaptureState::active || state.microphone == CaptureState::active;
        for (Gtk::Image* image : { camera_, microphone_ }) {
            if (live) {
                image->add_css_class("capture-active");
                image->remove_css_class("service-row-secondary");
            } else {
                image->remove_css_class("capture-active");
                image->add_css_class("service-row-secondary");
            }
        }
        muted_->set_visible(state.muted);
        private_->set_visible(state.privateSession);
    }

    if (!badge_ && state.unread.kind() != model::Unread::Kind::none) {
        badge_ = UnreadBadge::create();
        badge_->set_hexpand(false);
        append(*badge_);
    }
    if (badge_) {
        badge_->show(state.unread, state.badgeMuted);
        set_margin_end(badge_->get_visible() ? 0 : kSpacing);
    }
    // The list row around the view reads the item's name ("Mail, 3 unread"); a name here as well would
    // be read a second time.
}

} // namespace trellisbay::ui
